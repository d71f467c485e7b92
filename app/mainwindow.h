#pragma once

#include "drill/random.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTimer;
class TPanel;
class TSpinEdit;
class TStudySet;
struct TDealFields;
enum class TColumn;

// The folder that was current at start-up, always ending in "/"; "&Edit Kanji" opens the
// card list there.
extern std::string StartDir;
// Set while CheckMatch runs, so timer ticks during its confirmation message do nothing.
extern bool CheckBusy;

// The first selected row of a list box, or -1.
int SelectedRow(const QListWidget *list);

// The colours of the big panels.
QColor ButtonFaceColor();
inline const QColor Green{0, 128, 0};

// The main window: a view of its study set. Its handlers read the fields and boxes, call
// the drill, and redraw the columns from the study set's maps.
class TfrmVantoro : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVantoro)

public:
    // The clock seeds the drill's random source.
    explicit TfrmVantoro(TClock clock = SystemClock, QWidget *parent = nullptr);
    ~TfrmVantoro() override;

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
    void LoadSettings();
    void SaveSettings();

    const TStudySet &StudySet() const { return *FStudySet; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    // Runs a deal on the fields as they read now and shows the fields and columns it left.
    void Deal(const std::function<void(TDealFields &)> &deal);
    TDealFields DealFields() const;
    void ShowDealFields(const TDealFields &fields);
    // Redraws the three columns from the study set's maps; a fresh deal starts each
    // column anew, scrolled to its top.
    void DrawColumns(bool fresh);
    void DrawColumn(QListWidget *list, TColumn column, bool fresh);
    void ShowSelected(QListWidget *list, TPanel *panel, const char *restingCaption);

    std::unique_ptr<TStudySet> FStudySet;

    TSpinEdit *spnStart = nullptr;
    QPushButton *btnGetNext = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    TSpinEdit *spnNumStudy = nullptr;
    TPanel *pnlScore = nullptr;
    QListWidget *lstKanj = nullptr;
    QCheckBox *chkMatchPartial = nullptr;
    QListWidget *lstMean = nullptr;
    QListWidget *lstPron = nullptr;
    TPanel *pnlStatus = nullptr;
    QPushButton *Button4 = nullptr;
    TPanel *pnlBigMean = nullptr;
    TPanel *pnlBigPron = nullptr;
    TPanel *pnlBigKanj = nullptr;
    QCheckBox *chkKeepFull = nullptr;
    QCheckBox *chkVerifyBox = nullptr;
    QTimer *tmrBlink = nullptr;
    bool FClosed = false;
};

// The one main window of the program.
extern TfrmVantoro *frmVantoro;
