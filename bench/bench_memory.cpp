// The importer's peak memory against each source's bound: at most three times its input
// plus 16 MiB, the input being the bytes the converter reads (for KANJIDIC2's gzip the
// XML, for a deck its collection), whatever their shape.
//
// Each input is read from a pipe at the input limit, its size, as `vantoro-import SOURCE -
// --max-input SIZE` reads it, converted and written as a list in memory, in a forked child
// whose resident high-water mark is reset first: the figure is what the command adds to
// the program's start. The shapes are those that cost most per input byte: many short
// entries, and one entry of many short texts.

#include "benchsupport.h"
#include "import/cardwriter.h"
#include "import/kanjidic.h"
#include "import/outputfile.h"
#include "import/sources.h"
#include "import/writtencheck.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Vantoro::Import;

namespace {

using vbench::Fixed;
using vbench::TRow;

constexpr std::size_t InputSize = std::size_t(64) << 20;
constexpr double Factor = 3.0;
constexpr double Fixed16MiB = 16.0 * 1024 * 1024;

// unit repeated between head and tail up to about InputSize bytes.
std::string Repeated(const std::string &head, const std::string &unit, const std::string &tail)
{
    std::string text = head;
    const std::size_t count = (InputSize - head.size() - tail.size()) / unit.size();
    text.reserve(head.size() + count * unit.size() + tail.size());
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    return text + tail;
}

std::string Gzip(const std::string &bytes)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A deck of the older schema with one note type and many short notes, its collection
// about InputSize bytes, deflated in the zip or stored as it is; the collection, to set
// the peak against, in collection.
std::string Deck(std::string &collection, bool stored)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    const auto run = [db](const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    run("CREATE TABLE col (id integer PRIMARY KEY, crt integer, mod integer, scm integer, "
        "ver integer, dty integer, usn integer, ls integer, conf text, models text, "
        "decks text, dconf text, tags text)");
    run("CREATE TABLE notes (id integer PRIMARY KEY, guid text, mid integer, mod integer, "
        "usn integer, tags text, flds text, sfld integer, csum integer, flags integer, "
        "data text)");
    run("CREATE TABLE cards (id integer PRIMARY KEY, nid integer, did integer, ord integer, "
        "mod integer, usn integer, type integer, queue integer, due integer, ivl integer, "
        "factor integer, reps integer, lapses integer, left integer, odue integer, "
        "odid integer, flags integer, data text)");
    run("INSERT INTO col (id, models, decks) VALUES (1, '{\"7\":{\"id\":7,\"name\":\"Japanese\","
        "\"flds\":[{\"name\":\"Expression\",\"ord\":0},{\"name\":\"Reading\",\"ord\":1},"
        "{\"name\":\"Meaning\",\"ord\":2}]}}', '{\"1\":{\"id\":1,\"name\":\"Default\"}}')");
    run("BEGIN");
    // About 65 bytes of collection a note with its card.
    const long long notes = static_cast<long long>(InputSize / 65);
    const std::string insert =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(notes) + ") ";
    run((insert + "INSERT INTO notes (id, guid, mid, flds) SELECT i, 'g', 7, "
                  "'山' || char(31) || 'やま' || char(31) || 'm' FROM n")
            .c_str());
    run((insert + "INSERT INTO cards (id, nid, did, ord, odid) SELECT i, i, 1, 0, 0 FROM n")
            .c_str());
    run("COMMIT");
    sqlite3_int64 size = 0;
    unsigned char *data = sqlite3_serialize(db, "main", &size, 0);
    collection.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size));
    sqlite3_free(data);
    sqlite3_close(db);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    const zip_int64_t entry =
        zip_file_add(zip, "collection.anki2",
                     zip_source_buffer(zip, collection.data(), collection.size(), 0), 0);
    if (stored)
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(entry), ZIP_CM_STORE, 0);
    zip_file_add(zip, "media", zip_source_buffer(zip, "{}", 2, 0), 0);
    zip_close(zip);
    std::string deck;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        deck.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        zip_source_read(buffer, deck.data(), deck.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return deck;
}

