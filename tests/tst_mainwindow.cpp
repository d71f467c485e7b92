#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "studylist/kanjilist.h"
#include "windowsupport.h"

#include <memory>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// An object whose events throw, standing for a handler that fails.
class TThrowingObject : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(event);
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void tabOrderAndFocus();
    void startupWithoutList();
    void startupMessageBeforeWindow();
    void startDirAtRoot();
    void handlerErrorReportedOnce();
    void errorFullStop_data();
    void errorFullStop();
    void editKanjiPassesPathAsOneArgument();
};

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    const auto row = [](const char *name, const char *kind, QRect place, const QString &caption) {
        QTest::newRow(name) << QString(name) << QString(kind) << place << caption;
    };
    row("spnStart", "TSpinEdit", {8, 104, 73, 21}, "1");
    row("btnGetNext", "QPushButton", {8, 8, 73, 25}, "Get &Next");
    row("Button2", "QPushButton", {8, 40, 73, 25}, "Get &Random");
    row("Button3", "QPushButton", {8, 72, 73, 25}, "Get &From:");
    row("spnNumStudy", "TSpinEdit", {8, 152, 73, 21}, "10");
    row("pnlScore", "TPanel", {6, 253, 73, 25}, "0/0");
    row("lstKanj", "QListWidget", {88, 24, 97, 153}, "");
    row("chkMatchPartial", "QCheckBox", {171, 229, 132, 17}, "&Show partial match");
    row("lstMean", "QListWidget", {336, 24, 153, 153}, "");
    row("lstPron", "QListWidget", {192, 24, 137, 153}, "");
    row("Edit1", "QLineEdit", {238, 285, 249, 21}, "https://quorlin.example/vantoro");
    row("pnlStatus", "TPanel", {86, 253, 401, 25},
        "Match the kanji to the associated phrases and score!");
    row("Button4", "QPushButton", {87, 227, 72, 21}, "&Edit Kanji");
    row("pnlBigMean", "TPanel", {336, 183, 153, 37}, "がんばれ！");
    row("pnlBigPron", "TPanel", {192, 183, 137, 37}, "はずかしくない！");
    row("pnlBigKanj", "TPanel", {7, 183, 178, 37}, "Go Kanji!");
    row("chkKeepFull", "QCheckBox", {301, 229, 76, 17}, "&Keep Full");
    row("chkVerifyBox", "QCheckBox", {385, 229, 97, 17}, "&Verify correct");
}

void TestMainWindow::controls()
{
    if (PlatformHasNoActivation())
        QSKIP("checks the window's position, which the compositor chooses on this platform");
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, caption);

    TWorkFolder folder;
    TModalWatcher watcher;
    TfrmVantoro window;
    QCOMPARE(window.windowTitle(), QString("Quorlin - Vantoro 0.9b"));
    QCOMPARE(window.size(), QSize(494, 310));
    QCOMPARE(window.pos(), QPoint(103, 81));

    auto *control = window.findChild<QWidget *>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(QString(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), place);
    QString shown;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = button->text();
    else if (auto *panel = qobject_cast<TPanel *>(control))
        shown = panel->Caption();
    else if (auto *spin = qobject_cast<TSpinEdit *>(control))
        shown = spin->Text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    QCOMPARE(shown, caption);
}

void TestMainWindow::tabOrderAndFocus()
{
    if (PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    TWorkFolder folder;
    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QStringList order{"spnStart", "btnGetNext",      "Button2",     "Button3", "spnNumStudy",
                            "lstKanj",  "chkMatchPartial", "lstMean",     "lstPron", "Edit1",
                            "Button4",  "chkKeepFull",     "chkVerifyBox"};
    auto *first = window.findChild<QWidget *>(order.first());
    first->setFocus();
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        // A spin field has the focus through its line edit.
        while (focused->parentWidget() != &window)
            focused = focused->parentWidget();
        visited << focused->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, order);

    for (const char *name : {"pnlScore", "pnlStatus", "pnlBigKanj", "pnlBigPron", "pnlBigMean"})
        QCOMPARE(window.findChild<QWidget *>(name)->focusPolicy(), Qt::NoFocus);
    const auto *kanji = window.findChild<TPanel *>("pnlBigKanj");
    QCOMPARE(kanji->font().pixelSize(), 27);
    QVERIFY(kanji->font().bold());
    QCOMPARE(window.findChild<TPanel *>("pnlBigPron")->font().pixelSize(), 16);
    QCOMPARE(window.findChild<TPanel *>("pnlBigMean")->font().pixelSize(), 15);
    QCOMPARE(window.font().pixelSize(), 12);
    const auto *edit = window.findChild<QLineEdit *>("Edit1");
    QCOMPARE(edit->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::red));
    QVERIFY(!edit->isReadOnly());
}

