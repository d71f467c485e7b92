/*
 * Drives the real main window with mouse clicks, keys and timer ticks, and checks dealing,
 * matching, blinking, scoring, focus, tooltips and the history file by what follows. Each test
 * builds a TDrill, which writes a card list and an options file into its own folder before it
 * opens the window on them. Tests then act through Click and Select and find widgets by object
 * name, while Slots turns rows into record numbers, since each column is shuffled separately. The
 * blink timer is stopped at construction, so panels change on a timer only when a test calls Tick
 * or restarts it. Records count from zero, the start field from one.
 */
#include "app/columnlist.h"
#include "app/history.h"
#include "app/mainwindow.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "dealingrows.h"
#include "drill/studyset.h"
#include "studylist/kanjilist.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <set>
#include <sstream>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// Twelve hours in milliseconds, used as a fixed clock reading and, raised by one for each column,
// as the seed of a shuffle.
constexpr std::uint32_t Noon = 43200000;
// The caption pnlStatus carries while no pair is announced: after only two picks, after a scored
// match, and during blinking with partial matching off.
const char *const RestingStatus = "Match the kanji to the associated phrases and score!";

// The permutation that a shuffle of n rows applies when it starts from seed.
QList<int> ModelShuffle(int n, std::uint32_t seed)
{
    // Starting from the identity makes each entry of the result the original position of the item
    // that ended in that row.
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The seed runs on from the first pass into the second, so the number of passes and the order
    // of the swaps both shape the result.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) {
            // The step relies on unsigned arithmetic wrapping at 32 bits; a signed seed would
            // overflow, which C++ leaves undefined.
            seed = seed * 134775813u + 1u;
            // Scales the seed to 0..n-1 by keeping the high half of a 64-bit product: with n = 10,
            // a seed of 0x80000000 gives 5. A 32-bit product would drop the very bits that are
            // wanted.
            const int j = static_cast<int>((std::uint64_t(seed) * std::uint32_t(n)) >> 32);
            order.swapItemsAt(i, j);
        }
    return order;
}

// A window on a card list of its own, with the options set as a test needs them.
struct TDrill {
    // Delegates with a generated list, whose record n shows as kn, pn and mn in the three columns,
    // so record 3 reads k3.
    explicit TDrill(int cards, bool keepFull = false, bool partial = true, bool verify = false)
        : TDrill(NumberedCards(cards), keepFull, partial, verify)
    {
    }

    explicit TDrill(const QByteArray &list, bool keepFull = false, bool partial = true,
                    bool verify = false)
    {
        // Both files have to be on disk before the window is created, because it makes its
        // start-up deal while this constructor runs.
        folder.Write(KanjiListFileName, list);
        folder.Write("Vantoro.ini", QByteArray("[Configuration]\nchkMatchPartial=") +
                                        (partial ? "1" : "0") +
                                        "\nchkKeepFull=" + (keepFull ? "1" : "0") +
                                        "\nchkVerifyBox=" + (verify ? "1" : "0") + "\n");
        // The lambda looks at clock on every reading, so a test can replace the clock after the
        // window is up. It captures this, so the fixture must stay where it was built.
        window = std::make_unique<TfrmVantoro>([this] { return clock ? clock() : SystemClock(); });
        window->show();
        // A QVERIFY here would only leave the constructor and let the test go on with an unexposed
        // window; qFatal ends the run.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not shown");
        window->findChild<QTimer *>("tmrBlink")->stop(); // ticks are sent by the tests
    }

    QListWidget *List(const char *name) const { return window->findChild<QListWidget *>(name); }
    TPanel *Panel(const char *name) const { return window->findChild<TPanel *>(name); }
    TSpinEdit *Spin(const char *name) const { return window->findChild<TSpinEdit *>(name); }
    void Click(const char *button) const
    {
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    }

    // A column's map from row to record number. It refers to the window's own study set, so a deal
    // or a match changes what it holds. A name other than lstKanj and lstPron gives the meaning
    // column.
    const TSlotMap &Slots(const char *list) const
    {
        const QString name(list);
        return window->StudySet().Slots(name == "lstKanj"   ? TColumn::Kanj
                                        : name == "lstPron" ? TColumn::Pron
                                                            : TColumn::Mean);
    }

    // The row of a column that shows a record; the nth copy when it is dealt twice.
    int RowOf(const char *list, int record, int copy = 0) const
    {
        const TSlotMap &map = Slots(list);
        // The copy count goes down only on rows that hold the record, because && skips the
        // decrement elsewhere. With copy = 1 the first match lowers it to 0 and the second is
        // returned. The result is -1 when there are too few copies.
        for (int row = 0; row < List(list)->count(); ++row)
            if (map[row] == record && copy-- == 0)
                return row;
        return -1;
    }

