/*
 * Drives a numeric spin field through simulated keys, mouse, clipboard and window changes, then
 * checks its text, its value and the refused-key signal. Most interactive tests call Show, which
 * puts the field in an active host window with the focus, and cleanup destroys that window after
 * each data row. The typing tests feed Run a list of short steps, and it looks up the focused
 * widget again before each one, so keys follow the focus as they would for a person. Layout,
 * painting and clamping tests build a bare field without the host. Tests of held arrows shorten
 * the repeat times first, so that waits of 60 to 100 ms are enough.
 */
#include "app/spinedit.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

using namespace Vantoro::App;

namespace {

// A small window: the spin field and a second line edit that Tab moves the focus to. It
// records the keys that reach it, so a test can see which keys the field let through.
class THost : public QWidget {
public:
    // The field is 73 by 21 and the second edit sits below it, so a click on one cannot land on
    // the other.
    THost(std::int32_t minValue, std::int32_t maxValue, std::int32_t initial)
    {
        Spin = new TSpinEdit(minValue, maxValue, initial, this);
        Spin->setGeometry(8, 8, 73, 21);
        Other = new QLineEdit(this);
        Other->setGeometry(8, 40, 73, 21);
        resize(100, 70);
    }

    // Both widgets are children of the host and are deleted with it, so these pointers hold only
    // as long as the host does.
    TSpinEdit *Spin;
    QLineEdit *Other;
    QList<int> Keys;

protected:
    // Qt passes a key press up to the parent when the child ignores it, so a key listed here was
    // not consumed by the field. A key the field accepts, or refuses and swallows, must not show
    // up.
    void keyPressEvent(QKeyEvent *event) override
    {
        Keys.append(event->key());
        QWidget::keyPressEvent(event);
    }
};

// The point is in the widget's own coordinates, which is what the QTest mouse calls expect.
QPoint Centre(const QWidget *widget)
{
    return widget->rect().center();
}

} // namespace

// QtTest runs each private slot as a test, once per row of the slot with the same name and the
// suffix _data. The helpers Show and Run are not slots, so they are not run as tests.
class TestSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void setValueClampsAndShowsDecimal_data();
    void setValueClampsAndShowsDecimal();
    void typingAndFocusLoss_data();
    void typingAndFocusLoss();
    void decimalSeparatorFollowsLocale();
    void keysReachFieldButEnterGoesNoFurther_data();
    void keysReachFieldButEnterGoesNoFurther();
    void focusGoesThroughTheEdit();
    void layout_data();
    void layout();
    void arrowsPointTheirWay();

    void arrowClickStepsOnceAndFocusesField_data();
    void arrowClickStepsOnceAndFocusesField();
    void releaseOffArrowDoesNotStep_data();
    void releaseOffArrowDoesNotStep();
    void holdingArrowRepeats_data();
    void holdingArrowRepeats();
    void repeatOnlyWhilePointerOnArrow();
    void hidingFieldStopsRepeat();
    void repeatTimes();

private:
    THost *Show(std::int32_t minValue, std::int32_t maxValue, std::int32_t initial);
    void Run(const QStringList &script);

    // The windows are members rather than locals so that they outlive the helper that made them.
    // The second one exists only after an "other-window" step and stays open through a later
    // "back".
    std::unique_ptr<THost> FHost;
    std::unique_ptr<QWidget> FOtherWindow;
};

// Returns null when the window is not exposed or not activated in time, so callers check the
// result before using it. Activation comes before setFocus because a widget has the application's
// focus only in the active window.
THost *TestSpinEdit::Show(std::int32_t minValue, std::int32_t maxValue, std::int32_t initial)
{
    FHost = std::make_unique<THost>(minValue, maxValue, initial);
    FHost->show();
    if (!QTest::qWaitForWindowExposed(FHost.get()))
        return nullptr;
    FHost->activateWindow();
    if (!QTest::qWaitForWindowActive(FHost.get()))
        return nullptr;
    FHost->Spin->setFocus();
    return FHost.get();
}

// QtTest calls this after each test function and each data row, also after a failed one, so no
// window or focus carries over into the next.
void TestSpinEdit::cleanup()
{
    FOtherWindow.reset();
    FHost.reset();
}

