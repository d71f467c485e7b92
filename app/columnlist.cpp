#include "app/columnlist.h"

#include "app/display.h"
#include "app/panel.h"
#include "drill/studyset.h"
#include "studylist/recordset.h"

#include <QAbstractItemModel>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;

namespace Vantoro::App {

int SelectedRow(const QListWidget *list)
{
    // The first selected row, found from the selection rather than by testing every row.
    int first = -1;
    for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

QVariant TRowItem::data(int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return FText;
    if (role == RecordRole)
        return FRecord;
    return QListWidgetItem::data(role);
}

QString LongRecordText(const TStudySet &set, std::int32_t record, TColumn column)
{
    const TRecordSet &records = set.Records();
    if (record < 0 || record >= records.Count())
        return {};
    return DisplayText(records.Text(record, column), records.Encoding(), MaxTipCharacters);
}

TColumnList::TColumnList(const TStudySet &set, TColumn column, QWidget *parent)
    : QListWidget(parent), FSet(set), FColumn(column)
{
}

void TColumnList::Draw(const TColumnRows &rows, bool fresh)
{
    const int rowCount = static_cast<int>(rows.Records.size());
    // No drawing is a selection of the learner's: the column's handler must not run.
    const QSignalBlocker quiet(this);
    // A drawing inside a key press is the first selection's match: see keyPressEvent.
    FRedrawnInKey = FInKey;

    if (fresh) {
        clear();
        for (const std::int32_t record : rows.Records)
            addItem(new TRowItem(DisplayText(rows.Texts[record], rows.Encoding), record));
        return;
    }

    // The texts shown now, found by record after one sort: a shuffle or a refill moves
    // them to their new rows, and only a record that was not shown is decoded.
    const int shownRows = count();
    QList<QString> shown(shownRows);
    std::vector<std::pair<std::int32_t, int>> byRecord(static_cast<std::size_t>(shownRows));
    for (int row = 0; row < shownRows; ++row) {
        shown[row] = Row(row)->Text();
        byRecord[static_cast<std::size_t>(row)] = {Row(row)->Record(), row};
    }
    std::sort(byRecord.begin(), byRecord.end());
    clearSelection();
    setCurrentRow(-1);
    while (count() > rowCount)
        delete takeItem(count() - 1);
    while (count() < rowCount)
        addItem(new TRowItem(QString(), -1));
    if (rowCount == 0)
        return;
    for (int row = 0; row < rowCount; ++row) {
        const std::int32_t record = rows.Records[static_cast<std::size_t>(row)];
        const auto known = std::lower_bound(byRecord.begin(), byRecord.end(),
                                            std::pair<std::int32_t, int>{record, INT_MIN});
        static_cast<TRowItem *>(item(row))->Show(
            known != byRecord.end() && known->first == record
                ? shown[known->second]
                : DisplayText(rows.Texts[record], rows.Encoding),
            record);
    }
    // One change notice for the whole column: the view then lays out and repaints once.
    emit model()->dataChanged(model()->index(0, 0), model()->index(rowCount - 1, 0));
}

// A key that moves the cursor selects the new row, and the view then selects again at
// the place of the cursor. When the first selection completed a match, the columns have
// been drawn anew in between, and the second would select whatever card now stands
// there: after a match no row is selected, so it is dropped.
void TColumnList::keyPressEvent(QKeyEvent *event)
{
    FInKey = true;
    FRedrawnInKey = false;
    QListWidget::keyPressEvent(event);
    FInKey = false;
    FRedrawnInKey = false;
}

void TColumnList::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!FRedrawnInKey)
        QListWidget::setSelection(rect, command);
}

QItemSelectionModel::SelectionFlags TColumnList::selectionCommand(const QModelIndex &index,
                                                                  const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (!index.isValid() ||
        (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) != 0)
        return QItemSelectionModel::NoUpdate;
    return command;
}

void TColumnList::focusInEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && count() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QListWidget::focusInEvent(event);
    update();
    viewport()->update();
}

void TColumnList::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    update();
    viewport()->update();
}

// The frame is painted by the list itself, the rows by its viewport: the focus frame
// covers the list's own frame and the outermost pixels of the viewport.
bool TColumnList::event(QEvent *event)
{
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        const QRect outer = rect();
        const QRect inner = viewport()->geometry();
        QRegion ring(outer);
        ring -= QRegion(inner);
        painter.setClipRegion(ring);
        painter.fillRect(outer, palette().color(QPalette::Highlight));
    }
    return handled;
}

void TColumnList::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

bool TColumnList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? RowTip(index) : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    return true;
}

QString TColumnList::RowTip(const QModelIndex &index) const
{
    const QString shown = index.data(Qt::DisplayRole).toString();
    const QString longer = LongRecordText(FSet, index.data(TRowItem::RecordRole).toInt(), FColumn);
    // The view lays every row out as wide as the first: the column's own width is what
    // shows of a row.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const bool wider = fontMetrics().horizontalAdvance(shown) > viewport()->width() - 2 * margin;
    if (longer.isEmpty() || (longer == shown && !wider))
        return {};
    return TipText(longer, QToolTip::font(), TipWidth(screen()));
}

} // namespace Vantoro::App
