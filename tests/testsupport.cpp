#include "testsupport.h"

#include "app/mainwindow.h"

#include <grp.h>
#include <pwd.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TWorkFolder::TWorkFolder() : FPrevious(QDir::currentPath().toLocal8Bit())
{
    if (!FDir.isValid() || !QDir::setCurrent(FDir.path()))
        qFatal("cannot enter a temporary folder");
}

TWorkFolder::~TWorkFolder()
{
    QDir::setCurrent(QString::fromLocal8Bit(FPrevious));
}

void TWorkFolder::Write(const QString &name, const QByteArray &bytes) const
{
    QFile file(FilePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write a fixture file");
}

QByteArray TWorkFolder::Read(const QString &name) const
{
    QFile file(FilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TModalWatcher::TModalWatcher() : FTimer(new QTimer(this))
{
    FTimer->setInterval(5);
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
    dialog->setProperty("vantoroSeen", true);

    TSeenMessage seen{dialog->objectName(), dialog->windowTitle(), {}};
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        seen.Text = box->text();
    else if (auto *label = dialog->findChild<QLabel *>("MessageText"))
        seen.Text = label->text();
    Seen.append(seen);

    if (WhileOpen)
        WhileOpen(dialog);
    if (CloseKey != 0) {
        QTest::keyClick(dialog, static_cast<Qt::Key>(CloseKey));
        return;
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text().remove('&') == "OK") {
            button->click();
            return;
        }
    }
    dialog->accept();
}

int RunAsNobody(const std::function<int()> &work)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void OpenToAll(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0777);
}

QByteArray NumberedCards(int n)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += QByteArray("k%1|p%1|m%1\r\n").replace("%1", QByteArray::number(i));
    return bytes;
}

bool CloseAndEnd(QWidget &window)
{
    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    safety.start(30000);
    return QApplication::exec() == 0 && !window.isVisible();
}

QString BrokenStudySet(const TfrmVantoro &window)
{
    const char *const names[] = {"lstKanj", "lstPron", "lstMean"};
    const TSlotMap *maps[] = {&window.KanjSlots(), &window.PronSlots(), &window.MeanSlots()};
    const TColumn columns[] = {TColumn::Kanji, TColumn::Pronunciation, TColumn::Meaning};
    const int rows = window.findChild<QListWidget *>(names[0])->count();
    const int records = window.RecordSet().Count();
    for (int c = 0; c < 3; ++c) {
        const auto *list = window.findChild<QListWidget *>(names[c]);
        if (list->count() != rows)
            return "columns of different lengths";
        for (int row = 0; row < rows; ++row) {
            const int record = (*maps[c])[row];
            if (record < 0 || record >= records)
                return QString("slot %1 of %2 outside the record set").arg(row).arg(names[c]);
            if (list->item(row)->text() != window.RowText(record, columns[c]))
                return QString("row %1 of %2 is not its record's text").arg(row).arg(names[c]);
        }
    }
    return CheckBusy ? "CheckBusy set between events" : QString();
}