    // Selects a row with the mouse, as a learner does.
    void Select(const char *list, int row) const
    {
        QListWidget *box = List(list);
        QListWidgetItem *item = box->item(row);
        // Scrolling comes first because visualItemRect gives viewport coordinates, and a row out
        // of view would put the click outside the viewport. The row must exist, as item() returns
        // null for -1.
        box->scrollToItem(item);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(item).center());
    }

    // Each column's row is looked up just before its click, since the same record sits in
    // different rows. The match completes on the last click, in lstMean, and the record must be
    // present in all three columns.
    void SelectCard(int record) const
    {
        for (const char *list : {"lstKanj", "lstPron", "lstMean"})
            Select(list, RowOf(list, record));
    }

    QList<int> Dealt(const char *list) const
    {
        // Takes only as many slots as the column has rows, so that slots beyond the last row do
        // not count as dealt cards.
        const TSlotMap &map = Slots(list);
        return QList<int>(map.begin(), map.begin() + List(list)->count());
    }

    bool Consistent() const
    {
        // BrokenStudySet describes what is out of step and returns an empty text when nothing is.
        // The description is logged, because a failed QVERIFY would show only the expression.
        const QString broken = BrokenStudySet(*window);
        if (!broken.isEmpty())
            qWarning("%s", qPrintable(broken));
        return broken.isEmpty();
    }

    // The leading :: reaches the colour constant, which this method's own name would otherwise
    // hide.
    bool Green(const char *panel) const { return Panel(panel)->Color() == ::Green; }

    TWorkFolder folder;
    TModalWatcher watcher;
    TClock clock; // the system clock while empty
    // Declared last so that it is destroyed first: the window's clock lambda reads the clock
    // member, and its files lie in the folder.
    std::unique_ptr<TfrmVantoro> window;
};

} // namespace

// Qt Test runs the private slots in this order and calls a slot ending in _data first to supply
// rows for the test of that name. Tests share no fixture, so each can run alone.
class TestDrill : public QObject {
    Q_OBJECT

private slots:
    void columnsGetIndependentOrders();
    void movingClockShufflesAsModel();
    void dealing_data();
    void dealing();
    void typedValueThenAccelerator_data();
    void typedValueThenAccelerator();
    void twoColumnsNeverScore();
    void fullMatchScoresAndRests();
    void fullMatchByKeyboard();
    void pairWithoutPartialBlinksKanjiAlone();
    void pairWithPartialBlinksTogether();
    void pairAfterNoPairAlternates();
    void verifyMessageWhileTicksChangeNothing();
    void keepFullRefills_data();
    void keepFullRefills();
    void lastCardDealsNextWindow();
    void repeatedCardMatchesEitherCopy();
    void columnTabbedIntoAfterMatchTakesSpace_data();
    void columnTabbedIntoAfterMatchTakesSpace();
    void focusedColumnShowsFocus_data();
    void focusedColumnShowsFocus();
    void selectionIsNeverCleared_data();
    void selectionIsNeverCleared();
    void longerTextAsTooltip_data();
    void longerTextAsTooltip();
    void columnsReadAsTheirRows();
    void missesAndMatchesRecorded();
    void tabbingBackKeepsTheCurrentRow();
};

void TestDrill::columnsGetIndependentOrders()
{
    TDrill drill(30);
    drill.clock = [] { return Noon; }; // held still: every reseed reads the same value
    // Deals again, because the start-up deal has already been shuffled by the system clock.
    drill.Click("Button3");
    const QList<int> kanji = drill.Dealt("lstKanj");
    const QList<int> pron = drill.Dealt("lstPron");
    const QList<int> mean = drill.Dealt("lstMean");
    QCOMPARE(kanji.size(), 10);
    // Equal seeds alone would give three equal orders, in which the matching cards would stand
    // side by side.
    QVERIFY(kanji != pron && pron != mean && kanji != mean);
    QVERIFY(drill.Consistent());
}

void TestDrill::movingClockShufflesAsModel()
{
    TDrill drill(30);
    std::uint32_t now = Noon;
    // Installed after the start-up deal, so the click's first reading returns Noon. One more
    // reading between two shuffles would shift the later seeds and fail the comparison.
    drill.clock = [&now] { return now++; };
    drill.Click("Button3");
    // Sequential deal of records 0..9; the three shuffles read Noon, Noon+1 and Noon+2.
    const char *lists[] = {"lstKanj", "lstPron", "lstMean"};
    // The model returns positions 0..9, which equal record numbers here only because the deal
    // starts at record 0.
    for (int k = 0; k < 3; ++k)
        QCOMPARE(drill.Dealt(lists[k]), ModelShuffle(10, Noon + k));
}

void TestDrill::dealing_data()
{
    // The columns must be added before any row, and in the types that the test fetches by name.
    AddDealingColumns();
    for (const TDealingRow &row : DealingRows)
        AddDealingRow(row);
}

void TestDrill::dealing()
{
    QFETCH(int, records);
    QFETCH(qint64, start);
    QFETCH(qint64, count);
    QFETCH(TDeal, deal);
    QFETCH(qint64, startAfter);
    QFETCH(qint64, countAfter);
    QFETCH(int, rows);
    QFETCH(int, firstRecord);
    QFETCH(QString, error);

    TDrill drill(records);
    // The start-up deal fails only on an empty list; the deal asked for reports its own
    // error once, or none.
    const int atStart = records == 0 ? 1 : 0;
    QCOMPARE(drill.watcher.Count("ErrorMessage"), atStart);
    drill.Spin("spnStart")->SetValue(start);
    drill.Spin("spnNumStudy")->SetValue(count);
    // Random deals come from Button2, sequential ones from Button3 at the start field, and
    // btnGetNext moves on to the next window.
    drill.Click(deal == TDeal::Next ? "btnGetNext" : deal == TDeal::Random ? "Button2" : "Button3");

    QCOMPARE(drill.watcher.Count("ErrorMessage"), atStart + (error.isEmpty() ? 0 : 1));
    // Compared only when an error is expected, since last() needs a message to be there.
    if (!error.isEmpty())
        QCOMPARE(drill.watcher.Seen.last().Text, error);
    QCOMPARE(drill.Spin("spnStart")->Value(), startAfter);
    QCOMPARE(drill.Spin("spnNumStudy")->Value(), countAfter);
    QCOMPARE(drill.List("lstKanj")->count(), rows);
    QVERIFY(drill.Consistent());
    for (const char *list : {"lstKanj", "lstPron", "lstMean"}) {
        QList<int> dealt = drill.Dealt(list);
        std::sort(dealt.begin(), dealt.end());
        // A negative firstRecord marks a deal whose records cannot be foretold. Otherwise the
        // sorted column has to be a run: 3 rows from record 5 means 5, 6, 7.
        if (firstRecord >= 0) {
            QList<int> expected(rows);
            std::iota(expected.begin(), expected.end(), firstRecord);
            QCOMPARE(dealt, expected);
        }
        // A selection left from before the deal would point at a card that has since been
        // replaced.
        QVERIFY(drill.List(list)->selectedItems().isEmpty());
    }
    // Every column holds the same cards, however each is ordered.
    QList<int> kanji = drill.Dealt("lstKanj"), mean = drill.Dealt("lstMean");
    std::sort(kanji.begin(), kanji.end());
    std::sort(mean.begin(), mean.end());
    QCOMPARE(kanji, mean);
}