struct TShape {
    std::string Source;
    std::string Name;
    std::function<std::string(std::string &measure)> Make; // the input; measure: its size
    std::function<void(TSourceOptions &)> Set = nullptr;   // options beside the defaults
};

// The peak of reading bytes from a pipe at the input limit limit, converting them and
// writing the list; -1 when it fails.
double Peak(const TSource &source, const TShape &shape, const std::string &bytes, std::size_t limit)
{
    return vbench::PeakGrowthInChild({}, [&] {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return false;
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(pipeFds[0]);
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(pipeFds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    ::_exit(1);
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        bool ok = false;
        try {
            std::string input = ReadInputFile("/dev/fd/" + std::to_string(pipeFds[0]), limit);
            TSourceOptions options = source.Defaults();
            if (source.InputLimit)
                source.InputLimit(options, limit);
            if (shape.Set)
                shape.Set(options);
            // As the run does it: a source that streams its cards hands them to the writer
            // as it reads them, and the input goes once it is converted.
            TCardListWriter writer({}, source.Stream ? 2 * input.size() + 4096 : 0);
            TImportResult result = source.Stream ? source.Stream(input, options, writer)
                                                 : source.Convert(input, options);
            std::string().swap(input);
            for (const TImportCard &card : result.Cards)
                writer.Add(card);
            std::vector<TImportCard>().swap(result.Cards);
            const TCardList list = writer.Finish();
            // And checked as the drill will read it, as every list the run writes is.
            const TWrittenCheck check = CheckWrittenList(list, "line");
            benchmark::DoNotOptimize(list.Bytes.data());
            benchmark::DoNotOptimize(check.Notes.data());
            ok = true;
        } catch (const std::exception &error) {
            std::cerr << source.Name << ": " << error.what() << "\n";
        }
        ::close(pipeFds[0]);
        ::waitpid(writer, nullptr, 0);
        return ok;
    });
}

std::string Mebibytes(double bytes)
{
    return bytes < 0 ? "n/a" : Fixed(bytes / (1024.0 * 1024.0), 1) + " MiB";
}

} // namespace