// One step a person takes, as "verb argument". "{dp}" in an argument stands for the
// locale's decimal separator.
void TestSpinEdit::Run(const QStringList &script)
{
    // A failed check in here returns from this helper alone, not from the test that called it. The
    // caller has to ask QTest::currentTestFailed() if it must stop as well.
    TSpinEdit *spin = FHost->Spin;
    for (const QString &line : script) {
        // Only the first space splits the line, so "type 3 $*" types "3 $*" with its space, and
        // "text " with nothing after it expects an empty field.
        const qsizetype space = line.indexOf(u' ');
        const QString verb = space < 0 ? line : line.left(space);
        QString arg = space < 0 ? QString() : line.mid(space + 1);
        arg.replace(QStringLiteral("{dp}"), QLocale().decimalPoint());
        // Looked up for each step, because a Tab or a click in the step before may have moved the
        // focus.
        QWidget *focus = QApplication::focusWidget();
        // While another window is active, no widget here has the focus.
        if (verb != u"text" && verb != u"value" && verb != u"back")
            QVERIFY2(focus, qPrintable(line));

        if (verb == u"type") {
            QTest::keyClicks(focus, arg);
        } else if (verb == u"key") {
            static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
                {"Tab", {Qt::Key_Tab, {}}},
                {"Up", {Qt::Key_Up, {}}},
                {"Down", {Qt::Key_Down, {}}},
                {"Return", {Qt::Key_Return, {}}},
                {"Enter", {Qt::Key_Enter, Qt::KeypadModifier}},
                {"Backspace", {Qt::Key_Backspace, {}}},
                {"Home", {Qt::Key_Home, {}}},
                {"End", {Qt::Key_End, {}}},
            };
            // Without this check a misspelt name would look up a default entry and send a wrong
            // key instead of failing with the script line.
            QVERIFY2(keys.contains(arg), qPrintable(line));
            QTest::keyClick(focus, keys[arg].first, keys[arg].second);
        } else if (verb == u"clear") {
            // Emptied through the keyboard, so the field handles these keys as it would a user's.
            // Rows that use "clear" and expect no refusals also show that neither key counts as
            // refused.
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(focus, Qt::Key_Backspace);
        } else if (verb == u"paste") {
            // The text arrives in one piece through the clipboard, so characters that are refused
            // when typed can still get into the field.
            QGuiApplication::clipboard()->setText(arg);
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        } else if (verb == u"hold") {
            // A held key: one press, then the keyboard's auto-repeat presses.
            const Qt::Key key = arg == u"Up" ? Qt::Key_Up : Qt::Key_Down;
            // One press and three auto-repeats make four steps, which takes 10 to 14 in the row
            // for the held Up key.
            QTest::keyPress(focus, key);
            for (int i = 0; i < 3; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(focus, &repeat);
            }
            QTest::keyRelease(focus, key);
        } else if (verb == u"arrow") {
            // Any argument other than "up" means the down arrow.
            QWidget *arrow = arg == u"up" ? static_cast<QWidget *>(spin->UpArrow())
                                          : static_cast<QWidget *>(spin->DownArrow());
            QTest::mouseClick(arrow, Qt::LeftButton, {}, Centre(arrow));
        } else if (verb == u"click-other") {
            QTest::mouseClick(FHost->Other, Qt::LeftButton);
        } else if (verb == u"other-window") {
            // Another window takes the activation, as when the learner looks elsewhere.
            FOtherWindow = std::make_unique<QWidget>();
            FOtherWindow->resize(60, 40);
            FOtherWindow->show();
            FOtherWindow->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(FOtherWindow.get()));
        } else if (verb == u"back") {
            FHost->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(FHost.get()));
            // When the host is active again its focus must be back in the inner edit, where it was
            // before.
            QCOMPARE(QApplication::focusWidget(), spin->Edit());
        } else if (verb == u"text") {
            QCOMPARE(spin->Text(), arg);
        } else if (verb == u"value") {
            // Value() is compared as it stands, without clamping, so "value 999" can hold in a
            // field whose maximum is 350.
            QCOMPARE(spin->Value(), arg.toInt());
        } else {
            QFAIL(qPrintable("unknown step: " + line));
        }
    }
}