void TestDrill::typedValueThenAccelerator_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key"); // the accelerator's letter, pressed with Alt
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstRecord"); // sequential deals: records first .. first+rows-1
    QTest::addColumn<int>("valueAfter");  // the typed field's value after the deal
    QTest::addColumn<QString>("error");
    // Only a count above its maximum is set before the deal; the field shows it.
    QTest::newRow("count_20000_random_deals_351")
        << "spnNumStudy"
        << "20000" << int(Qt::Key_R) << 351 << -1 << 350 << QString();
    // The start counts from one: 400 means record 399, and ten rows end at record 408.
    QTest::newRow("start_400_from_deals_400_to_409")
        << "spnStart"
        << "400" << int(Qt::Key_F) << 10 << 399 << 400 << QString();
    QTest::newRow("count_3_from_deals_3") << "spnNumStudy"
                                          << "3" << int(Qt::Key_F) << 3 << 0 << 3 << QString();
    // A random deal puts one card more than the count in the list, so 3 gives 4 rows, just as the
    // maximum of 350 gives 351 above.
    QTest::newRow("count_3_random_deals_4") << "spnNumStudy"
                                            << "3" << int(Qt::Key_R) << 4 << -1 << 3 << QString();
    // A start of 0 asks for index 0 - 1 = -1, so the deal reports that index and leaves no rows.
    QTest::newRow("start_0_from_reports_index_minus_1")
        << "spnStart"
        << "0" << int(Qt::Key_F) << 0 << 0 << 0 << ListIndexText(-1);
    // One below the smallest int no longer fits an int, so the expected text is built from a
    // 64-bit value.
    QTest::newRow("start_int_min_from_reports_index_below_int_min")
        << "spnStart"
        << "-2147483648" << int(Qt::Key_F) << 0 << 0 << INT_MIN << ListIndexText(-2147483649LL);
}

void TestDrill::typedValueThenAccelerator()
{
    // The accelerator deals without taking the focus from the field, so the typed value is
    // read before the field ever clamped it.
    if (PlatformHasNoActivation())
        QSKIP("types into a focused field, and this platform gives no window the focus");
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, rows);
    QFETCH(int, firstRecord);
    QFETCH(int, valueAfter);
    QFETCH(QString, error);

    // A thousand cards keep start 400 inside the list, so that only the intended rows end in an
    // error.
    TDrill drill(1000);
    drill.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(drill.window.get()));
    TSpinEdit *spin = drill.Spin(field.toLatin1().constData());
    spin->Edit()->setFocus();
    QTRY_VERIFY(spin->Edit()->hasFocus());
    // With everything selected the typed digits replace the old value instead of being added to
    // it.
    spin->Edit()->selectAll();
    QTest::keyClicks(spin->Edit(), typed);
    // Shows that the field still holds the raw text, 20000 for instance, when the accelerator is
    // pressed.
    QCOMPARE(spin->Text(), typed);
    // Earlier messages are dropped, so the counts below concern this deal alone.
    drill.watcher.Seen.clear();
    QTest::keyClick(spin->Edit(), static_cast<Qt::Key>(key), Qt::AltModifier);
    // An accelerator presses its button as a click does, shown pressed for a moment.
    const auto dealt = [&] {
        // Reads the rows afresh at each call, which the polling QTRY_COMPARE below needs in order
        // to see the deal arrive.
        QList<int> records = drill.Dealt("lstKanj");
        std::sort(records.begin(), records.end());
        return records;
    };
    QList<int> expected(rows);
    std::iota(expected.begin(), expected.end(), firstRecord);
    // Each kind of row waits for something the deal itself brings about: a message, known records,
    // or only a number of rows when the deal is random.
    if (!error.isEmpty())
        QTRY_COMPARE(drill.watcher.Count("ErrorMessage"), 1);
    else if (firstRecord >= 0)
        QTRY_COMPARE(dealt(), expected);
    else
        QTRY_COMPARE(drill.List("lstKanj")->count(), rows);
    QCOMPARE(drill.watcher.Count("ErrorMessage"), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(drill.watcher.Seen.last().Text, error);
    QCOMPARE(drill.List("lstKanj")->count(), rows);
    // The study set and the visible list are separate, so both are checked for the number of rows.
    QCOMPARE(drill.window->StudySet().RowCount(), rows);
    // The deal sets no typed value but the count above its maximum; an error's message
    // takes the focus, and the field then clamps as it does whenever it loses the focus.
    if (error.isEmpty())
        QVERIFY(spin->Edit()->hasFocus());
    QCOMPARE(spin->Value(), valueAfter);
    QVERIFY(drill.Consistent());
}

