/*
 * Turns the bytes of a deck archive into cards: the zip gives up one collection entry, inflated if
 * it is zstd, SQLite reads that buffer in place, and the rows become note types, decks and notes.
 * ConvertAnki drives the steps, and two schema readers fill the same TDeckData, so nothing after
 * them depends on which layout the collection had. The options then filter the notes, each note
 * type in use is mapped once to three columns, and each kept note gives one card. The caller's
 * bytes must stay alive while the zip is open, and the inflated string while the collection is.
 * Failures that the code detects leave as EImportError, with RAII closers releasing the library
 * handles.
 */
#include "import/anki.h"

#include "import/ankifield.h"
#include "import/table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <sqlite3.h>
#include <zip.h>
#include <zstd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vantoro::Import {

namespace {

// Declared noreturn, so a caller can test for a failure and go straight on without a return or an
// else branch.
[[noreturn]] void Fail(const QString &text)
{
    throw EImportError(text);
}

// A null pointer gives an empty text, so messages from the C libraries can be passed on without a
// check at each call.
QString Utf8(const char *text)
{
    return QString::fromUtf8(text != nullptr ? text : "");
}

// ---- The zip --------------------------------------------------------------------------

struct TZipCloser {
    // zip_discard closes the archive without trying to write changes back, which suits one that is
    // only read.
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
struct TZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

// The archive reads straight from bytes, which libzip neither copies nor frees here (the 0 passed
// for freep), so the view must stay valid until the returned TZip is gone.
TZip OpenZip(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr)
        Fail(QStringLiteral("cannot read the zip file: %1").arg(Utf8(zip_error_strerror(&error))));
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        // libzip takes over the source only when the open succeeds; after a failure it still
        // belongs to this function. On success the archive frees it, so freeing it on that path
        // too would be a double free.
        zip_source_free(source);
        // The code and the message are both taken out before zip_error_fini, because the message
        // text belongs to the error object.
        const bool notZip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
        const QString why = Utf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (notZip)
            Fail(QStringLiteral("not a zip file, as an .apkg or .colpkg deck is"));
        Fail(QStringLiteral("not a readable zip file: %1").arg(why));
    }
    zip_error_fini(&error);
    return TZip(zip);
}

// The entry inflated, once its header says it fits in limit; no more than the header says.
std::string ReadEntry(zip_t *zip, zip_int64_t index, const QString &name, std::uint64_t limit)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks which members of the stat it filled in, so size means something only when
    // ZIP_STAT_SIZE is set in valid.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0)
        Fail(QStringLiteral("%1 in the zip file has no size").arg(name));
    // Checked before the buffer is allocated: a header that claims a huge size costs no memory.
    if (stat.size > limit)
        Fail(QStringLiteral("%1 would take %2 bytes inflated, more than the %3 this reads")
                 .arg(name)
                 .arg(stat.size)
                 .arg(limit));
    std::unique_ptr<zip_file_t, TZipFileCloser> file(
        zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        Fail(QStringLiteral("cannot open %1 in the zip file: %2")
                 .arg(name, Utf8(zip_strerror(zip))));
    std::string bytes(stat.size, '\0');
    zip_uint64_t done = 0;
    // zip_fread may return less than was asked for, so the loop goes on from done until the stated
    // size is reached. A return of 0 before that means the data ended early.
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + done, stat.size - done);
        if (got < 0)
            Fail(QStringLiteral("%1 in the zip file is corrupt: %2")
                     .arg(name, Utf8(zip_file_strerror(file.get()))));
        if (got == 0)
            Fail(QStringLiteral("%1 in the zip file is shorter than its header says").arg(name));
        done += static_cast<zip_uint64_t>(got);
    }
    // One byte more is asked for after the stated size. Getting it shows that the entry is longer
    // than its header says, and reaching the end is also what lets libzip compare the checksum, so
    // a mismatch shows up here as a negative result. An entry of size 0 skips the loop but is
    // still tested here.
    char more = 0;
    const zip_int64_t extra = zip_fread(file.get(), &more, 1);
    if (extra > 0)
        Fail(QStringLiteral("%1 in the zip file is longer than its header says").arg(name));
    if (extra < 0)
        Fail(QStringLiteral("%1 in the zip file is corrupt: %2")
                 .arg(name, Utf8(zip_file_strerror(file.get()))));
    return bytes;
}

