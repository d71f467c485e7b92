/*
 * Tests the main window from the outside: controls are found by object name, then measured,
 * focused, pressed or asked for their accessible name, and message boxes are checked too. A test
 * that builds a window makes a work folder and a modal watcher first, because the constructor
 * already looks for the list and opens messages, which land in the watcher's Seen. To look at a
 * message while it is open, a test sets WhileOpen beforehand and copies what it measures into
 * locals for the checks that follow. "Edit Kanji" is tested with a small script on PATH that
 * records what it was given. PATH and the current folder belong to the whole process, so tests
 * that change them put them back with scope guards.
 */
#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "studylist/kanjilist.h"
#include "vantoro/version.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Vantoro::StudyList;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// A stand-in editor in the folder bin that notes its arguments and its working folder,
// byte for byte, in the files named by VANTORO_EDITOR_RECORD.
bool InstallStandInEditor(const QString &bin, const QString &program)
{
    QFile editor(bin + "/" + program);
    // The folder has to exist before the file can be opened in it, so mkpath stands first in the
    // condition; if either step fails the caller gets false and no script.
    if (!QDir().mkpath(bin) || !editor.open(QIODevice::WriteOnly))
        return false;
    editor.write("#!/bin/sh\n"
                 "pwd -P > \"$VANTORO_EDITOR_RECORD.folder\"\n"
                 "printf '%s' \"$#\" > \"$VANTORO_EDITOR_RECORD.count\"\n"
                 "printf '%s' \"$1\" > \"$VANTORO_EDITOR_RECORD.part\"\n"
                 "/bin/mv \"$VANTORO_EDITOR_RECORD.part\" \"$VANTORO_EDITOR_RECORD\"\n");
    // Closing writes out the buffered script; it must be whole on disk before anything starts it.
    editor.close();
    return editor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An object whose events throw, standing for a handler that fails.
class TThrowingObject : public QObject {
public:
    bool event(QEvent *event) override
    {
        // Only a User event throws. Other events take QObject's normal path, so the object can
        // live in a running event loop without failing by accident.
        if (event->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(event);
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot without that ending, which then runs once for each row. Because the class
// has Q_OBJECT and is declared in a .cpp file, the .moc include at the end is needed for it to
// link.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void tabOrderAndFocus();
    void focusedButtonPressedByEnter_data();
    void focusedButtonPressedByEnter();
    void accessibleNames_data();
    void accessibleNames();
    void captionsFit_data();
    void captionsFit();
    void startupReports_data();
    void startupReports();
    void startupMessageBeforeWindow();
    void startupMessageKeepsIndentWhenWrapping();
    void messageBreaksRunWiderThanItself_data();
    void messageBreaksRunWiderThanItself();
    void messagesShowTitleAndJapaneseFace_data();
    void messagesShowTitleAndJapaneseFace();
    void startDirAtRoot();
    void editorOpensListInAnotherLetterCase();
    void handlerErrorReportedOnce();
    void errorFullStop_data();
    void errorFullStop();
    void editKanjiPassesPathAsOneArgument_data();
    void editKanjiPassesPathAsOneArgument();
};

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    // The control's object name is also the row's name, so a failure names the control at once. A
    // place is x, y, width and height: {8, 104, 73, 21} starts at x 8, y 104.
    const auto row = [](const char *name, const char *kind, QRect place, const QString &caption) {
        QTest::newRow(name) << QString(name) << QString(kind) << place << caption;
    };
    row("spnStart", "TSpinEdit", {8, 104, 73, 21}, "1");
    row("btnGetNext", "QPushButton", {8, 8, 73, 25}, "Get &Next");
    row("Button2", "QPushButton", {8, 40, 73, 25}, "Get &Random");
    row("Button3", "QPushButton", {8, 72, 73, 25}, "Get &From:");
    row("spnNumStudy", "TSpinEdit", {8, 152, 73, 21}, "10");
    row("pnlScore", "TPanel", {6, 253, 73, 25}, "0/0");
    // A list matches none of the casts in controls(), so its text stays a null QString, which
    // compares equal to the empty caption given here.
    row("lstKanj", "TColumnList", {88, 24, 97, 153}, "");
    row("chkMatchPartial", "QCheckBox", {171, 229, 132, 17}, "&Show partial match");
    row("lstMean", "TColumnList", {336, 24, 153, 153}, "");
    row("lstPron", "TColumnList", {192, 24, 137, 153}, "");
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
    // The skip comes before the window is built, so on such a platform each row is reported as
    // skipped rather than failed.
    if (PlatformHasNoActivation())
        QSKIP("checks the window's position, which the compositor chooses on this platform");
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, caption);

    TWorkFolder folder;
    TModalWatcher watcher;
    TfrmVantoro window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quorlin - Vantoro ") + VantoroVersion);
    QCOMPARE(window.windowIconText(), QString("Vantoro")); // the task bar's text
    QCOMPARE(window.size(), QSize(494, 310));
    QCOMPARE(window.pos(), QPoint(103, 81));

    auto *control = window.findChild<QWidget *>(name);
    QVERIFY(control != nullptr);
    // The window's own control classes live in the program's namespace; Qt's have none.
    QCOMPARE(QString(control->metaObject()->className()).remove(QLatin1String("Vantoro::App::")),
             kind);
    // geometry() is relative to the parent widget, so the places in the table count from the
    // parent's corner and not from the screen's.
    QCOMPARE(control->geometry(), place);
    // The QAbstractButton cast catches both push buttons and check boxes. Their text() keeps the
    // '&' that marks the shortcut letter, which is why the table has it too: "Get &Next".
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

    // This is the expected Tab order, which differs from the order on screen and from that of the
    // controls table. A new control that takes the focus by Tab needs its place here.
    const QStringList order{"spnStart", "btnGetNext",      "Button2",     "Button3", "spnNumStudy",
                            "lstKanj",  "chkMatchPartial", "lstMean",     "lstPron", "Edit1",
                            "Button4",  "chkKeepFull",     "chkVerifyBox"};
    auto *first = window.findChild<QWidget *>(order.first());
    first->setFocus();
    QStringList visited;
    // Each round notes the control that has the focus and then tabs on. With 13 names there are 13
    // rounds; where the last Tab leads is not checked.
    for (int i = 0; i < order.size(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        // A spin field has the focus through its line edit.
        while (focused->parentWidget() != &window)
            focused = focused->parentWidget();
        // The climb has ended at a direct child of the window, so a spin field is noted under its
        // own name and not under that of its inner edit.
        visited << focused->objectName();
        // The key goes to the widget that really has the focus, such as a spin field's inner edit,
        // and not to the outer control, as a user's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, order);

    for (const char *name : {"pnlScore", "pnlStatus", "pnlBigKanj", "pnlBigPron", "pnlBigMean"})
        QCOMPARE(window.findChild<QWidget *>(name)->focusPolicy(), Qt::NoFocus);
    const auto *kanji = window.findChild<TPanel *>("pnlBigKanj");
    // pixelSize() gives -1 for a font sized in points, so these comparisons also show that the
    // sizes are set in pixels, which keeps the text in step with the fixed pixel places.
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

void TestMainWindow::focusedButtonPressedByEnter_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Four buttons with two keys each make eight rows, for instance "Button2_return" and
    // "Button2_keypad_enter".
    for (const char *button : {"btnGetNext", "Button2", "Button3", "Button4"}) {
        QTest::addRow("%s_return", button) << QString(button) << int(Qt::Key_Return);
        QTest::addRow("%s_keypad_enter", button) << QString(button) << int(Qt::Key_Enter);
    }
}

void TestMainWindow::focusedButtonPressedByEnter()
{
    if (PlatformHasNoActivation())
        QSKIP("needs keyboard focus, which this platform gives no window");
    QFETCH(QString, button);
    QFETCH(int, key);
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(40));
    // No editor on the path: "Edit Kanji" starts nothing here.
    const QByteArray oldPath = qgetenv("PATH");
    // A failed QVERIFY or QCOMPARE returns from the test at once, so PATH is restored by a guard
    // and not by a last line that might never be reached.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    qputenv("PATH", QFile::encodeName(folder.Path()));

    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *target = window.findChild<QPushButton *>(button);
    target->setFocus();
    // The spy must be connected before the key is sent, as it counts only the signals that come
    // after it is made.
    QSignalSpy presses(target, &QPushButton::clicked);
    // The keypad's Enter arrives with KeypadModifier set, unlike Return. A button that compared
    // the modifiers with "none" would miss it, so the test sends it the same way.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCOMPARE(presses.count(), 1);
    // A held key presses once, as a held Space does.
    QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
    // The last constructor argument marks the event as an auto-repeat. sendEvent delivers it
    // before returning, so the count can be compared straight away and the event may live on the
    // stack.
    QApplication::sendEvent(target, &repeat);
    QCOMPARE(presses.count(), 1);
    QCOMPARE(QApplication::focusWidget(), target);
    // Start shows 1 and the number to study 10 at first, so one press leaves 1 + 10 = 11. The 40
    // cards written above leave room for that step.
    if (button == "btnGetNext")
        QCOMPARE(window.findChild<TSpinEdit *>("spnStart")->Value(), 11);
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");

    const auto row = [](const char *name, QAccessible::Role role, const QString &accessible) {
        QTest::newRow(name) << QString(name) << int(role) << accessible;
    };
    // A column is named by its heading; a panel by its caption; a spin field, through the
    // edit that has its focus, by the caption above it.
    row("lstKanj", QAccessible::List, "Kanji 漢字");
    row("lstPron", QAccessible::List, "Pronunciation");
    row("lstMean", QAccessible::List, "Meaning");
    row("btnGetNext", QAccessible::Button, "Get Next");
    row("Button2", QAccessible::Button, "Get Random");
    // The button keeps the colon of its caption and loses only the '&', while the spin field
    // spnStart is expected without the colon.
    row("Button3", QAccessible::Button, "Get From:");
    row("Button4", QAccessible::Button, "Edit Kanji");
    row("spnStart", QAccessible::EditableText, "Get From");
    row("spnNumStudy", QAccessible::EditableText, "# To Study");
    row("chkMatchPartial", QAccessible::CheckBox, "Show partial match");
    row("chkKeepFull", QAccessible::CheckBox, "Keep Full");
    row("chkVerifyBox", QAccessible::CheckBox, "Verify correct");
    row("pnlScore", QAccessible::StaticText, "0/0");
    row("pnlStatus", QAccessible::StaticText,
        "Match the kanji to the associated phrases and score!");
    row("pnlBigKanj", QAccessible::StaticText, "Go Kanji!");
    row("pnlBigPron", QAccessible::StaticText, "はずかしくない！");
    row("pnlBigMean", QAccessible::StaticText, "がんばれ！");
    // The edit is named by the words that introduce it and not by its contents, which are an
    // address.
    row("Edit1", QAccessible::EditableText, "For updates and other cool apps check out");
}

void TestMainWindow::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);
    TWorkFolder folder;
    TModalWatcher watcher;
    TfrmVantoro window;
    QWidget *control = window.findChild<QWidget *>(name);
    QVERIFY(control != nullptr);
    // A screen reader is told of the widget that has the focus, and in a spin field that is the
    // inner edit, so the name and role are asked of it and not of the outer control.
    if (auto *spin = qobject_cast<TSpinEdit *>(control))
        control = spin->Edit();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible != nullptr);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
}

