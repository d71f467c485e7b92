#include "app/messages.h"

#include "app/display.h"
#include "app/sessionend.h"
#include "base/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;

namespace Vantoro::App {

namespace {

void CentreOnScreen(QWidget *window)
{
    window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - window->rect().center());
    }
}

// Messages are set in the system's message font, and the Japanese in them in the
// window's Gothic faces: the system's own fallback for kana is a fixed-width face whose
// kana stand apart with wide gaps.
QFont MessageFont(const QFont &font)
{
    // The face the system font resolves to, by its own name: a generic name such as
    // "Sans Serif" at the head of a list of faces would not be resolved.
    QFont message = font;
    message.setFamilies(QStringList{QFontInfo(font).family()} + GothicFamilies());
    return message;
}

// How wide a message must be to show its whole title: the window manager sets the title
// in a bold face, centred between the window's icon and its buttons, which take about a
// line's height each; four a side leave room for either.
int TitleRoom(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

// Fills a document with the text, one paragraph a line, in which a line that wraps goes
// on at the indent its leading blanks give it, so that detail lines stay under their
// headings. Every character stays as it is, blanks included; CR LF and LF end lines.
void WriteIndented(QTextDocument &document, const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    const QStringList lines = QString(text).replace("\r\n", "\n").split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        qsizetype blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        const int indent = metrics.horizontalAdvance(line.left(blanks));
        QTextBlockFormat format;
        format.setLeftMargin(indent);
        format.setTextIndent(-indent); // the first line starts at the edge, with its blanks
        if (i == 0)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        cursor.insertText(line);
    }
}

// The text of a message. QLabel wraps rich text at word boundaries only and clips a run
// that has none, so the end of a long record text would be lost; this label lays its text
// out in a document of its own that breaks such a run where it reaches the width, and
// only there. Its text() is still the whole message, for screen readers.
class TMessageLabel : public QLabel {
public:
    TMessageLabel(const QString &text, QWidget *parent) : QLabel(parent)
    {
        setObjectName("MessageText");
        setTextFormat(Qt::RichText);
        WriteIndented(FDocument, text, font());
        QTextOption option = FDocument.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        FDocument.setDefaultTextOption(option);
        setText(FDocument.toHtml());
        setWordWrap(true);
    }

    // The width of the longest line when nothing wraps.
    qreal IdealWidth() const
    {
        FDocument.setTextWidth(-1);
        return FDocument.idealWidth();
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const QMargins frame = contentsMargins();
        FDocument.setTextWidth(std::max(0, width - frame.left() - frame.right()));
        return static_cast<int>(std::ceil(FDocument.size().height())) + frame.top() +
               frame.bottom();
    }

    QSize sizeHint() const override
    {
        const int width =
            minimumWidth() > 0 ? minimumWidth() : static_cast<int>(std::ceil(IdealWidth())) + 1;
        return {width, heightForWidth(width)};
    }

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.translate(area.topLeft());
        FDocument.setTextWidth(area.width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
        context.clip = QRectF(0, 0, area.width(), area.height());
        FDocument.documentLayout()->draw(&painter, context);
    }

private:
    mutable QTextDocument FDocument;
};

} // namespace

void ShowInfoMessage(const QString &text)
{
    if (SessionEnding())
        return; // nobody is there to answer it
    QDialog dialog;
    dialog.setWindowTitle(AppTitle);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setObjectName("InfoMessage");
    dialog.setFont(MessageFont(dialog.font()));

    auto *label = new TMessageLabel(text, &dialog);

    // A plain button: a dialog button box would look up an icon theme for its "OK".
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The label is as wide as its longest line, but no wider than half the screen and no
    // narrower than the title needs; its height follows from its width.
    int maximumWidth = QWIDGETSIZE_MAX;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        maximumWidth = screen->availableGeometry().width() / 2;
    const QMargins margins = layout->contentsMargins();
    const int minimumWidth =
        std::min(maximumWidth, TitleRoom(AppTitle) - margins.left() - margins.right());
    const int longestLine = static_cast<int>(std::ceil(label->IdealWidth())) + 1;
    label->setFixedWidth(std::clamp(longestLine, minimumWidth, maximumWidth));

    CentreOnScreen(&dialog);
    dialog.exec(); // Esc rejects, Enter presses the default button: both just close it
}

QString ErrorBoxText(const QString &message)
{
    // Byte order on the UTF-8 form: every byte of a non-ASCII character sorts above ".".
    const QByteArray bytes = message.toUtf8();
    if (bytes.isEmpty() || static_cast<unsigned char>(bytes.back()) <= '.')
        return message;
    return message + '.';
}

void ReportError(const QString &message)
{
    if (SessionEnding()) {
        // Nobody may be there to answer a message box.
        std::cerr << AppTitle << ": " << ErrorBoxText(message).toStdString() << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::Critical, AppTitle, ErrorBoxText(message), QMessageBox::Ok);
    box.setObjectName("ErrorMessage");
    box.setTextFormat(Qt::PlainText);
    box.setFont(MessageFont(box.font()));
    // An empty row as wide as the title needs: the box sizes itself from its layout.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(
            new QSpacerItem(TitleRoom(AppTitle), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

void ReportError(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error) != nullptr)
        ReportError(QStringLiteral("メモリが足りません"));
    else
        ReportError(QString::fromUtf8(error.what()));
}

} // namespace Vantoro::App
