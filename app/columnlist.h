#pragma once

// A column of the drill: a list box of the record texts of one column of the study set,
// with rows that keep their record.

#include "studylist/cardtypes.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QString>

#include <cstdint>
#include <span>

namespace Vantoro::Drill {
class TStudySet;
}

namespace Vantoro::StudyList {
class TFieldList;
}

namespace Vantoro::App {

// The first selected row of a list box, or -1.
int SelectedRow(const QListWidget *list);

// A row of a column. Its text and its record are plain members: a redraw moves the texts
// of a whole column between rows, and members move without a change notice each or a
// comparison of the texts. Its data answers the record's index in RecordRole.
class TRowItem : public QListWidgetItem {
public:
    static constexpr int RecordRole = Qt::UserRole;

    TRowItem(QString text, std::int32_t record) : FText(std::move(text)), FRecord(record) {}

    std::int32_t Record() const { return FRecord; }
    void Show(QString text, std::int32_t record)
    {
        FText = std::move(text);
        FRecord = record;
    }
    const QString &Text() const { return FText; }

    QVariant data(int role) const override;

private:
    QString FText;
    std::int32_t FRecord;
};

// What a column shows: the record of each row, top to bottom, and the texts of its column
// of the record set.
struct TColumnRows {
    std::span<const std::int32_t> Records;
    const StudyList::TFieldList &Texts;
    StudyList::TListEncoding Encoding;
};

// - It draws the rows it is handed; a drawing sends no selection change, since it is no
//   selection of the learner's.
// - Its selection only moves: a click on empty space or a Ctrl+click on the selected row
//   keeps it, since a cleared selection would put the big panel back to its resting
//   caption and stop a blinking pair. One row at most is selected, and once one is,
//   exactly one.
// - Entered by the keyboard without a cursor row (as after a match), it puts its cursor
//   on the first row, unselected, so that Space can select it.
// - With the focus it draws a frame in the highlight colour, whatever the style.
// - A row cut short or wider than the column shows a longer part of its record as a
//   tooltip, decoded only when asked for.
class TColumnList final : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TColumnList)

public:
    TColumnList(const Drill::TStudySet &set, StudyList::TColumn column, QWidget *parent);

    // Shows rows in place of the rows shown now, with no row selected. Fresh rows start
    // the list anew, scrolled to its top; otherwise the rows are kept and given their new
    // records, and a text already shown is not decoded again.
    void Draw(const TColumnRows &rows, bool fresh);
    const TRowItem *Row(int row) const { return static_cast<const TRowItem *>(item(row)); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QString RowTip(const QModelIndex &index) const;

    const Drill::TStudySet &FSet;
    StudyList::TColumn FColumn;
    bool FInKey = false;
    bool FRedrawnInKey = false;
};

// A longer part of a record's text for a tooltip; empty outside the record set (after the
// close sequence has released it).
QString LongRecordText(const Drill::TStudySet &set, std::int32_t record, StudyList::TColumn column);

} // namespace Vantoro::App
