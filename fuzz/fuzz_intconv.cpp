// TextToInt against a model on the C library's own conversions: the text is first checked
// for the accepted shape character by character, then strtoull or strtoll does the
// arithmetic and reports overflow through ERANGE. A converted value also comes back from
// its own decimal and hexadecimal forms.

#include "base/intconv.h"
#include "check.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using namespace Vantoro::Base;

namespace {

// An empty text passes, so both callers in Model test for missing digits themselves.
bool AllOf(std::string_view text, int (*test)(int))
{
    for (const char c : text) {
        // The is... functions are undefined for negative values other than EOF, which a plain char
        // above 0x7F could give.
        if (!test(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The shape has to be settled before the C functions run: on their own they skip white space, take
// a sign or "0x" and stop quietly at the first character that does not fit. Only leading spaces
// are dropped, so "12 " is refused.
std::optional<std::int32_t> Model(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view number = text.substr(first);

    if (number.front() == '$') {
        const std::string digits(number.substr(1));
        if (digits.empty() || !AllOf(digits, isxdigit))
            return std::nullopt;
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good value.
        errno = 0;
        const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 16);
        if (errno == ERANGE || value > 0xFFFFFFFFull)
            return std::nullopt;
        // The 32 bits are kept as they are: "$FFFFFFFF" gives -1 and "$80000000" the least value.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    // One sign at most: "+-5" leaves "-5" for the digit test, which fails, and so does "-$1".
    const std::size_t sign = number.front() == '+' || number.front() == '-' ? 1 : 0;
    if (number.size() == sign || !AllOf(number.substr(sign), isdigit))
        return std::nullopt;
    const std::string whole(number);
    errno = 0;
    const long long value = std::strtoll(whole.c_str(), nullptr, 10);
    if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string Show(std::optional<std::int32_t> value)
{
    return value ? std::to_string(*value) : "no conversion";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::int32_t> got = TextToInt(text);
    const std::optional<std::int32_t> want = Model(text);
    CHECK(got == want, "TextToInt(" + Escaped(text) + ") = " + Show(got) + ", want " + Show(want));

    if (got) {
        const std::string decimal = std::to_string(*got);
        CHECK(TextToInt(decimal) == got, "decimal form " + decimal + " does not come back");
        char hex[16];
        // Through unsigned, -1 prints as "$ffffffff"; eight digits, the "$" and the NUL fit in the
        // buffer.
        std::snprintf(hex, sizeof hex, "$%x", static_cast<unsigned>(*got));
        CHECK(TextToInt(hex) == got,
              std::string("hexadecimal form ") + hex + " does not come back as " + decimal);
    }
    return 0;
}
