// The drill's reactions on the real window, against one repaint of a bare list box.
//
// The window runs offscreen in a scratch folder with a list of 1000 cards and settings
// for sets of 350 cards with Keep Full on and Verify correct off; its start-up message is
// answered by a timer, as a learner would click it away. Each reaction is set beside the
// cost of repainting one bare QListWidget of 350 rows, of the size and font of the
// window's meaning column, measured in the same run: a reaction cheaper than that repaint
// is one the learner cannot wait for.

#include "app/application.h"
#include "app/history.h"
#include "app/mainwindow.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "benchsupport.h"
#include "cardgen.h"
#include "drill/studyset.h"
#include "windowsupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

using vbench::TRatioGoal;
using vbench::TRow;

constexpr int Rows = 350;

TfrmVantoro *Window = nullptr;
QListWidget *Kanj = nullptr;
QListWidget *Pron = nullptr;
QListWidget *Mean = nullptr;
QListWidget *BareList = nullptr;

void ClearSelections()
{
    for (QListWidget *list : {Kanj, Pron, Mean}) {
        const QSignalBlocker block(list);
        list->clearSelection();
    }
}

// The row of a column whose slot holds the record, or -1.
int RowOf(const TSlotMap &map, QListWidget *list, std::int32_t record)
{
    for (int row = 0; row < list->count(); ++row)
        if (map[static_cast<std::size_t>(row)] == record)
            return row;
    return -1;
}

// Deals the first 350 cards afresh, as "Get From:" with 1 in its field.
void DealFromStart()
{
    ClearSelections();
    Window->findChild<TSpinEdit *>("spnStart")->SetValue(1);
    Window->findChild<QPushButton *>("Button3")->click();
}

int Score()
{
    const auto *score = Window->findChild<TPanel *>("pnlScore");
    return score ? score->Caption().section('/', 0, 0).toInt() : -1;
}

// "Get From:": a sequential deal of 350 cards and the three shuffles.
void BM_Deal(benchmark::State &state)
{
    DealFromStart();
    QPushButton *from = Window->findChild<QPushButton *>("Button3");
    for (auto _ : state)
        from->click();
    if (Kanj->count() != Rows)
        state.SkipWithError("the deal did not fill 350 rows");
}

