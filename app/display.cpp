#include "app/display.h"

#include "shiftjis/shiftjis.h"

#include <QFont>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

using namespace Vantoro::StudyList;
using namespace Vantoro::ShiftJis;

namespace Vantoro::App {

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
    // than decoding a row.
    thread_local TShiftJisCodec codec;
    return codec.Decode(bytes);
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
        // A record never holds the byte 0x1A, so a decoded U+001A is the codec's mark
        // for a byte it could not decode.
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

QString FromBytes(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QStringList GothicFamilies()
{
    return {"MS PGothic", "IPAPGothic", "Noto Sans CJK JP", "VL PGothic"};
}

} // namespace Vantoro::App
