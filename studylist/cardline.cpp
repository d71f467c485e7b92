/*
 * Turns a card list into places, each an offset and three lengths, without copying text.
 * CardPlaces runs the steps in order: SplitLines makes views into the text, StripKeyPrefixes
 * narrows them in place, and SplitCardLine cuts each into fields. The views point into the
 * caller's bytes, so the text must outlive them.
 */
#include "studylist/cardline.h"

#include "base/errors.h"
#include "base/shiftjisbytes.h"
#include "studylist/strparse.h"

#include <cerrno>
#include <limits>

namespace Vantoro::StudyList {

bool UsesUnixLines(std::string_view text)
{
    return text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos;
}

std::vector<std::string_view> SplitLines(std::string_view text, bool unixLines)
{
    const char lineEnd = unixLines ? '\n' : '\r';
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(lineEnd, start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over the LF of a CR LF pair: in "a\r\nb" the CR is at 1, start becomes 2, then 3.
        // Otherwise the second line would be "\nb".
        start = end + 1;
        if (!unixLines && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

void StripKeyPrefixes(std::vector<std::string_view> &lines)
{
    for (std::string_view &line : lines) {
        const std::size_t at = line.find('=');
        if (at != std::string_view::npos)
            line.remove_prefix(at + 1);
    }
}

TCardFields SplitCardLine(std::string_view line, TListEncoding encoding)
{
    TCardFields fields;
    if (encoding == TListEncoding::Utf8) {
        for (int k = 0; k < 3; ++k)
            fields.Field[k] = StrGetFieldView(line, k + 1, '|');
        return fields;
    }
    int field = 0;
    std::size_t begin = 0;
    std::size_t i = 0;
    while (i < line.size() && field < 3) {
        const auto b = static_cast<unsigned char>(line[i]);
        // The second byte is skipped unchecked: in 83 7C 7C only the last 7C separates. A lead
        // byte that ends the line counts as one byte.
        if (Base::IsShiftJisLeadByte(b) && i + 1 < line.size()) {
            i += 2;
        } else if (b == '|') {
            fields.Field[field++] = line.substr(begin, i - begin);
            begin = ++i;
        } else {
            ++i;
        }
    }
    // After "a|b" field is 1 and takes "b". After a third bar it is 3, past the array, and the
    // rest is dropped.
    if (field < 3)
        fields.Field[field] = line.substr(begin);
    return fields;
}

std::vector<TCardPlace> CardPlaces(std::string_view text, bool unixLines, TListEncoding encoding)
{
    std::vector<std::string_view> lines = SplitLines(text, unixLines);
    StripKeyPrefixes(lines);
    std::vector<TCardPlace> places;
    places.reserve(lines.size());
    for (const std::string_view line : lines) {
        // Field lengths are 32-bit; only a line of several gigabytes can exceed them.
        if (line.size() > std::numeric_limits<std::uint32_t>::max())
            throw Base::EInOutError(EFBIG);
        const TCardFields fields = SplitCardLine(line, encoding);
        TCardPlace place;
        // Counted from behind the key: "k=a|b" at the start of the text gives Start 2 and lengths
        // 1, 1, 0.
        place.Start = static_cast<std::uint64_t>(line.data() - text.data());
        for (int k = 0; k < 3; ++k)
            place.Length[k] = static_cast<std::uint32_t>(fields.Field[k].size());
        places.push_back(place);
    }
    return places;
}

} // namespace Vantoro::StudyList
