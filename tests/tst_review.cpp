// The review list: which cards a history gives, in which order, and what it says of the
// lines it cannot use; then the tool's review source with its files, options and statuses.

#include "import/importrun.h"
#include "import/review.h"
#include "importsupport.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <chrono>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// The list the review table reads: one card with a control character in its meaning,
// and one card twice.
const QByteArray List("山|やま|mountain\n"
                      "川|かわ|river\n"
                      "火|ひ|fire\n"
                      "木|き|tr\x01"
                      "ee\n"
                      "金|かね|gold\n"
                      "金|かね|gold\n");

// The moment the review table is made at: 2024-06-15T12:00:00Z.
const std::chrono::system_clock::time_point Now =
    std::chrono::sys_days(std::chrono::year(2024) / 6 / 15) + std::chrono::hours(12);

// The three texts of a card as a history line holds them, with tabs between. 木 has a space where
// List has U+0001, and 犬 is in no list, for the row about cards that are gone. A kanji not in the
// table gives an empty text.
QByteArray Texts(const char *kanji)
{
    static const QMap<QByteArray, QByteArray> texts{
        {"山", "山\tやま\tmountain"}, {"川", "川\tかわ\triver"}, {"火", "火\tひ\tfire"},
        {"木", "木\tき\ttr ee"},      {"金", "金\tかね\tgold"},  {"犬", "犬\tいぬ\tdog"},
    };
    return texts.value(kanji);
}

// A line of the history on a day of June 2024 (15 is the day of Now) at 10:00.
QByteArray Line(int day, const char *event, const char *kanji)
{
    // The day is padded to two digits, so 1 becomes 2024-06-01. The whole line has five fields
    // with tabs between: time, event, kanji, reading and meaning.
    return QStringLiteral("2024-06-%1T10:00:00Z\t").arg(day, 2, 10, QLatin1Char('0')).toUtf8() +
           event + '\t' + Texts(kanji) + '\n';
}

QByteArray Miss(int day, const char *kanji)
{
    return Line(day, "miss", kanji);
}

QByteArray Match(int day, const char *kanji)
{
    return Line(day, "match", kanji);
}

// A line of the history the given number of days before the moment the test runs: the
// tool reviews as of the system clock.
QByteArray DaysAgo(double days, const char *event, const char *kanji)
{
    // A day is taken as 86400 seconds, so 3 days ago is 259200 seconds back; a fraction of a day
    // works too.
    const QDateTime when =
        QDateTime::currentDateTimeUtc().addSecs(static_cast<qint64>(-days * 86400));
    // For a time in UTC this format ends in Z, the same form as the fixed lines above.
    return when.toString(Qt::ISODate).toUtf8() + '\t' + event + '\t' + Texts(kanji) + '\n';
}

} // namespace

// Two levels: review calls the conversion directly, with the fixed moment Now, so its dates can be
// written out. The tool has no such parameter, which is why its rows date their lines with
// DaysAgo.
class TestReview : public QObject {
    Q_OBJECT

private slots:
    void review_data();
    void review();
    void tool_data();
    void tool();
};