struct TZstdCloser {
    void operator()(ZSTD_DCtx *context) const { ZSTD_freeDCtx(context); }
};

// zstd data inflated, stopped as soon as it would pass limit or a frame's stated size.
std::string Unzstd(std::string_view bytes, const QString &name, std::uint64_t limit)
{
    // The size is read from the first frame's header and may be absent. It serves as an early
    // refusal, as a size to reserve and as a final check, while the limit on the real output is
    // kept in the loop.
    const unsigned long long stated = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR)
        Fail(QStringLiteral("%1 is no zstd data").arg(name));
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > limit)
        Fail(QStringLiteral("%1 would take %2 bytes inflated, more than the %3 this reads")
                 .arg(name)
                 .arg(stated)
                 .arg(limit));
    std::unique_ptr<ZSTD_DCtx, TZstdCloser> context(ZSTD_createDCtx());
    if (!context)
        Fail(QStringLiteral("no memory to inflate %1").arg(name));
    std::string out;
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN)
        out.reserve(stated);
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    // Starts non-zero so that the loop is entered; afterwards zstd sets it to 0 when a frame is
    // complete and fully flushed. The loop ends only when the input is used up and the last frame
    // is complete, so frames that follow one another are all inflated.
    std::size_t status = 1;
    while (in.pos < in.size || status != 0) {
        ZSTD_outBuffer piece{chunk.data(), chunk.size(), 0};
        const std::size_t before = in.pos;
        status = ZSTD_decompressStream(context.get(), &piece, &in);
        if (ZSTD_isError(status))
            Fail(QStringLiteral("%1 is corrupt zstd data: %2")
                     .arg(name, Utf8(ZSTD_getErrorName(status))));
        // Tested before the append, so out never grows past limit. With a limit of 100, 90 bytes
        // held and a piece of 20, the sum 110 fails and out stays at 90.
        if (out.size() + piece.pos > limit)
            Fail(QStringLiteral("%1 inflates to more than the %2 bytes this reads")
                     .arg(name)
                     .arg(limit));
        out.append(chunk.data(), piece.pos);
        // A round that neither takes input nor gives output can never make progress: the frame
        // wants more data than there is. Without this test, truncated data would loop for ever.
        if (piece.pos == 0 && in.pos == before)
            Fail(QStringLiteral("%1 is zstd data cut short").arg(name));
    }
    // Several frames can pass the loop, but when the first one states a size, the whole output
    // must equal it.
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && out.size() != stated)
        Fail(QStringLiteral("%1 inflates to %2 bytes, not the %3 its frame says")
                 .arg(name)
                 .arg(out.size())
                 .arg(stated));
    return out;
}

// ---- The database ---------------------------------------------------------------------

