/*
 * Tests the import of Anki decks, from the text of one field up to the command run on a whole deck
 * file. Most decks are made here: a TDeckPlan is turned into an in-memory SQLite database of
 * either schema, which is packed into a zip, with zstd compression first for the new schema. Other
 * decks are read from the test data. A slot ending in _data fills a table of rows, and its
 * namesake converts each row's input and compares cards, notes and counts. Cards collected in a
 * result are also checked against cards streamed to a writer.
 */
#include "import/anki.h"
#include "import/ankifield.h"
#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/outputfile.h"
#include "importsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>
#include <zip.h>
#include <zstd.h>

#include <functional>
#include <map>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// Old keeps note types and decks as JSON in the one row of col, New in the tables notetypes,
// fields and decks. The zip entry that holds the collection differs too, see Deck.
enum class TSchema { Old, New };

// Naming a deck twice gives the note two cards in it. Each deck must be in the plan's Decks, as
// Collection looks it up with at(), which throws for a missing name.
struct TDeckNote {
    qint64 Id;
    QString Type;
    QStringList Fields;
    QStringList Decks; // one card in each
};

// The maps sort by name, so note types get their ids in name order whatever order a test lists
// them in. Notes keep the order of the list, which is the order they are inserted in.
struct TDeckPlan {
    std::map<QString, QStringList> Types; // note type: its fields
    std::map<QString, qint64> Decks;      // deck ("A::B"): its id
    QList<TDeckNote> Notes;
    QByteArray Models; // the old schema's models column as it is, instead of Types
    std::map<QString, QString> Filtered; // filtered deck: the deck its cards came from
    QStringList Tweaks;                  // statements run on the finished collection
};

// What work added at most to the memory the test holds, from the kernel's peak of the
// resident set, which clear_refs sets back to the present.
qint64 StatusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("no /proc/self/status");
    // The colon belongs to the key, so that a field whose name merely starts with the same letters
    // does not match.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives the figure in units of 1024 bytes: a line "VmHWM:   2048 kB" is cut to
        // "2048 kB", split at the blank and returned as 2097152.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLongLong() * 1024;
    }
    qFatal("no %s in /proc/self/status", field);
}

// Counts memory that work takes and gives back before it ends, as the peak keeps it. Memory reused
// from what the process already held resident does not show, so the result is growth, not the sum
// of allocations.
qint64 PeakGrowth(const std::function<void()> &work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak of the resident set");
    // Closing sends the buffered "5" to the kernel. Were the file left open, the reset could come
    // after the work and wipe out the peak to be measured.
    clear.close();
    const qint64 before = StatusBytes("VmRSS");
    work();
    return StatusBytes("VmHWM") - before;
}

// Collation for the names in the new schema's tables. SQLite passes lengths in bytes and text
// without a closing zero, so both are used as given; the result's sign is the order, and zero
// makes two names that differ only in case equal.
int Unicase(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return QString::fromUtf8(static_cast<const char *>(a), lengthA)
        .compare(QString::fromUtf8(static_cast<const char *>(b), lengthB), Qt::CaseInsensitive);
}

// An in-memory database for one fixture. It owns the connection and closes it once, hence no
// copies; a failing statement ends the test program, since no result after it would mean anything.
class TDatabase {
public:
    TDatabase()
    {
        if (sqlite3_open(":memory:", &FDb) != SQLITE_OK)
            qFatal("no SQLite database");
        // SQLite does not know "unicase" by itself. It must be registered on this connection
        // before a table or index that names it is used, and the database image keeps only the
        // name, not the function.
        sqlite3_create_collation(FDb, "unicase", SQLITE_UTF8, nullptr, &Unicase);
    }
    ~TDatabase() { sqlite3_close(FDb); }
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    // Runs one statement that gives no rows, with values bound to its question marks in order.
    // Text after the first statement is not run, since no tail pointer is asked for.
    void Run(const QString &sql, const QList<QVariant> &values = {})
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(FDb, text.constData(), -1, &statement, nullptr) != SQLITE_OK)
            qFatal("fixture SQL: %s", sqlite3_errmsg(FDb));
        for (int i = 0; i < values.size(); ++i) {
            // Only a qint64 is bound as an integer; a plain int would go in as text, which is why
            // callers write qint64(0) or qint64(i). Parameters count from 1. SQLITE_TRANSIENT
            // makes SQLite copy the text, as the UTF-8 temporary is gone after the call.
            if (values[i].typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(statement, i + 1, values[i].toLongLong());
            else
                sqlite3_bind_text(statement, i + 1, values[i].toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
        }
        // A statement that returns a row gives SQLITE_ROW here and so ends the program as well.
        if (sqlite3_step(statement) != SQLITE_DONE)
            qFatal("fixture SQL: %s", sqlite3_errmsg(FDb));
        sqlite3_finalize(statement);
    }

    // The image is byte for byte what a database file would hold, so it can go into a zip as it
    // is. SQLite allocates it for the caller, so it is copied and then freed with sqlite3_free.
    QByteArray Bytes()
    {
        sqlite3_int64 size = 0;
        unsigned char *data = sqlite3_serialize(FDb, "main", &size, 0);
        const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        sqlite3_free(data);
        return bytes;
    }

private:
    sqlite3 *FDb = nullptr;
};