// The number in front of a note is the history line it is about, and 0 means the note is about the
// history as a whole. The last column counts history lines that could not be used, not cards that
// were dropped.
void TestReview::review_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("kanji");     // of the cards written, in their order
    QTest::addColumn<QStringList>("notes"); // the start of each note, "LINE: text"
    QTest::addColumn<int>("leftOut");

    const QStringList none;
    // 山 has two misses and 川 one. The other cards of the list were not missed and do not appear.
    QTest::newRow("most_misses_first") << List << Miss(10, "山") + Miss(11, "山") + Miss(12, "川")
                                       << 30 << 50 << QStringLiteral("山川") << none << 0;
    // With one miss each, the order is that of the last miss, newest first: the 12th, 11th and
    // 10th.
    QTest::newRow("latest_miss_first_among_equals")
        << List << Miss(10, "山") + Miss(11, "火") + Miss(12, "川") << 30 << 50
        << QStringLiteral("川火山") << none << 0;
    // The lines are the order of events, whatever their times say (a clock set back).
    QTest::newRow("order_of_the_lines_not_of_the_times")
        << List
        << Miss(14, "山") + Miss(10, "川") + Match(9, "山") + Match(9, "山") + Match(9, "山") << 30
        << 50 << QStringLiteral("川") << none << 0;
    // 山 has its three matches and is gone. 川 has two, one short, and stays.
    QTest::newRow("three_matches_since_the_last_miss_learn_a_card")
        << List
        << Miss(10, "山") + Match(11, "山") + Match(11, "山") + Match(12, "山") + Miss(10, "川") +
               Match(11, "川") + Match(12, "川")
        << 30 << 50 << QStringLiteral("川") << none << 0;
    // The miss on the 12th starts the count anew: the three matches before it no longer hold the
    // card back.
    QTest::newRow("a_miss_after_learning_unlearns")
        << List
        << Miss(10, "山") + Match(11, "山") + Match(11, "山") + Match(11, "山") + Miss(12, "山")
        << 30 << 50 << QStringLiteral("山") << none << 0;
    QTest::newRow("matches_before_a_miss_do_not_learn")
        << List << Match(10, "山") + Match(10, "山") + Match(10, "山") + Miss(12, "山") << 30 << 50
        << QStringLiteral("山") << none << 0;
    // Days before the 15th: the 1st is 14 and a half days back.
    const QByteArray olderMisses = Miss(1, "山") + Miss(1, "山") + Miss(1, "山") + Miss(13, "山") +
                                   Miss(10, "川") + Miss(11, "川") + Miss(2, "火");
    // Seven days before Now is noon on the 8th. 川 keeps both its misses, 山 only that of the 13th,
    // and 火 none, so 川 comes first and 火 is missing.
    QTest::newRow("misses_before_the_days_do_not_count")
        << List << olderMisses << 7 << 50 << QStringLiteral("川山") << none << 0;
    // The same history with all of June in reach: 山 has four misses, 川 two and 火 one, which turns
    // the order round.
    QTest::newRow("more_days_count_more_misses")
        << List << olderMisses << 30 << 50 << QStringLiteral("山川火") << none << 0;
    // 火, third in the row above, falls past the limit. It is told in a note, but no line was
    // unusable, so nothing counts as left out.
    QTest::newRow("max_keeps_the_first")
        << List << olderMisses << 30 << 2 << QStringLiteral("山川")
        << QStringList{"0: 1 card more to review past --max 2"} << 0;
    // One day reaches back to noon on the 14th. The miss of 川 on the 13th is too old, while the
    // one from 2099 is treated as made now and counts.
    QTest::newRow("a_line_dated_after_now_counts_as_now")
        << List << QByteArray("2099-01-01T00:00:00Z\tmiss\t") + Texts("山") + '\n' + Miss(13, "川")
        << 1 << 50 << QStringLiteral("山") << none << 0;
    // A card is known by all three texts: 川 with the meaning stream is not the list's river. With
    // 犬, whose two misses are one card, that makes the 2 of the note.
    QTest::newRow("cards_the_list_no_longer_holds")
        << List
        << Miss(10, "犬") + Miss(11, "犬") + Miss(12, "山") +
               "2024-06-12T10:00:00Z\tmiss\t川\tかわ\tstream\n"
        << 30 << 50 << QStringLiteral("山")
        << QStringList{"0: 2 cards missed in the last 30 days no longer in the list"} << 0;
    // The list's U+0001 is a space in the history, as the drill writes it; a history line
    // with the control character itself is the same card.
    QTest::newRow("control_characters_are_spaces_on_both_sides")
        << List
        << Miss(10, "山") + Miss(11, "木") +
               "2024-06-12T10:00:00Z\tmiss\t木\tき\ttr\x02"
               "ee\n"
        << 30 << 50 << QStringLiteral("木山") << none << 0;
    QTest::newRow("a_card_the_list_holds_twice_is_one_card")
        << List << Miss(10, "金") + Miss(11, "金") << 30 << 50 << QStringLiteral("金") << none << 0;
    // The list is in another encoding than the history, which is UTF-8, so the texts match only
    // once both are decoded.
    QTest::newRow("shift_jis_list")
        << Encoded(QStringLiteral("山|やま|mountain\r\n川|かわ|river\r\n"), "Windows-31J")
        << Miss(10, "川") << 30 << 50 << QStringLiteral("川") << none << 0;
    // One line for each way to fail: no time, a 30th of February, an unknown event, a missing
    // text, a byte that is not UTF-8, and an empty line. The good line after them still counts, so
    // a bad line does not stop the reading.
    QTest::newRow("malformed_lines_are_named")
        << List
        << QByteArray("garbage\n"
                      "2024-02-30T10:00:00Z\tmiss\t山\tやま\tmountain\n"
                      "2024-06-14T10:00:00Z\tpass\t山\tやま\tmountain\n"
                      "2024-06-14T10:00:00Z\tmiss\t山\tやま\n"
                      "2024-06-14T10:00:00Z\tmiss\t山\tやま\tmount\xff"
                      "ain\n"
                      "\n") +
               Miss(14, "川")
        << 30 << 50 << QStringLiteral("川")
        << QStringList{"1: no line of the history: no time",
                       "2: no line of the history: no time",
                       "3: no line of the history: neither miss nor match",
                       "4: no line of the history: not the three texts",
                       "5: no line of the history: not UTF-8",
                       "6: no line of the history: no time"}
        << 6;
    // The last second of a day is a time, but 24:00:00 is refused although ISO 8601 has used it
    // for the end of a day, and so is a 60th minute.
    QTest::newRow("times_at_the_ends_of_a_day")
        << List
        << QByteArray("2024-06-13T23:59:59Z\tmiss\t山\tやま\tmountain\n"
                      "2024-06-14T24:00:00Z\tmiss\t川\tかわ\triver\n"
                      "2024-06-14T00:60:00Z\tmiss\t川\tかわ\triver\n")
        << 30 << 50 << QStringLiteral("山")
        << QStringList{"2: no line of the history: no time", "3: no line of the history: no time"}
        << 2;
    // A drill killed in a write leaves a line without its LF; the next drill ends it with
    // one before its own lines, and then it is a line that does not parse.
    QTest::newRow("an_unfinished_last_line_is_said")
        << List << Miss(14, "山") + "2024-06-14T10:00:00Z\tmiss\t川\tか" << 30 << 50
        << QStringLiteral("山") << QStringList{"2: the last line has no line end"} << 0;
    QTest::newRow("an_unfinished_line_ended_later_is_malformed")
        << List << "2024-06-14T10:00:00Z\tmiss\t川\tか\n" + Miss(14, "山") << 30 << 50
        << QStringLiteral("山") << QStringList{"1: no line of the history: not the three texts"}
        << 1;
    // Nothing to read is told apart from nothing to review: the next row has events but no card
    // left, and gets another note.
    QTest::newRow("empty_history") << List << QByteArray() << 30 << 50 << QString()
                                   << QStringList{"0: the history is empty"} << 0;
    QTest::newRow("every_card_learned")
        << List << Miss(10, "山") + Match(11, "山") + Match(11, "山") + Match(11, "山") << 30 << 50
        << QString() << QStringList{"0: no card to review"} << 0;
}