void TestDrill::twoColumnsNeverScore()
{
    TDrill drill(20);
    drill.Select("lstKanj", drill.RowOf("lstKanj", 3));
    drill.Select("lstPron", drill.RowOf("lstPron", 3));
    // A tick must not start any blinking either while a column is still without a pick.
    Tick(*drill.window);
    // The caption has yet to take in the size of the list; it reads 1/20 only after a first match.
    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("0/0"));
    QCOMPARE(drill.List("lstKanj")->count(), 10);
    for (const char *panel : {"pnlBigKanj", "pnlBigPron", "pnlBigMean"})
        QVERIFY(!drill.Green(panel));
    QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString(RestingStatus));
    QCOMPARE(drill.Panel("pnlBigKanj")->Caption(), QString("k3"));
}

void TestDrill::fullMatchScoresAndRests()
{
    TDrill drill(20);
    drill.Select("lstKanj", drill.RowOf("lstKanj", 4));
    drill.Select("lstMean", drill.RowOf("lstMean", 7)); // a wrong meaning first
    drill.Select("lstPron", drill.RowOf("lstPron", 4));
    // Kanji and reading both show record 4 now, so the pair is announced although the meaning is
    // still that of record 7.
    QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString("Two matched!"));
    drill.Select("lstMean", drill.RowOf("lstMean", 4));

    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("1/20"));
    // With keepFull off the matched card is not replaced, so ten rows become nine.
    QCOMPARE(drill.List("lstKanj")->count(), 9);
    for (const char *list : {"lstKanj", "lstPron", "lstMean"}) {
        QCOMPARE(drill.RowOf(list, 4), -1);
        QVERIFY(drill.List(list)->selectedItems().isEmpty());
    }
    QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString(RestingStatus));
    QCOMPARE(drill.Panel("pnlBigKanj")->Caption(), QString("Go Kanji!"));
    QCOMPARE(drill.Panel("pnlBigPron")->Caption(), QString("はずかしくない！"));
    QCOMPARE(drill.Panel("pnlBigMean")->Caption(), QString("がんばれ！"));
    for (const char *panel : {"pnlBigKanj", "pnlBigPron", "pnlBigMean"})
        QVERIFY(!drill.Green(panel));
    QVERIFY(drill.Consistent());

    // A second match proves that the first left no pick behind that would spoil the next three.
    drill.SelectCard(5);
    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("2/20"));
    QVERIFY(drill.Consistent());
}

void TestDrill::fullMatchByKeyboard()
{
    if (PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    TDrill drill(20);
    // Entering a list puts its cursor on the first row; Space selects the row under the
    // cursor and Down moves the selection on.
    for (const char *list : {"lstKanj", "lstPron", "lstMean"}) {
        QListWidget *box = drill.List(list);
        box->setFocus();
        // Found before any key is sent, because the last key in the meaning column completes the
        // match and removes the row.
        const int target = drill.RowOf(list, 0);
        // In row 0 the card needs Space, as Down would move past it. For row 3, three Down keys
        // select rows 1, 2 and 3 in turn, and only the last of these is the card.
        if (target == 0)
            QTest::keyClick(box, Qt::Key_Space);
        for (int row = 0; row < target; ++row)
            QTest::keyClick(box, Qt::Key_Down);
    }
    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("1/20"));
    QCOMPARE(drill.RowOf("lstKanj", 0), -1);
    QVERIFY(drill.Consistent());
}

void TestDrill::pairWithoutPartialBlinksKanjiAlone()
{
    // The third argument turns partial matching off.
    TDrill drill(20, false, false);
    drill.Select("lstKanj", drill.RowOf("lstKanj", 2));
    drill.Select("lstPron", drill.RowOf("lstPron", 2));
    // Kanji and reading do form a pair here, but with partial matching off neither the reading's
    // panel nor the status may give that away.
    drill.Select("lstMean", drill.RowOf("lstMean", 6));
    QVERIFY(drill.Green("pnlBigKanj"));
    for (int tick = 0; tick < 3; ++tick) {
        // The colour is read before each tick, so the check is that every tick flips it, whichever
        // colour it had.
        const bool before = drill.Green("pnlBigKanj");
        Tick(*drill.window);
        QCOMPARE(drill.Green("pnlBigKanj"), !before);
        QVERIFY(!drill.Green("pnlBigPron") && !drill.Green("pnlBigMean"));
        QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString(RestingStatus));
    }
}

void TestDrill::pairWithPartialBlinksTogether()
{
    TDrill drill(20);
    drill.Select("lstKanj", drill.RowOf("lstKanj", 2));
    drill.Select("lstMean", drill.RowOf("lstMean", 6));
    Tick(*drill.window); // one column still empty: everything at rest
    drill.Select("lstPron", drill.RowOf("lstPron", 2));
    QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString("Two matched!"));
    for (int tick = 0; tick < 3; ++tick) {
        // Checked before each tick as well as across it: the two paired panels must share one
        // colour in both phases of the blinking.
        QCOMPARE(drill.Green("pnlBigKanj"), drill.Green("pnlBigPron"));
        QVERIFY(!drill.Green("pnlBigMean"));
        const bool before = drill.Green("pnlBigKanj");
        Tick(*drill.window);
        QCOMPARE(drill.Green("pnlBigKanj"), !before);
    }
}