// A collection database of either schema, with the tables and columns the deck program
// writes (only those a reader may look at are filled).
QByteArray Collection(TSchema schema, const TDeckPlan &plan)
{
    TDatabase db;
    db.Run("CREATE TABLE col (id integer PRIMARY KEY, crt integer, mod integer, scm integer, "
           "ver integer, dty integer, usn integer, ls integer, conf text, models text, "
           "decks text, dconf text, tags text)");
    db.Run("CREATE TABLE notes (id integer PRIMARY KEY, guid text, mid integer, mod integer, "
           "usn integer, tags text, flds text, sfld integer, csum integer, flags integer, "
           "data text)");
    db.Run("CREATE TABLE cards (id integer PRIMARY KEY, nid integer, did integer, ord integer, "
           "mod integer, usn integer, type integer, queue integer, due integer, ivl integer, "
           "factor integer, reps integer, lapses integer, left integer, odue integer, "
           "odid integer, flags integer, data text)");
    // Ids count up from 1500000000000 in name order: in Sample, "Basic" gets 1500000000000 and
    // "Japanese" 1500000000001. Some rows of ankiErrors_data write the first id out in their SQL,
    // so the start value must stay.
    std::map<QString, qint64> typeIds;
    qint64 nextType = 1500000000000;
    for (const auto &[name, fields] : plan.Types)
        typeIds[name] = nextType++;
    if (schema == TSchema::Old) {
        QStringList models, decks;
        for (const auto &[name, fields] : plan.Types) {
            QStringList fieldJson;
            // Names go into the JSON unescaped, here and below, so a plan's names must hold no
            // quote or backslash.
            for (qsizetype i = 0; i < fields.size(); ++i)
                fieldJson << QStringLiteral("{\"name\":\"%1\",\"ord\":%2}").arg(fields[i]).arg(i);
            // The first arg fills both places of %1 with the id. The second call fills %2 and %3
            // in one pass, so a percent sign in a name is not taken for a place to fill. A type
            // without fields gets an empty flds array.
            models << QStringLiteral("\"%1\":{\"id\":%1,\"name\":\"%2\",\"flds\":[%3]}")
                          .arg(typeIds[name])
                          .arg(name, fieldJson.join(u','));
        }
        // "dyn" set to 1 marks a filtered deck, the old schema's counterpart of the kind column
        // below.
        for (const auto &[name, id] : plan.Decks)
            decks << QStringLiteral("\"%1\":{\"id\":%1,\"name\":\"%2\",\"dyn\":%3}")
                         .arg(id)
                         .arg(name)
                         .arg(plan.Filtered.contains(name) ? 1 : 0);
        // Only a null Models means that the JSON is built from Types. A plan that sets Models
        // still needs its Types, because the notes take their type ids from there.
        const QString modelText =
            plan.Models.isNull() ? u'{' + models.join(u',') + u'}' : QString::fromUtf8(plan.Models);
        db.Run("INSERT INTO col (id, models, decks) VALUES (1, ?, ?)",
               {modelText, u'{' + decks.join(u',') + u'}'});
    } else {
        // The JSON columns stay empty here, so a reader has to go to the tables. Deck names are
        // stored with the character 0x1F where the plan writes "::".
        db.Run("INSERT INTO col (id, models, decks) VALUES (1, '', '')");
        db.Run("CREATE TABLE notetypes (id integer NOT NULL PRIMARY KEY, name text NOT NULL "
               "COLLATE unicase, mtime_secs integer, usn integer, config blob)");
        db.Run("CREATE TABLE fields (ntid integer NOT NULL, ord integer NOT NULL, name text NOT "
               "NULL COLLATE unicase, config blob, PRIMARY KEY (ntid, ord)) WITHOUT ROWID");
        db.Run("CREATE TABLE decks (id integer PRIMARY KEY NOT NULL, name text NOT NULL COLLATE "
               "unicase, mtime_secs integer, usn integer, common blob, kind blob)");
        // The index compares with unicase, so a plan with two decks whose names differ only in
        // case ends in qFatal at the second insert.
        db.Run("CREATE UNIQUE INDEX idx_decks_name ON decks (name)");
        for (const auto &[name, fields] : plan.Types) {
            db.Run("INSERT INTO notetypes (id, name) VALUES (?, ?)", {typeIds[name], name});
            // Fields go in backwards, so that only their ord puts them in order.
            for (qsizetype i = fields.size() - 1; i >= 0; --i)
                db.Run("INSERT INTO fields (ntid, ord, name) VALUES (?, ?, ?)",
                       {typeIds[name], qint64(i), fields[i]});
        }
        // The kind: field 1 (normal) or 2 (filtered) of a protocol buffer, empty here.
        for (const auto &[name, id] : plan.Decks)
            db.Run(QStringLiteral("INSERT INTO decks (id, name, kind) VALUES (?, ?, x'%1')")
                       .arg(plan.Filtered.contains(name) ? "1200" : "0a00"),
                   {id, QString(name).replace(QStringLiteral("::"), QChar(0x1F))});
    }
    // Card ids run on across all notes, so each card has its own id even where a note has two in
    // the same deck.
    qint64 card = 1;
    // A note whose type is not in the plan gets type id 7, which no type has, as theirs start at
    // 1500000000000. The fields are joined by 0x1F into the single flds column.
    for (const TDeckNote &note : plan.Notes) {
        db.Run("INSERT INTO notes (id, guid, mid, flds) VALUES (?, 'g', ?, ?)",
               {note.Id, typeIds.contains(note.Type) ? typeIds[note.Type] : qint64(7),
                note.Fields.join(QChar(0x1F))});
        for (const QString &deck : note.Decks) {
            // A card in a filtered deck has that deck as did and the deck it came from as odid;
            // other cards have odid 0. With "Review" (20) filtered from "Japanese" (10), the card
            // gets did 20 and odid 10.
            const auto from = plan.Filtered.find(deck);
            db.Run("INSERT INTO cards (id, nid, did, ord, odid) VALUES (?, ?, ?, 0, ?)",
                   {card++, note.Id, plan.Decks.at(deck),
                    from == plan.Filtered.end() ? qint64(0) : plan.Decks.at(from->second)});
        }
    }
    // Tweaks come last because they may drop or replace tables that the inserts above still need.
    for (const QString &tweak : plan.Tweaks)
        db.Run(tweak);
    return db.Bytes();
}

// One call to ZSTD_compress knows the whole input, so it writes the inflated size into the frame
// header. ankiSizeLimits depends on that size being there.
QByteArray Zstd(const QByteArray &bytes)
{
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(bytes.size())), '\0');
    const std::size_t size =
        ZSTD_compress(out.data(), out.size(), bytes.constData(), bytes.size(), 3);
    // The return value is a size or an error code in the same type, so it must be tested before
    // the buffer is cut to it.
    if (ZSTD_isError(size))
        qFatal("zstd: %s", ZSTD_getErrorName(size));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// A zip of the entries, in this order, written by libzip.
