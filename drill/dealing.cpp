#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "drill/random.h"

#include <algorithm>
#include <QListWidget>
#include <QSignalBlocker>

void TfrmVantoro::btnGetNextClick()
{
    spnStart->SetValue(std::int64_t(spnStart->Value()) + spnNumStudy->Value());
    DealStudySet(false);
}

void TfrmVantoro::Button2Click()
{
    DealStudySet(true);
}

void TfrmVantoro::Button3Click()
{
    DealStudySet(false);
}

void TfrmVantoro::ClampField(TSpinEdit *field)
{
    const std::int32_t value = field->Value();
    if (value < field->MinValue() || value > field->MaxValue())
        field->SetValue(value);
}

void TfrmVantoro::AppendCard(std::int32_t record, int slot)
{
    FKanjSlots[slot] = FPronSlots[slot] = FMeanSlots[slot] = record;
    lstKanj->addItem(RowText(record, TColumn::Kanji));
    lstPron->addItem(RowText(record, TColumn::Pronunciation));
    lstMean->addItem(RowText(record, TColumn::Meaning));
}

void TfrmVantoro::DealStudySet(bool random)
{
    const std::int64_t recordCount = FRecordSet.Count();

    // A start or count typed outside its field and not yet clamped is clamped first, as
    // leaving the field would have done: a deal never reads outside the record set and
    // never places more cards than the fields allow.
    ClampField(spnStart);
    ClampField(spnNumStudy);
    if (recordCount < spnNumStudy->Value())
        spnNumStudy->SetValue(recordCount);
    if (recordCount - spnNumStudy->Value() + 1 < spnStart->Value())
        spnStart->SetValue(recordCount - spnNumStudy->Value() + 1);
    const std::int64_t count = spnNumStudy->Value();
    const std::int64_t start = spnStart->Value();

    {
        const QSignalBlocker blockKanj(lstKanj), blockPron(lstPron), blockMean(lstMean);
        lstKanj->clear();
        lstPron->clear();
        lstMean->clear();
        int slot = 0;
        if (random) {
            ReseedFromClock();
            // count + 1 draws, each independent, so a card can come twice.
            if (recordCount > 0)
                for (std::int64_t i = 0; i < count + 1; ++i)
                    AppendCard(static_cast<std::int32_t>(
                                   RandomBelow(static_cast<std::uint32_t>(recordCount))),
                               slot++);
        } else {
            const std::int64_t last = std::min(start + count - 2, recordCount - 1);
            for (std::int64_t record = start - 1; record <= last; ++record)
                AppendCard(static_cast<std::int32_t>(record), slot++);
        }
    }
    ShuffleColumn(lstKanj, FKanjSlots);
    ShuffleColumn(lstPron, FPronSlots);
    ShuffleColumn(lstMean, FMeanSlots);
}

void TfrmVantoro::ShuffleColumn(QListWidget *rows, TSlotMap &map)
{
    ReseedFromClock();
    // The exchanges run on the texts in memory and the rows are written once at the end:
    // the result is the same as exchanging the list box rows one pair at a time.
    const int n = rows->count();
    // The rows' display values move as they are, without turning them into texts and back.
    QList<QVariant> texts;
    texts.reserve(n);
    for (int row = 0; row < n; ++row)
        texts.append(rows->item(row)->data(Qt::DisplayRole));
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            const auto j = static_cast<int>(RandomBelow(static_cast<std::uint32_t>(n)));
            texts.swapItemsAt(i, j);
            std::swap(map[i], map[j]);
        }
    }
    if (n == 0)
        return;
    // One change notice for the whole column instead of one a row: the view then lays
    // out and repaints once.
    QAbstractItemModel *model = rows->model();
    {
        const QSignalBlocker quiet(model);
        for (int row = 0; row < n; ++row)
            rows->item(row)->setData(Qt::DisplayRole, texts[row]);
    }
    emit model->dataChanged(model->index(0, 0), model->index(n - 1, 0), {Qt::DisplayRole});
}
