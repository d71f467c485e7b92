#pragma once

// A panel: a coloured box with a one-line caption centred in it and an outer and an inner
// bevel, each raised, lowered or absent. It never takes the keyboard focus. Assistive
// technology reads it as a label named by its caption, and hears each change of it. A
// caption wider than the panel shows a longer text as a tooltip.

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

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
