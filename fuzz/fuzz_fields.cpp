// The field routines against a plain split: k separators make k+1 fields, empty ones
// included, and a field number outside 1..count names no field. StrLeft, StrRight and
// StrStripChar against their substring forms.
//
// Input: the separator byte, a 32-bit field number to probe, then the text.

#include "check.h"
#include "studylist/strparse.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Vantoro::StudyList;

namespace {

std::vector<std::string_view> Split(std::string_view s, char c)
{
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == c) {
            fields.push_back(s.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    fields.push_back(s.substr(begin));
    return fields;
}

std::string Expected(const std::vector<std::string_view> &fields, std::int64_t n)
{
    if (n < 1 || n > static_cast<std::int64_t>(fields.size()))
        return {};
    return std::string(fields[static_cast<std::size_t>(n - 1)]);
}

void CheckField(std::string_view s, char c, const std::vector<std::string_view> &fields,
                std::int32_t n)
{
    const std::string want = Expected(fields, n);
    const std::string got = StrGetField(s, n, c);
    CHECK(got == want, "StrGetField(" + Escaped(s) + ", " + std::to_string(n) + ", " +
                           Escaped({&c, 1}) + ") = " + Escaped(got) + ", want " + Escaped(want));
    // The view is checked against the plain split too, not against StrGetField, which is
    // made from it and would agree with it whatever it did.
    const std::string_view view = StrGetFieldView(s, n, c);
    CHECK(view == want, "StrGetFieldView(" + Escaped(s) + ", " + std::to_string(n) +
                            ") = " + Escaped(view) + ", want " + Escaped(want));
}

void CheckLeftRight(std::string_view s, std::int32_t n)
{
    const std::size_t take =
        n <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), s.size());
    const std::string left = StrLeft(s, n);
    CHECK(left == s.substr(0, take),
          "StrLeft(" + Escaped(s) + ", " + std::to_string(n) + ") = " + Escaped(left));
    const std::string right = StrRight(s, n);
    CHECK(right == s.substr(s.size() - take),
          "StrRight(" + Escaped(s) + ", " + std::to_string(n) + ") = " + Escaped(right));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    const char c = static_cast<char>(data[0]);
    std::int32_t probe;
    std::memcpy(&probe, data + 1, sizeof probe);
    const std::string_view s(reinterpret_cast<const char *>(data) + 5, size - 5);

    const std::vector<std::string_view> fields = Split(s, c);
    const auto count = static_cast<std::int64_t>(fields.size());
    CHECK(StrFieldCount(s, c) == count, "StrFieldCount(" + Escaped(s) +
                                            ") = " + std::to_string(StrFieldCount(s, c)) +
                                            ", want " + std::to_string(count));

    // Every field of a short list; the ends of a long one, where off-by-one errors live.
    constexpr std::int64_t Ends = 32;
    for (std::int64_t n = 1; n <= count; ++n) {
        if (n > Ends && n <= count - Ends)
            n = count - Ends + 1;
        CheckField(s, c, fields, static_cast<std::int32_t>(n));
    }
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t n : {probe, 0, -1, Min, Max, static_cast<std::int32_t>(count + 1)})
        CheckField(s, c, fields, n);

    std::string stripped;
    for (const std::string_view field : fields)
        stripped += field;
    CHECK(StrStripChar(s, c) == stripped, "StrStripChar(" + Escaped(s) + ")");

    for (const std::int32_t n : {probe, 0, -1, Min, Max})
        CheckLeftRight(s, n);
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(s.size(), 64));
    for (std::int32_t n = 1; n <= length + 1; ++n)
        CheckLeftRight(s, n);
    return 0;
}