void TestReview::review()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, history);
    QFETCH(int, days);
    QFETCH(int, max);
    QFETCH(QString, kanji);
    QFETCH(QStringList, notes);
    QFETCH(int, leftOut);

    const TImportResult result = ConvertReview(View(list), View(history), Now, days, max);
    QCOMPARE(Kanji(Cards(result)), kanji);
    // Empty parts are skipped because splitting an empty text would otherwise give one empty note
    // where the row expects none.
    const QStringList said = Joined(result.Notes).split(u'\n', Qt::SkipEmptyParts);
    // Compared before the loop, which uses the same index in both lists and would run past the end
    // of the shorter one.
    QCOMPARE(said.size(), notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        QVERIFY2(said[i].startsWith(notes[i]), qPrintable(said[i]));
    QCOMPARE(result.LeftOut, leftOut);
    // A card is written with the list's own texts, and names the line of its last miss.
    for (const TImportCard &card : result.Cards) {
        // Lines are counted from 1, so 0 would mean that no miss was found for the card.
        QVERIFY(card.Line > 0);
        // The one card here whose text differs between list and history: a space in the middle
        // would show that the history's text had been written.
        if (card.Field[0] == u"木")
            QCOMPARE(card.Field[2], QStringLiteral("tr\x01"
                                                   "ee"));
    }
}