QByteArray Zip(const QList<std::pair<QString, QByteArray>> &entries)
{
    TScratchFolder folder;
    const QByteArray path = QFile::encodeName(folder.FilePath("deck.zip"));
    int error = 0;
    zip_t *zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        qFatal("zip_open: %d", error);
    for (const auto &[name, bytes] : entries) {
        // The last argument 0 leaves the bytes with the caller: libzip keeps only a pointer to
        // them until zip_close. They belong to entries, which outlives that call.
        zip_source_t *source =
            zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        if (source == nullptr ||
            zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            qFatal("zip_file_add: %s", zip_strerror(zip));
    }
    // libzip compresses and writes the archive here, so most failures show only now, and the file
    // cannot be read back before this.
    if (zip_close(zip) != 0)
        qFatal("zip_close: %s", zip_strerror(zip));
    return folder.Read("deck.zip");
}

// Packs the collection under the entry name that goes with its schema: collection.anki2 as it is,
// collection.anki21b as a zstd frame. The tests rely on these names in the messages they expect.
QByteArray Deck(TSchema schema, const TDeckPlan &plan)
{
    const QByteArray db = Collection(schema, plan);
    if (schema == TSchema::Old)
        return Zip({{"collection.anki2", db}, {"media", "{}"}});
    return Zip({{"collection.anki21b", Zstd(db)}, {"media", "{}"}});
}

// The text of the note that stands in for the real cards in a collection meant for older readers.
// ankiPreferredCollection puts it beside a real collection, ankiErrors_data into a deck that holds
// nothing else.
const QString Placeholder = QStringLiteral(
    "Please update to the latest Anki version, then import the .colpkg/.apkg file again.");

// The deck that most tests start from. In id order its notes are 山 (100), 川 (200), 日本語 (250) and
// 食べる (300). Some tests change notes by their place in the list, where Notes[1] is note 100 and
// Notes[2] is note 200, so the list must keep its order.
TDeckPlan Sample()
{
    TDeckPlan plan;
    plan.Types = {{"Japanese", {"Expression", "Reading", "Meaning"}}, {"Basic", {"Front", "Back"}}};
    plan.Decks = {{"Default", 1}, {"Japanese", 10}, {"Japanese::Verbs", 11}, {"Other", 12}};
    // Stored out of creation order; the note with two cards is one card.
    plan.Notes = {
        {300, "Japanese", {"食[た]べる", "", "to eat"}, {"Japanese::Verbs"}},
        {100,
         "Japanese",
         {"<b>山</b>", "やま", "mountain[sound:yama.mp3]"},
         {"Japanese", "Japanese"}},
        {200, "Basic", {"川", "かわ<br>river<img src=\"kawa.png\">"}, {"Other"}},
        {250,
         "Japanese",
         {"{{c1::日本::country}}語", "にほんご", "Japanese&nbsp;language"},
         {"Japanese"}},
    };
    return plan;
}

// A deck of tests/data/anki, written by a deck writer that is not ours.
QByteArray DeckFile(const QString &name)
{
    QFile file(QStringLiteral(VANTORO_SOURCE_DIR "/tests/data/anki/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no deck %s", qPrintable(name));
    return file.readAll();
}

// Sets the inflated size that the local and the central header of a zip's only entry give.
QByteArray WithClaimedSize(QByteArray zip, quint32 size)
{
    // The size field is 22 bytes into the local header and 24 into the central one, which has one
    // more two-byte field before it. The first match of each signature is taken, which is why the
    // zip may have only one entry.
    for (const auto &[signature, offset] :
         {std::pair<QByteArray, qsizetype>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
        const qsizetype at = zip.indexOf(signature);
        if (at < 0)
            qFatal("no zip header");
        // Zip numbers have their low byte first: 1 << 30 is written as 00 00 00 40.
        for (int i = 0; i < 4; ++i)
            zip[at + offset + i] = static_cast<char>(size >> (8 * i));
    }
    return zip;
}

// The list of a deck's cards as the command writes it, each card handed to the writer as
// its note is read, beside the list of the cards that the converter gives all at once:
// the plain fields go to the list as their bytes, the others as their text.
void CompareStreamedList(const QByteArray &deck, const TAnkiOptions &options,
                         const TImportResult &collected)
{
    // A failed check returns from this helper only, not from the test that called it, so the tests
    // call it as their last step.
    TCardListWriter writer({});
    const TImportResult streamed = ConvertAnki(View(deck), options, writer);
    const TCardList list = writer.Finish();
    const TCardList whole = WriteCardList(collected.Cards, {});
    // With a writer given, the cards go there and the result carries only notes and counts.
    QVERIFY(streamed.Cards.empty());
    QCOMPARE(QByteArray::fromStdString(list.Bytes), QByteArray::fromStdString(whole.Bytes));
    // Checked before the loop, since a failure here returns and so keeps the index below within
    // both lists.
    QCOMPARE(list.Origins.size(), whole.Origins.size());
    for (std::size_t i = 0; i < list.Origins.size(); ++i) {
        QCOMPARE(list.Origins[i].Line, whole.Origins[i].Line);
        QCOMPARE(list.Origins[i].HadText, whole.Origins[i].HadText);
    }
    QCOMPARE(Joined(streamed.Notes), Joined(collected.Notes));
    QCOMPARE(streamed.LeftOut, collected.LeftOut);
}

} // namespace

// Qt Test calls the private slots in this order, and calls a slot's _data namesake first to get
// its rows. The class has no fields, so no test depends on what another one left behind.
class TestAnki : public QObject {
    Q_OBJECT

private slots:
    void ankiFieldText_data();
    void ankiFieldText();
    void ankiDecks_data();
    void ankiDecks();
    void ankiPreferredCollection();
    void ankiSizeLimits();
    void ankiErrors_data();
    void ankiErrors();
    void ankiThirdPartyDeck();
    void ankiReadingLine_data();
    void ankiReadingLine();
    void ankiMappings_data();
    void ankiMappings();
    void ankiMemoryBoundedByTheDeck();
};

// Each row gives a field as stored, the text expected from it and the reading from its furigana or
// ruby, empty when there is none. Values must follow the order and types of the columns.
void TestAnki::ankiFieldText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");

    QTest::newRow("plain") << "山"
                           << "山"
                           << "";
    // The closing div and the br together leave one blank, not two, and the non-breaking blank
    // becomes a plain one.
    QTest::newRow("html_and_entities") << "<div>to&nbsp;eat</div><br>&amp; drink"
                                       << "to eat & drink"
                                       << "";
    QTest::newRow("sound_dropped") << "river [sound:kawa.mp3]"
                                   << "river"
                                   << "";
    // Each sound ends at its own closing bracket: the words between the two must survive.
    QTest::newRow("two_sounds_dropped") << "dog[sound:a.mp3] and cat[sound:b.mp3] too"
                                        << "dog and cat too"
                                        << "";
    QTest::newRow("image_dropped") << "<img src=\"kawa.png\">川"
                                   << "川"
                                   << "";
    QTest::newRow("cloze") << "{{c1::日本}}語"
                           << "日本語"
                           << "";
    QTest::newRow("cloze_hint_dropped") << "{{c2::日本::country}}語"
                                        << "日本語"
                                        << "";
    // The inner cloze gives "b" and loses its hint "x". The outer one then holds "a b c" and loses
    // "hint", so the hint must be looked for outside the inner braces.
    QTest::newRow("cloze_nested") << "{{c1::a {{c2::b::x}} c::hint}}"
                                  << "a b c"
                                  << "";
    // Without the closing braces there is no cloze, and not even the opening mark is dropped.
    QTest::newRow("cloze_unclosed_is_text") << "{{c1::a"
                                            << "{{c1::a"
                                            << "";
    // The base 食 is replaced by た in the reading, while べる after the bracket goes into both
    // results.
    QTest::newRow("furigana_one") << "食[た]べる"
                                  << "食べる"
                                  << "たべる";
    // The blank before 語 only tells where the next base begins, so it appears neither in the text
    // nor in the reading.
    QTest::newRow("furigana_blank_marks_base") << "日本[にほん] 語[ご]"
                                               << "日本語"
                                               << "にほんご";
    // Without the blank, the base would reach back over 私は and the reading would lose it. With it,
    // only 日本 is replaced.
    QTest::newRow("furigana_after_text") << "私は 日本[にほん]です"
                                         << "私は日本です"
                                         << "私はにほんです";
    QTest::newRow("furigana_in_html") << "<b>漢字[かんじ]</b>"
                                      << "漢字"
                                      << "かんじ";
    // A bracket right after a blank has no base to stand over, so it stays as text with its blank.
    QTest::newRow("bracket_after_blank_is_text") << "see [1]"
                                                 << "see [1]"
                                                 << "";
    QTest::newRow("empty_brackets_are_text") << "a[]"
                                             << "a[]"
                                             << "";
    // The innermost opening bracket counts: y is the base and z its reading, while "x[" is
    // ordinary text that goes into both results.
    QTest::newRow("nested_brackets") << "x[y[z]"
                                     << "x[y"
                                     << "x[z";
    // A sound mark has the same shape as furigana, a bracket right after a base, so it must be
    // told apart before readings are taken.
    QTest::newRow("sound_is_no_furigana") << "山[sound:a.mp3]"
                                          << "山"
                                          << "";
    QTest::newRow("ruby") << "<ruby>木<rt>き</rt></ruby>"
                          << "木"
                          << "き";
    // The rp brackets are for readers that cannot show ruby; kept, they would turn up as "(" and
    // ")" around the reading.
    QTest::newRow("ruby_brackets_for_old_readers_dropped")
        << "<ruby>漢字<rp>(</rp><rt>かんじ</rt><rp>)</rp></ruby>を読む"
        << "漢字を読む"
        << "かんじを読む";
    // One ruby element with two pairs: each rt replaces the character before it, and the text
    // ahead of the element goes into the reading unchanged.
    QTest::newRow("ruby_per_character") << "私の<ruby>日<rt>に</rt>本<rt>ほん</rt></ruby>"
                                        << "私の日本"
                                        << "私のにほん";
    // Fields without markup, which the UTF-8 reader gives back as their bytes.
    QTest::newRow("plain_blanks_of_every_width_at_ends")
        << QString::fromUtf8("\u3000\u00A0 \t山 川\u2003\n\u0085") << "山 川"
        << "";
    // A field made only of blanks, here an ideographic space, a plain one and a line separator,
    // comes out empty.
    QTest::newRow("plain_only_blanks") << QString::fromUtf8("\u3000 \u2028") << ""
                                       << "";
    // Closing marks with no opening one are no markup, so they must not be dropped.
    QTest::newRow("plain_closing_brackets") << "a]b}} c>"
                                            << "a]b}} c>"
                                            << "";
    // U+200B has no width and does not count as a blank, so it is kept at both ends.
    QTest::newRow("plain_zero_width_space_kept")
        << QString::fromUtf8("\u200B山\u200B") << QString::fromUtf8("\u200B山\u200B") << "";
    // A cloze needs two braces; a single one is text, and only the blanks around it go.
    QTest::newRow("lone_brace_is_text") << " {x} "
                                        << "{x}"
                                        << "";
}

void TestAnki::ankiFieldText()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reading);
    const TAnkiFieldText result = AnkiFieldText(field);
    QCOMPARE(result.Text, text);
    QCOMPARE(result.Reading, reading);

    // The reader of a deck's UTF-8 gives the same, whether the field takes its plain path
    // or the one of AnkiFieldText.
    const QByteArray utf8 = field.toUtf8();
    TAnkiFieldReader reader;
    // A field with markup goes through the same reader first, so anything it left behind would
    // show in the next result.
    reader.Read("<b>an earlier field</b>");
    const TAnkiFieldReader::TText bytes = reader.Read(View(utf8));
    QCOMPARE(QString::fromUtf8(bytes.Text.data(), qsizetype(bytes.Text.size())), text);
    QCOMPARE(QString::fromUtf8(bytes.Reading.data(), qsizetype(bytes.Reading.size())), reading);
}

