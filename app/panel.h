#pragma once

// A panel: a coloured box with a one-line caption centred in it and an outer and an inner
// bevel, each raised, lowered or absent. It never takes the keyboard focus.

#include <QColor>
#include <QFrame>
#include <QString>

class TPanel : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPanel)

public:
    enum class TBevel { None, Raised, Lowered };

    explicit TPanel(QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &color);
    void SetBevels(TBevel outer, TBevel inner);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString FCaption;
    QColor FColor;
    TBevel FOuter = TBevel::Raised;
    TBevel FInner = TBevel::None;
};
