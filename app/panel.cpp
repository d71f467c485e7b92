/*
 * Paints a coloured, bevelled box with a caption fitted into it, and works out how other controls'
 * captions can be narrowed. The setters only store state and ask for a repaint; the paint handler
 * then fills, draws the bevels from the outside in and gives the width left over to the fitting
 * function. The tooltip handler measures against the same inner rectangle, so a tip appears just
 * when the caption had to be fitted. The free functions at the end measure buttons and check boxes
 * in pixels, the unit in which the narrowing function takes its room.
 */
#include "app/panel.h"

#include "app/display.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace Vantoro::App {

namespace {

// Shrinks rect by the pixel it has drawn on each side, so the caller goes on with what lies
// inside; with no bevel, rect stays as it was.
void DrawBevel(QPainter &painter, QRect &rect, TPanel::TBevel bevel, const QPalette &palette)
{
    if (bevel == TPanel::TBevel::None)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = bevel == TPanel::TBevel::Raised ? light : dark;
    const QColor bottomRight = bevel == TPanel::TBevel::Raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so the top right and bottom left corner pixels take this colour.
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

// A panel paints its caption itself, so its accessible name is the caption.
class TPanelAccessible final : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TPanel *panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const TPanel *>(widget())->Caption();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *PanelAccessible(const QString &className, QObject *object)
{
    // Qt asks by the class's full name, its namespace included.
    if (className == QLatin1String(TPanel::staticMetaObject.className()))
        if (auto *panel = qobject_cast<TPanel *>(object))
            return new TPanelAccessible(panel);
    // Null lets Qt go on to its other factories and base classes.
    return nullptr;
}

} // namespace

TFittedCaption FitCaption(const QString &caption, const QFont &font, int room)
{
    const auto fits = [&caption, room](const QFont &candidate) {
        return QFontMetrics(candidate).horizontalAdvance(caption) <= room;
    };
    // Past this line the width is greater than a positive room, so the division below cannot be by
    // zero.
    if (room <= 0 || fits(font))
        return {font, caption};
    // Narrower glyphs first: the caption keeps its height and reads as the others do.
    QFont narrow = font;
    const int width = QFontMetrics(font).horizontalAdvance(caption);
    // Starts at the estimated ratio: room 150 for a width of 200 tries 75 first, then down to 60.
    // Room 100 gives 50, below the limit, so the loop is skipped and sizes are tried at once.
    for (int stretch = std::min(99, room * 100 / width); stretch >= MinCaptionScale; --stretch) {
        narrow.setStretch(stretch);
        if (fits(narrow))
            return {narrow, caption};
    }
    // A face without narrower forms: smaller sizes of it, a pixel or a tenth of a point at
    // a time.
    QFont smaller = font;
    const bool pixels = font.pixelSize() > 0;
    const double size = pixels ? font.pixelSize() : font.pointSizeF();
    const double step = pixels ? 1.0 : 0.1;
    const double least = size * MinCaptionScale / 100.0;
    // A 20 pixel font tries 19 down to 12. The small tolerance keeps rounding in the repeated 0.1
    // steps from losing the last point size.
    for (double next = size - step; next >= least - 1e-9; next -= step) {
        if (pixels)
            smaller.setPixelSize(static_cast<int>(next));
        else
            smaller.setPointSizeF(next);
        if (fits(smaller))
            return {smaller, caption};
    }
    return {smaller, QFontMetrics(smaller).elidedText(caption, Qt::ElideRight, room)};
}

TPanel::TPanel(QWidget *parent) : QFrame(parent), FColor(palette().color(QPalette::Button))
{
    // A static local is initialised once, so the first panel installs the factory for the whole
    // process.
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(PanelAccessible);
        return true;
    }();
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString &caption, std::function<QString()> longText)
{
    // Stored before the comparison, so an unchanged caption still gets the new tooltip source, or
    // loses the old one if none is given.
    FLongText = std::move(longText);
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
    // Sent after the caption is stored, because a listener may ask for the name at once.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TPanel::SetColor(const QColor &color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TPanel::SetBevels(TBevel outer, TBevel inner)
{
    FOuter = outer;
    FInner = inner;
    update();
}

// Must match the insets in paintEvent: an outer bevel alone takes 1 pixel a side, both take 3, an
// inner one alone 2.
QRect TPanel::CaptionRect() const
{
    const auto width = [](TBevel bevel) { return bevel == TBevel::None ? 0 : 1; };
    // The inner bevel lies one pixel inside the outer one.
    const int inset = width(FOuter) + (FInner == TBevel::None ? 0 : 1 + width(FInner));
    return rect().adjusted(inset, inset, -inset, -inset);
}

bool TPanel::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QFrame::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    // Measured in the panel's own font, not the fitted one, so a caption that was narrowed until
    // it fits still gets its tip.
    if (fontMetrics().horizontalAdvance(FCaption) <= CaptionRect().width()) {
        QToolTip::hideText();
        return true;
    }
    const QString text = FLongText ? FLongText() : QString();
    QToolTip::showText(
        help->globalPos(),
        TipText(text.isEmpty() ? FCaption : text, QToolTip::font(), TipWidth(screen())), this,
        rect());
    // Passing the panel's rectangle above makes Qt hide the tip once the mouse leaves it.
    return true;
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect rect = this->rect();
    painter.fillRect(rect, FColor);
    DrawBevel(painter, rect, FOuter, palette());
    if (FInner != TBevel::None) {
        rect.adjust(1, 1, -1, -1); // the border between the two bevels
        DrawBevel(painter, rect, FInner, palette());
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // By now rect has lost the bevels and the border, so its width is the caption's room.
    const TFittedCaption fitted = FitCaption(FCaption, font(), rect.width());
    painter.setFont(fitted.Font);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, fitted.Text);
}

void NarrowToFit(QWidget *control, const QString &caption, int room)
{
    const QString shown = QString(caption).remove(u'&');
    QFont font = control->font();
    const int width = QFontMetrics(font).horizontalAdvance(shown);
    if (room <= 0 || width <= room)
        return;
    // The ratio is only a first guess, as a face need not narrow in exact proportion; each step
    // measures again. 51 is the lowest stretch tried.
    for (int stretch = std::min(99, room * 100 / width); stretch > 50; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(shown) <= room)
            break;
    }
    control->setFont(font);
}

int ButtonCaptionRoom(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // Can be zero or less on a very narrow button; NarrowToFit then leaves the font alone.
    return contents.width() - 2 * 2;
}

int CheckBoxCaptionRoom(const QCheckBox *box, int nextLeft)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QStyle *style = box->style();
    const int text = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
    const int air =
        text - style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).right();
    // nextLeft is in the parent's coordinates, so box->x() turns it into the box's own. With the
    // box at 10, 200 wide, its indicator ending at 12, text at 18 and nextLeft 150, air is 6,
    // right is 132 and the room 114.
    const int right = std::min(box->width(), nextLeft - box->x() - air - 2);
    return right - text;
}

int TipWidth(const QScreen *screen)
{
    return screen != nullptr ? screen->availableGeometry().width() / 2 : 480;
}

QColor ButtonFaceColor()
{
    // A default-constructed palette is the application's, so a palette set on a single widget has
    // no effect here.
    return QPalette().color(QPalette::Button);
}

} // namespace Vantoro::App