// Each row runs for both schemas with the same expected cards, so the two ways of storing types
// and decks must give the same list. An empty note is found in any notes and so checks nothing.
void TestAnki::ankiDecks_data()
{
    QTest::addColumn<int>("schema");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("note"); // part of the notes

    const QStringList mountain{"山", "やま", "mountain"};
    const QStringList river{"川", "かわ", "river"};
    const QStringList japanese{"日本語", "にほんご", "Japanese language"};
    // The reading is empty because the note's Reading field is. The furigana in Expression fills
    // it only with --reading-from-furigana.
    const QStringList eat{"食べる", "", "to eat"};
    for (const TSchema schema : {TSchema::Old, TSchema::New}) {
        const QByteArray name = schema == TSchema::Old ? "old_" : "new_";
        const int s = static_cast<int>(schema);
        QTest::newRow(name + "every_note_in_id_order")
            << s << QStringList() << TCards{mountain, river, japanese, eat}
            << "note type \"Japanese\" (3 notes): the kanji from \"Expression\" (field 1), the "
               "reading from \"Reading\" (field 2), the meaning from \"Meaning\" (field 3)";
        // Basic has no reading field. Its Back "かわ<br>river" gives the reading from its first line
        // and the meaning from the rest; the image is dropped.
        QTest::newRow(name + "two_field_type_guessed")
            << s << QStringList() << TCards{mountain, river, japanese, eat}
            << "note type \"Basic\" (1 note): the kanji from \"Front\" (field 1), the reading "
               "from the first line of \"Back\" (field 2) where it is kana, the meaning from "
               "\"Back\" (field 2)";
        // Only 食べる changes: the other notes have a reading of their own, which the option leaves
        // alone.
        QTest::newRow(name + "reading_from_furigana")
            << s << QStringList{"--reading-from-furigana"}
            << TCards{mountain, river, japanese, {"食べる", "たべる", "to eat"}} << "";
        // Choosing a deck takes its subdecks too: 食べる has its card in "Japanese::Verbs".
        QTest::newRow(name + "deck_and_subdecks") << s << QStringList{"--deck", "Japanese"}
                                                  << TCards{mountain, japanese, eat} << "(3 notes)";
        QTest::newRow(name + "subdeck_any_case")
            << s << QStringList{"--deck", "japanese::verbs"} << TCards{eat}
            << "0: 3 notes left out by --deck \"japanese::verbs\"";
        QTest::newRow(name + "note_type")
            << s << QStringList{"--note-type", "Basic"} << TCards{river} << "Basic";
        // The columns are the places for kanji, reading and meaning, and "-" leaves one empty.
        // Field 1 serves as the reading here, so 食[た]べる gives たべる, while 山 without furigana gives
        // its text.
        QTest::newRow(name + "columns_by_number")
            << s << QStringList{"--note-type", "Japanese", "--columns", "3,1,-"}
            << TCards{{"mountain", "山", ""},
                      {"Japanese language", "日本語", ""},
                      {"to eat", "たべる", ""}}
            << "no meaning";
        // Field names match in any case, as "expression" does. The second place is the reading, so
        // the Meaning field lands there on request.
        QTest::newRow(name + "columns_by_name")
            << s
            << QStringList{"--note-type", "Japanese", "--columns", "expression,Meaning,Reading"}
            << TCards{{"山", "mountain", "やま"},
                      {"日本語", "Japanese language", "にほんご"},
                      {"食べる", "to eat", ""}}
            << "the reading from \"Meaning\" (field 3)";
    }
}

void TestAnki::ankiDecks()
{
    QFETCH(int, schema);
    QFETCH(QStringList, options);
    QFETCH(TCards, cards);
    QFETCH(QString, note);

    const QByteArray deck = Deck(static_cast<TSchema>(schema), Sample());
    // "d" only fills the place of the file name on the command line; the converter gets the deck's
    // bytes from memory.
    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"anki", "d"} + options));
    const TImportResult result = ConvertAnki(View(deck), request.OptionsAs<TAnkiOptions>());
    QCOMPARE(Cards(result), cards);
    QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    // Notes that --deck or --note-type rules out do not count as left out: the row for
    // "japanese::verbs" passes over three notes and still expects 0 here.
    QCOMPARE(result.LeftOut, 0);
    // The line of a card is its note's number in creation order.
    QCOMPARE(result.Cards.back().Line, cards.back()[0] == u"川" ? 2 : 4);
    CompareStreamedList(deck, request.OptionsAs<TAnkiOptions>(), result);
}