void TestMainWindow::captionsFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("neighbour"); // the control a caption must end before, if any
    // The push button rows need no neighbour: captionsFit() compares them with their own contents
    // and returns before it looks at that column.
    QTest::newRow("btnGetNext") << "btnGetNext" << QString();
    QTest::newRow("Button2") << "Button2" << QString();
    QTest::newRow("Button3") << "Button3" << QString();
    QTest::newRow("Button4") << "Button4" << QString();
    QTest::newRow("chkMatchPartial_before_chkKeepFull") << "chkMatchPartial"
                                                        << "chkKeepFull";
    QTest::newRow("chkKeepFull_before_chkVerifyBox") << "chkKeepFull"
                                                     << "chkVerifyBox";
    // The last check box in its row has no control to its right, so its caption is limited only by
    // its own right edge.
    QTest::newRow("chkVerifyBox") << "chkVerifyBox" << QString();
    QTest::newRow("Label3_before_Edit1") << "Label3"
                                         << "Edit1";
}

// Measures the caption in the control's own font and compares it with the room the current style
// leaves. Push buttons are judged by their contents rectangle; check boxes and labels by where the
// text would end in the window.
void TestMainWindow::captionsFit()
{
    QFETCH(QString, name);
    QFETCH(QString, neighbour);
    TWorkFolder folder;
    TModalWatcher watcher;
    TfrmVantoro window;
    auto *control = window.findChild<QWidget *>(name);
    QVERIFY(control != nullptr);
    QString caption;
    // The '&' underlines a letter and is not drawn itself, so leaving it in would make the caption
    // measure too wide.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        caption = button->text().remove(u'&');
    else
        caption = qobject_cast<QLabel *>(control)->text();
    const int width = QFontMetrics(control->font()).horizontalAdvance(caption);

    // Where the style sets the caption, in the window's coordinates.
    QRect room = control->geometry();
    QStyleOptionButton option;
    // initFrom takes over the control's rectangle, which starts at 0, 0. The style's answers are
    // therefore relative to the control, and its place in the window has to be added to them.
    option.initFrom(control);
    option.text = caption;
    int left = room.left();
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        // Centred in the button's contents, with air on both sides.
        const QRect contents =
            control->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // A centred caption needs 4 px to spare, which is 2 px on each side.
        QVERIFY2(width + 4 <= contents.width(),
                 qPrintable(QString("%1 px in %2").arg(width).arg(contents.width())));
        return;
    }
    // A check box's caption ends further from the next control than it starts from its
    // own box, so that it reads as its own box's.
    int air = 0;
    if (qobject_cast<QCheckBox *>(control) != nullptr) {
        const QStyle *style = control->style();
        const int text =
            style->subElementRect(QStyle::SE_CheckBoxContents, &option, control).left();
        // The air is the distance from the box's right edge to where the text starts. It stays 0
        // for a label, which has no box.
        air = text - style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, control).right();
        left += text;
    }
    // QRect::right() is the last column inside, one less than x plus width. For chkMatchPartial,
    // 171 + 132 gives the edge 303 and right() gives 302.
    int right = room.right() + 1;
    // Controls may overlap, so the nearer limit counts. chkMatchPartial reaches to 303 but
    // chkKeepFull starts at 301; with 5 px of air the caption must end before min(303, 296) = 296.
    if (!neighbour.isEmpty())
        right = std::min(right, window.findChild<QWidget *>(neighbour)->x() - air);
    QVERIFY2(left + width < right,
             qPrintable(QString("ends at %1, room to %2").arg(left + width).arg(right)));
}