// The statuses these rows expect: 0 when all went well, 1 when the review is written but a history
// line was left out, 2 when nothing is written.
void TestReview::tool_data()
{
    QTest::addColumn<QString>("listFile"); // the card list's name in the list's folder
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");     // part of standard error
    QTest::addColumn<QString>("written");     // where the review goes: "-", a file, a list
    QTest::addColumn<QByteArray>("contents"); // of what was written

    const QString list = QStringLiteral("kanjilst.txt");
    // 山 has two misses and 川 one, so with no limit both are written and 山 leads. 火, the third card
    // of the list, is not missed and stays out.
    const QByteArray two =
        DaysAgo(3, "miss", "川") + DaysAgo(2, "miss", "山") + DaysAgo(1, "miss", "山");
    QTest::newRow("standard_output")
        << list << two << QStringList{"review", "n5"} << 0
        << QStringLiteral("2 cards written, 0 left out") << QStringLiteral("-")
        << QByteArray("山|やま|mountain\n川|かわ|river\n");
    // The other option is valid, so the refusal can come only from the days.
    QTest::newRow("days_not_a_whole_number")
        << list << two << QStringList{"review", "n5", "--days", "2.5", "--max=1"} << 2
        << QStringLiteral("--days: \"2.5\" is no number from 1 to 36500") << QString()
        << QByteArray();
    // Options may stand before the list's name as well as after it. Five days take in all three
    // misses, so it is the limit that drops 川.
    QTest::newRow("max_of_one") << list << two
                                << QStringList{"review", "--max", "1", "n5", "--days", "5"} << 0
                                << QStringLiteral("1 card more to review past --max 1")
                                << QStringLiteral("-") << QByteArray("山|やま|mountain\n");
    QTest::newRow("list_in_capitals")
        << QStringLiteral("KANJILST.TXT") << two << QStringList{"review", "n5"} << 0
        << QStringLiteral("2 cards written") << QStringLiteral("-")
        << QByteArray("山|やま|mountain\n川|かわ|river\n");
    QTest::newRow("to_a_file") << list << two << QStringList{"review", "n5", "-o", "review.txt"}
                               << 0 << QStringLiteral("2 cards written to review.txt")
                               << QStringLiteral("review.txt")
                               << QByteArray("山|やま|mountain\n川|かわ|river\n");
    QTest::newRow("to_a_named_list")
        << list << two << QStringList{"review", "n5", "--list", "n5-review"} << 0
        << QStringLiteral("2 cards written") << QStringLiteral("lists/n5-review/kanjilst.txt")
        << QByteArray("山|やま|mountain\n川|かわ|river\n");
    // A name with a "/" is a folder, as the launcher reviews its default folder.
    QTest::newRow("a_folder") << list << two << QStringList{"review", "vantoro/lists/n5/"} << 0
                              << QStringLiteral("2 cards written") << QStringLiteral("-")
                              << QByteArray("山|やま|mountain\n川|かわ|river\n");
    QTest::newRow("a_folder_without_history")
        << list << QByteArray() << QStringList{"review", "./vantoro"} << 2
        << QStringLiteral("cannot read") << QString() << QByteArray();
    // The history before it has three lines, so the bad one is the fourth. The good lines are
    // still used and the review is written.
    QTest::newRow("malformed_line")
        << list << two + "yesterday\tmiss\n"
        << QStringList{"review", "n5"} << 1
        << QStringLiteral("n5/history.tsv:4: no line of the history") << QStringLiteral("-")
        << QByteArray("山|やま|mountain\n川|かわ|river\n");
    // The last byte taken off is the LF. The unfinished miss of 火 is not counted and earns a note,
    // but unlike a malformed line it leaves the status at 0.
    QTest::newRow("unfinished_last_line")
        << list << two + DaysAgo(1, "miss", "火").chopped(1) << QStringList{"review", "n5"} << 0
        << QStringLiteral("n5/history.tsv:4: the last line has no line end") << QStringLiteral("-")
        << QByteArray("山|やま|mountain\n川|かわ|river\n");
    // An empty byte array that is not null: the history file exists and has no bytes. Rows with a
    // null one get no file at all and fail with another message. The output file must not appear
    // either.
    QTest::newRow("empty_history")
        << list << QByteArray("") << QStringList{"review", "n5", "-o", "review.txt"} << 2
        << QStringLiteral("the history is empty") << QString() << QByteArray();
    // Without a days option the miss of 40 days ago is too old to count.
    QTest::newRow("nothing_to_review")
        << list << DaysAgo(40, "miss", "山") << QStringList{"review", "n5"} << 2
        << QStringLiteral("no card in the source: nothing written") << QString() << QByteArray();
    QTest::newRow("no_history") << list << QByteArray() << QStringList{"review", "n5"} << 2
                                << QStringLiteral("cannot read") << QString() << QByteArray();
    // An empty name here means that no card list is put into the folder, only the history.
    QTest::newRow("no_list") << QString() << two << QStringList{"review", "n5"} << 2
                             << QStringLiteral("cannot read") << QString() << QByteArray();
    QTest::newRow("bad_list_name")
        << list << two << QStringList{"review", ".n5"} << 2 << QStringLiteral("starts with \".\"")
        << QString() << QByteArray();
}