void TestDrill::pairAfterNoPairAlternates()
{
    TDrill drill(20);
    drill.Select("lstKanj", drill.RowOf("lstKanj", 2));
    drill.Select("lstPron", drill.RowOf("lstPron", 5));
    drill.Select("lstMean", drill.RowOf("lstMean", 6)); // no pair: kanji turns green
    QVERIFY(drill.Green("pnlBigKanj"));
    // Kanji is already green when the pair forms. As kanji and reading begin in opposite colours
    // and both flip with a tick, they stay opposite instead of blinking together.
    drill.Select("lstPron", drill.RowOf("lstPron", 2));
    for (int tick = 0; tick < 3; ++tick) {
        QCOMPARE(drill.Green("pnlBigKanj"), !drill.Green("pnlBigPron"));
        Tick(*drill.window);
    }
}

void TestDrill::verifyMessageWhileTicksChangeNothing()
{
    TDrill drill(20, false, true, true);
    drill.window->findChild<QTimer *>("tmrBlink")->start(); // real ticks
    // Starting at -1 lets the checks tell a message that never opened from one that saw no rows.
    int rowsWhileOpen = -1;
    int messagesWhileOpen = -1;
    drill.watcher.WhileOpen = [&](QWidget *) {
        QTest::qWait(1300); // at least one real tick arrives meanwhile
        rowsWhileOpen = drill.List("lstKanj")->count();
        messagesWhileOpen = drill.watcher.Seen.size();
    };
    // Clears what came before, so that Seen[0] is the verify message.
    drill.watcher.Seen.clear();
    drill.SelectCard(8);
    QTRY_COMPARE(drill.Panel("pnlScore")->Caption(), QString("1/20"));
    QCOMPARE(drill.watcher.Seen.size(), 1);
    QCOMPARE(drill.watcher.Seen[0].Text, QString("k8\np8\nm8"));
    // The card stays in the columns while its message is open; it is removed and scored only once
    // that has closed.
    QCOMPARE(rowsWhileOpen, 10);
    // A tick that evaluated the three picks again would have opened a second message on top of the
    // first.
    QCOMPARE(messagesWhileOpen, 1);
    QCOMPARE(drill.List("lstKanj")->count(), 9);
    QVERIFY(drill.Consistent());
}

void TestDrill::keepFullRefills_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("startAfter");
    QTest::addColumn<int>("added");
    // The start moves on by one and the last card of that window is added. Start 1 becomes 2, and
    // ten cards from there are records 1 to 10, so 10 comes in.
    QTest::newRow("inside_list") << 300 << 1 << 10 << 2 << 10;
    // The window from 11 already covers records 10 to 19 and cannot move on, so record 19 is dealt
    // a second time.
    QTest::newRow("window_at_end_adds_last_again") << 20 << 11 << 10 << 11 << 19;
    // The start stays at 350 even though more cards follow; the window covers records 349 to 358,
    // and 358 is added again.
    QTest::newRow("start_at_maximum") << 1000 << 350 << 10 << 350 << 358;
    // Five cards from start 1 would end at record 4, beyond the list, so the last record, 2, is
    // taken.
    QTest::newRow("fewer_than_five_clamps_to_last") << 3 << 1 << 5 << 1 << 2;
    QTest::newRow("one_card_list_deals_it_again") << 1 << 1 << 5 << 1 << 0;
    // Start 2 with five cards covers records 1 to 5, so record 5 is added and record 6 is not
    // reached yet.
    QTest::newRow("pulled_back_one_below_last_window") << 7 << 1 << 5 << 2 << 5;
}

void TestDrill::keepFullRefills()
{
    QFETCH(int, records);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, startAfter);
    QFETCH(int, added);

    TDrill drill(records, true);
    drill.Spin("spnStart")->SetValue(start);
    drill.Spin("spnNumStudy")->SetValue(count);
    drill.Click("Button3");
    const int rows = drill.List("lstKanj")->count();
    // Whichever card the shuffle put first; the expected list holds for any choice.
    const int matched = drill.Dealt("lstKanj").first();
    QList<int> expected = drill.Dealt("lstKanj");
    // Removes a single copy and then adds the new card. From 10..19 with 14 matched, 14 goes and a
    // second 19 joins; if 19 itself was matched, the list is unchanged.
    expected.removeOne(matched);
    expected.append(added);
    std::sort(expected.begin(), expected.end());

    drill.SelectCard(matched);
    QCOMPARE(drill.watcher.Count("ErrorMessage"), 0);
    QCOMPARE(drill.Spin("spnStart")->Value(), startAfter);
    QCOMPARE(drill.List("lstKanj")->count(), rows);
    for (const char *list : {"lstKanj", "lstPron", "lstMean"}) {
        QList<int> dealt = drill.Dealt(list);
        std::sort(dealt.begin(), dealt.end());
        QCOMPARE(dealt, expected);
        QVERIFY(drill.List(list)->selectedItems().isEmpty());
    }
    QVERIFY(drill.Consistent());
}

