#include "studylist/strparse.h"

#include <algorithm>
#include <limits>

namespace Vantoro::StudyList {

namespace {

// The one copy rule of this module: an empty text, a start past the end or a negative
// count give the empty text; a start before 1 moves to 1 with the count unchanged; the
// copy stops at the end of the text. Start and count arrive widened so nothing overflows.
std::string_view Copy(std::string_view s, std::int64_t start, std::int64_t count)
{
    const auto length = static_cast<std::int64_t>(s.size());
    if (s.empty() || start > length || count < 0)
        return {};
    if (start < 1)
        start = 1;
    const std::int64_t available = length - start + 1;
    return s.substr(static_cast<std::size_t>(start - 1),
                    static_cast<std::size_t>(std::min(count, available)));
}

} // namespace

std::string StrLeft(std::string_view s, std::int32_t n)
{
    return std::string(Copy(s, 1, n));
}

std::string StrRight(std::string_view s, std::int32_t n)
{
    const auto length = static_cast<std::int64_t>(s.size());
    return std::string(Copy(s, length - n + 1, n));
}

std::string StrStripChar(std::string_view s, char c)
{
    std::string out;
    out.reserve(s.size());
    std::copy_if(s.begin(), s.end(), std::back_inserter(out), [c](char b) { return b != c; });
    return out;
}

std::int32_t StrFieldCount(std::string_view s, char c)
{
    // The number of separators plus one; a text with more separators than a 32-bit count
    // holds cannot occur in practice, and saturating keeps every field reachable.
    const auto separators = static_cast<std::int64_t>(std::count(s.begin(), s.end(), c));
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(separators + 1, std::numeric_limits<std::int32_t>::max()));
}

std::string_view StrGetFieldView(std::string_view s, std::int32_t n, char c)
{
    // Equivalent to appending one separator and cutting n fields off the front: field n
    // runs from just after the (n-1)-th separator to the n-th one or to the end.
    if (n < 1)
        return {};
    std::size_t begin = 0;
    for (std::int32_t field = 1; field < n; ++field) {
        const std::size_t at = s.find(c, begin);
        if (at == std::string_view::npos)
            return {};
        begin = at + 1;
    }
    const std::size_t end = s.find(c, begin);
    return s.substr(begin, end == std::string_view::npos ? s.size() - begin : end - begin);
}

std::string StrGetField(std::string_view s, std::int32_t n, char c)
{
    return std::string(StrGetFieldView(s, n, c));
}

} // namespace Vantoro::StudyList