int main()
{
    const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kanjidic2>\n";
    const std::string kvtmlStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvtml version=\"2.0\">\n";
    const std::string kvtmlIdentifiers =
        "<identifiers><identifier id=\"0\"><name>k</name></identifier><identifier id=\"1\">"
        "<name>r</name></identifier><identifier id=\"2\"><name>m</name></identifier>"
        "</identifiers>\n";
    const std::string kvtmlHead = kvtmlStart + kvtmlIdentifiers + "<entries>";
    const std::string kvtmlEntry =
        "<entry id=\"0\"><translation id=\"0\"><text>山</text></translation><translation "
        "id=\"1\"><text>a</text></translation><translation id=\"2\"><text>b</text>"
        "</translation></entry>\n";
    std::string markup;
    for (int i = 0; i < 100; ++i)
        markup += "<b>a</b> &amp; <br/>";
    const std::string kvtmlTail = "</entries>\n</kvtml>\n";
    const std::string character = "<character><literal>一</literal><reading_meaning><rmgroup>"
                                  "<reading r_type=\"ja_on\">イ</reading><meaning>a</meaning>"
                                  "</rmgroup></reading_meaning></character>\n";
    const std::string oneCharacter = "<character><literal>一</literal><reading_meaning><rmgroup>"
                                     "<reading r_type=\"ja_on\">イ</reading>";
    const std::string oneEnd = "</rmgroup></reading_meaning></character></kanjidic2>\n";
    const auto same = [](std::string bytes) {
        return [bytes](std::string &measure) {
            measure = bytes;
            return bytes;
        };
    };
    const std::vector<TShape> shapes{
        // EUC-JP: 一 is B0 EC, イ A5 A4.
        {"kanjidic", "many short lines",
         same(Repeated("# KANJIDIC\n", "\xB0\xEC 0000 U0000 S1 \xA5\xA4 {a}\n", ""))},
        {"kanjidic", "many short lines in UTF-8",
         same(Repeated("# KANJIDIC\n", "亜 0000 U0000 S1 イ {a}\n", "")),
         [](TSourceOptions &options) {
             options.As<TKanjidicOptions>().Encoding = TInputEncoding::Utf8;
         }},
        {"kanjidic2", "many short characters",
         same(Repeated(xmlHead, character, "</kanjidic2>\n"))},
        {"kanjidic2", "one character of many meanings",
         same(Repeated(xmlHead + oneCharacter, "<meaning>a</meaning>", oneEnd))},
        {"kanjidic2", "gzip of many short characters (bound of its XML)",
         [&](std::string &measure) {
             measure = Repeated(xmlHead, character, "</kanjidic2>\n");
             return Gzip(measure);
         }},
        {"kvtml", "many short entries", same(Repeated(kvtmlHead, kvtmlEntry, kvtmlTail))},
        {"kvtml", "many empty entries", same(Repeated(kvtmlHead, "<entry id=\"0\"/>", kvtmlTail))},
        // Identifiers after the entries: no entry's card is known until the file's end.
        {"kvtml", "many short entries before their identifiers",
         same(Repeated(kvtmlStart + "<entries>", kvtmlEntry,
                       "</entries>\n" + kvtmlIdentifiers + "</kvtml>\n"))},
        {"kvtml", "one entry of many translations",
         [&](std::string &measure) {
             std::string text = kvtmlHead + "<entry id=\"0\">";
             for (std::size_t id = 3; text.size() + 100 < InputSize; ++id)
                 text += "<translation id=\"" + std::to_string(id) +
                         "\"><text>a</text><pronunciation>b</pronunciation></translation>";
             measure = text + "</entry>" + kvtmlTail;
             return measure;
         }},
        {"kvtml", "many entries of long texts with markup",
         same(Repeated(kvtmlHead,
                       "<entry id=\"0\"><translation id=\"0\"><text>山</text></translation>"
                       "<translation id=\"1\"><text>&lt;b&gt;やま&lt;/b&gt;</text></translation>"
                       "<translation id=\"2\"><text>" +
                           markup + "</text></translation></entry>\n",
                       kvtmlTail))},
        // The text is the one stretch of the file that its reader holds whole.
        {"kvtml", "one entry of one long text with markup",
         same(Repeated(kvtmlHead + "<entry id=\"0\"><translation id=\"0\"><text>山</text>"
                                   "</translation><translation id=\"2\"><text>",
                       "<b>a</b> &amp; <br/>", "</text></translation></entry>" + kvtmlTail))},
        // Without a tag the text is one run of characters, which the XML reader holds
        // whole, decoded.
        {"kvtml", "one entry of one long text without markup",
         same(Repeated(kvtmlHead + "<entry id=\"0\"><translation id=\"0\"><text>山</text>"
                                   "</translation><translation id=\"2\"><text>",
                       "abcdefgh ", "</text></translation></entry>" + kvtmlTail))},
        {"anki", "many short notes (bound of its collection)",
         [](std::string &measure) { return Deck(measure, false); }},
        // The file and the collection inflated from it are both held while it is read.
        {"anki", "many short notes stored in the zip (bound of its collection)",
         [](std::string &measure) { return Deck(measure, true); }},
    };

    std::vector<TRow> rows;
    for (const TShape &shape : shapes) {
        const TSource &source = *FindSource(shape.Source);
        std::string measure;
        const std::string bytes = shape.Make(measure);
        // The limit is the input's size, or its XML's or collection's where that is more.
        const double peak = Peak(source, shape, bytes, std::max(bytes.size(), measure.size()));
        const double size = static_cast<double>(measure.size());
        const double bound = Factor * size + Fixed16MiB;
        rows.push_back({shape.Source + ", " + shape.Name, Mebibytes(peak),
                        "input " + Mebibytes(size),
                        peak < 0 ? "n/a" : Fixed(peak / size, 2) + "× the input",
                        "≤ 3× + 16 MiB = " + Mebibytes(bound),
                        peak < 0 ? "-" : vbench::Verdict(peak <= bound)});
    }
    vbench::PrintTable("Peak memory of each source against its bound", rows);
    return 0;
}
