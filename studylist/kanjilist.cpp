#include "studylist/kanjilist.h"

#include "studylist/errors.h"
#include "studylist/strparse.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

bool IsShiftJisLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::size_t CountByte(std::string_view bytes, char c)
{
    std::size_t count = 0;
    const char *at = bytes.data();
    const char *end = at + bytes.size();
    while (const void *hit = std::memchr(at, c, static_cast<std::size_t>(end - at))) {
        ++count;
        at = static_cast<const char *>(hit) + 1;
    }
    return count;
}

// Lines by the list's line convention: each CR ends a line, a CR LF pair is one line end
// and a lone LF stays inside its line; in a Unix file (no CR at all) each LF ends a line.
// A line end as the last bytes makes no extra line.
std::vector<std::string_view> ReadLines(std::string_view bytes, bool unixLines)
{
    const char lineEnd = unixLines ? '\n' : '\r';
    std::vector<std::string_view> lines;
    lines.reserve(CountByte(bytes, lineEnd) + 1);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto *hit =
            static_cast<const char *>(std::memchr(bytes.data() + at, lineEnd, bytes.size() - at));
        const std::size_t end = hit ? static_cast<std::size_t>(hit - bytes.data()) : bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
        if (!unixLines && hit && at < bytes.size() && bytes[at] == '\n')
            ++at;
    }
    return lines;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Plain ASCII runs eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k <= more; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += more + 1;
    }
    return true;
}

std::string_view TRecordSet::Text(std::int64_t index, TColumn column) const
{
    if (index < 0 || index >= static_cast<std::int64_t>(FRecords.size()))
        throw EListIndexError(index);
    const TRecord &record = FRecords[static_cast<std::size_t>(index)];
    const int field = static_cast<int>(column);
    // A missing field has no place in the buffer.
    if (record.Length[field] == 0)
        return {};
    std::uint64_t start = record.Start;
    for (int k = 0; k < field; ++k)
        start += record.Length[k] + 1;
    return {FBytes.Data() + start, record.Length[field]};
}

void TRecordSet::Clear()
{
    FRecords.clear();
    FRecords.shrink_to_fit();
    FBytes.Clear();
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
        if (IsShiftJisLeadByte(b) && i + 1 < line.size()) {
            i += 2;
        } else if (b == '|') {
            fields.Field[field++] = line.substr(begin, i - begin);
            begin = ++i;
        } else {
            ++i;
        }
    }
    if (field < 3)
        fields.Field[field] = line.substr(begin);
    return fields;
}

TRecordSet LoadKanjiList(const std::string &path)
{
    TRecordSet set;
    {
        TTextFile file(path);
        set.FBytes = file.ReadToEndMark();
        file.Close();
    }
    std::string_view bytes = set.FBytes.View();

    set.FEncoding = IsValidUtf8(bytes) ? TListEncoding::Utf8 : TListEncoding::ShiftJis;
    if (set.FEncoding == TListEncoding::Utf8 && bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    set.FUnixLines = bytes.find('\r') == std::string_view::npos &&
                     bytes.find('\n') != std::string_view::npos;

    // The whole file is read before anything is split.
    std::vector<std::string_view> lines = ReadLines(bytes, set.FUnixLines);
    StripKeyPrefixes(lines);
    // Counts and field lengths are 32-bit; only a list of several gigabytes can exceed them.
    if (lines.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EInOutError(EFBIG);

    set.FRecords.reserve(lines.size());
    for (const std::string_view line : lines) {
        if (line.size() > std::numeric_limits<std::uint32_t>::max())
            throw EInOutError(EFBIG);
        const TCardFields fields = SplitCardLine(line, set.FEncoding);
        TRecordSet::TRecord record{};
        record.Start = static_cast<std::uint64_t>(fields.Field[0].data() - set.FBytes.Data());
        for (int k = 0; k < 3; ++k)
            record.Length[k] = static_cast<std::uint32_t>(fields.Field[k].size());
        set.FRecords.push_back(record);
    }
    return set;
}
