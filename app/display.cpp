#include "app/display.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// At most four bytes a character in UTF-8, two in Shift-JIS: this many bytes always hold
// one character more than maxCharacters.
std::size_t DecodedBytes(qsizetype maxCharacters)
{
    return static_cast<std::size_t>(maxCharacters + 1) * 4;
}

QString Decode(std::string_view bytes, TListEncoding encoding)
{
    if (encoding == TListEncoding::Utf8)
        return QString::fromUtf8(
            QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Opened once: a deal decodes hundreds of rows, and opening the converter costs more
    // than decoding a row. Stateless, so no call leaves anything for the next.
    thread_local QStringDecoder decoder = [] {
        QStringDecoder windows("Windows-31J", QStringDecoder::Flag::Stateless);
        return windows.isValid() ? std::move(windows)
                                 : QStringDecoder("Shift_JIS", QStringDecoder::Flag::Stateless);
    }();
    // The converter drops a lead byte that ends its input without a word. A NUL after it
    // is never a second byte, so the converter then settles the lead byte as a byte that
    // does not decode, and the NUL is taken off again.
    QByteArray terminated(bytes.data(), static_cast<qsizetype>(bytes.size()));
    terminated.append('\0');
    QString text = decoder.decode(terminated);
    if (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

} // namespace

QString DisplayText(std::string_view bytes, TListEncoding encoding, qsizetype maxCharacters)
{
    const std::size_t decoded = DecodedBytes(maxCharacters);
    const bool cut = bytes.size() > decoded;
    QString text = Decode(bytes.substr(0, decoded), encoding);

    qsizetype shown = 0;
    qsizetype i = 0;
    for (; i < text.size() && shown < maxCharacters; ++i, ++shown) {
        const char16_t c = text[i].unicode();
        // A record never holds the byte 0x1A, so a decoded U+001A is the converter's
        // mark for a byte it could not decode.
        if (c == 0x1A)
            text[i] = QChar(QChar::ReplacementCharacter);
        else if (c < 0x20)
            text[i] = QChar(char16_t(0x2400 + c)); // the control pictures block
        else if (c == 0x7F)
            text[i] = QChar(char16_t(0x2421));
        else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            text[i] = QChar(QChar::ReplacementCharacter);
        else if (text[i].isHighSurrogate() && i + 1 < text.size())
            ++i; // a pair counts as one character
    }
    if (cut || i < text.size()) {
        text.truncate(i);
        text += QChar(0x2026);
    }
    return text;
}

QString TipText(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return Qt::convertFromPlainText(lines.join(u'\n'), Qt::WhiteSpacePre);
}

int TipWidth(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    return screen != nullptr ? screen->availableGeometry().width() / 2 : 480;
}

QString FromBytes(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QStringList GothicFamilies()
{
    return {"MS PGothic", "IPAPGothic", "Noto Sans CJK JP", "VL PGothic"};
}

QPoint PlaceInside(const QRect &frame, const QRect &available)
{
    QPoint place = frame.topLeft();
    if (frame.right() > available.right())
        place.setX(std::max(available.left(), frame.left() - (frame.right() - available.right())));
    if (frame.bottom() > available.bottom())
        place.setY(std::max(available.top(), frame.top() - (frame.bottom() - available.bottom())));
    return place;
}

void KeepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (screen == nullptr)
        return;
    const QRect frame = window->frameGeometry();
    const QPoint place = PlaceInside(frame, screen->availableGeometry());
    if (place != frame.topLeft())
        window->move(place);
}