void TestAnki::ankiPreferredCollection()
{
    // A newer export: the placeholder for older readers beside the compressed collection.
    TDeckPlan placeholder;
    placeholder.Types = {{"Basic", {"Front", "Back"}}};
    placeholder.Decks = {{"Default", 1}};
    placeholder.Notes = {{1, "Basic", {Placeholder, ""}, {"Default"}}};
    const QByteArray both = Zip({{"collection.anki2", Collection(TSchema::Old, placeholder)},
                                 {"collection.anki21b", Zstd(Collection(TSchema::New, Sample()))}});
    // The number of cards tells which collection was read: Sample has four notes, the placeholder
    // collection one.
    QCOMPARE(ConvertAnki(View(both), {}).Cards.size(), 4u);
    // collection.anki21 before collection.anki2.
    const QByteArray older = Zip({{"collection.anki2", Collection(TSchema::Old, placeholder)},
                                  {"collection.anki21", Collection(TSchema::Old, Sample())}});
    QCOMPARE(ConvertAnki(View(older), {}).Cards.size(), 4u);
}

void TestAnki::ankiSizeLimits()
{
    const QByteArray db = Collection(TSchema::New, Sample());
    TAnkiOptions options;
    // One byte below the database's size must be refused, and exactly its size must pass, as the
    // last check shows: the limit itself is allowed.
    options.SizeLimit = static_cast<std::uint64_t>(db.size()) - 1;
    // The zip entry says its size, and so does the zstd frame: each is refused before
    // it is inflated.
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{"collection.anki21", db},
                                      {"collection.anki21b", Zstd(db)}}) {
        // The raw database trips the limit through the size in the zip entry. The compressed one
        // is meant to trip it through the size its zstd frame gives.
        const QByteArray deck = Zip({{name, bytes}});
        try {
            ConvertAnki(View(deck), options);
            QFAIL("a collection past the limit was read");
        } catch (const EImportError &error) {
            // Any other EImportError would also land here, so the text makes sure that the size
            // was the reason.
            QVERIFY2(QString::fromUtf8(error.what()).contains(u"more than the"), error.what());
        }
    }
    options.SizeLimit = static_cast<std::uint64_t>(db.size());
    QCOMPARE(ConvertAnki(View(Zip({{"collection.anki21b", Zstd(db)}})), options).Cards.size(), 4u);
}

// Each row is a deck, the options and the message that must come right after "deck.apkg: " in the
// tool's error output.
void TestAnki::ankiErrors_data()
{
    QTest::addColumn<QByteArray>("deck");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    const QByteArray db = Collection(TSchema::Old, Sample());
    const QByteArray newDb = Collection(TSchema::New, Sample());
    // SQLite keeps its page size in bytes 16 and 17 of the file, high byte first: 0x10 0x00 is
    // 4096. The casts stop a byte above 127 from being extended with its sign.
    const int pageSize =
        (static_cast<unsigned char>(db[16]) << 8) | static_cast<unsigned char>(db[17]);
    QByteArray corrupt = db;
    // Spoils pages 2 and 3 and leaves page 1, with the file header and the schema, as well as the
    // first 8 bytes of page 2. With 4096-byte pages, bytes 4104 to 12287 change. The database thus
    // still opens and the damage shows only in its tables.
    for (int i = pageSize + 8; i < 3 * pageSize; ++i)
        corrupt[i] = '\xA5';
    QByteArray zstdCorrupt = Zstd(newDb);
    // Changes every seventh byte from 20 on. A zstd frame header takes at most 18 bytes, so it
    // stays readable and the fault lies in the compressed data.
    for (qsizetype i = 20; i < zstdCorrupt.size() - 8; i += 7)
        zstdCorrupt[i] = static_cast<char>(zstdCorrupt[i] ^ 0x5A);
    TDeckPlan notTypes = Sample();
    // Sound JSON of the wrong shape: an array of names where an object of note types is expected.
    notTypes.Models = "[\"Japanese\", \"Basic\"]";
    TDeckPlan unnamedField = Sample();
    // The field has its ord but no name, so the message can still say which note type it belongs
    // to.
    unnamedField.Models = "{\"1\":{\"id\":1,\"name\":\"Japanese\",\"flds\":[{\"ord\":0}]}}";
    TDeckPlan placeholder;
    placeholder.Types = {{"Basic", {"Front", "Back"}}};
    placeholder.Decks = {{"Default", 1}};
    placeholder.Notes = {{1, "Basic", {Placeholder, ""}, {"Default"}}};

    QTest::newRow("not_a_zip") << QByteArray("kanji|reading|meaning\n") << QStringList()
                               << "not a zip file";
    QTest::newRow("no_collection") << Zip({{"media", "{}"}, {"0", "image"}}) << QStringList()
                                   << "no collection in the zip file";
    // Cut at a page boundary, so each page left is whole. The file is only shorter than the page
    // count in its header says.
    QTest::newRow("truncated_sqlite")
        << Zip({{"collection.anki2", db.left(2 * pageSize)}}) << QStringList()
        << "collection.anki2 is an SQLite database cut short";
    // Fifty bytes are less than the 100 of an SQLite file header, hence a message other than the
    // one for missing pages.
    QTest::newRow("truncated_header") << Zip({{"collection.anki2", db.left(50)}}) << QStringList()
                                      << "collection.anki2 is no SQLite database (it is cut short)";
    QTest::newRow("corrupt_sqlite") << Zip({{"collection.anki2", corrupt}}) << QStringList()
                                    << "collection.anki2 is a corrupt SQLite database";
    QTest::newRow("corrupt_zstd") << Zip({{"collection.anki21b", zstdCorrupt}}) << QStringList()
                                  << "collection.anki21b is corrupt zstd data";
    QTest::newRow("zstd_cut_short") << Zip({{"collection.anki21b", Zstd(newDb).chopped(10)}})
                                    << QStringList() << "collection.anki21b is zstd data cut short";
    QTest::newRow("json_not_note_types") << Deck(TSchema::Old, notTypes) << QStringList()
                                         << "the note types in collection.anki2 are not note types";
    QTest::newRow("json_field_without_name")
        << Deck(TSchema::Old, unnamedField) << QStringList()
        << "the note types in collection.anki2 are not note types: a field of \"Japanese\" has "
           "no name";
    // Columns apply to each note type in use: Japanese has a field 3, but Basic with its two
    // fields is enough to refuse the request.
    QTest::newRow("field_number_past_fields")
        << Deck(TSchema::New, Sample()) << QStringList{"--columns", "1,2,3"}
        << "--columns: note type \"Basic\" has 2 fields, so no field 3";
    QTest::newRow("field_name_unknown")
        << Deck(TSchema::Old, Sample())
        << QStringList{"--note-type", "Japanese", "--columns", "Kanji,-,-"}
        << "--columns: note type \"Japanese\" has no field \"Kanji\" (its fields: Expression, "
           "Reading, "
           "Meaning)";
    QTest::newRow("placeholder_only") << Deck(TSchema::Old, placeholder) << QStringList()
                                      << "collection.anki2 holds only the note that asks to update";
    // A subdeck must be given with its full name, so "Verbs" does not find "Japanese::Verbs". The
    // message lists the names that would work.
    QTest::newRow("unknown_deck") << Deck(TSchema::New, Sample()) << QStringList{"--deck", "Verbs"}
                                  << "--deck: no deck \"Verbs\" (the decks: Default, Japanese, "
                                     "Japanese::Verbs, Other)";
    TDeckPlan filtered = Sample();
    filtered.Decks["Review"] = 20;
    filtered.Filtered = {{"Review", "Japanese"}};
    // Note 100 now has its only card in the filtered deck "Review", with "Japanese" as the deck it
    // came from, so "Review" has no card to give.
    filtered.Notes[1].Decks = QStringList{"Review"};
    QTest::newRow("deck_filtered_only")
        << Deck(TSchema::New, filtered) << QStringList{"--deck", "review"}
        << "--deck: \"review\" has no card of its own (Review is filtered); a card in a "
           "filtered deck counts in the deck it came from";
    // "Later" holds no card and its only subdeck is filtered, so the message has to give a reason
    // for each of the two decks.
    TDeckPlan emptyAndFiltered = Sample();
    emptyAndFiltered.Decks["Later"] = 13;
    emptyAndFiltered.Decks["Later::Review"] = 20;
    emptyAndFiltered.Filtered = {{"Later::Review", "Other"}};
    emptyAndFiltered.Notes[2].Decks = QStringList{"Later::Review"};
    QTest::newRow("deck_empty_and_filtered")
        << Deck(TSchema::Old, emptyAndFiltered) << QStringList{"--deck", "Later"}
        << "--deck: \"Later\" has no card of its own (Later holds no card, Later::Review is "
           "filtered)";
    // Builds Sample with the given statements run on the finished database, for tables that a plan
    // cannot describe.
    const auto tweaked = [](TSchema schema, const QStringList &tweaks) {
        TDeckPlan plan = Sample();
        plan.Tweaks = tweaks;
        return Deck(schema, plan);
    };
    // The new flds column is computed on each read and would give 100 million characters from a
    // few bytes of SQL. The inserted note uses the id of "Basic", so nothing but the column is
    // wrong with it.
    QTest::newRow("generated_fields")
        << tweaked(TSchema::Old,
                   {"DROP TABLE notes",
                    "CREATE TABLE notes (id integer PRIMARY KEY, guid text, mid integer, flds "
                    "text GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')))",
                    "INSERT INTO notes (id, guid, mid) VALUES (1, 'g', 1500000000000)"})
        << QStringList()
        << "collection.anki2 is refused: column \"flds\" of \"notes\" is a generated column; "
           "nothing of a deck is run";
    // A generated column is refused even when it is an extra one that the deck program's table
    // does not have. ALTER TABLE can add only the VIRTUAL kind.
    QTest::newRow("stored_generated_card_column")
        << tweaked(TSchema::New, {"ALTER TABLE cards ADD COLUMN x text GENERATED ALWAYS AS "
                                  "(nid || 'x') VIRTUAL"})
        << QStringList{"--deck", "Other"}
        << "collection.anki21b is refused: column \"x\" of \"cards\" is a generated column";
    // The view has the columns a reader asks for, so a plain SELECT would work and run the view's
    // own query. The kind of table has to be looked at first.
    QTest::newRow("view_as_notes")
        << tweaked(TSchema::Old, {"DROP TABLE notes", "CREATE VIEW notes AS SELECT 1 AS id, "
                                                      "1500000000000 AS mid, 'a' AS flds"})
        << QStringList() << "collection.anki2 is refused: \"notes\" is a view, not a table";
    QTest::newRow("view_as_note_types")
        << tweaked(TSchema::New,
                   {"DROP TABLE notetypes", "CREATE VIEW notetypes AS SELECT 1 AS id, 'x' AS name"})
        << QStringList() << "collection.anki21b is refused: \"notetypes\" is a view, not a table";
    // Reading a virtual table runs its module's code. This fixture needs an SQLite with FTS5, and
    // the next one FTS4; without them CREATE fails and ends the test program.
    QTest::newRow("fts5_as_notes")
        << tweaked(TSchema::New,
                   {"DROP TABLE notes", "CREATE VIRTUAL TABLE notes USING fts5(id, mid, flds)"})
        << QStringList()
        << "collection.anki21b is refused: \"notes\" is a virtual table, not an ordinary table";
    QTest::newRow("fts4_as_notes")
        << tweaked(TSchema::Old,
                   {"DROP TABLE notes", "CREATE VIRTUAL TABLE notes USING fts4(id, mid, flds)"})
        << QStringList()
        << "collection.anki2 is refused: \"notes\" is a virtual table, not an ordinary table";
    QTest::newRow("unknown_note_type")
        << Deck(TSchema::Old, Sample()) << QStringList{"--note-type", "Cloze"}
        << "--note-type: no note type \"Cloze\"";
}

