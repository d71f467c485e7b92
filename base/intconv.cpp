/*
 * Turns decimal or $-prefixed hexadecimal text into a 32-bit integer, giving no value unless
 * everything after the leading spaces is one number in range.
 */
#include "base/intconv.h"

#include <limits>

namespace Vantoro::Base {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> TextToInt(std::string_view text)
{
    std::size_t i = 0;
    // Only spaces in front are skipped: a tab, or a space after the digits, fails below as a
    // non-digit.
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return std::nullopt;

    if (text[i] == '$') {
        ++i;
        if (i == text.size())
            return std::nullopt;
        std::uint64_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
            // Checked after each digit, so value stays below 2^36 and cannot wrap, however long
            // the text.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // Hexadecimal gives the bit pattern, so $FFFFFFFF becomes -1 and $7FFFFFFF stays positive.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // The magnitude may reach 2^31 for the most negative number.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    // Negated in 64 bits, because a magnitude of 2147483648 does not fit std::int32_t until it is
    // negative.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

} // namespace Vantoro::Base
