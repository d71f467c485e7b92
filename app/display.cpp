#include "app/display.h"

#include <QStringDecoder>
#include <utility>

namespace {

// At most four bytes a character in UTF-8, two in Shift-JIS: this many bytes always hold
// one character more than is shown.
constexpr std::size_t DecodedBytes = (MaxShownCharacters + 1) * 4;

QString Decode(std::string_view bytes, TListEncoding encoding)
{
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (encoding == TListEncoding::Utf8)
        return QString::fromUtf8(view);
    // Opened once: a deal decodes hundreds of rows, and opening the converter costs more
    // than decoding a row. Stateless, so no call leaves anything for the next.
    thread_local QStringDecoder decoder = [] {
        QStringDecoder windows("Windows-31J", QStringDecoder::Flag::Stateless);
        return windows.isValid() ? std::move(windows)
                                 : QStringDecoder("Shift_JIS", QStringDecoder::Flag::Stateless);
    }();
    return decoder.decode(view);
}

} // namespace

QString DisplayText(std::string_view bytes, TListEncoding encoding)
{
    const bool cut = bytes.size() > DecodedBytes;
    QString text = Decode(bytes.substr(0, DecodedBytes), encoding);

    qsizetype shown = 0;
    qsizetype i = 0;
    for (; i < text.size() && shown < MaxShownCharacters; ++i, ++shown) {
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

QString FromBytes(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