struct TDbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
// Statements have to be finalized before their connection closes, as sqlite3_close refuses while
// one is outstanding. Select keeps each statement in a local, so it is gone before the collection
// is.
struct TStatementCloser {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

// SQLite passes lengths in bytes and text that need not end in a NUL, hence the explicit lengths.
// No query here sorts or compares by name, so this order does not affect the order of the results.
int Unicase(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    const QString left = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString right = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    return left.compare(right, Qt::CaseInsensitive);
}

// Wraps one in-memory connection over the caller's buffer. The constructor either leaves a
// database ready to query or throws; after that, HasTable and Select are the way in, and SQLite's
// errors become import errors through Broken.
class TCollection {
public:
    // bytes must outlive the collection: the database is read where it lies.
    TCollection(std::string &bytes, const QString &name) : FName(name)
    {
        // Has to come before sqlite3_deserialize, since it may change two header bytes in the
        // buffer that SQLite then reads.
        CheckHeader(bytes);
        sqlite3 *db = nullptr;
        const int opened = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        // Taken over before the result is tested, because SQLite can hand back a handle even when
        // opening fails, and that handle must be closed too.
        FDb.reset(db);
        if (opened != SQLITE_OK)
            Fail(QStringLiteral("cannot open %1: no memory").arg(name));
        // The file is data only: no trigger, view or function of its schema is run.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        // The deck program's tables name this collation; it orders text without case.
        sqlite3_create_collation(db, "unicase", SQLITE_UTF8, nullptr, &Unicase);
        // Without the flag that frees on close, the buffer stays the caller's. The two sizes, of
        // the database and of the buffer, are equal because a read-only database needs no room to
        // grow.
        if (sqlite3_deserialize(db, "main", reinterpret_cast<unsigned char *>(bytes.data()),
                                static_cast<sqlite3_int64>(bytes.size()),
                                static_cast<sqlite3_int64>(bytes.size()),
                                SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
            Fail(QStringLiteral("%1 cannot be read: %2").arg(name, Utf8(sqlite3_errmsg(db))));
        // Asks SQLite to keep temporary data, such as that of a sort, in memory rather than in
        // files.
        Execute("PRAGMA temp_store = MEMORY");
    }

    // The name is compared here, with case, and not put into the SQL text. Every row is visited,
    // so found has to stay true once it is set.
    bool HasTable(const char *table)
    {
        bool found = false;
        Select("SELECT name FROM sqlite_master WHERE type = 'table'",
               [&](sqlite3_stmt *row) { found = found || Text(row, 0) == QLatin1String(table); });
        return found;
    }

    // Runs sql to its end and calls onRow for each row. The row's values are valid only until the
    // next step, so onRow must copy what it keeps. If onRow throws, the statement is still
    // finalized as the stack unwinds.
    template <typename TRow> void Select(const char *sql, TRow &&onRow)
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(FDb.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            Broken();
        std::unique_ptr<sqlite3_stmt, TStatementCloser> statement(raw);
        for (;;) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE)
                return;
            // Broken reads the connection's last error, so it is called while the statement is
            // still open and before any other call could replace that error.
            if (step != SQLITE_ROW)
                Broken();
            onRow(raw);
        }
    }

    static QString Text(sqlite3_stmt *row, int column)
    {
        // The text is fetched before its length: sqlite3_column_text may convert the value to
        // UTF-8, and sqlite3_column_bytes then gives the length of that form. A NULL column gives
        // an empty text.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        return QString::fromUtf8(text != nullptr ? text : "", sqlite3_column_bytes(row, column));
    }

