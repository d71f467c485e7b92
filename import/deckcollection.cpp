/*
 * Reads notes, note types and decks out of an SQLite database that lies in the caller's memory.
 * TDeckCollection passes its queries to TDatabase, which checks the file header, sets up a
 * restricted connection and runs each statement through Select, one callback a row.
 * NoteTypesAndDecks picks the reader of the older or the newer schema, and both fill the same
 * TDeckData. It belongs before the other queries, since it is what checks the notes and cards
 * tables they read. Errors of SQLite and tables that are refused end as EImportError.
 */
#include "import/deckcollection.h"

#include "import/importcard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace Vantoro::Import {

namespace {

// By the time this runs Select has finalized its statements; sqlite3_close would refuse to close a
// connection that still has one.
struct TDbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct TStatementCloser {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

// The most a statement of the reader, or a line of a deck's schema, can need; the length
// of a text is bounded by the database instead.
constexpr std::array<std::pair<int, int>, 11> StatementLimits{{
    {SQLITE_LIMIT_SQL_LENGTH, 100000},
    {SQLITE_LIMIT_COLUMN, 200},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 4},
    {SQLITE_LIMIT_VDBE_OP, 10000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 10},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
}};

// Whether a schema line creates an ordinary table: "CREATE [TEMP] TABLE" after blanks and
// comments, as SQLite reads it. The type column of the schema table does not tell: SQLite
// makes of a line what its text says.
bool CreatesTable(QStringView sql)
{
    qsizetype i = 0;
    const auto skip = [&] {
        for (;;) {
            while (i < sql.size() && sql[i].isSpace())
                ++i;
            if (sql.sliced(i).startsWith(u"--")) {
                const qsizetype end = sql.indexOf(u'\n', i);
                i = end < 0 ? sql.size() : end + 1;
            } else if (sql.sliced(i).startsWith(u"/*")) {
                const qsizetype end = sql.indexOf(u"*/", i + 2);
                i = end < 0 ? sql.size() : end + 2;
            } else {
                return;
            }
        }
    };
    const auto word = [&] {
        skip();
        const qsizetype start = i;
        while (i < sql.size() && (sql[i].isLetterOrNumber() || sql[i] == u'_'))
            ++i;
        return sql.sliced(start, i - start).toString().toUpper();
    };
    if (word() != u"CREATE")
        return false;
    QString next = word();
    if (next == u"TEMP" || next == u"TEMPORARY")
        next = word();
    return next == u"TABLE";
}

// SQLite calls this with lengths in bytes and texts that need not end in a zero, so the lengths
// must be used. The sign of the result gives the order, and 0 makes the texts equal.
int Unicase(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    const QString left = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString right = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    return left.compare(right, Qt::CaseInsensitive);
}

} // namespace