void TestAnki::ankiErrors()
{
    QFETCH(QByteArray, deck);
    QFETCH(QStringList, options);
    QFETCH(QString, message);

    // Made anew for each row, so the listing of its files at the end shows only what this run
    // left.
    TWorkFolder folder;
    folder.Write("deck.apkg", deck);
    const TRun run =
        RunTool(QStringList{"anki", "deck.apkg", "-o", "out.txt"} + options, folder.Path());
    QVERIFY2(QString::fromUtf8(run.Err).contains(QStringLiteral("deck.apkg: ") + message),
             run.Err.constData());
    // Status 2 is a refusal with no list at all; ankiThirdPartyDeck expects 1 where some notes are
    // left out of a list that is written, and 0 where none is.
    QCOMPARE(run.Status, 2);
    QVERIFY(run.Out.isEmpty());
    // No list, no temporary file: the deck is all there is, as it was.
    QCOMPARE(FilesIn(folder.Path()), QStringList{"deck.apkg"});
    // The input must be unchanged too, which the list of file names alone would not show.
    QCOMPARE(folder.Read("deck.apkg"), deck);
}

void TestAnki::ankiThirdPartyDeck()
{
    // Two of the Basic notes hold no reading: they are left out, until --columns, as the
    // message says, takes them without one.
    const QString path = QStringLiteral(VANTORO_SOURCE_DIR "/tests/data/anki/npm-deck.apkg");
    const TRun run = RunTool({"anki", path, "--reading-from-furigana"}, QDir::tempPath());
    // The list is written, but the status is 1 because notes were left out of it.
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(run.Out), QStringLiteral("山|やま|mountain\n日|ひ|day, sun\n"));
    QVERIFY2(run.Err.contains("(4 notes): the kanji from \"Front\" (field 1), the reading from "
                              "the first line of \"Back\" (field 2) where it is kana, the "
                              "meaning from \"Back\" (field 2)") &&
                 QString::fromUtf8(run.Err).contains(
                     "2 notes (the first is note 2) give no reading and are left out; its "
                     "fields are Front, Back: --columns Front,-,Back takes them without a "
                     "reading"),
             run.Err.constData());
    // The whole Back is now the meaning, so "やま" is no longer split off and 山 gets "やま mountain".
    // No note lacks a required reading any more, hence status 0.
    const TRun taken = RunTool({"anki", path, "--columns", "Front,-,Back"}, QDir::tempPath());
    QCOMPARE(taken.Status, 0);
    QCOMPARE(QString::fromUtf8(taken.Out),
             QStringLiteral("山||やま mountain\n川||river\n日||day, sun\n一つ||one & only\n"));
    // This request lacks --reading-from-furigana. 日 got its reading only through that option, as
    // its Back is just "day, sun", so it joins the two notes left out before and makes three.
    const TImportRequest request = ParseCommandLine(Arguments({"anki", path, "--deck", "kanji"}));
    const TImportResult result =
        ConvertAnki(ReadInputFile(path.toStdString()), request.OptionsAs<TAnkiOptions>());
    QCOMPARE(result.Cards.size(), 1u);
    QCOMPARE(result.LeftOut, 3);
}

