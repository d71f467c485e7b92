// Long random sessions on the real window: a seeded learner clicks, types and waits, and
// after every action the drill's invariants must hold. The seed also drives the clock of
// the random source, so a failing run repeats exactly with VANTORO_MONKEY_SEED.

#include "app/columnlist.h"
#include "app/mainwindow.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "drill/studyset.h"
#include "studylist/kanjilist.h"
#include "windowsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <random>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// An unset, unreadable or too large value leaves ok false and gives the fixed default, so a run
// without the variable repeats as well.
std::uint32_t MonkeySeed()
{
    bool ok = false;
    const std::uint32_t seed = qEnvironmentVariable("VANTORO_MONKEY_SEED").toUInt(&ok);
    return ok ? seed : 20261222u;
}

// Zero, negative and unreadable values fall back to the default. The number holds for one row of
// the table, so the four rows together run 200000 actions by default.
int MonkeyActions()
{
    bool ok = false;
    const int actions = qEnvironmentVariableIntValue("VANTORO_MONKEY_ACTIONS", &ok);
    return ok && actions > 0 ? actions : 50000;
}

// Plays the learner: Act() does one random thing and Broken() then checks the window. The controls
// are looked up once and kept as plain pointers, so the window must outlive the object. FPoints
// carries the last score from one check to the next, so Broken() belongs after every action.
class TMonkey {
public:
    TMonkey(TfrmVantoro &window, std::uint32_t seed) : FWindow(window), FRandom(seed)
    {
        // The order matters: Act() uses the index into FLists as a TColumn value too, so the lists
        // must stand in the order of that enumeration, with the kanji first.
        for (const char *name : {"lstKanj", "lstPron", "lstMean"})
            FLists << window.findChild<QListWidget *>(name);
        for (const char *name : {"btnGetNext", "Button2", "Button3"})
            FButtons << window.findChild<QPushButton *>(name);
        for (const char *name : {"chkMatchPartial", "chkKeepFull", "chkVerifyBox"})
            FChecks << window.findChild<QCheckBox *>(name);
        FSpins << window.findChild<TSpinEdit *>("spnStart")
               << window.findChild<TSpinEdit *>("spnNumStudy");
        FScore = window.findChild<TPanel *>("pnlScore");
    }