    const QString &Name() const { return FName; }

private:
    // Rejects a damaged file with a clear message before SQLite sees it, and changes the buffer if
    // the database is in write-ahead-log mode. It uses FName, which is therefore initialized
    // before the constructor's body runs.
    void CheckHeader(std::string &bytes)
    {
        // The explicit length 16 keeps the NUL that ends the signature; built from the literal
        // alone, the view would stop before it.
        static constexpr std::string_view Magic("SQLite format 3\0", 16);
        if (bytes.size() < 100 || std::string_view(bytes).substr(0, 16) != Magic)
            Fail(QStringLiteral("%1 is no SQLite database%2")
                     .arg(FName, bytes.size() < 100 && std::string_view(bytes).starts_with(
                                                           Magic.substr(0, bytes.size()))
                                     ? QStringLiteral(" (it is cut short)")
                                     : QString()));
        // Goes through unsigned char so that a byte of 0x80 or more is not sign-extended, and
        // returns 32 unsigned bits so that the shift by 24 below cannot overflow a signed int.
        const auto byte = [&bytes](std::size_t at) -> std::uint32_t {
            return static_cast<unsigned char>(bytes[at]);
        };
        const auto word = [&byte](std::size_t at) {
            return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        };
        // A big-endian 16-bit value, in which 1 stands for 65536, a size that does not fit. Bytes
        // 0x10 0x00 give 4096. Any other size must be a power of two from 512 up, which the mask
        // test checks: 4096 & 4095 is 0, while 1000 & 999 is not.
        std::uint32_t pageSize = byte(16) << 8 | byte(17);
        if (pageSize == 1)
            pageSize = 65536;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            Fail(QStringLiteral("%1 is a corrupt SQLite database: no page size").arg(FName));
        // The page count in the header holds only if the change counter at 24 equals the value at
        // 92, which records the counter for which the count was written. Otherwise the count is
        // ignored and only whole pages are required. With a page size of 4096 and a valid count of
        // 4, a file of 12288 bytes is whole pages but short of 16384, so it is refused.
        const std::uint64_t pages = word(28);
        const bool pagesValid = word(24) == word(92) && pages != 0;
        if (bytes.size() % pageSize != 0 ||
            (pagesValid && pages * pageSize > static_cast<std::uint64_t>(bytes.size())))
            Fail(QStringLiteral("%1 is an SQLite database cut short").arg(FName));
        // A database in write-ahead-log mode is read as a plain one: its log is not in
        // the zip, and in memory there is none to look for.
        if (bytes[18] == 2)
            bytes[18] = 1;
        if (bytes[19] == 2)
            bytes[19] = 1;
    }