// A first line counts as a reading only if it is kana and a further line follows; an empty reading
// in a row means that no such line may be found.
void TestAnki::ankiReadingLine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("reading"); // empty: no reading line
    QTest::addColumn<QString>("meaning");

    QTest::newRow("break_tag") << "やま・サン<br>mountain"
                               << "やま・サン"
                               << "mountain";
    // Each div is a line of its own, without any br between them.
    QTest::newRow("div_lines") << "<div>みず、スイ</div><div>water</div>"
                               << "みず、スイ"
                               << "water";
    // A plain line end parts the lines as a tag does. The long vowel mark and a blank inside the
    // line do not stop it from being a reading.
    QTest::newRow("line_end_long_vowel") << "ラー メン\nramen"
                                         << "ラー メン"
                                         << "ramen";
    QTest::newRow("kanji_first_line") << "山<br>mountain"
                                      << ""
                                      << "";
    QTest::newRow("latin_first_line") << "yama<br>mountain"
                                      << ""
                                      << "";
    // With no second line there would be no meaning left, so a lone kana word is not taken as a
    // reading.
    QTest::newRow("reading_alone") << "やま"
                                   << ""
                                   << "";
    // The middle dot and the long vowel mark are allowed in a reading but are not one by
    // themselves: some kana must be there.
    QTest::newRow("marks_are_no_reading") << "・ー<br>dash"
                                          << ""
                                          << "";
}

void TestAnki::ankiReadingLine()
{
    QFETCH(QString, field);
    QFETCH(QString, reading);
    QFETCH(QString, meaning);
    const std::optional<TAnkiReadingLine> line = ReadingLine(field);
    // Compares presence first, so a line found where none is expected fails as well, and the
    // checks below run only when there is a value to look into.
    QCOMPARE(line.has_value(), !reading.isEmpty());
    if (line) {
        QCOMPARE(line->Reading, reading);
        QCOMPARE(line->Meaning, meaning);
    }
}

// Rows for how fields are matched to kanji, reading and meaning. A note whose reading field is
// merely empty still makes a card, while one whose type offers no source for a reading is left out
// until --columns says otherwise.
void TestAnki::ankiMappings_data()
{
    QTest::addColumn<QByteArray>("deck");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("note"); // part of the notes

    // The layouts that decks in use have, as another program's writer writes them.
    QTest::newRow("basic_reading_line")
        << DeckFile("basic.apkg") << QStringList()
        << TCards{{"山", "やま・サン", "mountain"}, {"水", "みず、スイ", "water"}} << 1
        << "0: note type \"Basic\": note 3 gives no reading and is left out; its fields are "
           "Front, Back: --columns Front,-,Back takes it without a reading";
    QTest::newRow("basic_reversed_line_end")
        << DeckFile("basic-reversed.apkg") << QStringList()
        << TCards{{"東京", "とうきょう", "Tokyo"}, {"ラーメン", "ラーメン", "ramen"}} << 0
        << "the reading from the first line of \"Back\" (field 2) where it is kana";
    // The reading is field 3 and the meaning field 2, so names decide and not positions. 木 has no
    // reading here but is kept, as leftOut 0 shows.
    QTest::newRow("japanese_support_furigana_reading")
        << DeckFile("japanese-support.apkg") << QStringList()
        << TCards{{"日本", "にほん", "Japan"}, {"食べる", "たべる", "to eat"}, {"木", "", "tree"}}
        << 0 << "the reading from \"Reading\" (field 3), the meaning from \"Meaning\" (field 2)";
    // The same deck with the option: only 木 changes and now gets き.
    QTest::newRow("japanese_support_ruby_with_furigana_option")
        << DeckFile("japanese-support.apkg") << QStringList{"--reading-from-furigana"}
        << TCards{{"日本", "にほん", "Japan"}, {"食べる", "たべる", "to eat"}, {"木", "き", "tree"}}
        << 0 << "";
    // Kana and English are picked by name from fields 3 and 4, and field 2 is passed over.
    QTest::newRow("core_vocabulary_kana_before_furigana")
        << DeckFile("core-vocabulary.apkg") << QStringList()
        << TCards{{"会う", "あう", "meet"}, {"青い", "あおい", "blue"}} << 0
        << "the kanji from \"Vocabulary-Kanji\" (field 1), the reading from "
           "\"Vocabulary-Kana\" (field 3), the meaning from \"Vocabulary-English\" (field 4)";
    // Two fields feed one reading: the on readings come first, then the kun readings, joined by
    // the middle dot.
    QTest::newRow("kanji_on_then_kun")
        << DeckFile("kanji.apkg") << QStringList()
        << TCards{{"生", "セイ・ショウ・い(きる)・う(まれる)", "life"},
                  {"一", "イチ", "one"},
                  {"込", "こ(む)", "crowded"}}
        << 0 << "the reading from \"Onyomi\" (field 3) and \"Kunyomi\" (field 4)";
    // No field can give a reading, so both notes are left out and the list is empty. The message
    // names the --columns value that the next row then uses.
    QTest::newRow("keyword_story_no_reading")
        << DeckFile("keyword-story.apkg") << QStringList() << TCards() << 2
        << "note type \"Keyword Story\": 2 notes (the first is note 1) give no reading and are "
           "left out; its fields are Kanji, Keyword, Story, Frame number: --columns "
           "Kanji,-,Keyword takes them without a reading";
    QTest::newRow("keyword_story_taken_by_columns")
        << DeckFile("keyword-story.apkg") << QStringList{"--columns", "Kanji,-,Keyword"}
        << TCards{{"口", "", "mouth"}, {"日", "", "day"}} << 0 << "";
    QTest::newRow("japanese_field_names")
        << DeckFile("japanese-names.apkg") << QStringList()
        << TCards{{"猫", "ねこ", "cat"}, {"犬", "いぬ", "dog"}} << 0
        << "the kanji from \"漢字\" (field 1), the reading from \"読み\" (field 2)";

    // Readings cut at every mark that lists them, and a type with on readings only.
    TDeckPlan readingMarks;
    // "Kanji" has both kinds of reading, "On only" lacks the kun field. Both types stay in the
    // plan for the two rows below, and only the notes change.
    readingMarks.Types = {{"Kanji", {"Kanji", "Meaning", "Onyomi", "Kunyomi"}},
                          {"On only", {"Kanji", "Meaning", "Onyomi"}}};
    readingMarks.Decks = {{"Default", 1}};
    readingMarks.Notes = {
        {1, "Kanji", {"水", "water", "スイ，ス;ズ", "みず・みな/み／もい、x；y"}, {"Default"}}};
    // The wide and narrow forms of comma, semicolon and slash all become the middle dot: "スイ，ス;ズ"
    // gives スイ・ス・ズ, and the kun readings follow after another dot.
    QTest::newRow("reading_marks")
        << Deck(TSchema::Old, readingMarks) << QStringList()
        << TCards{{"水", "スイ・ス・ズ・みず・みな・み・もい・x・y", "water"}} << 0
        << "the reading from \"Onyomi\" (field 3) and \"Kunyomi\" (field 4)";
    // The plan is changed after the row above has already built its deck, so that row is not
    // touched.
    readingMarks.Notes = {{1, "On only", {"水", "water", "スイ"}, {"Default"}}};
    // The comma that ends the expected text matters: it shows that no "and" with a second field
    // follows.
    QTest::newRow("on_readings_only")
        << Deck(TSchema::Old, readingMarks) << QStringList() << TCards{{"水", "スイ", "water"}} << 0
        << "the reading from \"Onyomi\" (field 3),";

    // Note types and notes short of fields.
    TDeckPlan noFields;
    // A type without fields is an empty flds array in the old schema and has no rows in the fields
    // table in the new one. Its note is left out and the Basic note beside it must still be read.
    noFields.Types = {{"Empty", {}}, {"Basic", {"Front", "Back"}}};
    noFields.Decks = {{"Default", 1}};
    noFields.Notes = {{1, "Empty", {"x"}, {"Default"}},
                      {2, "Basic", {"山", "やま<br>mountain"}, {"Default"}}};
    for (const TSchema schema : {TSchema::Old, TSchema::New})
        QTest::newRow(schema == TSchema::Old ? "type_without_fields_old"
                                             : "type_without_fields_new")
            << Deck(schema, noFields) << QStringList() << TCards{{"山", "やま", "mountain"}} << 1
            << "note type \"Empty\" has no fields: its note is left out";
    // Fields as stored, not as QString would write them: a byte-order mark before the
    // first field is dropped, so the blank after it is one at the field's start, and a byte
    // that is no UTF-8 is read as U+FFFD.
    TDeckPlan stored;
    stored.Types = {{"Japanese", {"Expression", "Reading", "Meaning"}}};
    stored.Decks = {{"Default", 1}};
    // The single field "x" is only a filler, since the updates below replace flds in both notes.
    // The bytes are given as a blob cast to text because a bound QString could not carry invalid
    // UTF-8.
    stored.Notes = {{1, "Japanese", {"x"}, {"Default"}}, {2, "Japanese", {"x"}, {"Default"}}};
    stored.Tweaks = {
        "UPDATE notes SET flds = CAST(X'EFBBBF20E5B1B11FE38284E381BE1F6DFF78' AS TEXT) WHERE id = "
        "1",
        "UPDATE notes SET flds = CAST(X'E5B79D1FE3818BE3828F1F20726976657220' AS TEXT) WHERE id = "
        "2"};
    QTest::newRow("stored_bytes_read_as_text")
        << Deck(TSchema::New, stored) << QStringList()
        << TCards{{"山", "やま", QString::fromUtf8("m\uFFFDx")}, {"川", "かわ", "river"}} << 0
        << "(2 notes)";
    // Field names that say nothing: the first field is the kanji, the second the meaning.
    TDeckPlan unnamed;
    unnamed.Types = {{"Cards", {"Side A", "Side B"}}};
    unnamed.Decks = {{"Default", 1}};
    unnamed.Notes = {{1, "Cards", {"山", "やま<br>mountain"}, {"Default"}}};
    // The second field still goes through the search for a reading line, so "やま<br>mountain" is
    // split although its name says nothing.
    QTest::newRow("names_that_tell_nothing")
        << Deck(TSchema::New, unnamed) << QStringList() << TCards{{"山", "やま", "mountain"}} << 0
        << "the kanji from \"Side A\" (field 1)";
    // The first note lacks its last field and is left out instead of being read with an empty
    // meaning; the second shows that the reading goes on after it.
    TDeckPlan short_;
    short_.Types = {{"Japanese", {"Expression", "Reading", "Meaning"}}};
    short_.Decks = {{"Default", 1}};
    short_.Notes = {{1, "Japanese", {"山", "やま"}, {"Default"}},
                    {2, "Japanese", {"川", "かわ", "river"}, {"Default"}}};
    QTest::newRow("note_short_of_fields")
        << Deck(TSchema::New, short_) << QStringList() << TCards{{"川", "かわ", "river"}} << 1
        << "1: the note has 2 of the 3 fields of its note type \"Japanese\"; it is left out";
}