void TestSpinEdit::setValueClampsAndShowsDecimal_data()
{
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("in range") << 5 << 350 << qint64(42) << "42";
    QTest::newRow("below minimum") << 5 << 350 << qint64(-3) << "5";
    QTest::newRow("above maximum") << 5 << 350 << qint64(351) << "350";
    // The clamp has to work on the 64-bit value. Cut to 32 bits first, 1000000000000 becomes
    // -727379968, and the field would show 1 instead of 350.
    QTest::newRow("far above 32 bits") << 1 << 350 << qint64(1) * 1000000000000 << "350";
    // The low 32 bits of INT64_MIN are all zero, so cutting it first would give 0 and then -10,
    // the wrong end of the range.
    QTest::newRow("far below 32 bits, negative range")
        << -100 << -10 << qint64(INT64_MIN) << "-100";
    QTest::newRow("32-bit extremes") << INT_MIN << INT_MAX << qint64(INT_MIN) << "-2147483648";
    QTest::newRow("negative inside range") << -20 << 20 << qint64(-7) << "-7";
}

void TestSpinEdit::setValueClampsAndShowsDecimal()
{
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(qint64, value);
    QFETCH(QString, text);

    TSpinEdit spin(minValue, maxValue, 0);
    // Text with leading zeros is put in first, so the comparison shows that SetValue replaces what
    // was typed with a plain decimal number.
    spin.Edit()->setText(QStringLiteral("0012"));
    spin.SetValue(value);
    QCOMPARE(spin.Text(), text);
    QCOMPARE(spin.Value(), text.toInt());

    // The first value is clamped the same way.
    const auto initial = static_cast<std::int32_t>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
    // The constructor takes 32 bits, so the value is brought to the nearest 32-bit number rather
    // than cast, which keeps it on the same side of the range: 1000000000000 becomes INT_MAX and
    // then 350.
    QCOMPARE(TSpinEdit(minValue, maxValue, initial).Text(), text);
}