    void Execute(const char *sql)
    {
        if (sqlite3_exec(FDb.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Broken();
    }

    [[noreturn]] void Broken()
    {
        // The low byte is the primary code, so an extended code falls in the same class: 779 &
        // 0xFF is 11, SQLITE_CORRUPT. Other errors, such as a missing table or column, mean a
        // sound database that is not a collection.
        const int code = sqlite3_errcode(FDb.get()) & 0xFF;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            Fail(QStringLiteral("%1 is a corrupt SQLite database: %2")
                     .arg(FName, Utf8(sqlite3_errmsg(FDb.get()))));
        Fail(QStringLiteral("%1 is not a collection of notes: %2")
                 .arg(FName, Utf8(sqlite3_errmsg(FDb.get()))));
    }

    QString FName;
    // A member rather than a local of the constructor, so a throw in the constructor's body still
    // closes the connection.
    std::unique_ptr<sqlite3, TDbCloser> FDb;
};

// ---- Note types, decks, notes ---------------------------------------------------------

struct TNoteType {
    // Position in Fields is what the column numbers refer to, so both schema readers must add the
    // fields in their ord order.
    QString Name;
    QStringList Fields;
};

struct TNote {
    std::int64_t Id = 0, Type = 0;
    // The raw text of all fields, separated by 0x1F and split only when the card is made.
    QString Fields;
};

struct TDeckData {
    std::map<std::int64_t, TNoteType> NoteTypes;
    std::map<std::int64_t, QString> Decks; // levels joined by "::"
};

[[noreturn]] void NotNoteTypes(const QString &name, const QString &why)
{
    Fail(QStringLiteral("the note types in %1 are not note types: %2").arg(name, why));
}

// Reads note types and decks from JSON held in the col table. If that table has no row, models
// stays empty, fails to parse and is reported as no note types; with several rows the last one
// would count.
TDeckData ReadOldSchema(TCollection &collection)
{
    QByteArray models, decks;
    collection.Select("SELECT models, decks FROM col", [&](sqlite3_stmt *row) {
        models = TCollection::Text(row, 0).toUtf8();
        decks = TCollection::Text(row, 1).toUtf8();
    });
    TDeckData data;
    QJsonParseError error{};
    const QJsonDocument types = QJsonDocument::fromJson(models, &error);
    if (error.error != QJsonParseError::NoError)
        NotNoteTypes(collection.Name(), QStringLiteral("no JSON (%1)").arg(error.errorString()));
    if (!types.isObject())
        NotNoteTypes(collection.Name(), QStringLiteral("no JSON object"));
    const QJsonObject object = types.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool numbered = false;
        // The object's keys are the ids that notes refer to by mid, so a key that is no number
        // makes the note types unusable and is an error.
        const std::int64_t id = it.key().toLongLong(&numbered);
        const QJsonObject type = it.value().toObject();
        if (!numbered || !it.value().isObject() || !type.value(u"name").isString() ||
            !type.value(u"flds").isArray())
            NotNoteTypes(collection.Name(),
                         QStringLiteral("\"%1\" has no number, name and fields").arg(it.key()));
        TNoteType noteType{type.value(u"name").toString(), {}};
        std::vector<std::pair<int, QString>> fields;
        for (const QJsonValue field : type.value(u"flds").toArray()) {
            if (!field.isObject() || !field[u"name"].isString())
                NotNoteTypes(collection.Name(),
                             QStringLiteral("a field of \"%1\" has no name").arg(noteType.Name));
            // A field without a numeric ord takes its place in the array instead: the size before
            // the insertion is 0 for the first, 1 for the second.
            fields.emplace_back(field[u"ord"].toInt(static_cast<int>(fields.size())),
                                field[u"name"].toString());
        }
        // Fields listed with ord 1, 0, 2 come out as 0, 1, 2. The sort is stable, so fields with
        // equal ord keep the order of the array.
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &field : fields)
            noteType.Fields << field.second;
        data.NoteTypes.emplace(id, std::move(noteType));
    }
    // Deck names serve only to choose by deck, so this part is lenient: text that does not parse
    // gives no decks, and a key that is no number is skipped.
    const QJsonDocument deckJson = QJsonDocument::fromJson(decks, &error);
    const QJsonObject deckObject = deckJson.object();
    for (auto it = deckObject.begin(); it != deckObject.end(); ++it) {
        bool numbered = false;
        const std::int64_t id = it.key().toLongLong(&numbered);
        if (numbered)
            data.Decks.emplace(id, it.value()[u"name"].toString());
    }
    return data;
}

// Reads the same data from tables. The note types are read before the fields, because a field is
// added only to a type already in the map; one that names an unknown type is dropped.
TDeckData ReadNewSchema(TCollection &collection)
{
    TDeckData data;
    collection.Select("SELECT id, name FROM notetypes", [&](sqlite3_stmt *row) {
        data.NoteTypes[sqlite3_column_int64(row, 0)].Name = TCollection::Text(row, 1);
    });
    collection.Select("SELECT ntid, name FROM fields ORDER BY ntid, ord", [&](sqlite3_stmt *row) {
        const auto type = data.NoteTypes.find(sqlite3_column_int64(row, 0));
        if (type != data.NoteTypes.end())
            type->second.Fields << TCollection::Text(row, 1);
    });
    // Levels are stored apart by 0x1F and written with "::".
    collection.Select("SELECT id, name FROM decks", [&](sqlite3_stmt *row) {
        data.Decks.emplace(sqlite3_column_int64(row, 0),
                           TCollection::Text(row, 1).replace(QChar(0x1F), QStringLiteral("::")));
    });
    return data;
}

// ---- Fields to cards ------------------------------------------------------------------

bool NamedLike(const QString &field, std::initializer_list<QStringView> words)
{
    // Looks for the words anywhere in the name, so "Back Extra" counts as a match for "back".
    return std::any_of(words.begin(), words.end(), [&field](QStringView word) {
        return field.contains(word, Qt::CaseInsensitive);
    });
}

// Gives the indexes for kanji, reading and meaning. Each goes to the first field that fits, and
// reading is tested before meaning, so "English reading" is a reading. "Expression", "Reading",
// "Meaning" give 0, 1, 2; "Front", "Back" give 0, NoColumn, 1.
std::array<int, 3> GuessedColumns(const TNoteType &type)
{
    std::array<int, 3> columns{NoColumn, NoColumn, NoColumn};
    const auto size = static_cast<int>(type.Fields.size());
    for (int i = 0; i < size; ++i) {
        const QString &name = type.Fields[i];
        const bool reading =
            NamedLike(name, {u"reading", u"kana", u"furigana", u"pronunciation", u"yomi", u"読み"});
        const bool meaning = !reading && NamedLike(name, {u"meaning", u"english", u"definition",
                                                          u"gloss", u"back", u"意味"});
        if (reading && columns[1] == NoColumn)
            columns[1] = i;
        else if (meaning && columns[2] == NoColumn)
            columns[2] = i;
        else if (!reading && !meaning && columns[0] == NoColumn)
            columns[0] = i;
    }
    // When no name hints at a reading or a meaning, position decides: "Word", "Notes" give the
    // first field as kanji and the second as meaning.
    if (columns[1] == NoColumn && columns[2] == NoColumn)
        return {0, NoColumn, size > 1 ? 1 : NoColumn};
    return columns;
}

// Resolves the user's three choices against one note type, in the same order of kanji, reading,
// meaning. It throws if a choice does not fit.
std::array<int, 3> ChosenColumns(const TNoteType &type, const std::array<QString, 3> &chosen)
{
    std::array<int, 3> columns{};
    const auto size = static_cast<int>(type.Fields.size());
    for (std::size_t k = 0; k < 3; ++k) {
        const QString &field = chosen[k];
        if (field.isEmpty()) {
            columns[k] = NoColumn;
            continue;
        }
        // A number is tried before a name and counts from 1: "3" gives index 2, and "0" is
        // refused. A field whose name is itself a number can thus be reached only by its position.
        bool numbered = false;
        const int number = field.toInt(&numbered);
        if (numbered) {
            if (number < 1 || number > size)
                Fail(QStringLiteral("--columns: note type \"%1\" has %2 fields, so no field %3")
                         .arg(type.Name)
                         .arg(size)
                         .arg(field));
            columns[k] = number - 1;
            continue;
        }
        // An exact match wins over one that differs in case, so "Kanji" and "kanji" can be told
        // apart; only without an exact match is the first one that ignores case taken.
        qsizetype at = type.Fields.indexOf(field);
        for (qsizetype i = 0; at < 0 && i < type.Fields.size(); ++i) {
            if (type.Fields[i].compare(field, Qt::CaseInsensitive) == 0)
                at = i;
        }
        if (at < 0)
            Fail(QStringLiteral("--columns: note type \"%1\" has no field \"%2\" (its fields: "
                                "%3)")
                     .arg(type.Name, field, type.Fields.join(QStringLiteral(", "))));
        columns[k] = static_cast<int>(at);
    }
    return columns;
}

// Shows the number from 1, in the form that --columns accepts, so it can be copied from the
// message into the option.
QString Described(const TNoteType &type, int column)
{
    return column == NoColumn
               ? QString()
               : QStringLiteral("\"%1\" (field %2)").arg(type.Fields[column]).arg(column + 1);
}

QString MappingNote(const TNoteType &type, const std::array<int, 3> &columns, std::int64_t notes)
{
    const QString kanji =
        columns[0] == NoColumn
            ? QStringLiteral("no kanji")
            : QStringLiteral("the kanji from %1").arg(Described(type, columns[0]));
    const QString reading =
        columns[1] == NoColumn
            ? QStringLiteral("no reading")
            : QStringLiteral("the reading from %1").arg(Described(type, columns[1]));
    const QString meaning =
        columns[2] == NoColumn
            ? QStringLiteral("no meaning")
            : QStringLiteral("the meaning from %1").arg(Described(type, columns[2]));
    return QStringLiteral("note type \"%1\" (%2 %3): %4, %5, %6 (--columns chooses)")
        .arg(type.Name)
        .arg(notes)
        .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"), kanji, reading,
             meaning);
}