void TestMainWindow::startupReports_data()
{
    QTest::addColumn<bool>("listExists");
    QTest::addColumn<QStringList>("messages"); // each "kind: text" in order, texts of errors only

    // The text ends in Japanese and so gets a full stop, while the one in the next row ends in a
    // bracket and gets none. These are the same rules as in errorFullStop_data().
    QTest::newRow("missing_list") << false << QStringList{"ErrorMessage: ﾌｧｲﾙが見つかりません."};
    // The empty list loads and the start-up message is shown; the deal then finds no
    // record, reports it once and the window still opens.
    QTest::newRow("empty_list")
        << true << QStringList{"InfoMessage", "ErrorMessage: ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (0)"};
}

void TestMainWindow::startupReports()
{
    QFETCH(bool, listExists);
    QFETCH(QStringList, messages);
    TWorkFolder folder;
    // An empty QByteArray still makes a file, one of no length. That is a different case from no
    // file at all, which the other row leaves in place.
    if (listExists)
        folder.Write(KanjiListFileName, QByteArray());
    TModalWatcher watcher;
    TfrmVantoro window;
    QStringList seen;
    // The messages are compared as one list, so a missing one, an extra one or a wrong order
    // fails. Information texts are left out here; startupMessageBeforeWindow() checks that text.
    for (const TSeenMessage &message : watcher.Seen) {
        QCOMPARE(message.Title, QString("Vantoro"));
        seen << (message.Kind == "InfoMessage" ? message.Kind : message.Kind + ": " + message.Text);
    }
    QCOMPARE(seen, messages);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const char *list : {"lstKanj", "lstPron", "lstMean"})
        QCOMPARE(window.findChild<QListWidget *>(list)->count(), 0);
    // The stored settings were applied before the error.
    QVERIFY(window.findChild<QCheckBox *>("chkVerifyBox")->isChecked());
}