void TestAnki::ankiMappings()
{
    QFETCH(QByteArray, deck);
    QFETCH(QStringList, options);
    QFETCH(TCards, cards);
    QFETCH(int, leftOut);
    QFETCH(QString, note);

    // As in ankiDecks, "d" only fills the file's place on the command line.
    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"anki", "d"} + options));
    const TImportResult result = ConvertAnki(View(deck), request.OptionsAs<TAnkiOptions>());
    QCOMPARE(Cards(result), cards);
    QCOMPARE(result.LeftOut, leftOut);
    QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    // Uses the same deck and options, so notes left out must be counted and reported alike when
    // the cards are streamed.
    CompareStreamedList(deck, request.OptionsAs<TAnkiOptions>(), result);
}

void TestAnki::ankiMemoryBoundedByTheDeck()
{
    // A zip entry of a few KB that claims 1 GiB: refused once its bytes end, having held
    // no more than them.
    const QByteArray claiming = WithClaimedSize(
        Zip({{"collection.anki2", Collection(TSchema::Old, Sample())}}), quint32(1) << 30);
    QString error;
    // The exception is caught inside the measured work; otherwise it would leave PeakGrowth before
    // the peak is read.
    const qint64 claimedPeak = PeakGrowth([&] {
        try {
            ConvertAnki(View(claiming), {});
        } catch (const EImportError &refused) {
            error = QString::fromUtf8(refused.what());
        }
    });
    // Makes sure that the deck was refused for its zip entry, as the memory figure alone would
    // also pass if the deck had been read without trouble.
    QVERIFY2(error.startsWith(u"collection.anki2 in the zip file is"), qPrintable(error));
    // The shift binds before the comparison, so the bound is 64 MiB, a sixteenth of the size that
    // the entry claims.
    QVERIFY2(claimedPeak < 64 << 20, qPrintable(QString::number(claimedPeak)));

    // A note of a million fields costs a few bytes each, as its text does: only the two
    // that the mapping takes are cut out of it.
    constexpr int Separators = 1000000;
    TDeckPlan plan;
    plan.Types = {{"Basic", {"Front", "Back"}}};
    plan.Decks = {{"Default", 1}};
    // The second field brings 999999 separators and the join adds one, which makes 1000000
    // separators and 1000001 fields in a note whose type has two.
    plan.Notes = {
        {1,
         "Basic",
         {"山", QStringLiteral("やま<br>mountain") + QString(Separators - 1, QChar(0x1F))},
         {"Default"}}};
    // Built before the measurement, so the memory the fixture takes is not counted as the
    // converter's.
    const QByteArray deck = Deck(TSchema::New, plan);
    TImportResult result;
    const qint64 notePeak = PeakGrowth([&] { result = ConvertAnki(View(deck), {}); });
    // The surplus fields do not get the note left out. The extra parentheses keep the commas in
    // the braces from splitting the macro's arguments.
    QCOMPARE(Cards(result), (TCards{{"山", "やま", "mountain"}}));
    // The bound is 12 bytes a separator, 12000000 in all; a string object for each field would
    // take more than that.
    QVERIFY2(notePeak < 12 * qint64(Separators), qPrintable(QString::number(notePeak)));
}

// Makes a QCoreApplication only, so the tests run without a display. The moc output is included
// below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAnki)
#include "tst_anki.moc"