    // The result lies in 0 to n - 1. For n of 1 or less it is 0 and no random number is drawn, so
    // an empty list must be handled before its rows are chosen.
    int Below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(FRandom); }

    // One learner action; returns its name for the failure message.
    QString Act()
    {
        // The twelve values weigh the actions: three in twelve click a row, two in twelve complete
        // a card, and the others come up once in twelve.
        switch (Below(12)) {
        case 0:
        case 1:
        case 2: {
            QListWidget *list = FLists[Below(3)];
            if (list->count() == 0)
                return "click on an empty column";
            QListWidgetItem *item = list->item(Below(list->count()));
            // visualItemRect is in the viewport's coordinates, so the row is scrolled into view
            // first; the click would otherwise fall outside the viewport.
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
            return "click a row of " + list->objectName();
        }
        case 3: {
            QListWidget *list = FLists[Below(3)];
            list->setFocus();
            const Qt::Key keys[] = {Qt::Key_Up,  Qt::Key_Down,  Qt::Key_Home,
                                    Qt::Key_End, Qt::Key_Space, Qt::Key_PageDown};
            const Qt::Key key = keys[Below(6)];
            QTest::keyClick(list, key);
            return QString("key %1 in %2").arg(int(key)).arg(list->objectName());
        }
        case 4: {
            QPushButton *button = FButtons[Below(3)];
            QTest::mouseClick(button, Qt::LeftButton);
            // A deal is counted even when it ends in an error, since session() limits the errors
            // by the deals asked for.
            ++FDeals;
            return "click " + button->objectName();
        }
        case 5: {
            QCheckBox *check = FChecks[Below(3)];
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
            return "toggle " + check->objectName();
        }
        case 6: {
            TSpinEdit *spin = FSpins[Below(2)];
            spin->setFocus();
            const char typed[] = "0123456789-+.x\r\b";
            // sizeof counts the closing zero of the string, so one is taken off: 17 - 1 = 16 gives
            // the indexes 0 to 15.
            const char c = typed[Below(sizeof typed - 1)];
            if (c == '\r')
                QTest::keyClick(spin->Edit(), Qt::Key_Return);
            else if (c == '\b')
                QTest::keyClick(spin->Edit(), Qt::Key_Backspace);
            else
                QTest::keyClick(spin->Edit(), c);
            return QString("type %1 in %2").arg(c).arg(spin->objectName());
        }
        case 7: {
            TSpinEdit *spin = FSpins[Below(2)];
            if (Below(2) == 0)
                QTest::mouseClick(Below(2) ? spin->UpArrow() : spin->DownArrow(), Qt::LeftButton);
            else
                QTest::keyClick(spin->Edit(), Below(2) ? Qt::Key_Up : Qt::Key_Down);
            return "step " + spin->objectName();
        }
        case 8:
            // Without keyboard focus focusWidget() is null, and the key then goes to the window
            // itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &FWindow,
                            Qt::Key_Tab);
            return "tab";
        case 9:
        case 10: {
            // A learner who knows the card: the row of another column that shows the same
            // record as the selected kanji, or as a random kanji row.
            QListWidget *kanji = FLists[0];
            if (kanji->count() == 0)
                return "no card to complete";
            int row = SelectedRow(kanji);
            if (row < 0)
                row = Below(kanji->count());
            const TStudySet &set = FWindow.StudySet();
            // A slot map gives the record shown in each row. If kanji row 2 shows record 7, the
            // loop looks in the chosen column for the row whose entry is 7. The column can also be
            // the kanji column, and the click then lands on the same row.
            const int record = set.Slots(TColumn::Kanj)[row];
            const int column = Below(3);
            const TSlotMap &map = set.Slots(static_cast<TColumn>(column));
            QListWidget *list = FLists[column];
            for (int r = 0; r < list->count(); ++r)
                if (map[r] == record) {
                    list->scrollToItem(list->item(r));
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->item(r)).center());
                    // The click may change the study set, and map is a reference into it, so the
                    // search must end here.
                    break;
                }
            return "complete a card in " + list->objectName();
        }
        default:
            Tick(FWindow);
            return "timer tick";
        }
    }

    // The drill's invariants, the score's among them; an empty text when they hold.
    QString Broken()
    {
        // The study set is checked first, and its message is returned before the score is looked
        // at.
        if (const QString broken = BrokenStudySet(FWindow); !broken.isEmpty())
            return broken;
        const int records = FWindow.StudySet().Records().Count();
        const QString caption = FScore->Caption();
        // The caption "0/0" is accepted until the first point; once FPoints is above 0 it fails
        // the checks below.
        if (FPoints == 0 && caption == "0/0")
            return {};
        static const QRegularExpression score("^(\\d+)/(\\d+)$");
        const QRegularExpressionMatch match = score.match(caption);
        if (!match.hasMatch() || match.captured(2).toInt() != records)
            return "score caption " + caption;
        const int points = match.captured(1).toInt();
        // With 12 records and FPoints at 3, "3/12" passes and "2/12" fails. A caption such as
        // "0/12" fails too, because a score other than "0/0" must have at least one point.
        if (points < FPoints || points < 1)
            return "points went down: " + caption;
        FPoints = points;
        return {};
    }

    int Points() const { return FPoints; }
    // The deals the learner asked for, by the three deal buttons.
    int Deals() const { return FDeals; }

private:
    TfrmVantoro &FWindow;
    std::mt19937 FRandom;
    QList<QListWidget *> FLists;
    QList<QPushButton *> FButtons;
    QList<QCheckBox *> FChecks;
    QList<TSpinEdit *> FSpins;
    TPanel *FScore = nullptr;
    int FPoints = 0;
    int FDeals = 0;
};

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

private slots:
    void session_data();
    void session();
};

void TestMonkey::session_data()
{
    QTest::addColumn<int>("cards");
    // The sizes cover an empty list, one shorter than the five cards to study set below, one a
    // little longer, and a long one.
    for (int cards : {0, 3, 12, 400})
        QTest::addRow("%d_cards", cards) << cards;
}

