#pragma once

#include "studylist/kanjilist.h"

#include <array>
#include <cstdint>
#include <QColor>
#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class TPanel;
class TSpinEdit;

inline constexpr int MaxSlots = 10000;
// Row r of a column shows the record whose index is in slot r of the column's map.
using TSlotMap = std::array<std::int32_t, MaxSlots>;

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

class TfrmVantoro : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVantoro)

public:
    explicit TfrmVantoro(QWidget *parent = nullptr);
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
    void ShuffleColumn(QListWidget *rows, TSlotMap &map);
    void CheckMatch();
    void RemoveSlot(TSlotMap &map, int row);
    void LoadSettings();
    void SaveSettings();

    const TRecordSet &RecordSet() const { return FRecordSet; }
    const TSlotMap &KanjSlots() const { return FKanjSlots; }
    const TSlotMap &PronSlots() const { return FPronSlots; }
    const TSlotMap &MeanSlots() const { return FMeanSlots; }
    // The record text as one row of a column shows it.
    QString RowText(std::int64_t record, TColumn column) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void AppendCard(std::int32_t record, int slot);
    void ShowSelected(QListWidget *list, TPanel *panel, const char *restingCaption);
    void ClampField(TSpinEdit *field);

    TRecordSet FRecordSet;
    TFieldList FKanjList{FRecordSet, TColumn::Kanji};
    TFieldList FPronList{FRecordSet, TColumn::Pronunciation};
    TFieldList FMeanList{FRecordSet, TColumn::Meaning};
    TSlotMap FKanjSlots{};
    TSlotMap FPronSlots{};
    TSlotMap FMeanSlots{};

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
    QLineEdit *Edit1 = nullptr;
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
