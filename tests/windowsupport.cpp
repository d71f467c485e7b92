/*
 * Helpers that let window tests run without a person at the screen. A timer-driven watcher finds
 * the active modal dialog, stores its name, title and text, runs an optional hook and then closes
 * it. The remaining functions end the event loop by closing a window, fire the blink timer on
 * demand, and compare the three list columns with the study set behind them. The watcher works
 * only while events are processed, which includes the nested loop of a dialog's exec().
 */
#include "windowsupport.h"

#include "app/display.h"
#include "app/mainwindow.h"
#include "drill/studyset.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;
using namespace Vantoro::App;

namespace Vantoro::TestSupport {

QString MessageLabelText(const QLabel *label)
{
    // Only a label explicitly set to RichText is converted; under any other format, AutoText
    // included, the string comes back as stored.
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

TModalWatcher::TModalWatcher(int intervalMs) : FTimer(new QTimer(this))
{
    FTimer->setInterval(intervalMs);
    connect(FTimer, &QTimer::timeout, this, &TModalWatcher::Poll);
    FTimer->start();
}

TModalWatcher::~TModalWatcher() = default;

int TModalWatcher::Count(const QString &kind) const
{
    int n = 0;
    for (const TSeenMessage &message : Seen)
        n += message.Kind == kind ? 1 : 0;
    return n;
}

void TModalWatcher::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    auto *dialog = qobject_cast<QDialog *>(modal);
    if (dialog == nullptr || !dialog->isVisible() || dialog->property("vantoroSeen").toBool())
        return;
    // The mark stays on the dialog itself, so a later poll that finds it still open does not
    // record it twice.
    dialog->setProperty("vantoroSeen", true);

    TSeenMessage seen{dialog->objectName(), dialog->windowTitle(), {}};
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        seen.Text = box->text();
    else if (auto *label = dialog->findChild<QLabel *>("MessageText"))
        seen.Text = MessageLabelText(label);
    // Stored before the hook runs, so WhileOpen can already find this message in Seen.
    Seen.append(seen);

    if (WhileOpen)
        WhileOpen(dialog);
    if (CloseKey != 0) {
        QTest::keyClick(dialog, static_cast<Qt::Key>(CloseKey));
        return;
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        // The mnemonic marker is dropped first, so "&OK" matches too; a dialog with no such button
        // is accepted below.
        if (button->text().remove('&') == "OK") {
            button->click();
            return;
        }
    }
    dialog->accept();
}

bool CloseAndEnd(QWidget &window)
{
    // Queued rather than called directly, so the close happens once exec() is running and can end
    // that loop.
    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer safety;
    safety.setSingleShot(true);
    // If the loop still runs after 30 seconds, exit code 99 makes the result false instead of
    // hanging the test.
    QObject::connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    safety.start(30000);
    return QApplication::exec() == 0 && !window.isVisible();
}

void Tick(QWidget &window)
{
    static const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    auto *timer = window.findChild<QTimer *>("tmrBlink");
    // Invoking the signal runs directly connected slots before this returns, with no wait for the
    // interval.
    if (timer == nullptr || !timeout.invoke(timer, Qt::DirectConnection))
        qFatal("no blink timer to tick");
}

QString BrokenStudySet(const TfrmVantoro &window)
{
    const char *const names[] = {"lstKanj", "lstPron", "lstMean"};
    const TColumn columns[] = {TColumn::Kanj, TColumn::Pron, TColumn::Mean};
    const TStudySet &set = window.StudySet();
    const TRecordSet &recordSet = set.Records();
    const int rows = window.findChild<QListWidget *>(names[0])->count();
    // Checked first because rows later indexes the slots.
    if (rows != set.RowCount())
        return "the columns' rows are not the study set's";
    const int records = recordSet.Count();
    for (int c = 0; c < 3; ++c) {
        const auto *list = window.findChild<QListWidget *>(names[c]);
        if (list->count() != rows)
            return "columns of different lengths";
        for (int row = 0; row < rows; ++row) {
            const int record = set.Slots(columns[c])[row];
            // With 5 records, slots 0 to 4 pass and 5 is reported, before the number is used to
            // fetch text.
            if (record < 0 || record >= records)
                return QString("slot %1 of %2 outside the record set").arg(row).arg(names[c]);
            if (list->item(row)->text() !=
                DisplayText(recordSet.Text(record, columns[c]), recordSet.Encoding()))
                return QString("row %1 of %2 is not its record's text").arg(row).arg(names[c]);
        }
    }
    return window.CheckBusy ? "CheckBusy set between events" : QString();
}

} // namespace Vantoro::TestSupport