// True for the deck itself and for decks below it. The "::" keeps siblings out: "Core" takes
// "Core::Verbs" but not "Core2". The size test asks for at least one character after the
// separator.
bool InDeck(const QString &deck, const QString &wanted)
{
    return deck.compare(wanted, Qt::CaseInsensitive) == 0 ||
           (deck.size() > wanted.size() + 2 &&
            deck.startsWith(wanted + QStringLiteral("::"), Qt::CaseInsensitive));
}

// Sorting ignores case but removing duplicates does not, so "Core" and "core" both stay in the
// list.
QString Names(const std::vector<QString> &names)
{
    QStringList list(names.begin(), names.end());
    list.sort(Qt::CaseInsensitive);
    list.removeDuplicates();
    return list.join(QStringLiteral(", "));
}

// The collection of the zip, in the order of preference, and its name there.
std::pair<std::string, QString> Collection(zip_t *zip, std::uint64_t limit)
{
    // An archive can hold more than one of these, an older entry being perhaps just a placeholder,
    // so the first found in this order is used.
    for (const char *name : {"collection.anki21b", "collection.anki21", "collection.anki2"}) {
        const zip_int64_t index = zip_name_locate(zip, name, 0);
        if (index < 0)
            continue;
        const QString entry = QString::fromLatin1(name);
        std::string bytes = ReadEntry(zip, index, entry, limit);
        // Only collection.anki21b ends in "b" and is zstd inside the zip. The limit then applies
        // twice, to the compressed entry and to what it inflates to.
        if (entry.endsWith(u'b'))
            bytes = Unzstd(bytes, entry, limit);
        return {std::move(bytes), entry};
    }
    Fail(QStringLiteral("no collection in the zip file (collection.anki21b, collection.anki21 "
                        "or collection.anki2): not a deck"));
}

