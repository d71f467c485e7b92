#include "app/spinedit.h"

#include "base/intconv.h"

#include <QApplication>
#include <qdrawutil.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

using namespace Vantoro::Base;

namespace Vantoro::App {

namespace {

constexpr int ArrowWidth = 15;

std::optional<std::int32_t> Convert(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return TextToInt(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool IsEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool IsStepKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
}

// Digits, signs and the locale's decimal separator; the separator may in principle be
// longer than one character.
bool IsNumberText(const QString &text)
{
    const QString separator = QLocale().decimalPoint();
    for (qsizetype i = 0; i < text.size();) {
        if (!separator.isEmpty() && QStringView(text).sliced(i).startsWith(separator)) {
            i += separator.size();
            continue;
        }
        const QChar c = text.at(i);
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-'))
            return false;
        ++i;
    }
    return true;
}

// Keys that insert nothing pass: no text (arrows, Home, End, modifiers), control
// characters (Backspace, Delete, Tab, Escape) and Ctrl or Ctrl+Shift shortcuts, which some
// platforms deliver with the plain letter as their text.
bool IsPassingKey(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return true;
    return text.at(0).category() == QChar::Other_Control;
}

// The field's line edit. It notes when it leaves a key unused, so that the spin field,
// which the key reaches next, can tell a key passed up from one sent to it directly.
class TSpinLineEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    bool PassedUp = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QLineEdit::keyPressEvent(event);
        PassedUp = !event->isAccepted();
    }
};

} // namespace

// A reversed range shrinks to its minimum, which keeps every clamp well defined.
TSpinEdit::TSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t initial,
                     QWidget *parent)
    : QWidget(parent), FMinValue(minValue), FMaxValue(std::max(minValue, maxValue))
{
    FEdit = new TSpinLineEdit(this);
    // An input method would hand over composed text without key presses, past the filter.
    FEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    FEdit->installEventFilter(this);
    FUp = new TSpinArrow(this, 1);
    FUp->setAccessibleName("Up");
    FDown = new TSpinArrow(this, -1);
    FDown->setAccessibleName("Down");
    setFocusPolicy(FEdit->focusPolicy());
    setFocusProxy(FEdit);
    installEventFilter(this);
    SetValue(initial);
}

std::int32_t TSpinEdit::Value() const
{
    return Convert(FEdit->text()).value_or(FMinValue);
}

void TSpinEdit::SetValue(std::int64_t value)
{
    FEdit->setText(QString::number(std::clamp<std::int64_t>(value, FMinValue, FMaxValue)));
}

void TSpinEdit::Step(int delta)
{
    SetValue(std::int64_t{Value()} + delta);
}

QString TSpinEdit::Text() const
{
    return FEdit->text();
}

void TSpinEdit::SetRepeatTimes(int delayMs, int intervalMs)
{
    FUp->SetRepeatTimes(delayMs, intervalMs);
    FDown->SetRepeatTimes(delayMs, intervalMs);
}

void TSpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int arrowWidth = std::min(ArrowWidth, width());
    const int left = width() - arrowWidth;
    const int upHeight = height() / 2;
    FEdit->setGeometry(0, 0, left, height());
    FUp->setGeometry(left, 0, arrowWidth, upHeight);
    FDown->setGeometry(left, upHeight, arrowWidth, height() - upHeight);
}

bool TSpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && watched != FEdit)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the keys the field uses so that no window shortcut takes them first.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!IsEnterKey(key) && !IsStepKey(key))
            return false;
        key->accept();
        return true;
    }

    if (watched == this) {
        // Keys sent to the field itself (it has the focus only through its edit) go to the
        // edit; keys the edit passed up travel on to the parents untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        if (std::exchange(static_cast<TSpinLineEdit *>(FEdit)->PassedUp, false))
            return false;
        QCoreApplication::sendEvent(FEdit, event);
        event->accept();
        return true;
    }

    if (event->type() == QEvent::FocusOut) {
        // Only a move of the focus to another control of the window clamps. The edit's own
        // context menu takes the focus only for a moment, and a look at another window
        // leaves the focus here: the number stays as typed until the learner moves on.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            ClampOnFocusLoss();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;

    auto *key = static_cast<QKeyEvent *>(event);
    if (IsStepKey(key)) {
        Step(key->key() == Qt::Key_Up ? 1 : -1);
        key->accept();
        return true;
    }
    if (!IsEnterKey(key) && (IsPassingKey(key) || IsNumberText(key->text())))
        return false;
    QApplication::beep();
    emit KeyRefused();
    key->accept();
    return true;
}

void TSpinEdit::ClampOnFocusLoss()
{
    const std::optional<std::int32_t> value = Convert(FEdit->text());
    if (value && (*value < FMinValue || *value > FMaxValue))
        SetValue(*value);
}

TSpinArrow::TSpinArrow(TSpinEdit *owner, int direction)
    : QWidget(owner), FOwner(owner), FDirection(direction), FRepeat(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    FRepeat->setTimerType(Qt::PreciseTimer);
    connect(FRepeat, &QTimer::timeout, this, [this] {
        // The first tick comes after the delay; from then on the timer runs at the interval.
        if (FRepeat->interval() != FInterval)
            FRepeat->start(FInterval);
        if (FInside)
            FOwner->Step(FDirection);
    });
}

void TSpinArrow::SetRepeatTimes(int delayMs, int intervalMs)
{
    FDelay = std::max(1, delayMs);
    FInterval = std::max(1, intervalMs);
}

int TSpinArrow::RepeatDelay() const
{
    return FDelay;
}

int TSpinArrow::RepeatInterval() const
{
    return FInterval;
}

void TSpinArrow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool sunken = FPressed && FInside;
    const QBrush fill = palette().brush(QPalette::Button);
    qDrawWinButton(&painter, rect(), palette(), sunken, &fill);

    const QPointF centre = QRectF(rect()).center() + (sunken ? QPointF(1, 1) : QPointF(0, 0));
    const qreal halfWidth = std::clamp((width() - 6) / 2.0, 1.0, 3.5);
    const qreal halfHeight = halfWidth / 2;
    const qreal tip = -FDirection * halfHeight;
    QPainterPath triangle;
    triangle.moveTo(centre.x(), centre.y() + tip);
    triangle.lineTo(centre.x() + halfWidth, centre.y() - tip);
    triangle.lineTo(centre.x() - halfWidth, centre.y() - tip);
    triangle.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                               QPalette::ButtonText));
}

void TSpinArrow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || FPressed) {
        event->ignore();
        return;
    }
    FOwner->Edit()->setFocus(Qt::MouseFocusReason);
    FPressed = true;
    FInside = true;
    FRepeat->start(FDelay);
    update();
}

void TSpinArrow::mouseMoveEvent(QMouseEvent *event)
{
    if (!FPressed)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != FInside) {
        FInside = inside;
        update();
    }
}

void TSpinArrow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !FPressed) {
        event->ignore();
        return;
    }
    Release();
    if (rect().contains(event->position().toPoint()))
        FOwner->Step(FDirection);
}

void TSpinArrow::hideEvent(QHideEvent *event)
{
    Release();
    QWidget::hideEvent(event);
}

void TSpinArrow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        Release();
    QWidget::changeEvent(event);
}

void TSpinArrow::Release()
{
    FRepeat->stop();
    FPressed = false;
    FInside = false;
    update();
}

} // namespace Vantoro::App
