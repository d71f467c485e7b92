#include "app/intconv.h"
#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "studylist/strparse.h"

#include <algorithm>
#include <QCheckBox>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

const char *const RestingStatus = "Match the kanji to the associated phrases and score!";

// Sets CheckBusy for the life of one match check, on every way out of it.
class TBusyGuard {
public:
    TBusyGuard() { CheckBusy = true; }
    ~TBusyGuard() { CheckBusy = false; }
    TBusyGuard(const TBusyGuard &) = delete;
    TBusyGuard &operator=(const TBusyGuard &) = delete;
};

void Toggle(TPanel *panel)
{
    panel->SetColor(panel->Color() == Green ? ButtonFaceColor() : Green);
}

} // namespace

void TfrmVantoro::RemoveSlot(TSlotMap &map, int row)
{
    const int rows = lstKanj->count();
    for (int k = row + 1; k < rows; ++k)
        map[k - 1] = map[k];
}

void TfrmVantoro::CheckMatch()
{
    if (CheckBusy)
        return;
    const TBusyGuard busy;

    const int kanjRow = SelectedRow(lstKanj);
    const int pronRow = kanjRow < 0 ? -1 : SelectedRow(lstPron);
    const int meanRow = pronRow < 0 ? -1 : SelectedRow(lstMean);
    if (kanjRow < 0 || pronRow < 0 || meanRow < 0) {
        pnlStatus->SetCaption(RestingStatus);
        pnlBigKanj->SetColor(ButtonFaceColor());
        pnlBigPron->SetColor(ButtonFaceColor());
        pnlBigMean->SetColor(ButtonFaceColor());
        return;
    }

    const std::int32_t k = FKanjSlots[kanjRow];
    const std::int32_t p = FPronSlots[pronRow];
    const std::int32_t m = FMeanSlots[meanRow];

    if (k == p && p == m) {
        if (chkVerifyBox->isChecked())
            ShowInfoMessage(lstKanj->item(kanjRow)->text() + "\r\n" +
                            lstPron->item(pronRow)->text() + "\r\n" +
                            lstMean->item(meanRow)->text());

        RemoveSlot(FKanjSlots, kanjRow);
        RemoveSlot(FPronSlots, pronRow);
        RemoveSlot(FMeanSlots, meanRow);
        {
            const QSignalBlocker blockKanj(lstKanj), blockPron(lstPron), blockMean(lstMean);
            delete lstKanj->takeItem(kanjRow);
            delete lstPron->takeItem(pronRow);
            delete lstMean->takeItem(meanRow);
            // Deleting the selected row leaves none selected, and no current row either.
            for (QListWidget *list : {lstKanj, lstPron, lstMean}) {
                list->clearSelection();
                list->setCurrentRow(-1);
            }
        }

        const std::string caption = pnlScore->Caption().toStdString();
        const std::int64_t points =
            std::int64_t(TextToInt(StrGetField(caption, 1, '/')).value_or(0)) + 1;
        pnlScore->SetCaption(QString("%1/%2").arg(points).arg(FRecordSet.Count()));

        pnlStatus->SetCaption(RestingStatus);
        pnlBigKanj->SetColor(ButtonFaceColor());
        pnlBigMean->SetColor(ButtonFaceColor());
        pnlBigPron->SetColor(ButtonFaceColor());
        pnlBigKanj->SetCaption("Go Kanji!");
        pnlBigMean->SetCaption("がんばれ！");
        pnlBigPron->SetCaption("はずかしくない！");

        if (chkKeepFull->isChecked()) {
            const std::int64_t recordCount = FRecordSet.Count();
            spnStart->SetValue(std::int64_t(spnStart->Value()) + 1);
            if (recordCount - spnNumStudy->Value() + 1 < spnStart->Value())
                spnStart->SetValue(recordCount - spnNumStudy->Value() + 1);
            // A window that runs past the last record refills with the last record.
            const std::int64_t d =
                std::clamp<std::int64_t>(std::int64_t(spnStart->Value()) + spnNumStudy->Value() - 2,
                                         0, std::max<std::int64_t>(recordCount - 1, 0));
            const int rows = lstKanj->count();
            if (recordCount > 0 && rows < MaxSlots) {
                const QSignalBlocker blockKanj(lstKanj), blockPron(lstPron), blockMean(lstMean);
                AppendCard(static_cast<std::int32_t>(d), rows);
            }
            ShuffleColumn(lstKanj, FKanjSlots);
            ShuffleColumn(lstPron, FPronSlots);
            ShuffleColumn(lstMean, FMeanSlots);
        } else if (lstKanj->count() == 0) {
            btnGetNextClick();
        }
        return;
    }

    // The option is read afresh at each test.
    if (chkMatchPartial->isChecked() && k == p) {
        pnlStatus->SetCaption("Two matched!");
        Toggle(pnlBigKanj);
        Toggle(pnlBigPron);
        pnlBigMean->SetColor(ButtonFaceColor());
    } else if (chkMatchPartial->isChecked() && k == m) {
        pnlStatus->SetCaption("Two matched!");
        Toggle(pnlBigKanj);
        Toggle(pnlBigMean);
        pnlBigPron->SetColor(ButtonFaceColor());
    } else if (chkMatchPartial->isChecked() && m == p) {
        pnlStatus->SetCaption("Two matched!");
        Toggle(pnlBigMean);
        Toggle(pnlBigPron);
        pnlBigKanj->SetColor(ButtonFaceColor());
    } else {
        Toggle(pnlBigKanj);
        pnlBigPron->SetColor(ButtonFaceColor());
        pnlBigMean->SetColor(ButtonFaceColor());
        pnlStatus->SetCaption(RestingStatus);
    }
}
