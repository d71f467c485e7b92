/*
 * Makes text printable on one terminal line by two routes that share IsControl and Escape.
 * ShownName takes raw bytes and decodes them itself, so that it can show each undecodable byte;
 * WithoutControls takes text that is already decoded. A name that went through ShownName passes
 * WithoutControls unchanged, as no control character is left in it and backslashes are not escaped
 * again.
 */
#include "import/messagetext.h"

#include <QList>

namespace Vantoro::Import {

namespace {

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString Escape(char32_t c)
{
    switch (c) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    return c <= 0x7F ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                     : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
std::size_t SequenceLength(std::string_view bytes, char32_t &c)
{
    // The first byte is read unasked, so bytes must not be empty.
    const auto b = static_cast<unsigned char>(bytes[0]);
    std::size_t length;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    // C0 and C1 could only begin overlong forms, and F5 and above only code points past U+10FFFF,
    // so they count as no lead byte.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    // Each further byte adds six bits: E3 81 8C goes from 0x3 to 0xC1 to 0x304C.
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Least is indexed by the length: E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach.
    if (c < Least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString ShownName(std::string_view name)
{
    const std::string_view whole = name;
    QString shown;
    // Only a control character or a bad byte clears this. A quote or backslash alone does not, but
    // is escaped in shown all the same, in case a later character calls for the quoted form.
    bool plain = true;
    while (!name.empty()) {
        char32_t c = 0;
        const std::size_t length = SequenceLength(name, c);
        if (length == 0) {
            plain = false;
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(name[0]), 2, 16,
                                                 QLatin1Char('0'));
            // Only one byte is dropped, so a good character right after a bad byte is still read.
            name.remove_prefix(1);
            continue;
        }
        if (IsControl(c)) {
            plain = false;
            shown += Escape(c);
        } else if (c == U'"' || c == U'\\') {
            shown += u'\\';
            shown += QChar(c);
        } else {
            shown += QString::fromUcs4(&c, 1);
        }
        name.remove_prefix(length);
    }
    if (plain)
        return QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size()));
    return u'"' + shown + u'"';
}

QString WithoutControls(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        const char32_t code = c;
        shown += IsControl(code) ? Escape(code) : QString::fromUcs4(&code, 1);
    }
    return shown;
}

} // namespace Vantoro::Import