void TestSpinEdit::typingAndFocusLoss_data()
{
    QTest::addColumn<int>("minValue");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("initial");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // How many times the field reports a refused key during the whole script.
    QTest::addColumn<int>("refused");

    const QStringList tab{"key Tab"};

    // Value() follows the text while it is being edited, even out of range. The clamp comes when
    // the focus moves to another widget.
    QTest::newRow("over maximum reads as typed, clamped by Tab")
        << 5 << 350 << 10 << QStringList{"clear", "type 999", "text 999", "value 999", "key Tab"}
        << "350" << 350 << 0;
    // Losing the window's activation is not the same as leaving the field: 999 stays while the
    // other window is active and after the return, and becomes 350 only at Tab.
    QTest::newRow("over maximum kept while another window is active")
        << 5 << 350 << 10 << QStringList{"clear", "type 999", "other-window", "text 999",
                                         "back",  "text 999", "key Tab"}
        << "350" << 350 << 0;
    QTest::newRow("under minimum clamped when another widget is clicked")
        << 5 << 350 << 10 << QStringList{"clear", "type -7", "value -7", "click-other"} << "5" << 5
        << 0;
    // A whole number within the range is not rewritten on leaving, so the sign and the zeros stay
    // although the value is 42.
    QTest::newRow("in range kept as typed")
        << 5 << 350 << 10 << QStringList{"clear", "type +0042", "key Tab"} << "+0042" << 42 << 0;
    // Empty text reads as the minimum, 1, without being replaced by it. The up arrow then steps
    // from that 1 to 2.
    QTest::newRow("emptied stays empty, reads minimum, up arrow from minimum")
        << 1 << 350 << 10
        << QStringList{"clear", "text ", "value 1", "key Tab", "text ", "value 1", "arrow up"}
        << "2" << 2 << 0;
    // 12.5 is not a whole number, so it reads as the minimum, 5. Tab corrects numbers out of range
    // but leaves text like this alone.
    QTest::newRow("decimal number reads minimum and is kept")
        << 5 << 350 << 10 << QStringList{"clear", "type 12{dp}5", "value 5", "key Tab"}
        << "12" + QLocale().decimalPoint() + "5" << 5 << 0;
    QTest::newRow("letter refused")
        << 5 << 350 << 10 << QStringList{"clear", "type 1a2"} << "12" << 12 << 1;
    // The space, the dollar and the star are each refused, which makes three.
    QTest::newRow("space, dollar and star refused")
        << 5 << 350 << 10 << QStringList{"clear", "type 3 $*"} << "3" << 3 << 3;
    QTest::newRow("Return refused")
        << 5 << 350 << 10 << QStringList{"key End", "key Return"} << "10" << 10 << 1;
    QTest::newRow("keypad Enter refused")
        << 5 << 350 << 10 << QStringList{"key End", "key Enter"} << "10" << 10 << 1;
    // End and Backspace turn "10" into "1", then Home and 3 put the new digit in front, giving
    // "31".
    QTest::newRow("editing keys pass")
        << 5 << 350 << 10 << QStringList{"key End", "key Backspace", "key Home", "type 3"} << "31"
        << 31 << 0;
    QTest::newRow("Up key") << 5 << 350 << 10 << QStringList{"key Up"} << "11" << 11 << 0;
    QTest::newRow("Down key") << 5 << 350 << 10 << QStringList{"key Down"} << "9" << 9 << 0;
    QTest::newRow("held Up key steps on each auto-repeat")
        << 5 << 350 << 10 << QStringList{"hold Up"} << "14" << 14 << 0;
    QTest::newRow("Up key stops at maximum")
        << 1 << 350 << 350 << QStringList{"key Up", "key Up"} << "350" << 350 << 0;
    QTest::newRow("Down key stops at minimum")
        << 1 << 350 << 1 << QStringList{"key Down"} << "1" << 1 << 0;
    // The step from 999 ends at the maximum, not at 1000.
    QTest::newRow("Up key from typed number over maximum")
        << 5 << 350 << 10 << QStringList{"clear", "type 999", "key Up"} << "350" << 350 << 0;
    // The text reads as 5, the minimum, and a step down cannot go below it. The step still
    // replaces the unreadable text with "5".
    QTest::newRow("Down key from text that is no number")
        << 5 << 350 << 10 << QStringList{"clear", "type 1{dp}5", "key Down"} << "5" << 5 << 0;
    // One more than INT_MAX does not fit in 32 bits, so the step must stop at the limit instead of
    // wrapping to a negative number. The next row checks the same at the other end.
    QTest::newRow("Up key at 32-bit maximum")
        << INT_MIN << INT_MAX << INT_MAX << QStringList{"key Up"} << "2147483647" << INT_MAX << 0;
    QTest::newRow("Down key at 32-bit minimum")
        << INT_MIN << INT_MAX << INT_MIN << QStringList{"key Down"} << "-2147483648" << INT_MIN
        << 0;
    // A dollar sign marks a hexadecimal number, so $10 is 16. It has to be pasted because typing
    // the dollar is refused, and it stays as written since 16 is in range.
    QTest::newRow("hexadecimal reads its value")
        << 5 << 350 << 10 << QStringList{"paste $10", "key Tab"} << "$10" << 16 << 0;
    // Eight F digits read as the 32-bit pattern of -1, which is below 5, so leaving the field
    // rewrites the text.
    QTest::newRow("hexadecimal out of range clamped")
        << 5 << 350 << 10 << QStringList{"paste $FFFFFFFF", "value -1", "key Tab"} << "5" << 5 << 0;
    QTest::newRow("pasted text not filtered")
        << 5 << 350 << 10 << QStringList{"paste abc", "key Tab"} << "abc" << 5 << 0;
    QTest::newRow("down arrow") << 5 << 350 << 10 << QStringList{"arrow down"} << "9" << 9 << 0;
}

void TestSpinEdit::typingAndFocusLoss()
{
    QFETCH(int, minValue);
    QFETCH(int, maxValue);
    QFETCH(int, initial);
    QFETCH(QStringList, script);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, refused);

    THost *host = Show(minValue, maxValue, initial);
    QVERIFY(host);
    // Attached once the field is up, so the count covers the script alone.
    QSignalSpy refusals(host->Spin, &TSpinEdit::KeyRefused);
    Run(script);
    // Stops here when a step in Run failed, since the end state of a broken script would only add
    // misleading failures.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(host->Spin->Text(), text);
    QCOMPARE(host->Spin->Value(), value);
    QCOMPARE(refusals.count(), refused);
}

