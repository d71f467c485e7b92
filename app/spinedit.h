#pragma once

// A numeric spin field: a one-line text box with an up and a down arrow at its right
// edge. Unlike QSpinBox it keeps whatever number the learner types until the field loses
// the focus, and reads a text that is no number as its minimum.

#include <QWidget>

#include <cstdint>

class QLineEdit;

namespace Vantoro::App {

class TSpinArrow;

class TSpinEdit : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSpinEdit)

public:
    TSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t initial,
              QWidget *parent = nullptr);

    // The whole text by the integer text conversion; the minimum when it does not
    // convert. Neither clamps nor changes the text.
    std::int32_t Value() const;
    // Clamps into MinValue()..MaxValue() and shows plain decimal text.
    void SetValue(std::int64_t value);
    // Value() + delta through SetValue(): the arrows and the Up and Down keys.
    void Step(int delta);

    std::int32_t MinValue() const { return FMinValue; }
    std::int32_t MaxValue() const { return FMaxValue; }
    QString Text() const;
    QLineEdit *Edit() const { return FEdit; }
    TSpinArrow *UpArrow() const { return FUp; }
    TSpinArrow *DownArrow() const { return FDown; }

    // Auto-repeat of a held arrow: first step after delayMs, then every intervalMs.
    void SetRepeatTimes(int delayMs, int intervalMs);

signals:
    // A typed character was refused (the field beeps as well).
    void KeyRefused();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ClampOnFocusLoss();

    std::int32_t FMinValue;
    std::int32_t FMaxValue;
    QLineEdit *FEdit = nullptr;
    TSpinArrow *FUp = nullptr;
    TSpinArrow *FDown = nullptr;
};

// One arrow of a spin field. A press moves the focus into the field; a click steps once
// when released over the arrow; holding steps again after the delay and then at the
// interval, but only while the pointer stays on the arrow.
class TSpinArrow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSpinArrow)

public:
    TSpinArrow(TSpinEdit *owner, int direction);
    void SetRepeatTimes(int delayMs, int intervalMs);
    int RepeatDelay() const;
    int RepeatInterval() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // A hidden or disabled arrow gets no release, so it lets go of the press at once.
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void Release();

    TSpinEdit *FOwner;
    int FDirection;
    class QTimer *FRepeat;
    int FDelay = 400;
    int FInterval = 100;
    bool FPressed = false;
    bool FInside = false;
};

} // namespace Vantoro::App