void TestMainWindow::startupMessageBeforeWindow()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(20));
    TModalWatcher watcher;
    // The starting values are ones that fail below: if the callback never ran or never found the
    // window, false and -1 would remain and the test could not pass by mistake.
    bool hiddenWhileOpen = false;
    int rowsWhileOpen = -1;
    // This runs inside the window's constructor, before the variable "window" can be used, so the
    // half-built window is looked up by name among the top-level widgets.
    watcher.WhileOpen = [&](QWidget *) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmVantoro") {
                hiddenWhileOpen = !top->isVisible();
                rowsWhileOpen = top->findChild<QListWidget *>("lstKanj")->count();
            }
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
    // Of the 20 cards 10 are dealt, the number that spnNumStudy shows at the start.
    QCOMPARE(window.findChild<QListWidget *>("lstKanj")->count(), 10);
}

void TestMainWindow::startupMessageKeepsIndentWhenWrapping()
{
    // A detail line too long for half the screen wraps; its second line starts where its
    // text does, under its own first word, not at the edge.
    const QString detail = "      " + QString("Chieko Kano, Yuri Shimizu, ").repeated(12);
    TModalWatcher watcher;
    int firstTextAt = -1;
    int secondLineAt = -1;
    int lines = 0;
    watcher.WhileOpen = [&](QWidget *dialog) {
        const auto *label = dialog->findChild<QLabel *>("MessageText");
        // QLabel does not tell where its lines break, so the text is laid out again in a document
        // with the label's font, format and width, and the lines are read from that.
        QTextDocument document;
        document.setDefaultFont(label->font());
        if (label->textFormat() == Qt::RichText)
            document.setHtml(label->text());
        else
            document.setPlainText(label->text());
        // A document has a margin of its own by default, which would narrow the text and shift its
        // lines against the label's.
        document.setDocumentMargin(0);
        document.setTextWidth(label->contentsRect().width());
        document.size(); // lays the document out
        // Block 0 is the heading and block 1 the long detail line.
        const QTextLayout *layout = document.findBlockByNumber(1).layout();
        lines = layout->lineCount();
        if (lines < 2)
            return;
        // The detail line starts with six blanks, so cursor position 6 is where its first word
        // begins.
        firstTextAt = qRound(layout->lineAt(0).x() + layout->lineAt(0).cursorToX(6));
        secondLineAt = qRound(layout->lineAt(1).x());
    };
    ShowInfoMessage(" Heading:\r\n" + detail);
    QCOMPARE(watcher.Seen.value(0).Text, " Heading:\n" + detail);
    // The number of lines is checked before the positions: with fewer than two lines both
    // positions would still be -1 and would compare equal.
    QVERIFY(lines >= 2);
    QCOMPARE(secondLineAt, firstTextAt);
}