void TestDrill::lastCardDealsNextWindow()
{
    TDrill drill(30);
    drill.Spin("spnNumStudy")->SetValue(5);
    drill.Click("Button2"); // a random deal first: the next window follows the start
    drill.Spin("spnStart")->SetValue(3);
    // Six matches empty the set; a match that does not score ends the loop as soon.
    for (int match = 0; match < 6 && drill.List("lstKanj")->count() > 0; ++match)
        drill.SelectCard(drill.Dealt("lstKanj").first());
    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("6/30"));
    // The next window starts one count further on: 3 + 5 = 8, which is records 7 to 11.
    QCOMPARE(drill.Spin("spnStart")->Value(), 8);
    QList<int> dealt = drill.Dealt("lstKanj");
    std::sort(dealt.begin(), dealt.end());
    QCOMPARE(dealt, (QList<int>{7, 8, 9, 10, 11}));
    QVERIFY(drill.Consistent());
}

void TestDrill::repeatedCardMatchesEitherCopy()
{
    TDrill drill(3);
    drill.Click("Button2"); // six rows from three records: some card comes twice
    int twice = -1;
    for (int record = 0; record < 3 && twice < 0; ++record)
        if (drill.RowOf("lstKanj", record, 1) >= 0)
            twice = record;
    // Six rows over three records must repeat at least one, whatever the shuffle.
    QVERIFY(twice >= 0);
    // The copies are mixed on purpose: a match depends on the record in the picked rows, not on
    // which copy each row holds.
    drill.Select("lstKanj", drill.RowOf("lstKanj", twice, 1));
    drill.Select("lstPron", drill.RowOf("lstPron", twice, 0));
    drill.Select("lstMean", drill.RowOf("lstMean", twice, 1));
    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("1/3"));
    // Only the picked copy leaves the columns, so six rows become five and the other copy can
    // still be matched.
    QCOMPARE(drill.List("lstKanj")->count(), 5);
    QVERIFY(drill.Consistent());
}

void TestDrill::columnTabbedIntoAfterMatchTakesSpace_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("before");  // the control before it in the tab order
    QTest::addColumn<bool>("byKeyboard"); // the match made with the keyboard alone
    for (const bool keyboard : {false, true}) {
        const char *how = keyboard ? "keyboard" : "mouse";
        QTest::addRow("lstKanj_after_%s_match", how) << "lstKanj"
                                                     << "spnNumStudy" << keyboard;
        QTest::addRow("lstMean_after_%s_match", how) << "lstMean"
                                                     << "chkMatchPartial" << keyboard;
        QTest::addRow("lstPron_after_%s_match", how) << "lstPron"
                                                     << "lstMean" << keyboard;
    }
}

void TestDrill::columnTabbedIntoAfterMatchTakesSpace()
{
    if (PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    QFETCH(QString, list);
    QFETCH(QString, before);
    QFETCH(bool, byKeyboard);
    TDrill drill(20);
    QVERIFY(QTest::qWaitForWindowActive(drill.window.get()));
    // The card whose meaning is in the second row: a keyboard match then ends on a Down
    // key in the meaning column, whose view goes on to select at its cursor's place.
    const int card = drill.Slots("lstMean")[1];
    if (byKeyboard)
        for (const char *name : {"lstKanj", "lstPron", "lstMean"}) {
            QListWidget *box = drill.List(name);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            // The row is looked up on every round. After the match RowOf gives -1, which ends the
            // loop in the meaning column.
            for (int row = 0; row < drill.RowOf(name, card); ++row)
                QTest::keyClick(box, Qt::Key_Down);
        }
    else
        drill.SelectCard(card);
    // A match leaves no row selected and no cursor row.
    QCOMPARE(drill.Panel("pnlScore")->Caption(), QString("1/20"));
    for (const char *name : {"lstKanj", "lstPron", "lstMean"})
        QVERIFY2(drill.List(name)->selectedItems().isEmpty(), name);
    QCOMPARE(drill.Panel("pnlBigMean")->Caption(), QString("がんばれ！"));

    QWidget *previous = drill.window->findChild<QWidget *>(before);
    // A spin edit takes its keys in an inner line edit, so focus and Tab have to go there.
    if (auto *spin = qobject_cast<TSpinEdit *>(previous))
        previous = spin->Edit();
    previous->setFocus();
    QListWidget *column = drill.List(list.toLatin1().constData());
    QTest::keyClick(previous, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), column);
    // Entering the column gives it a current row without selecting it; a selection here would be a
    // pick the learner never made.
    QCOMPARE(column->currentRow(), 0);
    QVERIFY(column->selectedItems().isEmpty());

    // Space acts on the current row, so it would have nothing to select if the focus had not set
    // one.
    QTest::keyClick(column, Qt::Key_Space);
    QCOMPARE(SelectedRow(column), 0);
    const char *panel = list == "lstKanj"   ? "pnlBigKanj"
                        : list == "lstPron" ? "pnlBigPron"
                                            : "pnlBigMean";
    QCOMPARE(drill.Panel(panel)->Caption(), column->item(0)->text());
}

void TestDrill::focusedColumnShowsFocus_data()
{
    QTest::addColumn<QString>("style");
    for (const QString &style : QStyleFactory::keys())
        QTest::newRow(qPrintable(style)) << style;
}

