#pragma once

#include "drill/clock.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace Vantoro::Drill {
class TStudySet;
struct TDealFields;
struct TSelection;
class TCardObserver;
} // namespace Vantoro::Drill

namespace Vantoro::StudyList {
enum class TColumn;
}

namespace Vantoro::App {
class TfrmVantoro;
}

// The window tests' consistency check is a friend of the window; a friend in another
// namespace must be declared before the class names it.
namespace Vantoro::TestSupport {
QString BrokenStudySet(const App::TfrmVantoro &window);
}

namespace Vantoro::App {

class TColumnList;
class TPanel;
class TSpinEdit;

// The main window: a view of its study set. Its handlers read the fields and boxes, call
// the drill, and draw what the study set then holds.
class TfrmVantoro : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVantoro)

public:
    // The clock seeds the drill's random source.
    explicit TfrmVantoro(Drill::TClock clock = Drill::SystemClock, QWidget *parent = nullptr);
    ~TfrmVantoro() override;

    // Writes the five settings; also when the session manager asks the program to save.
    void SaveSettings();

    const Drill::TStudySet &StudySet() const { return *FStudySet; }
    // Where each miss and match is told from now on; nullptr: nowhere.
    void RecordInto(Drill::TCardObserver *observer);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The study set's consistency with the columns is checked by the window tests, which
    // also see that no match check is left running between events.
    friend QString TestSupport::BrokenStudySet(const TfrmVantoro &window);

    // One column of the drill on screen, indexed by TColumn: its list box, the big panel
    // under it, the heading over it and the panel's resting caption.
    struct TColumnView {
        TColumnList *List = nullptr;
        TPanel *Big = nullptr;
        QLabel *Heading = nullptr;
        QString RestingCaption;
    };

    // Event handlers.
    void FormCreate();
    void FormClose();
    void btnGetNextClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void lstKanjClick();
    void lstPronClick();
    void lstMeanClick();
    void tmrBlinkTimer();

    void DealStudySet(bool random);
    void CheckMatch();
    Drill::TSelection CurrentSelection();
    void LoadSettings();

    void CreateControls();
    TColumnView &View(StudyList::TColumn column);
    // A change of a column's selection: the match check, then the column's big panel.
    void ColumnClick(StudyList::TColumn column);
    // Runs a deal and draws what it left.
    void Deal(const std::function<void(Drill::TDealFields &)> &deal);
    // What a step of the drill changes on screen beyond the fields and the columns: a
    // match also counts a point and puts the big panels to rest.
    enum class TStep { Deal, Match };
    // Runs a step on the fields as they read now, then draws what it left, also when it
    // throws: the fields, after a match the score and the big panels, and the columns,
    // drawn anew when the step says so or fails.
    void RunAndDraw(const std::function<bool(Drill::TDealFields &)> &step, TStep kind);
    Drill::TDealFields DealFields() const;
    void ShowDealFields(const Drill::TDealFields &fields);
    // Redraws the three columns from the study set's maps; a fresh deal starts each
    // column anew, scrolled to its top.
    void DrawColumns(bool fresh);
    // The big panels' colours as the study set holds them, and the status line.
    void DrawPanels(bool showsPair);
    void ShowSelected(StudyList::TColumn column);

    std::unique_ptr<Drill::TStudySet> FStudySet;
    std::array<TColumnView, 3> FColumns;

    // The folder that was current at start-up, always ending in "/"; "&Edit Kanji" opens
    // the card list there.
    std::string StartDir;
    // Set while CheckMatch runs, so timer ticks during its confirmation message do nothing.
    bool CheckBusy = false;

    TSpinEdit *spnStart = nullptr;
    QPushButton *btnGetNext = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    TSpinEdit *spnNumStudy = nullptr;
    TPanel *pnlScore = nullptr;
    QCheckBox *chkMatchPartial = nullptr;
    TPanel *pnlStatus = nullptr;
    QPushButton *Button4 = nullptr;
    QCheckBox *chkKeepFull = nullptr;
    QCheckBox *chkVerifyBox = nullptr;
    QTimer *tmrBlink = nullptr;
    bool FClosed = false;
};

} // namespace Vantoro::App