void TestMainWindow::messageBreaksRunWiderThanItself_data()
{
    // A Verify message of three row texts, one of them a run with no break opportunity
    // far wider than half the screen.
    const QString run = QString("竹").repeated(100) + QString("bamboo").repeated(33) + "ab";
    QTest::addColumn<QString>("kanji");
    QTest::newRow("word_alone") << run;
    // The short words around the run show that it is also broken when ordinary places to break
    // stand before and after it.
    QTest::newRow("among_short_words") << "ab cd " + run + " ef gh";
}

void TestMainWindow::messageBreaksRunWiderThanItself()
{
    // Every character shows: the label is tall enough for the run broken at its width,
    // and no wider than half the screen.
    QFETCH(QString, kanji);
    // Split at blanks, "ab cd RUN ef gh" has the run at index 2, and the run alone is at index 0.
    // The run ends in "ab" but does not start with it, so the two cases cannot be confused.
    const QString run = kanji.split(' ', Qt::SkipEmptyParts).value(kanji.startsWith("ab ") ? 2 : 0);
    // 100 kanji, 33 times the six letters of "bamboo" and the two of "ab" make 100 + 198 + 2 =
    // 300. This confirms that the split found the whole run.
    QCOMPARE(run.size(), 300);
    TModalWatcher watcher;
    int width = 0;
    int height = 0;
    int needed = 0;
    watcher.WhileOpen = [&](QWidget *dialog) {
        const auto *label = dialog->findChild<QLabel *>("MessageText");
        width = label->contentsRect().width();
        height = label->contentsRect().height();
        const QFontMetrics metrics(label->font());
        // Rounds up to whole lines: a run of 3000 px in a width of 700 gives 3699 / 700 = 5 lines.
        const int runLines = (metrics.horizontalAdvance(run) + width - 1) / width;
        // The two added lines are the reading and the meaning below the kanji. The short words
        // beside the run are not counted, so this is the least height that can hold the text.
        needed = (runLines + 2) * metrics.lineSpacing();
    };
    ShowInfoMessage(kanji + "\r\nたけ\r\nbamboo");
    QCOMPARE(watcher.Seen.value(0).Text, kanji + "\nたけ\nbamboo");
    QVERIFY(width > 0);
    QVERIFY(width <= QGuiApplication::primaryScreen()->availableGeometry().width() / 2);
    QVERIFY2(height >= needed, qPrintable(QString("%1 < %2").arg(height).arg(needed)));
}