void TestSpinEdit::decimalSeparatorFollowsLocale()
{
    const QLocale saved;
    // The default locale belongs to the whole process. The guard puts it back even when a failed
    // check returns early, so later tests are not run with German settings.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    THost *host = Show(5, 350, 10);
    QVERIFY(host);
    QSignalSpy refusals(host->Spin, &TSpinEdit::KeyRefused);

    // In German the comma is the separator and is accepted, while the full stop is the one
    // refusal. "12,5" is no whole number, so the value reads as the minimum.
    Run({"clear", "type 12,5.", "key Tab"});
    QCOMPARE(host->Spin->Text(), QStringLiteral("12,5"));
    QCOMPARE(host->Spin->Value(), 5);
    QCOMPARE(refusals.count(), 1);
}

void TestSpinEdit::keysReachFieldButEnterGoesNoFurther_data()
{
    QTest::addColumn<bool>("toField");
    QTest::newRow("keys sent to the edit") << false;
    QTest::newRow("keys sent to the spin field itself") << true;
}

void TestSpinEdit::keysReachFieldButEnterGoesNoFurther()
{
    QFETCH(bool, toField);
    THost *host = Show(5, 350, 10);
    QVERIFY(host);
    int shortcutHits = 0;
    // These window shortcuts compete with the field for Return and Up. Neither may fire: Up has to
    // step the value, and Return has to be refused by the field itself.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Up)})
        connect(new QShortcut(key, host), &QShortcut::activated, this, [&] { ++shortcutHits; });
    QSignalSpy refusals(host->Spin, &TSpinEdit::KeyRefused);
    // A key sent to the outer widget must have the same effect as one sent to the inner edit, so
    // both rows run the same checks.
    QWidget *target = toField ? static_cast<QWidget *>(host->Spin) : host->Spin->Edit();

    // Puts the caret behind "10", so that the typed 4 makes "104". The x after it is the first
    // refusal.
    QTest::keyClick(target, Qt::Key_End);
    QTest::keyClicks(target, "4x");
    QCOMPARE(host->Spin->Text(), QStringLiteral("104"));
    QCOMPARE(refusals.count(), 1);

    QTest::keyClick(target, Qt::Key_Up);
    QCOMPARE(host->Spin->Text(), QStringLiteral("105"));

    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(refusals.count(), 2);
    QCOMPARE(shortcutHits, 0);
    QVERIFY(!host->Keys.contains(Qt::Key_Return));

    // A key the edit has no use for still travels up, exactly once.
    QTest::keyClick(target, Qt::Key_Escape);
    // A count of two would mean that a key sent to the outer widget travelled up both from there
    // and from the edit it was passed on to.
    QCOMPARE(host->Keys.count(Qt::Key_Escape), 1);
    QVERIFY(!host->Keys.contains(Qt::Key_X));
    QVERIFY(!host->Keys.contains(Qt::Key_Up));
}

void TestSpinEdit::focusGoesThroughTheEdit()
{
    THost *host = Show(5, 350, 10);
    QVERIFY(host);
    TSpinEdit *spin = host->Spin;
    // The outer widget is given the focus in Show, yet the inner edit holds it. hasFocus() on the
    // outer widget is still true, because Qt answers it through the focus proxy.
    QCOMPARE(QApplication::focusWidget(), spin->Edit());
    QVERIFY(spin->hasFocus());

    // One Tab leaves the field and one Backtab returns to the edit, so the arrows are not stops of
    // their own.
    QTest::keyClick(spin->Edit(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), host->Other);
    QTest::keyClick(host->Other, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), spin->Edit());

    host->Other->setFocus();
    spin->setFocus();
    QCOMPARE(QApplication::focusWidget(), spin->Edit());
}

void TestSpinEdit::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("73x21") << QSize(73, 21);
    QTest::newRow("100x30") << QSize(100, 30);
}

void TestSpinEdit::layout()
{
    QFETCH(QSize, size);
    TSpinEdit spin(1, 10, 1);
    spin.resize(size);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));

    const QRect up = spin.UpArrow()->geometry();
    const QRect down = spin.DownArrow()->geometry();
    // The arrows take a fixed 15 pixels on the right and the edit gets the rest: 58 of 73, or 85
    // of 100.
    QCOMPARE(spin.Edit()->geometry(), QRect(0, 0, size.width() - 15, size.height()));
    QCOMPARE(up.width(), 15);
    QCOMPARE(down.width(), 15);
    QCOMPARE(up.left(), size.width() - 15);
    QCOMPARE(down.left(), size.width() - 15);
    QCOMPARE(up.top(), 0);
    // QRect::bottom() is the last row inside the rectangle, so the next arrow starts one below it
    // and the lower one ends at height minus 1.
    QCOMPARE(down.top(), up.bottom() + 1);
    QCOMPARE(down.bottom(), size.height() - 1);
    // An odd height cannot be halved evenly: 21 rows split into 10 and 11.
    QVERIFY(qAbs(up.height() - down.height()) <= 1);
}