// One connection to the database, with the checks that come before reading it. The bytes stay the
// caller's: SQLite reads them in place through FDb.
class TDeckCollection::TDatabase {
public:
    TDatabase(char *bytes, std::size_t size, const QString &name, std::uint64_t limit) : FName(name)
    {
        // Comes before SQLite sees the bytes, because it may change two of them in the header.
        CheckHeader(bytes, size);
        sqlite3 *db = nullptr;
        const int opened = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        // SQLite can hand out a connection even when opening fails, so it is owned before the
        // result is looked at.
        FDb.reset(db);
        if (opened != SQLITE_OK)
            throw EImportError(QStringLiteral("cannot open %1: no memory").arg(name));
        // The file is data only: no trigger, view, virtual table or function of its schema
        // is run, and nothing it holds can ask for more than it is.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_drop_modules(db, nullptr);
        // The largest text, blob or row allowed: the file's size but at least 65536, then cut to
        // limit and to what an int holds. With a limit of 1000000, a file of 20000 bytes gets
        // 65536, one of 300000 gets 300000 and one of 5000000 gets 1000000.
        const std::uint64_t longest = std::min<std::uint64_t>(
            {std::max<std::uint64_t>(size, 65536), limit, std::numeric_limits<int>::max()});
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(longest));
        for (const auto &[what, most] : StatementLimits)
            sqlite3_limit(db, what, most);
        // The deck program's tables name this collation; it orders text without case.
        sqlite3_create_collation(db, "unicase", SQLITE_UTF8, nullptr, &Unicase);
        // Puts the bytes in the place of the empty in-memory database. Without a flag to free or
        // resize them, SQLite neither releases nor grows them, which is why the size of the data
        // and of its buffer are the same.
        if (sqlite3_deserialize(db, "main", reinterpret_cast<unsigned char *>(bytes),
                                static_cast<sqlite3_int64>(size), static_cast<sqlite3_int64>(size),
                                SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
            throw EImportError(
                QStringLiteral("%1 cannot be read: %2").arg(name, LibraryText(sqlite3_errmsg(db))));
        // Keeps what SQLite sets aside for sorting, as for an ORDER BY, in memory instead of in
        // temporary files.
        Execute("PRAGMA temp_store = MEMORY");
    }

    // Refuses a table the reader names that would run something of the deck when read:
    // a view, a virtual table, a column computed on reading. A table the file lacks is
    // left to the statement that reads it.
    void CheckTable(const char *table) const
    {
        // The name is pasted into the SQL text unquoted, so table must be a fixed name from this
        // code, as it is in both schema readers, and never text from a deck.
        const QString shown = QString::fromLatin1(table);
        const std::string query =
            std::string("SELECT type, sql FROM main.sqlite_schema WHERE name = '") + table +
            "' COLLATE NOCASE";
        std::optional<std::pair<QString, QString>> entry;
        Select(query.c_str(),
               [&](sqlite3_stmt *row) { entry.emplace(Text(row, 0), Text(row, 1)); });
        if (!entry)
            return;
        if (entry->first != u"table")
            Refuse(QStringLiteral("\"%1\" is a %2, not a table").arg(shown, entry->first));
        // A virtual table is listed with the type "table" too, so only its SQL text tells it
        // apart.
        if (!CreatesTable(entry->second))
            Refuse(QStringLiteral("\"%1\" is %2, not an ordinary table")
                       .arg(shown, entry->second.contains(u"virtual", Qt::CaseInsensitive)
                                       ? QStringLiteral("a virtual table")
                                       : QStringLiteral("made by another statement")));
        const std::string columns = std::string("PRAGMA main.table_xinfo('") + table + "')";
        Select(columns.c_str(), [&](sqlite3_stmt *row) {
            // Column 6 of table_xinfo is 0 for an ordinary column, 1 for a hidden one, and 2 or 3
            // for a generated one, computed on reading or stored. Both generated kinds are
            // refused.
            const int hidden = sqlite3_column_int(row, 6);
            if (hidden != 0)
                Refuse(QStringLiteral("column \"%1\" of \"%2\" is %3")
                           .arg(Text(row, 1), shown,
                                hidden == 1 ? QStringLiteral("hidden")
                                            : QStringLiteral("a generated column")));
        });
    }

    bool HasTable(const char *table) const
    {
        bool found = false;
        // A view counts, so that the check of the schema's tables refuses it.
        Select("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view')",
               [&](sqlite3_stmt *row) { found = found || Text(row, 0) == QLatin1String(table); });
        return found;
    }

    // Runs one statement and calls onRow for each row. What onRow reads from the row is valid only
    // until the next step, so it must copy what it keeps. onRow may throw: it is called from here
    // and not from inside SQLite, and the statement is finalized on the way out.
    template <typename TRow> void Select(const char *sql, TRow &&onRow) const
    {
        sqlite3_stmt *raw = nullptr;
        // A table or column the file lacks already fails here, when the statement is compiled, and
        // not at the first step.
        if (sqlite3_prepare_v2(FDb.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            Broken();
        std::unique_ptr<sqlite3_stmt, TStatementCloser> statement(raw);
        for (;;) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE)
                return;
            if (step != SQLITE_ROW)
                Broken();
            onRow(raw);
        }
    }

    static QString Text(sqlite3_stmt *row, int column)
    {
        // The text is fetched before its length, since fetching may convert the value to UTF-8 and
        // the length has to be that of the converted text. A NULL value becomes an empty string.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        return QString::fromUtf8(text != nullptr ? text : "", sqlite3_column_bytes(row, column));
    }

    const QString &Name() const { return FName; }

    TDeckData OldSchema() const;
    TDeckData NewSchema() const;

private:
    // Checks the 100-byte header by hand and tells a truncated file from one that is something
    // else. It writes to the caller's bytes when the file is in write-ahead-log mode.
    void CheckHeader(char *bytes, std::size_t size) const
    {
        static constexpr std::string_view Magic("SQLite format 3\0", 16);
        const std::string_view text(bytes, size);
        // The size is tested first, so the reads below, up to byte 95, stay inside the data. A
        // short file counts as cut short when it agrees with the magic as far as it goes; an empty
        // one does too.
        if (size < 100 || text.substr(0, 16) != Magic)
            throw EImportError(QStringLiteral("%1 is no SQLite database%2")
                                   .arg(FName, size < 100 && text.starts_with(Magic.substr(0, size))
                                                   ? QStringLiteral(" (it is cut short)")
                                                   : QString()));
        const auto byte = [&bytes](std::size_t at) -> std::uint32_t {
            return static_cast<unsigned char>(bytes[at]);
        };
        // Header numbers are stored with the highest byte first, whatever the machine's own order.
        const auto word = [&byte](std::size_t at) {
            return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        };
        // The bytes 0x10 0x00 give 4096. The size 65536 does not fit in two bytes, so the format
        // writes it as 1.
        std::uint32_t pageSize = byte(16) << 8 | byte(17);
        if (pageSize == 1)
            pageSize = 65536;
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 &
        // 2999 is not.
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            throw EImportError(
                QStringLiteral("%1 is a corrupt SQLite database: no page size").arg(FName));
        const std::uint64_t pages = word(28);
        // The page count is believed only if the change counter at 24 equals the one noted at 92
        // when the count was written; otherwise the count may be out of date and is ignored.
        const bool pagesValid = word(24) == word(92) && pages != 0;
        // The file must be whole pages and hold as many as the header counts. Ten pages of 4096
        // need 40960 bytes, so a file of 32768 is refused though it is a multiple of the page
        // size. More bytes than counted are accepted.
        if (size % pageSize != 0 || (pagesValid && pages * pageSize > std::uint64_t(size)))
            throw EImportError(QStringLiteral("%1 is an SQLite database cut short").arg(FName));
        // A database in write-ahead-log mode is read as a plain one: its log is not in
        // the zip, and in memory there is none to look for.
        if (bytes[18] == 2)
            bytes[18] = 1;
        if (bytes[19] == 2)
            bytes[19] = 1;
    }

    void Execute(const char *sql) const
    {
        if (sqlite3_exec(FDb.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Broken();
    }

    [[noreturn]] void Refuse(const QString &why) const
    {
        throw EImportError(
            QStringLiteral("%1 is refused: %2; nothing of a deck is run").arg(FName, why));
    }

    [[noreturn]] void Broken() const
    {
        // The low byte is the primary code; the bits above it only give detail. Masking makes each
        // extended form of SQLITE_CORRUPT match as well.
        const int code = sqlite3_errcode(FDb.get()) & 0xFF;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            throw EImportError(QStringLiteral("%1 is a corrupt SQLite database: %2")
                                   .arg(FName, LibraryText(sqlite3_errmsg(FDb.get()))));
        // Other failures end here, among them a missing table or column. The message is built
        // before the exception unwinds Select, so finalizing the statement cannot change it.
        throw EImportError(QStringLiteral("%1 is not a collection of notes: %2")
                               .arg(FName, LibraryText(sqlite3_errmsg(FDb.get()))));
    }

    QString FName;
    std::unique_ptr<sqlite3, TDbCloser> FDb;
};

namespace {

[[noreturn]] void NotNoteTypes(const QString &name, const QString &why)
{
    throw EImportError(
        QStringLiteral("the note types in %1 are not note types: %2").arg(name, why));
}

} // namespace

// Reads the schema that keeps note types and decks as JSON text in col. Note types are checked
// strictly, since the fields of the notes depend on them; decks are read leniently.
TDeckData TDeckCollection::TDatabase::OldSchema() const
{
    for (const char *table : {"col", "notes", "cards"})
        CheckTable(table);
    QByteArray models, decks;
    // With no row in col both texts stay empty, and the parser then reports an error for the note
    // types.
    Select("SELECT models, decks FROM col", [&](sqlite3_stmt *row) {
        models = Text(row, 0).toUtf8();
        decks = Text(row, 1).toUtf8();
    });
    TDeckData data;
    QJsonParseError error{};
    const QJsonDocument types = QJsonDocument::fromJson(models, &error);
    if (error.error != QJsonParseError::NoError)
        NotNoteTypes(FName, QStringLiteral("no JSON (%1)").arg(error.errorString()));
    if (!types.isObject())
        NotNoteTypes(FName, QStringLiteral("no JSON object"));
    const QJsonObject object = types.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool numbered = false;
        // The keys of the object are the ids written as text, so "1500" becomes 1500 and a key
        // that is no number is refused.
        const std::int64_t id = it.key().toLongLong(&numbered);
        const QJsonObject type = it.value().toObject();
        if (!numbered || !it.value().isObject() || !type.value(u"name").isString() ||
            !type.value(u"flds").isArray())
            NotNoteTypes(FName,
                         QStringLiteral("\"%1\" has no number, name and fields").arg(it.key()));
        TNoteType noteType{type.value(u"name").toString(), {}};
        std::vector<std::pair<int, QString>> fields;
        for (const QJsonValue field : type.value(u"flds").toArray()) {
            if (!field.isObject() || !field[u"name"].isString())
                NotNoteTypes(FName,
                             QStringLiteral("a field of \"%1\" has no name").arg(noteType.Name));
            // A field without a numeric ord takes its place in the array: the third one gets 2.
            fields.emplace_back(field[u"ord"].toInt(static_cast<int>(fields.size())),
                                field[u"name"].toString());
        }
        // Stable, so that fields with the same ord keep the order of the array.
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &field : fields)
            noteType.Fields << field.second;
        data.NoteTypes.emplace(id, std::move(noteType));
    }
    const QJsonDocument deckJson = QJsonDocument::fromJson(decks, &error);
    // Text that is no JSON object gives an empty object here, and so no decks instead of an error.
    const QJsonObject deckObject = deckJson.object();
    for (auto it = deckObject.begin(); it != deckObject.end(); ++it) {
        bool numbered = false;
        const std::int64_t id = it.key().toLongLong(&numbered);
        if (!numbered)
            continue;
        data.Decks.emplace(id, it.value()[u"name"].toString());
        // A missing dyn reads as 0, which leaves the deck an ordinary one.
        if (it.value()[u"dyn"].toInt() != 0)
            data.FilteredDecks.insert(id);
    }
    return data;
}

// Reads the schema that has a table each for note types, fields and decks. The names go in first,
// because the fields are then attached to note types already known.
TDeckData TDeckCollection::TDatabase::NewSchema() const
{
    for (const char *table : {"notetypes", "fields", "decks", "notes", "cards"})
        CheckTable(table);
    TDeckData data;
    Select("SELECT id, name FROM notetypes", [&](sqlite3_stmt *row) {
        data.NoteTypes[sqlite3_column_int64(row, 0)].Name = Text(row, 1);
    });
    // Sorted by ord within each type, so appending gives the fields their right order. A field
    // whose type is unknown is passed over, where indexing the map would have made a type with no
    // name.
    Select("SELECT ntid, name FROM fields ORDER BY ntid, ord", [&](sqlite3_stmt *row) {
        const auto type = data.NoteTypes.find(sqlite3_column_int64(row, 0));
        if (type != data.NoteTypes.end())
            type->second.Fields << Text(row, 1);
    });
    // Levels are stored apart by 0x1F and written with "::". The kind is a protocol
    // buffer whose first field is 1 for a normal deck and 2 for a filtered one.
    Select("SELECT id, name, kind FROM decks", [&](sqlite3_stmt *row) {
        const std::int64_t id = sqlite3_column_int64(row, 0);
        data.Decks.emplace(id, Text(row, 1).replace(QChar(0x1F), QStringLiteral("::")));
        const auto *kind = static_cast<const unsigned char *>(sqlite3_column_blob(row, 2));
        // A protocol buffer starts with field number times 8 plus wire type. Field 2 holding a
        // message, wire type 2, gives 2 * 8 + 2 = 18, which is 0x12; a normal deck starts with
        // 0x0A.
        if (kind != nullptr && sqlite3_column_bytes(row, 2) > 0 && kind[0] == 0x12)
            data.FilteredDecks.insert(id);
    });
    return data;
}

TDeckCollection::TDeckCollection(char *bytes, std::size_t size, const QString &name,
                                 std::uint64_t limit)
    : FDb(std::make_unique<TDatabase>(bytes, size, name, limit))
{
}

// Defined here because the unique_ptr can only delete TDatabase where that class is complete.
TDeckCollection::~TDeckCollection() = default;

const QString &TDeckCollection::Name() const
{
    return FDb->Name();
}

TDeckData TDeckCollection::NoteTypesAndDecks() const
{
    return FDb->HasTable("notetypes") ? FDb->NewSchema() : FDb->OldSchema();
}

void TDeckCollection::ForEachNote(const std::function<void(const TDeckNote &)> &onNote) const
{
    FDb->Select("SELECT id, mid, flds FROM notes ORDER BY id", [&](sqlite3_stmt *row) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 2));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, 2));
        // The view points into SQLite's memory for this row and is stale at the next step, so
        // onNote must copy fields it keeps. NULL fields are handed on as an empty view.
        onNote({sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                text != nullptr ? std::string_view(text, size) : std::string_view()});
    });
}