void TestMainWindow::messagesShowTitleAndJapaneseFace_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("verify_confirmation") << false << "竹\r\nたけ\r\nbamboo";
    QTest::newRow("error") << true << "ﾌｧｲﾙが見つかりません";
    // A single character would make a very narrow box, so this row tests the least width most
    // sharply.
    QTest::newRow("short_error") << true << "つ";
}

void TestMainWindow::messagesShowTitleAndJapaneseFace()
{
    QFETCH(bool, error);
    QFETCH(QString, text);
    TModalWatcher watcher;
    QRect frame;
    QFont font;
    watcher.WhileOpen = [&](QWidget *dialog) {
        frame = dialog->geometry();
        const auto labels = dialog->findChildren<QLabel *>();
        // A message box may hold other labels, such as its icon, so the text label is picked out
        // by its name or by the つ in both error texts. The confirmation has no つ and is found by
        // name alone.
        for (const QLabel *label : labels)
            if (label->text().contains(u'つ') || label->objectName() == "MessageText")
                font = label->font();
    };
    if (error)
        ReportError(text);
    else
        ShowInfoMessage(text);
    QCOMPARE(watcher.Seen.size(), 1);

    // The title is set centred between the window's icon and its buttons: the message is
    // wide enough for the title and three buttons' room of a line's height on each side.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    QVERIFY2(frame.width() >= title.horizontalAdvance("Vantoro") + 6 * title.height(),
             qPrintable(QString::number(frame.width())));
    // Centred on the screen, to the few pixels of a frame, where a window can be placed.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (!PlatformHasNoActivation())
        QVERIFY((frame.center() - screen.center()).manhattanLength() <= 6);
    // Kana in a proportional Gothic face: narrower than a kanji, as in the window's rows.
    // The fixed-width face the system falls back to sets every kana a full square wide.
    const QFontMetrics message(font);
    // In a fixed-width face four kana are exactly as wide as four kanji, so the strict "<" fails
    // there; only a face with narrower kana passes.
    QVERIFY2(message.horizontalAdvance("つつつつ") < 4 * message.horizontalAdvance("見"),
             qPrintable(QFontInfo(font).family()));
}