// Requires a single note, so a larger deck that happens to contain one of these phrases is still
// imported.
bool IsPlaceholder(const std::vector<TNote> &notes)
{
    return notes.size() == 1 &&
           (notes.front().Fields.contains(u"update to the latest Anki version") ||
            notes.front().Fields.contains(u"requires a newer version of Anki"));
}

} // namespace

// Options that name a missing deck or note type fail before any note is mapped, and the message
// lists the names that exist.
TImportResult ConvertAnki(std::string_view bytes, const TAnkiOptions &options)
{
    const TZip zip = OpenZip(bytes);
    // Must be declared before collection: locals are destroyed in reverse, so the connection
    // closes while the buffer it reads still exists.
    auto [database, name] = Collection(zip.get(), options.SizeLimit);
    TCollection collection(database, name);
    const TDeckData data =
        collection.HasTable("notetypes") ? ReadNewSchema(collection) : ReadOldSchema(collection);

    std::vector<TNote> notes;
    collection.Select("SELECT id, mid, flds FROM notes ORDER BY id", [&](sqlite3_stmt *row) {
        notes.push_back({sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                         TCollection::Text(row, 2)});
    });
    if (IsPlaceholder(notes))
        Fail(QStringLiteral("%1 holds only the note that asks to update the deck program: the "
                            "deck was exported for newer versions only; export it again with "
                            "\"Support older versions\" ticked")
                 .arg(name));

    // Note ids, filled only when a deck is asked for. As a set it holds a note once, even if
    // several of its cards are in matching decks.
    std::set<std::int64_t> inDeck;
    if (options.Deck) {
        const QString wanted = options.Deck->trimmed();
        std::set<std::int64_t> decks;
        std::vector<QString> deckNames;
        for (const auto &[id, deck] : data.Decks) {
            deckNames.push_back(deck);
            if (InDeck(deck, wanted))
                decks.insert(id);
        }
        if (decks.empty())
            Fail(QStringLiteral("--deck: no deck \"%1\" (the decks: %2)")
                     .arg(wanted, Names(deckNames)));
        // A card in a filtered deck still belongs to the deck it came from (odid).
        collection.Select("SELECT nid, did, odid FROM cards", [&](sqlite3_stmt *row) {
            // An odid of 0 means that did is the deck to test. A card with did 7 and odid 3 is
            // tested as one of deck 3.
            const std::int64_t original = sqlite3_column_int64(row, 2);
            if (decks.contains(original != 0 ? original : sqlite3_column_int64(row, 1)))
                inDeck.insert(sqlite3_column_int64(row, 0));
        });
    }
    std::optional<std::int64_t> wantedType;
    if (options.NoteType) {
        std::vector<QString> typeNames;
        for (const auto &[id, type] : data.NoteTypes) {
            typeNames.push_back(type.Name);
            // The map is walked in order of id, so of two note types with the same name the one
            // with the lower id is taken.
            if (!wantedType &&
                type.Name.compare(options.NoteType->trimmed(), Qt::CaseInsensitive) == 0)
                wantedType = id;
        }
        if (!wantedType)
            Fail(QStringLiteral("--note-type: no note type \"%1\" (the note types: %2)")
                     .arg(options.NoteType->trimmed(), Names(typeNames)));
    }

    // The note types of the notes read, each mapped once, in the order they first come.
    TImportResult result;
    std::map<std::int64_t, std::array<int, 3>> columnsOf;
    std::map<std::int64_t, std::int64_t> count;
    std::vector<std::int64_t> typeOrder;
    // Holds pointers into notes, so notes must not grow or be reordered from here on. The index is
    // kept beside each for the line number.
    std::vector<std::pair<std::size_t, const TNote *>> kept;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TNote &note = notes[i];
        // The filters come before the lookup of the type, so a note that was not asked for is
        // never reported as left out.
        if ((options.Deck && !inDeck.contains(note.Id)) || (wantedType && note.Type != *wantedType))
            continue;
        const auto type = data.NoteTypes.find(note.Type);
        if (type == data.NoteTypes.end()) {
            result.Notes.push_back({static_cast<std::int64_t>(i) + 1,
                                    QStringLiteral("a note of a note type the collection does "
                                                   "not have; it is left out")});
            ++result.LeftOut;
            continue;
        }
        // Mapping waits until a note of the type is kept, so with --columns the fields are
        // required only of note types in use, and an unused type cannot make the import fail.
        if (!columnsOf.contains(note.Type)) {
            columnsOf[note.Type] = options.Columns ? ChosenColumns(type->second, *options.Columns)
                                                   : GuessedColumns(type->second);
            typeOrder.push_back(note.Type);
        }
        ++count[note.Type];
        kept.emplace_back(i, &note);
    }
    // The mapping notes follow those on left-out notes and carry 0 in place of a note's number.
    // They wait for the loop above to end, as only then are the counts complete.
    for (const std::int64_t type : typeOrder)
        result.Notes.push_back(
            {0, MappingNote(data.NoteTypes.at(type), columnsOf[type], count[type])});

    result.Cards.reserve(kept.size());
    for (const auto &[number, note] : kept) {
        const std::array<int, 3> &columns = columnsOf[note->Type];
        // Empty fields are kept by the split, so each field stays at the index its note type gives
        // it.
        const QStringList fields = note->Fields.split(QChar(0x1F));
        TImportCard card;
        card.Line = static_cast<std::int64_t>(number) + 1;
        QString furigana;
        for (std::size_t k = 0; k < 3; ++k) {
            // A note may hold fewer fields than its type names; the missing ones leave the card's
            // field empty.
            if (columns[k] == NoColumn || columns[k] >= fields.size())
                continue;
            TAnkiFieldText text = AnkiFieldText(fields[columns[k]]);
            card.Field[k] = std::move(text.Text);
            // Only the kanji field's reading is kept: "漢字[かんじ]" there gives the text "漢字" and the
            // reading "かんじ".
            if (k == 0)
                furigana = std::move(text.Reading);
        }
        // Comes after the loop because only then is it known whether the reading column gave any
        // text, which takes precedence over the furigana.
        if (options.ReadingFromFurigana && card.Field[1].isEmpty())
            card.Field[1] = furigana;
        result.Cards.push_back(std::move(card));
    }
    return result;
}

} // namespace Vantoro::Import
