// The importer's conversions against the cheapest work on the same bytes.
//
// The whole KANJIDIC (Debian's kanjidic) converted to a card list in memory, as the
// command makes it, is set beside iconv(3) from EUC-JP to UTF-8 of the same bytes: no
// converter of the dictionary can be quicker than decoding it. The whole KANJIDIC2
// (Debian's kanjidic-xml) converted to cards is set beside a bare QXmlStreamReader pass
// over the same XML, both after the gzip inflation, which is timed apart. A deck of
// 100 000 notes read by the whole command is set beside unzip and sqlite3 selecting the
// notes' fields, the two programs that any reader of a deck does the work of; a KVTML file
// of 100 000 entries made into a list beside a bare QXmlStreamReader pass over it; the whole
// KANJIDIC command beside the iconv command, and the command's own start (the process
// and its libraries) beside a process that does nothing. The peak memory of each
// conversion is measured in a forked child, so that nothing before it hides it.

#include "benchsupport.h"
#include "import/anki.h"
#include "import/cardwriter.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "import/outputfile.h"
#include "import/sources.h"
#include "testsupport.h"

#include <QXmlStreamReader>

#include <iconv.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

using vbench::Fixed;
using vbench::TRow;

struct TInputs {
    std::string Kanjidic;  // EUC-JP
    std::string Kanjidic2; // gzip
    std::string Xml;       // Kanjidic2 inflated
};

constexpr std::size_t DeckNotes = 100'000;
constexpr std::size_t KvtmlEntries = 100'000;