// At the root the folder already ends in a slash, so simply adding "/" and the file name would
// give "//kanjilst.txt". The second window checks an ordinary folder, where the slash has to be
// added.
void TestMainWindow::startDirAtRoot()
{
    // The start folder is seen in the path "&Edit Kanji" hands the editor.
    TWorkFolder folder;
    const QString record = folder.FilePath("record");
    const QByteArray oldPath = qgetenv("PATH");
    // Locals go in reverse order, so this runs after the windows are gone and before the work
    // folder is, and the process is not left standing at the root.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        QDir::setCurrent(folder.Path());
    });
    QVERIFY(InstallStandInEditor(folder.FilePath("bin"), "notepad"));
    qputenv("PATH", QFile::encodeName(folder.FilePath("bin")));
    qputenv("VANTORO_EDITOR_RECORD", QFile::encodeName(record));
    const auto editedPath = [&](TfrmVantoro &window) {
        // The lambda is called for two windows. Without removing the old record, the second wait
        // would end at once with the first window's path.
        QFile::remove(record);
        window.findChild<QPushButton *>("Button4")->click();
        // The editor is a separate process and starts in its own time, hence the wait. If it never
        // starts, the fixed text makes the failed comparison easy to read.
        return QTest::qWaitFor([&] { return QFile::exists(record); }, 30000)
                   ? folder.Read("record")
                   : QByteArray("(never started)");
    };

    QDir::setCurrent("/");
    TModalWatcher watcher;
    // Held by pointer so that the first window can be destroyed while the current folder is still
    // the root, before the second one is made.
    auto window = std::make_unique<TfrmVantoro>();
    QCOMPARE(editedPath(*window), QByteArray("/kanjilst.txt"));
    window.reset(); // never closed: nothing is written at the root
    QDir::setCurrent(folder.Path());
    TfrmVantoro here;
    QCOMPARE(QString::fromLocal8Bit(editedPath(here)), QDir::currentPath() + "/kanjilst.txt");
}

void TestMainWindow::editorOpensListInAnotherLetterCase()
{
    // The list came from Windows as KANJILST.TXT: the editor gets that file, never a new
    // empty kanjilst.txt that would hide it at the next start.
    TWorkFolder folder;
    folder.Write("KANJILST.TXT", "山|やま|mountain\n");
    const QString record = folder.FilePath("record");
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    QVERIFY(InstallStandInEditor(folder.FilePath("bin"), "notepad"));
    qputenv("PATH", QFile::encodeName(folder.FilePath("bin")));
    qputenv("VANTORO_EDITOR_RECORD", QFile::encodeName(record));
    TModalWatcher watcher;
    TfrmVantoro window;
    window.findChild<QPushButton *>("Button4")->click();
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(record); }, 30000));
    QCOMPARE(QString::fromLocal8Bit(folder.Read("record")), QDir::currentPath() + "/KANJILST.TXT");
    // On a file system that tells upper from lower case these are two different files, so this
    // shows that pressing the button made no second list.
    QVERIFY(!QFile::exists(folder.FilePath("kanjilst.txt")));
}

void TestMainWindow::handlerErrorReportedOnce()
{
    TModalWatcher watcher;
    TThrowingObject failing;
    // postEvent takes ownership of the event and deletes it after delivery, so it has to come from
    // new. Nothing throws yet: the event waits for the event loop.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    bool ranOn = false;
    // The timer fires after the posted event has been delivered, so ranOn turns true only if the
    // event loop went on after the exception.
    QTimer::singleShot(20, [&] { ranOn = true; });
    QTRY_VERIFY(ranOn);
    QCOMPARE(watcher.Seen.size(), 1);
    // The message is the exception's what() with a full stop added, as the rule for a text ending
    // in a letter asks.
    QCOMPARE(watcher.Seen[0].Text, QString("handler failed."));
}