void TestDrill::focusedColumnShowsFocus()
{
    if (PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    QFETCH(QString, style);
    // Declared before the window so that it outlives it: setStyle takes no ownership, and a failed
    // check returns before the style is reset.
    const std::unique_ptr<QStyle> owned(QStyleFactory::create(style));
    QVERIFY(owned != nullptr);
    TDrill drill(20);
    QVERIFY(QTest::qWaitForWindowActive(drill.window.get()));
    QListWidget *column = drill.List("lstPron");
    column->setStyle(owned.get());
    // Puts the focus elsewhere first, so that the first picture really is of the unfocused column.
    drill.List("lstKanj")->setFocus();
    const QImage unfocused = column->grab().toImage();
    column->setFocus();
    QVERIFY(column->hasFocus());
    const QImage focused = column->grab().toImage();

    // The frame around the rows changes: nearly every pixel of the outermost two rings.
    int changed = 0;
    int ring = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            // Distance to the nearest edge; 0 and 1 are the two outer rings. A 100 by 50 picture
            // has 296 + 288 = 584 such pixels, of which at least 526 must differ.
            const int inset = std::min({x, y, focused.width() - 1 - x, focused.height() - 1 - y});
            if (inset >= 2)
                continue;
            ++ring;
            changed += focused.pixel(x, y) != unfocused.pixel(x, y) ? 1 : 0;
        }
    QVERIFY2(changed * 10 >= ring * 9, qPrintable(QString("%1 of %2").arg(changed).arg(ring)));
    column->setStyle(nullptr);
}

void TestDrill::selectionIsNeverCleared_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("ctrl_click_on_selected_row") << "ctrl_click";
    QTest::newRow("click_below_last_row") << "click_below";
    QTest::newRow("ctrl_space_on_selected_row") << "ctrl_space";
}

void TestDrill::selectionIsNeverCleared()
{
    QFETCH(QString, action);
    if (action == "ctrl_space" && PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    TDrill drill(20);
    if (action == "ctrl_space")
        QVERIFY(QTest::qWaitForWindowActive(drill.window.get()));
    // The row is kept, because the checks after the action compare the selection with it.
    const int row = drill.RowOf("lstKanj", 2);
    drill.Select("lstKanj", row);
    drill.Select("lstPron", drill.RowOf("lstPron", 2));
    drill.Select("lstMean", drill.RowOf("lstMean", 6));
    QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString("Two matched!"));

    QListWidget *kanji = drill.List("lstKanj");
    const QRect selected = kanji->visualItemRect(kanji->item(row));
    // In a single-selection Qt view, Ctrl with a click on the selected row normally deselects it.
    if (action == "ctrl_click") {
        QTest::mouseClick(kanji->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          selected.center());
    } else if (action == "click_below") {
        const QRect last = kanji->visualItemRect(kanji->item(kanji->count() - 1));
        // There must be empty space below the last row, or the click would land outside the
        // viewport and prove nothing.
        QVERIFY(last.bottom() + 8 < kanji->viewport()->height());
        QTest::mouseClick(kanji->viewport(), Qt::LeftButton, {}, {10, last.bottom() + 6});
    } else {
        kanji->setFocus();
        // Ctrl+Space acts on the current row, so the key tests the selected row only if the two
        // are the same.
        QCOMPARE(kanji->currentRow(), row);
        QTest::keyClick(kanji, Qt::Key_Space, Qt::ControlModifier);
    }

    QCOMPARE(kanji->selectedItems().size(), 1);
    QCOMPARE(SelectedRow(kanji), row);
    QCOMPARE(drill.Panel("pnlBigKanj")->Caption(), QString("k2"));
    // The pair goes on blinking together.
    for (int tick = 0; tick < 2; ++tick) {
        const bool before = drill.Green("pnlBigKanj");
        Tick(*drill.window);
        QCOMPARE(drill.Green("pnlBigKanj"), !before);
        QCOMPARE(drill.Green("pnlBigPron"), drill.Green("pnlBigKanj"));
        QCOMPARE(drill.Panel("pnlStatus")->Caption(), QString("Two matched!"));
    }
}

void TestDrill::longerTextAsTooltip_data()
{
    QTest::addColumn<QString>("target"); // a column, or a panel after its column's row is picked
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("tip"); // as plain text without its line breaks; empty: none

    // The record is 300,000 characters long, but its tooltip stops after 4096 and ends in an
    // ellipsis.
    const QString huge = QString(4096, 'x') + "…";
    // A thousand characters: too long for the 256 shown in a row, yet short enough for the tooltip
    // to give in full.
    const QString words = QString("long word ").repeated(100);
    // At 48 characters nothing is cut, so only the width of the column or panel calls for a
    // tooltip.
    const QString wide = QString("mountain").repeated(6);
    QTest::newRow("row_cut_at_256_of_a_huge_record") << "lstKanj" << 0 << huge;
    QTest::newRow("row_cut_at_256_shows_the_whole_record") << "lstKanj" << 1 << words;
    QTest::newRow("row_wider_than_the_column") << "lstKanj" << 2 << wide;
    QTest::newRow("row_that_fits_has_none") << "lstKanj" << 3 << QString();
    QTest::newRow("panel_of_a_cut_row") << "pnlBigKanj" << 0 << huge;
    QTest::newRow("panel_caption_wider_than_the_panel") << "pnlBigKanj" << 2 << wide;
    QTest::newRow("panel_that_fits_has_none") << "pnlBigKanj" << 3 << QString();
    // With record -1 no row is picked, and the panel shows its resting caption, which fits.
    QTest::newRow("resting_panel_has_none") << "pnlBigKanj" << -1 << QString();
}