// One full match with Keep Full: the kanji and pronunciation rows of a card are
// selected quietly, then selecting its meaning row sets off the handler, which takes the
// three rows out, deals the next card in and shuffles the three columns again. Only
// that last selection is timed. Near the end of the list Keep Full can only deal the
// last card again and again, which would leave a set of one card repeated; the set is
// dealt from the start again before that, untimed.
void BM_Match(benchmark::State &state)
{
    DealFromStart();
    auto *start = Window->findChild<TSpinEdit *>("spnStart");
    const int before = Score();
    int kanjRow = 0;
    for (auto _ : state) {
        if (start->Value() > 1000 - Rows - 50)
            DealFromStart(); // outside the time set below
        // The card at a different row each time, as a learner picks them.
        kanjRow = (kanjRow + 97) % Rows;
        const std::int32_t record =
            Window->StudySet().Slots(TColumn::Kanj)[static_cast<std::size_t>(kanjRow)];
        const int pronRow = RowOf(Window->StudySet().Slots(TColumn::Pron), Pron, record);
        const int meanRow = RowOf(Window->StudySet().Slots(TColumn::Mean), Mean, record);
        if (pronRow < 0 || meanRow < 0) {
            state.SkipWithError("a card is missing from a column");
            break;
        }
        {
            const QSignalBlocker blockKanj(Kanj), blockPron(Pron);
            Kanj->item(kanjRow)->setSelected(true);
            Pron->item(pronRow)->setSelected(true);
        }
        const auto begin = std::chrono::steady_clock::now();
        Mean->item(meanRow)->setSelected(true);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    if (Score() - before != static_cast<int>(state.iterations()))
        state.SkipWithError("not every selection was a match");
    else if (Kanj->count() != Rows)
        state.SkipWithError("Keep Full did not keep 350 rows");
}

// The same match with each match appended to a history file on the local disk, as the
// launcher's drill records them.
void BM_MatchWithHistory(benchmark::State &state)
{
    std::ostringstream err;
    THistoryFile history((QDir::currentPath() + "/history.tsv").toStdString(), err);
    if (!history.Recording()) {
        state.SkipWithError("the history file could not be opened");
        return;
    }
    Window->RecordInto(&history);
    BM_Match(state);
    Window->RecordInto(nullptr);
}

// One tick of the blink timer with a row selected in each column and no two of the same
// card: the check finds nothing and blinks the kanji panel. The rows are taken from the
// middle of the columns, since the check looks for the selected row from the top.
void BM_Tick(benchmark::State &state)
{
    DealFromStart();
    const int kanjRow = Rows / 2;
    const std::int32_t kanjRecord =
        Window->StudySet().Slots(TColumn::Kanj)[static_cast<std::size_t>(kanjRow)];
    int pronRow = -1;
    for (int row = Rows / 2; row < Pron->count() && pronRow < 0; ++row)
        if (Window->StudySet().Slots(TColumn::Pron)[static_cast<std::size_t>(row)] != kanjRecord)
            pronRow = row;
    if (pronRow < 0) {
        state.SkipWithError("no row of another card");
        return;
    }
    const std::int32_t pronRecord =
        Window->StudySet().Slots(TColumn::Pron)[static_cast<std::size_t>(pronRow)];
    int meanRow = -1;
    for (int row = Rows / 2; row < Mean->count() && meanRow < 0; ++row) {
        const std::int32_t record =
            Window->StudySet().Slots(TColumn::Mean)[static_cast<std::size_t>(row)];
        if (record != kanjRecord && record != pronRecord)
            meanRow = row;
    }
    if (meanRow < 0) {
        state.SkipWithError("no row of a third card");
        return;
    }
    {
        const QSignalBlocker blockKanj(Kanj), blockPron(Pron), blockMean(Mean);
        Kanj->item(kanjRow)->setSelected(true);
        Pron->item(pronRow)->setSelected(true);
        Mean->item(meanRow)->setSelected(true);
    }
    // The tick as the event loop delivers it to the running timer.
    QTimer *timer = Window->findChild<QTimer *>("tmrBlink");
    QTimerEvent tick(timer->timerId());
    for (auto _ : state)
        static_cast<QObject *>(timer)->event(&tick);
    if (Kanj->count() != Rows)
        state.SkipWithError("a tick without a pair changed the rows");
    ClearSelections();
}

// The baseline: one repaint of a bare list box of 350 rows, 153×153, in the font of the
// window's columns.
void BM_Repaint(benchmark::State &state)
{
    for (auto _ : state)
        BareList->repaint();
}

// Runs the event loop until the window is on the (offscreen) screen.
bool WaitExposed(QWidget *widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (widget->windowHandle() && widget->windowHandle()->isExposed())
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);

    TWorkFolder folder;
    const std::string cards = GenerateCardList(1000, TGenEncoding::Utf8);
    folder.Write("kanjilst.txt",
                 QByteArrayView(cards.data(), static_cast<qsizetype>(cards.size())));
    folder.Write("Vantoro.ini",
                 "[Configuration]\nspnNumStudy=350\nchkVerifyBox=0\nchkKeepFull=1\n");

    // Answers every modal message, the start-up information among them; an error box
    // is counted apart, since the figures of a window that failed to start mean nothing.
    TModalWatcher watcher;
    auto window = std::make_unique<TfrmVantoro>();
    Window = window.get();
    Kanj = Window->findChild<QListWidget *>("lstKanj");
    Pron = Window->findChild<QListWidget *>("lstPron");
    Mean = Window->findChild<QListWidget *>("lstMean");
    Window->show();
    if (!Kanj || !Pron || !Mean || !WaitExposed(Window) || watcher.Count("ErrorMessage") != 0 ||
        watcher.Seen.size() != 1 || Kanj->count() != Rows) {
        std::cerr << "error: the window did not start with a dealt set of " << Rows
                  << " cards (messages " << watcher.Seen.size() << ", errors "
                  << watcher.Count("ErrorMessage") << ")\n";
        return 1;
    }

    QListWidget bare;
    bare.resize(153, 153);
    bare.setFont(Mean->font());
    for (int row = 0; row < Mean->count(); ++row)
        bare.addItem(Mean->item(row)->text());
    bare.show();
    BareList = &bare;
    if (!WaitExposed(&bare)) {
        std::cerr << "error: the bare list box was never shown\n";
        return 1;
    }
    QCoreApplication::processEvents();

    benchmark::RegisterBenchmark("drill/deal", BM_Deal)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("drill/match", BM_Match)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    // Twice, so that the history's goal can be judged against the spread of two runs.
    benchmark::RegisterBenchmark("drill/match-again", BM_Match)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("drill/match-history", BM_MatchWithHistory)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("drill/tick", BM_Tick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("baseline/repaint", BM_Repaint)->Unit(benchmark::kMicrosecond);

    vbench::TCollector collector;
    vbench::RunBenchmarks(argc, argv, collector);

    const double repaint = collector.Median("baseline/repaint");
    std::vector<TRow> rows;
    const auto add = [&](const std::string &figure, const std::string &name, bool hasGoal) {
        const TRatioGoal goal{hasGoal ? TRatioGoal::TKind::Below : TRatioGoal::TKind::None, 1};
        if (const auto row = vbench::RatioRow(figure, collector.Median(name), "repaint", repaint,
                                              "a repaint", goal))
            rows.push_back(*row);
    };
    add("Deal of 350 cards, three shuffles", "drill/deal", false);
    add("Full match, Keep Full (refill, three shuffles), 350 rows", "drill/match", true);
    add("Timer tick, full selection, no pair", "drill/tick", false);
    vbench::PrintTable("Drill on the real window", rows);

    // Recording costs no more than two runs of the same work differ by.
    const double first = collector.Median("drill/match");
    const double again = collector.Median("drill/match-again");
    const double without = std::max(first, again);
    if (without > 0) {
        const double spread = std::abs(first - again);
        const TRatioGoal goal{TRatioGoal::TKind::AtMost, (without + spread) / without};
        if (const auto row = vbench::RatioRow(
                "Full match, Keep Full, 350 rows, with a history on the local disk",
                collector.Median("drill/match-history"), "the match without it", without,
                "the match", goal))
            vbench::PrintTable("Drill with a history", {*row});
    }

    bare.hide();
    window.reset();
    return 0;
}