std::optional<QString> TDeckCollection::SoleNoteFields() const
{
    std::optional<QString> fields;
    int notes = 0;
    // Two rows are enough to tell one note from several, however large the table is. With two,
    // fields holds the first note's text but the count of 2 turns the result into none.
    FDb->Select("SELECT flds FROM notes LIMIT 2", [&](sqlite3_stmt *row) {
        if (++notes == 1)
            fields = TDatabase::Text(row, 0);
    });
    return notes == 1 ? fields : std::nullopt;
}

std::vector<std::int64_t>
TDeckCollection::NotesWithCardIn(const std::set<std::int64_t> &decks) const
{
    // A number a card, not a tree node: a deck of many short notes holds about as many
    // bytes for each in the collection.
    std::vector<std::int64_t> notes;
    // odid is the deck a card came from when it is in a filtered deck, else 0.
    FDb->Select("SELECT nid, did, odid FROM cards", [&](sqlite3_stmt *row) {
        // A card with did 5 and odid 3 counts for deck 3 and not for deck 5; with odid 0 it counts
        // for 5.
        const std::int64_t original = sqlite3_column_int64(row, 2);
        if (decks.contains(original != 0 ? original : sqlite3_column_int64(row, 1)))
            notes.push_back(sqlite3_column_int64(row, 0));
    });
    // A note comes up once for each of its matching cards. Sorting brings equal ids together, as
    // unique needs: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return notes;
}

} // namespace Vantoro::Import