// A deck of the older schema (collection.anki2, a plain SQLite file in the zip), which
// unzip and sqlite3 read as they are: one note type Japanese of the fields Kanji, Reading
// and Meaning, and a note of distinct fields with one card in the default deck for each
// note. Empty text when a step fails.
std::string MakeDeck(const QString &folder, std::size_t notes)
{
    const std::string database = (folder + "/collection.anki2").toStdString();
    const std::string deck = (folder + "/deck.apkg").toStdString();
    sqlite3 *db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK)
        return {};
    const auto run = [db](const char *sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool made =
        run("CREATE TABLE col (id integer PRIMARY KEY, crt integer, mod integer, scm integer, "
            "ver integer, dty integer, usn integer, ls integer, conf text, models text, "
            "decks text, dconf text, tags text)") &&
        run("CREATE TABLE notes (id integer PRIMARY KEY, guid text, mid integer, mod integer, "
            "usn integer, tags text, flds text, sfld integer, csum integer, flags integer, "
            "data text)") &&
        run("CREATE TABLE cards (id integer PRIMARY KEY, nid integer, did integer, ord integer, "
            "mod integer, usn integer, type integer, queue integer, due integer, ivl integer, "
            "factor integer, reps integer, lapses integer, left integer, odue integer, "
            "odid integer, flags integer, data text)") &&
        run("INSERT INTO col (id, models, decks) VALUES (1, "
            "'{\"1500000000000\":{\"id\":1500000000000,\"name\":\"Japanese\",\"flds\":["
            "{\"name\":\"Kanji\",\"ord\":0},{\"name\":\"Reading\",\"ord\":1},"
            "{\"name\":\"Meaning\",\"ord\":2}]}}', '{\"1\":{\"id\":1,\"name\":\"Default\"}}')") &&
        run("BEGIN");
    sqlite3_stmt *note = nullptr;
    sqlite3_stmt *card = nullptr;
    made = made &&
           sqlite3_prepare_v2(db,
                              "INSERT INTO notes (id, guid, mid, flds) VALUES (?, 'g', "
                              "1500000000000, ?)",
                              -1, &note, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db,
                              "INSERT INTO cards (id, nid, did, ord, odid) VALUES (?, ?, 1, "
                              "0, 0)",
                              -1, &card, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; made && i < notes; ++i) {
        // Two kanji of the unified block make each note's kanji field its own.
        const QString kanji = QString(QChar(0x4E00 + static_cast<int>(i % 20'000))) +
                              QChar(0x4E00 + static_cast<int>(i / 20'000));
        const QString reading = QString(QChar(0x3042 + static_cast<int>(i % 80))) +
                                QChar(0x3042 + static_cast<int>(i / 80 % 80));
        const QByteArray fields =
            (kanji + QChar(0x1F) + reading + QChar(0x1F) + "meaning of note " + QString::number(i))
                .toUtf8();
        const auto id = static_cast<sqlite3_int64>(1'600'000'000'000 + i);
        made = sqlite3_bind_int64(note, 1, id) == SQLITE_OK &&
               sqlite3_bind_text(note, 2, fields.constData(), static_cast<int>(fields.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK &&
               sqlite3_step(note) == SQLITE_DONE && sqlite3_reset(note) == SQLITE_OK &&
               sqlite3_bind_int64(card, 1, id) == SQLITE_OK &&
               sqlite3_bind_int64(card, 2, id) == SQLITE_OK && sqlite3_step(card) == SQLITE_DONE &&
               sqlite3_reset(card) == SQLITE_OK;
    }
    sqlite3_finalize(note);
    sqlite3_finalize(card);
    made = made && run("COMMIT");
    sqlite3_close(db);
    if (!made)
        return {};

    int error = 0;
    zip_t *zip = zip_open(deck.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        return {};
    zip_source_t *source = zip_source_file(zip, database.c_str(), 0, -1);
    zip_source_t *media = zip_source_buffer(zip, "{}", 2, 0);
    made = source != nullptr && media != nullptr &&
           zip_file_add(zip, "collection.anki2", source, ZIP_FL_ENC_UTF_8) >= 0 &&
           zip_file_add(zip, "media", media, ZIP_FL_ENC_UTF_8) >= 0;
    if (zip_close(zip) != 0 || !made)
        return {};
    ::remove(database.c_str());
    return deck;
}

// A command run again and again: each iteration's time is the sum of its commands', the
// process starts included.
struct TCommands {
    std::vector<std::pair<std::vector<std::string>, vbench::TCommandStreams>> Steps;
    int HighestStatus = 0;
};

void BM_Commands(benchmark::State &state, const TCommands *commands)
{
    for (auto _ : state) {
        double seconds = 0;
        for (const auto &[argv, streams] : commands->Steps)
            seconds += vbench::RunCommand(argv, streams, commands->HighestStatus);
        if (std::isnan(seconds)) {
            state.SkipWithError("a command failed (run with VANTORO_BENCH_VERBOSE=1 to see it)");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_DeckCards(benchmark::State &state, const std::string *deck)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertAnki(*deck, {}).Cards.data());
}

// As the command makes the list: each card handed to the writer as its note is read.
void BM_Deck(benchmark::State &state, const std::string *deck)
{
    for (auto _ : state) {
        TCardListWriter writer({}, 2 * deck->size() + 4096);
        ConvertAnki(*deck, {}, writer);
        const TCardList list = writer.Finish();
        benchmark::DoNotOptimize(list.Bytes.data());
    }
}

// As the command makes the list: each card into the writer as it is made.
TCardList KanjidicList(const std::string &kanjidic)
{
    TCardListWriter writer({}, 2 * kanjidic.size() + 4096);
    ConvertKanjidic(kanjidic, {}, writer);
    return writer.Finish();
}

void BM_KanjidicList(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const TCardList list = KanjidicList(inputs->Kanjidic);
        benchmark::DoNotOptimize(list.Bytes.data());
    }
}

// The same with every line decoded before it is read, the general way that KANJIDIC in
// UTF-8 or Shift-JIS takes: what reading the EUC-JP bytes saves.
void BM_KanjidicDecodedList(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const TImportResult result = ConvertKanjidicDecoded(inputs->Kanjidic, {});
        const TCardList list = WriteCardList(result.Cards, {});
        benchmark::DoNotOptimize(list.Bytes.data());
    }
}

void BM_Iconv(benchmark::State &state, const TInputs *inputs)
{
    std::string out(inputs->Kanjidic.size() * 2, '\0');
    for (auto _ : state) {
        iconv_t conversion = iconv_open("UTF-8", "EUC-JP");
        char *in = const_cast<char *>(inputs->Kanjidic.data());
        std::size_t inLeft = inputs->Kanjidic.size();
        char *to = out.data();
        std::size_t outLeft = out.size();
        if (iconv(conversion, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv cannot convert the dictionary");
        iconv_close(conversion);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Inflate(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const std::string xml = Kanjidic2Xml(inputs->Kanjidic2);
        benchmark::DoNotOptimize(xml.data());
    }
}

void BM_Kanjidic2Cards(benchmark::State &state, const TInputs *inputs)
{
    for (auto _ : state) {
        const TImportResult result = ConvertKanjidic2Xml(inputs->Xml, {});
        benchmark::DoNotOptimize(result.Cards.data());
    }
}

void BM_BareXml(benchmark::State &state, const std::string *xml)
{
    for (auto _ : state) {
        QXmlStreamReader reader(
            QByteArray::fromRawData(xml->data(), static_cast<qsizetype>(xml->size())));
        std::size_t tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            state.SkipWithError("the XML does not read");
        benchmark::DoNotOptimize(tokens);
    }
}

// A KVTML file of n entries of three short translations each, their texts all distinct.
std::string KvtmlFile(std::size_t n)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvtml version=\"2.0\">\n"
                       "<identifiers>\n<identifier id=\"0\"><name>Japanese</name></identifier>\n"
                       "<identifier id=\"1\"><name>Reading</name></identifier>\n<identifier "
                       "id=\"2\"><name>English</name></identifier>\n</identifiers>\n<entries>\n";
    for (std::size_t i = 0; i < n; ++i) {
        const QString kanji = QString(QChar(0x4E00 + static_cast<int>(i % 20'000))) +
                              QChar(0x4E00 + static_cast<int>(i / 20'000));
        const QString reading = QString(QChar(0x3042 + static_cast<int>(i % 80))) +
                                QChar(0x3042 + static_cast<int>(i / 80 % 80));
        const std::string id = std::to_string(i);
        text += "<entry id=\"" + id + "\">\n<translation id=\"0\"><text>" + kanji.toStdString() +
                "</text></translation>\n<translation id=\"1\"><text>" + reading.toStdString() +
                "</text></translation>\n<translation id=\"2\"><text>meaning &amp; <b>word</b> " +
                id + "</text></translation>\n</entry>\n";
    }
    return text + "</entries>\n</kvtml>\n";
}

// As the command makes the list: each card handed to the writer as its entry is read, where
// the source streams its cards.
void BM_KvtmlList(benchmark::State &state, const std::string *kvtml)
{
    const TSource &source = *FindSource("kvtml");
    const TSourceOptions options = source.Defaults();
    for (auto _ : state) {
        TCardListWriter writer({}, source.Stream ? 2 * kvtml->size() + 4096 : 0);
        const TImportResult result = source.Stream ? source.Stream(*kvtml, options, writer)
                                                   : source.Convert(*kvtml, options);
        for (const TImportCard &card : result.Cards)
            writer.Add(card);
        const TCardList list = writer.Finish();
        benchmark::DoNotOptimize(list.Bytes.data());
    }
}

// The growth of the resident high-water mark over work, in a forked child whose mark is
// reset first; -1 when it cannot be measured.
double Peak(const std::function<void()> &work)
{
    return vbench::PeakGrowthInChild({}, [&work] {
        work();
        return true;
    });
}

std::string Mebibytes(double bytes)
{
    return bytes < 0 ? "n/a" : Fixed(bytes / (1024.0 * 1024.0), 1) + " MiB";
}

} // namespace

int main(int argc, char **argv)
{
    // The dictionaries where the importer finds them by default, of the packages it names.
    const TSource &kanjidic = *FindSource("kanjidic");
    const TSource &kanjidic2 = *FindSource("kanjidic2");
    TInputs inputs;
    try {
        inputs.Kanjidic = ReadInputFile(std::string(kanjidic.DefaultPath));
        inputs.Kanjidic2 = ReadInputFile(std::string(kanjidic2.DefaultPath));
        inputs.Xml = Kanjidic2Xml(inputs.Kanjidic2);
    } catch (const std::exception &error) {
        std::cerr << "error: " << error.what() << " (install " << kanjidic.Package << " and "
                  << kanjidic2.Package << ")\n";
        return 1;
    }
    std::cout << "KANJIDIC: " << vbench::Grouped(inputs.Kanjidic.size())
              << " bytes; KANJIDIC2: " << vbench::Grouped(inputs.Kanjidic2.size())
              << " bytes of gzip, " << vbench::Grouped(inputs.Xml.size()) << " bytes of XML\n";

    TScratchFolder scratch;
    const std::string deckPath = MakeDeck(scratch.Path(), DeckNotes);
    if (deckPath.empty()) {
        std::cerr << "error: cannot make the deck in " << scratch.Path().toStdString() << "\n";
        return 1;
    }
    const std::string deck = ReadInputFile(deckPath);
    if (const std::size_t cards = ConvertAnki(deck, {}).Cards.size(); cards != DeckNotes) {
        std::cerr << "error: the deck of " << DeckNotes << " notes gave " << cards << " cards\n";
        return 1;
    }
    std::cout << "Deck of " << vbench::Grouped(DeckNotes)
              << " notes: " << vbench::Grouped(deck.size()) << " bytes\n";

    // The commands. A tool that is not installed leaves its rows out, and says so.
    const std::string tool = VANTORO_IMPORT_TOOL;
    const std::string extracted = (scratch.Path() + "/collection.anki2").toStdString();
    const std::string empty = (scratch.Path() + "/empty.txt").toStdString();
    scratch.Write("empty.txt", QByteArrayView());
    const std::string dictionary(kanjidic.DefaultPath);
    const TCommands deckCommand{{{{tool, "anki", deckPath}, {}}}};
    const TCommands deckBaseline{
        {{{"unzip", "-p", deckPath, "collection.anki2"}, {.Input = {}, .Output = extracted}},
         {{"sqlite3", "-readonly", extracted, "select flds from notes"}, {}}}};
    const TCommands kanjidicCommand{{{{tool, "kanjidic"}, {}}}};
    const TCommands iconvCommand{{{{"iconv", "-f", "EUC-JP", "-t", "UTF-8", dictionary}, {}}}};
    const TCommands version{{{{tool, "--version"}, {}}}};
    // A table of no rows: the command reads its input, writes an empty list and says so.
    const TCommands emptyInput{{{{tool, "table", "--separator", "tab", empty}, {}}}};
    const TCommands nothing{{{{"true"}, {}}}};
    for (const char *program : {"unzip", "sqlite3", "iconv", "true"})
        if (!vbench::OnPath(program))
            std::cout << "note: " << program << " is not installed; its rows are left out\n";

    // Before the benchmarks, whose freed memory the children would otherwise reuse.
    const double kanjidicPeak = Peak([&inputs] {
        const TCardList list = KanjidicList(inputs.Kanjidic);
        benchmark::DoNotOptimize(list.Bytes.data());
    });
    const double kanjidic2Peak = Peak([&inputs] {
        const TImportResult result = ConvertKanjidic2(inputs.Kanjidic2, {});
        benchmark::DoNotOptimize(result.Cards.data());
    });

    benchmark::RegisterBenchmark("kanjidic/list", BM_KanjidicList, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic/list-decoded", BM_KanjidicDecodedList, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic/iconv", BM_Iconv, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic2/inflate", BM_Inflate, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic2/cards", BM_Kanjidic2Cards, &inputs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kanjidic2/bare-xml", BM_BareXml, &inputs.Xml)
        ->Unit(benchmark::kMillisecond);

    const std::string kvtml = KvtmlFile(KvtmlEntries);
    benchmark::RegisterBenchmark("kvtml/list", BM_KvtmlList, &kvtml)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kvtml/bare-xml", BM_BareXml, &kvtml)
        ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("anki/list", BM_Deck, &deck)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anki/cards", BM_DeckCards, &deck)->Unit(benchmark::kMillisecond);
    const std::pair<const char *, const TCommands *> commands[] = {
        {"command/anki", &deckCommand},
        {"command/unzip+sqlite3", &deckBaseline},
        {"command/kanjidic", &kanjidicCommand},
        {"command/iconv", &iconvCommand},
        {"command/version", &version},
        {"command/empty-table", &emptyInput},
        {"command/true", &nothing}};
    for (const auto &[name, steps] : commands) {
        bool installed = true;
        for (const auto &step : steps->Steps)
            installed = installed && vbench::OnPath(step.first[0]);
        if (installed || steps->Steps[0].first[0] == tool)
            benchmark::RegisterBenchmark(name, BM_Commands, steps)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    std::vector<TRow> rows;
    const auto ratioRow = [&](const std::string &figure, const std::string &name,
                              const std::string &baseName, const std::string &baseText) {
        const double measured = collector.Median(name);
        const double base = collector.Median(baseName);
        if (std::isnan(measured) || std::isnan(base))
            return;
        const double ratio = measured / base;
        rows.push_back({figure, vbench::Duration(measured), baseText + " " + vbench::Duration(base),
                        Fixed(ratio, 2) + "× the time", "≤ 3×", vbench::Verdict(ratio <= 3.0)});
    };
    ratioRow("KANJIDIC to a card list in memory", "kanjidic/list", "kanjidic/iconv",
             "iconv EUC-JP to UTF-8");
    if (const double decoded = collector.Median("kanjidic/list-decoded"); !std::isnan(decoded))
        rows.push_back({"KANJIDIC decoded whole, to a card list in memory",
                        vbench::Duration(decoded), "-", "-", "-", "-"});
    ratioRow("KANJIDIC2 XML to cards", "kanjidic2/cards", "kanjidic2/bare-xml",
             "bare QXmlStreamReader");
    if (const double inflate = collector.Median("kanjidic2/inflate"); !std::isnan(inflate))
        rows.push_back({"KANJIDIC2 gzip inflation", vbench::Duration(inflate), "-", "-", "-", "-"});
    ratioRow("KVTML of " + vbench::Grouped(KvtmlEntries) + " entries to a card list in memory",
             "kvtml/list", "kvtml/bare-xml", "bare QXmlStreamReader");

    const auto add = [&](const std::string &figure, const std::string &name,
                         const std::string &baseName, const std::string &baseText,
                         const std::string &per, double goal) {
        const vbench::TRatioGoal atMost{
            goal > 0 ? vbench::TRatioGoal::TKind::AtMost : vbench::TRatioGoal::TKind::None, goal};
        if (const auto row = vbench::RatioRow(figure, collector.Median(name), baseText,
                                              collector.Median(baseName), per, atMost))
            rows.push_back(*row);
        else if (!std::isnan(collector.Median(name)))
            rows.push_back({figure, vbench::Duration(collector.Median(name)), "-", "-", "-", "-"});
    };
    const std::string notes = vbench::Grouped(DeckNotes) + " notes";
    add("Deck of " + notes + ", the whole command to a card list", "command/anki",
        "command/unzip+sqlite3", "unzip + sqlite3 select flds", "the time", 2);
    add("Deck of " + notes + " to a card list in memory", "anki/list", "command/unzip+sqlite3",
        "unzip + sqlite3 select flds", "the time", 0);
    add("Deck of " + notes + " to cards in memory, without the list", "anki/cards",
        "command/unzip+sqlite3", "unzip + sqlite3 select flds", "the time", 0);
    add("KANJIDIC, the whole command to standard output", "command/kanjidic", "command/iconv",
        "iconv command", "the time", 0);
    add("Start of the command: vantoro-import --version", "command/version", "command/true", "true",
        "a bare process", 0);
    add("Start of the command on an empty table", "command/empty-table", "command/true", "true",
        "a bare process", 0);
    rows.push_back({"Peak memory, KANJIDIC to a card list", Mebibytes(kanjidicPeak),
                    "the file " + Mebibytes(static_cast<double>(inputs.Kanjidic.size())), "-", "-",
                    "-"});
    rows.push_back({"Peak memory, KANJIDIC2 (gzip, streamed) to cards", Mebibytes(kanjidic2Peak),
                    "its XML " + Mebibytes(static_cast<double>(inputs.Xml.size())), "-", "-", "-"});
    vbench::PrintTable("Import conversions", rows);
    return 0;
}