void TestMonkey::session()
{
    QFETCH(int, cards);
    // Adding the number of cards gives the rows different sessions. A failure prints this sum:
    // with VANTORO_MONKEY_SEED=1000 the row of 12 cards reports 1012.
    const std::uint32_t seed = MonkeySeed() + static_cast<std::uint32_t>(cards);
    // The clock draws from its own generator, so the number of times the window reads it does not
    // shift the learner's actions.
    std::mt19937 clockSteps(seed);
    std::uint32_t now = 43200000;
    // The clock stands still for a few reads, then moves on, as a fast machine's does.
    const auto clock = [&] {
        // About one read in four moves the clock, by 1 to 50, and the value wraps below 86400000:
        // a step of 20 from 86399990 gives 10.
        if (clockSteps() % 4 == 0)
            now = (now + 1 + clockSteps() % 50) % 86400000;
        return now;
    };

    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(cards));
    folder.Write("Vantoro.ini", "[Configuration]\nspnNumStudy=5\n");
    TModalWatcher watcher(1); // the empty list reports an error at every deal
    TfrmVantoro window(clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The real timer would tick by the machine's speed and spoil the repeat, so it is stopped and
    // ticks come from the learner's own action instead.
    window.findChild<QTimer *>("tmrBlink")->stop();

    // Every error is the list index error of a deal, at most one a deal, the start-up
    // deal included. Index 0 comes only from an empty list; a negative index only from a
    // start read below 1, which the deal then leaves as it read.
    static const QRegularExpression listIndex("^ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています \\((-?\\d+)\\)$");
    TSpinEdit *start = window.findChild<TSpinEdit *>("spnStart");
    TMonkey monkey(window, seed);
    const int actions = MonkeyActions();
    // Despite its name this is an index into Seen, past which messages are still unread; other
    // kinds of message advance it too.
    int checkedErrors = 0;
    for (int i = 0; i < actions; ++i) {
        const QString action = monkey.Act();
        QString broken = monkey.Broken();
        const int errors = watcher.Count("ErrorMessage");
        // The extra one is the start-up deal: after two deals asked for, up to three errors are
        // allowed.
        if (broken.isEmpty() && errors > 1 + monkey.Deals())
            broken = QString("%1 errors after %2 deals").arg(errors).arg(monkey.Deals());
        for (; broken.isEmpty() && checkedErrors < watcher.Seen.size(); ++checkedErrors) {
            const TSeenMessage &seen = watcher.Seen[checkedErrors];
            if (seen.Kind != "ErrorMessage")
                continue;
            const QRegularExpressionMatch match = listIndex.match(seen.Text);
            // A text that is not the list index error becomes index 1, which the next test refuses
            // as it does any index above 0.
            const qint64 index = match.hasMatch() ? match.captured(1).toLongLong() : 1;
            // A negative index must be one below the start field's value: a start of -4 gives
            // index -5. The field is compared right after the action, before another one can
            // change it.
            if (index > 0 || (index == 0 && cards != 0) ||
                (index < 0 && start->Value() != index + 1))
                broken = "error";
        }
        // QFAIL returns at the first broken rule. last() is read only when errors is above 0, so
        // Seen then has an entry.
        if (!broken.isEmpty())
            QFAIL(qPrintable(
                QString("seed %1, action %2 (%3): %4 %5")
                    .arg(seed)
                    .arg(i)
                    .arg(action, broken, errors ? watcher.Seen.last().Text : QString())));
    }
    // With 100 deals at least 51 errors are needed, so the check fails if the empty list mostly
    // goes unreported.
    if (cards == 0)
        QVERIFY(watcher.Count("ErrorMessage") > monkey.Deals() / 2); // the empty list says so
    qInfo("%d cards: %d actions, %d points, %d messages", cards, actions, monkey.Points(),
          int(watcher.Seen.size()));
    // The two small lists are not required to score, since with no cards or only three a session
    // may end without a point.
    if (cards >= 12)
        QVERIFY(monkey.Points() > 0); // the session really played
}

VANTORO_TEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