// The triangle's base is its widest row of dark pixels: at the bottom of the up arrow, at
// the top of the down arrow.
void TestSpinEdit::arrowsPointTheirWay()
{
    TSpinEdit spin(1, 10, 1);
    spin.resize(73, 21);
    for (TSpinArrow *arrow : {spin.UpArrow(), spin.DownArrow()}) {
        const QImage image = arrow->grab().toImage();
        const int ink = qGray(arrow->palette().color(QPalette::ButtonText).rgb());
        const int paper = qGray(arrow->palette().color(QPalette::Button).rgb());
        // Edge smoothing gives in-between shades, so a pixel counts as ink when its grey is nearer
        // to the text colour than to the button colour.
        const auto isInk = [&](QRgb pixel) {
            return qAbs(qGray(pixel) - ink) < qAbs(qGray(pixel) - paper);
        };
        QList<int> widths;
        // Three pixels on each side are left out so that the button's frame is not counted as part
        // of the triangle.
        for (int y = 3; y < image.height() - 3; ++y) {
            int width = 0;
            for (int x = 3; x < image.width() - 3; ++x)
                width += isInk(image.pixel(x, y)) ? 1 : 0;
            if (width > 0)
                widths.append(width);
        }
        // With fewer than two inked rows the first and last widths cannot show a direction.
        QVERIFY2(widths.size() >= 2, "no triangle drawn");
        if (arrow == spin.UpArrow())
            QVERIFY(widths.last() > widths.first());
        else
            QVERIFY(widths.first() > widths.last());
    }
}

void TestSpinEdit::arrowClickStepsOnceAndFocusesField_data()
{
    QTest::addColumn<bool>("up");
    QTest::newRow("up") << true;
    QTest::newRow("down") << false;
}

void TestSpinEdit::arrowClickStepsOnceAndFocusesField()
{
    QFETCH(bool, up);
    THost *host = Show(5, 350, 10);
    QVERIFY(host);
    host->Other->setFocus();
    TSpinArrow *arrow = up ? host->Spin->UpArrow() : host->Spin->DownArrow();

    // Pressing moves the focus into the field but does not step yet. The step comes with the
    // release, so a plain click counts once.
    QTest::mousePress(arrow, Qt::LeftButton, {}, Centre(arrow));
    QCOMPARE(QApplication::focusWidget(), host->Spin->Edit());
    QCOMPARE(host->Spin->Value(), 10);
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, Centre(arrow));
    QCOMPARE(host->Spin->Value(), up ? 11 : 9);

    QTest::mouseClick(arrow, Qt::LeftButton, {}, Centre(arrow));
    QCOMPARE(host->Spin->Text(), up ? QStringLiteral("12") : QStringLiteral("8"));
}

void TestSpinEdit::releaseOffArrowDoesNotStep_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("over the edit") << "edit";
    QTest::newRow("over the other arrow") << "other arrow";
    QTest::newRow("below the field") << "below";
}

void TestSpinEdit::releaseOffArrowDoesNotStep()
{
    QFETCH(QString, where);
    THost *host = Show(5, 350, 10);
    QVERIFY(host);
    TSpinEdit *spin = host->Spin;
    TSpinArrow *arrow = spin->UpArrow();
    // Given in the arrow's own coordinates although it lies outside it. Qt sends moves and the
    // release to the widget where the button went down, so the test sends all three events to the
    // arrow.
    QPoint off;
    if (where == u"edit")
        off = arrow->mapFrom(spin, spin->Edit()->geometry().center());
    else if (where == u"other arrow")
        off = arrow->mapFrom(spin, spin->DownArrow()->geometry().center());
    else
        off = Centre(arrow) + QPoint(0, 40);

    QTest::mousePress(arrow, Qt::LeftButton, {}, Centre(arrow));
    QTest::mouseMove(arrow, off);
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, off);
    QCOMPARE(spin->Text(), QStringLiteral("10"));
    QCOMPARE(QApplication::focusWidget(), spin->Edit());
}

