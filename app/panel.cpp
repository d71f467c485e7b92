#include "app/panel.h"

#include <QPainter>

namespace {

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
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

} // namespace

TPanel::TPanel(QWidget *parent) : QFrame(parent), FColor(palette().color(QPalette::Button))
{
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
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
    painter.setFont(font());
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}