void TestDrill::longerTextAsTooltip()
{
    QFETCH(QString, target);
    QFETCH(int, record);
    QFETCH(QString, tip);
    QByteArray list = QByteArray(300'000, 'x') + "|p|m\n" +
                      QString("long word ").repeated(100).toUtf8() + "|p|m\n" +
                      QString("mountain").repeated(6).toUtf8() + "|p|m\n";
    // Short cards fill the list up to ten, the size of one deal, so every record has a row.
    for (int i = 3; i < 10; ++i)
        list += "k" + QByteArray::number(i) + "|p|m\n";
    TDrill drill(list);
    // No tooltip of an earlier row is still on its way out.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    QListWidget *kanji = drill.List("lstKanj");
    QWidget *receiver = kanji->viewport();
    QPoint at;
    if (record >= 0) {
        // A row is as wide as its text: the pointer rests on its visible start.
        const QRect row = kanji->visualItemRect(kanji->item(drill.RowOf("lstKanj", record)));
        at = QPoint(10, row.center().y());
    }
    if (target == "pnlBigKanj") {
        // The panel shows a record only after its row is picked, so the pick comes before the
        // tooltip is asked for.
        if (record >= 0)
            drill.Select("lstKanj", drill.RowOf("lstKanj", record));
        receiver = drill.Panel("pnlBigKanj");
        at = receiver->rect().center();
    }
    // The pointer rests where the tooltip is asked for, as when a learner hovers there.
    QTest::mouseMove(receiver, at);
    QHelpEvent help(QEvent::ToolTip, at, receiver->mapToGlobal(at));
    QApplication::sendEvent(receiver, &help);

    if (tip.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
        return;
    }

    QVERIFY(QToolTip::isVisible());
    QTextDocument shown;
    // Passing the text through a document turns markup and escapes back into the plain text that
    // the learner sees.
    shown.setHtml(QToolTip::text());
    const QString text = shown.toPlainText();
    // Wrapping adds line breaks, so they are taken out before the comparison.
    QCOMPARE(QString(text).remove(u'\n'), tip);
    if (tip.size() > 300)
        QVERIFY(text.count(u'\n') > 3); // word-wrapped
    QToolTip::hideText();
}

void TestDrill::columnsReadAsTheirRows()
{
    // What a screen reader reads of a column: its heading, then one item a row.
    TDrill drill(20);
    for (const char *list : {"lstKanj", "lstPron", "lstMean"}) {
        QListWidget *column = drill.List(list);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(column);
        // One child for each row and none besides, so that a child's index can serve as its row
        // below.
        QCOMPARE(accessible->childCount(), column->count());
        for (int row = 0; row < column->count(); ++row) {
            QCOMPARE(accessible->child(row)->role(), QAccessible::ListItem);
            QCOMPARE(accessible->child(row)->text(QAccessible::Name), column->item(row)->text());
        }
    }
}

VANTORO_TEST_MAIN(TestDrill)
void TestDrill::missesAndMatchesRecorded()
{
    // A miss, a kanji picked right after it (it only chooses the next card), the match of
    // that card, through the real window; and a timer tick between them records nothing.
    TDrill drill(QByteArray("山|やま|mountain\n川|かわ|river\n竹|たけ\tbamboo|bamboo\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath("history.tsv");
    std::ostringstream err;
    // A fixed time gives both lines the same stamp, and its seven seconds show that the field is
    // padded to two digits.
    const auto when = std::chrono::sys_days(std::chrono::year(2026) / 12 / 31) +
                      std::chrono::hours(23) + std::chrono::minutes(59) + std::chrono::seconds(7);
    THistoryFile history(QFile::encodeName(path).toStdString(), err, [when] { return when; });
    drill.window->RecordInto(&history);

    // One reading out of three is wrong. The expected miss carries the kanji's own card, not the
    // reading that was picked.
    drill.Select("lstKanj", drill.RowOf("lstKanj", 0));
    drill.Select("lstPron", drill.RowOf("lstPron", 1));
    drill.Select("lstMean", drill.RowOf("lstMean", 0));
    Tick(*drill.window);
    // The new kanji replaces the old one while the other two picks are still wrong for it; no line
    // is expected until the match.
    drill.Select("lstKanj", drill.RowOf("lstKanj", 2));
    drill.Select("lstPron", drill.RowOf("lstPron", 2));
    drill.Select("lstMean", drill.RowOf("lstMean", 2));
    // Detaches the history, which is declared after the window and therefore destroyed before it.
    drill.window->RecordInto(nullptr);

    // The history object still exists here, so its lines must already have reached the file
    // without waiting for its destruction.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("2026-12-31T23:59:07Z\tmiss\t山\tやま\tmountain\n"
                            "2026-12-31T23:59:07Z\tmatch\t竹\tたけ bamboo\tbamboo\n"));
    // Nothing was written to the error stream, so no record failed unnoticed.
    QCOMPARE(QString::fromStdString(err.str()), QString());
}

void TestDrill::tabbingBackKeepsTheCurrentRow()
{
    // Focus from the keyboard puts the current row on the first row only where a column
    // has none: a row already picked stays the one Space takes.
    if (PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    TDrill drill(20);
    QVERIFY(QTest::qWaitForWindowActive(drill.window.get()));
    QListWidget *kanji = drill.List("lstKanj");
    // Any row but the first will do, since a jump to row 0 could not be told apart from staying
    // there.
    drill.Select("lstKanj", 3);
    QCOMPARE(kanji->currentRow(), 3);
    // The focus reasons stand in for the Tab keys, so the order of the controls plays no part.
    drill.List("lstPron")->setFocus(Qt::TabFocusReason);
    kanji->setFocus(Qt::BacktabFocusReason);
    QVERIFY(kanji->hasFocus());
    QCOMPARE(kanji->currentRow(), 3);
}

#include "tst_drill.moc"
