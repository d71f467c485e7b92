#pragma once

// A panel: a coloured box with a one-line caption centred in it and an outer and an inner
// bevel, each raised, lowered or absent. It never takes the keyboard focus. Assistive
// technology reads it as a label named by its caption, and hears each change of it. A
// caption wider than the panel is fitted into it (FitCaption) and shows a longer text as
// a tooltip.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <functional>

class QCheckBox;
class QPushButton;
class QScreen;

namespace Vantoro::App {

// A caption as a panel sets it: the font to draw it in and the text to draw.
struct TFittedCaption {
    QFont Font;
    QString Text;
};

// The smallest part of a panel's font a caption is narrowed or shrunk to, in per cent.
inline constexpr int MinCaptionScale = 60;

// How caption is set in room pixels of width. A caption that fits is set in font as it
// is. One that does not is set in narrower glyphs of the same face (a stretch down to
// MinCaptionScale per cent), or else in a smaller size of it (down to MinCaptionScale
// per cent of its size), whichever first fits; only a caption that fits in neither is cut
// at its end with "…", in the smallest size. So the start of a reading is always shown.
TFittedCaption FitCaption(const QString &caption, const QFont &font, int room);

class TPanel : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPanel)

public:
    enum class TBevel { None, Raised, Lowered };

    explicit TPanel(QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    // longText gives the tooltip's text, asked for only when a tooltip is shown; without
    // it the tooltip shows the caption.
    void SetCaption(const QString &caption, std::function<QString()> longText = {});
    QColor Color() const { return FColor; }
    void SetColor(const QColor &color);
    void SetBevels(TBevel outer, TBevel inner);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The part of the panel inside its bevels, where the caption is set.
    QRect CaptionRect() const;

    QString FCaption;
    std::function<QString()> FLongText;
    QColor FColor;
    TBevel FOuter = TBevel::Raised;
    TBevel FInner = TBevel::None;
};

// The width a tooltip wraps at: half the width of the screen it shows on, or 480 pixels
// where there is no screen to measure.
int TipWidth(const QScreen *screen);

// The colours of the big panels: button face at rest, and green.
QColor ButtonFaceColor();
inline const QColor Green{0, 128, 0};

// Caption fitting for the window's controls. Where a face wider than the original would
// run a caption into its neighbour or to the edges of its button, its glyphs are
// narrowed just enough; a caption is never cut.
void NarrowToFit(QWidget *control, const QString &caption, int room);

// Room for a button's caption: the style's contents area less a little air on each side,
// so that the caption never touches the bevel.
int ButtonCaptionRoom(const QPushButton *button);

// Room for a check box's caption: from where the style sets it to the box's right edge,
// or to the control beside it less more air than lies between the box and its own
// caption, so that the caption reads as its own box's.
int CheckBoxCaptionRoom(const QCheckBox *box, int nextLeft);

} // namespace Vantoro::App