void TestMainWindow::startupWithoutList()
{
    TWorkFolder folder;
    TModalWatcher watcher;
    TfrmVantoro window;
    QCOMPARE(watcher.Seen.size(), 1);
    QCOMPARE(watcher.Seen[0].Kind, QString("ErrorMessage"));
    QCOMPARE(watcher.Seen[0].Title, QString("Vantoro"));
    QCOMPARE(watcher.Seen[0].Text, QString("ﾌｧｲﾙが見つかりません."));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChild<QListWidget *>("lstKanj")->count(), 0);
    // The stored settings were applied before the error.
    QVERIFY(window.findChild<QCheckBox *>("chkVerifyBox")->isChecked());
}

void TestMainWindow::startupMessageBeforeWindow()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(20));
    TModalWatcher watcher;
    bool hiddenWhileOpen = false;
    int rowsWhileOpen = -1;
    watcher.WhileOpen = [&](QWidget *) {
        hiddenWhileOpen = frmVantoro != nullptr && !frmVantoro->isVisible();
        rowsWhileOpen = frmVantoro->findChild<QListWidget *>("lstKanj")->count();
    };
    TfrmVantoro window;
    QCOMPARE(watcher.Seen.size(), 1);
    const TSeenMessage &message = watcher.Seen[0];
    QCOMPARE(message.Kind, QString("InfoMessage"));
    QCOMPARE(message.Title, QString("Vantoro"));
    QVERIFY(message.Text.startsWith(" This program was meant to be used with:\n      Basic Kanji"));
    QVERIFY(message.Text.contains("\n\n You need a Japanese font system:\n      https://"));
    QVERIFY(message.Text.endsWith(" Thank you,\n      vantoro@quorlin.example"));
    QVERIFY(hiddenWhileOpen);
    QCOMPARE(rowsWhileOpen, 0); // dealt only after the message
    QCOMPARE(window.findChild<QListWidget *>("lstKanj")->count(), 10);
}

void TestMainWindow::startDirAtRoot()
{
    TWorkFolder folder;
    QDir::setCurrent("/");
    TModalWatcher watcher;
    auto window = std::make_unique<TfrmVantoro>();
    QCOMPARE(StartDir, std::string("/"));
    window.reset(); // never closed: nothing is written at the root
    QDir::setCurrent(folder.Path());
    TfrmVantoro here;
    QCOMPARE(QString::fromStdString(StartDir), QDir::currentPath() + "/");
}

void TestMainWindow::handlerErrorReportedOnce()
{
    TModalWatcher watcher;
    TThrowingObject failing;
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    bool ranOn = false;
    QTimer::singleShot(20, [&] { ranOn = true; });
    QTRY_VERIFY(ranOn);
    QCOMPARE(watcher.Seen.size(), 1);
    QCOMPARE(watcher.Seen[0].Text, QString("handler failed."));
}

void TestMainWindow::errorFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "abc"
                           << "abc.";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ends_in_full_stop") << "abc."
                                       << "abc.";
    QTest::newRow("ends_in_bracket") << "I/O ｴﾗｰ (5)"
                                     << "I/O ｴﾗｰ (5)";
    QTest::newRow("ends_in_blank") << "abc "
                                   << "abc ";
    QTest::newRow("ends_in_comma") << "abc,"
                                   << "abc,";
    QTest::newRow("ends_in_slash") << "a/"
                                   << "a/.";
    QTest::newRow("japanese_last") << "ﾌｧｲﾙが見つかりません"
                                   << "ﾌｧｲﾙが見つかりません.";
    QTest::newRow("japanese_full_stop") << "書き込めません。"
                                        << "書き込めません。.";
}

void TestMainWindow::errorFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void TestMainWindow::editKanjiPassesPathAsOneArgument()
{
    TWorkFolder folder;
    const QString odd = folder.FilePath("my cards 'x' \"y\" $(touch pwned); `touch pwned2` & | *");
    QVERIFY(QDir().mkpath(odd));
    const QString bin = folder.FilePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString record = folder.FilePath("arguments.txt");
    {
        QFile editor(bin + "/notepad");
        QVERIFY(editor.open(QIODevice::WriteOnly));
        editor.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$VANTORO_EDITOR_RECORD\"\n");
        editor.close();
        editor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    qputenv("VANTORO_EDITOR_RECORD", QFile::encodeName(record));
    QDir::setCurrent(odd);

    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QTest::mouseClick(window.findChild<QPushButton *>("Button4"), Qt::LeftButton);
    const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY(recorded().endsWith('\n'));
    const QStringList lines = recorded().split('\n');
    QCOMPARE(lines.value(0), QString("1"));
    QCOMPARE(lines.value(1), odd + "/kanjilst.txt");
    QVERIFY(!QFile::exists(odd + "/pwned") && !QFile::exists(folder.FilePath("pwned")));
    QVERIFY(!QFile::exists(odd + "/pwned2"));
    qputenv("PATH", oldPath);
    QDir::setCurrent(folder.Path());
}

VANTORO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