void TestReview::tool()
{
    QFETCH(QString, listFile);
    QFETCH(QByteArray, history);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, written);
    QFETCH(QByteArray, contents);

    TWorkFolder folder;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.Path().toUtf8());
    // Puts the variable back when the test returns, also early from a failed check. The old value
    // is declared before the guard and so still exists when the guard runs.
    const auto restore = qScopeGuard([&dataHome] { qputenv("XDG_DATA_HOME", dataHome); });
    // Made for every row, so the rows without list or history fail on the missing file and not on
    // a missing folder.
    QVERIFY(QDir(folder.Path()).mkpath(QStringLiteral("vantoro/lists/n5")));
    if (!listFile.isEmpty())
        folder.Write(QStringLiteral("vantoro/lists/n5/") + listFile,
                     "山|やま|mountain\n川|かわ|river\n火|ひ|fire\n");
    // Asks for null, not for empty, since an empty history is a case of its own.
    if (!history.isNull())
        folder.Write(QStringLiteral("vantoro/lists/n5/history.tsv"), history);

    const TRun run = RunInProcess(arguments);
    // Checked before the status because a failure here prints all of standard error, while a wrong
    // status shows just two numbers.
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(run.Status, status);
    // The cards go to one place: when they are written to a file or not at all, standard output
    // must stay empty.
    if (written == u"-")
        QCOMPARE(run.Out, contents);
    else
        QCOMPARE(run.Out, QByteArray());
    // A named list lies under vantoro in the data folder; any other output file is looked for
    // directly in the work folder.
    if (!written.isEmpty() && written != u"-")
        QCOMPARE(folder.Read(written.startsWith(u"lists/") ? QStringLiteral("vantoro/") + written
                                                           : written),
                 contents);
    // Nothing is written where nothing may be: no file beside the lists, no new list.
    if (written.isEmpty()) {
        // The prepared list and history lie deeper, under vantoro, so the top of the folder must
        // hold no file at all.
        QCOMPARE(FilesIn(folder.Path()), QStringList());
        QCOMPARE(QDir(folder.FilePath(QStringLiteral("vantoro/lists")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"n5"});
    }
}

QTEST_GUILESS_MAIN(TestReview)
#include "tst_review.moc"