void TestSpinEdit::holdingArrowRepeats_data()
{
    QTest::addColumn<bool>("up");
    QTest::newRow("up") << true;
    QTest::newRow("down") << false;
}

void TestSpinEdit::holdingArrowRepeats()
{
    QFETCH(bool, up);
    THost *host = Show(0, 1000, 500);
    QVERIFY(host);
    TSpinEdit *spin = host->Spin;
    // The first repeat comes after 40 ms and further ones every 10 ms, in place of the slower
    // defaults.
    spin->SetRepeatTimes(40, 10);
    TSpinArrow *arrow = up ? spin->UpArrow() : spin->DownArrow();
    // Lets both rows share one check: for the down arrow, 498 gives (498 - 500) * -1 = 2.
    const int sign = up ? 1 : -1;

    QTest::mousePress(arrow, Qt::LeftButton, {}, Centre(arrow));
    QCOMPARE(spin->Value(), 500);
    // Runs the event loop until two repeats have come, which the repeat timer needs to fire.
    QTRY_VERIFY((spin->Value() - 500) * sign >= 2);

    const int held = spin->Value();
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, Centre(arrow));
    // The release over the arrow adds its own step after the repeats, so a value held at 502 ends
    // at 503.
    QCOMPARE(spin->Value(), held + sign);
    // Longer than both the delay and the interval, so a timer left running would change the value.
    QTest::qWait(60);
    QCOMPARE(spin->Value(), held + sign);
}

void TestSpinEdit::repeatOnlyWhilePointerOnArrow()
{
    THost *host = Show(0, 1000, 500);
    QVERIFY(host);
    TSpinEdit *spin = host->Spin;
    spin->SetRepeatTimes(40, 10);
    TSpinArrow *arrow = spin->UpArrow();
    const QPoint off = arrow->mapFrom(spin, spin->DownArrow()->geometry().center());

    QTest::mousePress(arrow, Qt::LeftButton, {}, Centre(arrow));
    QTRY_VERIFY(spin->Value() > 500);

    QTest::mouseMove(arrow, off);
    // Read after the move, because repeats up to that moment are legitimate.
    const int away = spin->Value();
    QTest::qWait(100);
    QCOMPARE(spin->Value(), away);

    // The button is still down, so coming back to the arrow takes the repeats up again without a
    // new press.
    QTest::mouseMove(arrow, Centre(arrow));
    QTRY_VERIFY(spin->Value() > away);

    QTest::mouseMove(arrow, off);
    const int released = spin->Value();
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, off);
    QTest::qWait(60);
    // A release off the arrow adds no last step, even though the arrow had been repeating before.
    QCOMPARE(spin->Value(), released);
}

void TestSpinEdit::hidingFieldStopsRepeat()
{
    THost *host = Show(0, 1000, 500);
    QVERIFY(host);
    TSpinEdit *spin = host->Spin;
    spin->SetRepeatTimes(40, 10);

    QTest::mousePress(spin->UpArrow(), Qt::LeftButton, {}, Centre(spin->UpArrow()));
    QTRY_VERIFY(spin->Value() > 500);
    // Hidden while the arrow is still pressed, so no release reaches the arrow to end the repeats.
    // Hiding alone has to do it.
    spin->hide();
    const int hidden = spin->Value();
    QTest::qWait(60);
    QCOMPARE(spin->Value(), hidden);
    // The button goes up somewhere else, as it would once the field is gone.
    QTest::mouseRelease(host->Other, Qt::LeftButton);
    QCOMPARE(spin->Value(), hidden);
}

void TestSpinEdit::repeatTimes()
{
    TSpinEdit spin(1, 10, 1);
    // Both arrows start with a delay of 400 ms and an interval of 100 ms, and one call on the
    // field changes both.
    for (TSpinArrow *arrow : {spin.UpArrow(), spin.DownArrow()}) {
        QCOMPARE(arrow->RepeatDelay(), 400);
        QCOMPARE(arrow->RepeatInterval(), 100);
    }
    spin.SetRepeatTimes(40, 10);
    for (TSpinArrow *arrow : {spin.UpArrow(), spin.DownArrow()}) {
        QCOMPARE(arrow->RepeatDelay(), 40);
        QCOMPARE(arrow->RepeatInterval(), 10);
    }
}

// Creates a full QApplication, which the widgets, the focus and the clipboard used here need.
QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