// The rows fix which endings get a full stop. Letters, a slash and Japanese characters do; a full
// stop, a closing bracket, a blank and a comma do not, and an empty text stays empty.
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
    // The Japanese full stop counts as any other Japanese character here, so the expected text
    // ends in both stops.
    QTest::newRow("japanese_full_stop") << "書き込めません。"
                                        << "書き込めません。.";
}

void TestMainWindow::errorFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void TestMainWindow::editKanjiPassesPathAsOneArgument_data()
{
    QTest::addColumn<QByteArray>("folderName");
    QTest::addColumn<QString>("program");
    // Blanks, quotes, $( ), backquotes, ';', '&', '|' and '*' all mean something to a shell. The
    // recorded path equals the real one only if the name arrives as one argument, neither split
    // nor expanded.
    const QByteArray shell("my cards 'x' \"y\" $(touch pwned); `touch pwned2` & | *");
    // Each row installs just the program it names, so the notepad and xdg-open rows show that
    // either one is started when it is the only one on PATH.
    QTest::newRow("shell_characters_notepad") << shell << "notepad";
    QTest::newRow("shell_characters_xdg_open") << shell << "xdg-open";
    // Bytes of a Latin-1 name, which are no UTF-8: any name a Linux file system holds.
    QTest::newRow("latin1_name_notepad") << QByteArray("caf\xe9 x") << "notepad";
    QTest::newRow("latin1_name_xdg_open") << QByteArray("caf\xe9 x") << "xdg-open";
    // With a line end inside the name, a path that was read or passed line by line would be cut
    // short.
    QTest::newRow("stray_bytes_and_a_line_end")
        << QByteArray("\xff\xfe\x80 line\nend\t\x1b[0m") << "notepad";
}

void TestMainWindow::editKanjiPassesPathAsOneArgument()
{
    QFETCH(QByteArray, folderName);
    QFETCH(QString, program);
    TWorkFolder folder;
    // The script's pwd -P prints the folder with symbolic links resolved, so the expected path is
    // built from the canonical one.
    const QByteArray base = QFile::encodeName(QFileInfo(folder.Path()).canonicalFilePath());
    // The path is kept as bytes throughout, because turning bytes that are no UTF-8 into a QString
    // and back could change them. For the same reason the folder is made and entered with the
    // plain system calls.
    const QByteArray odd = base + "/" + folderName;
    QVERIFY(::mkdir(odd.constData(), 0755) == 0);
    const QString bin = folder.FilePath("bin");
    const QString record = folder.FilePath("record");
    QVERIFY(InstallStandInEditor(bin, program));
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        QDir::setCurrent(folder.Path());
        ::rmdir(odd.constData()); // a name Qt could not give back to the file system
    });
    qputenv("PATH", QFile::encodeName(bin)); // the stand-in is the only program there
    qputenv("VANTORO_EDITOR_RECORD", QFile::encodeName(record));
    // The current folder is changed before the window is built, so that the window starts in the
    // oddly named folder.
    QVERIFY(::chdir(odd.constData()) == 0);

    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QTest::mouseClick(window.findChild<QPushButton *>("Button4"), Qt::LeftButton);
    // The other two files need no wait of their own, since the script writes them before the
    // record gets its final name.
    QTRY_VERIFY(QFile::exists(record));
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The count tells one argument from several: the record holds only the first, so on its own it
    // would not show that more had followed.
    QCOMPARE(read(record + ".count"), QByteArray("1"));
    QCOMPARE(read(record), odd + "/kanjilst.txt");
    // The one line end added here is from pwd. The comparison also shows that the editor is
    // started in the folder that holds the list.
    QCOMPARE(read(record + ".folder"), odd + "\n");
    QVERIFY(!QFile::exists(folder.FilePath("pwned")) && !QFile::exists("pwned"));
    QVERIFY(!QFile::exists(folder.FilePath("pwned2")) && !QFile::exists("pwned2"));
}

VANTORO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
