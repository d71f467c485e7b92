/*
 * Decides a list's encoding by walking its bytes and counting where each encoding's structure
 * breaks. Valid UTF-8 settles the matter at once; otherwise the full Shift-JIS count becomes the
 * limit for the UTF-8 count. After a failure both counters step one byte, so a broken sequence
 * cannot hide a good one behind it.
 */
#include "studylist/encoding.h"

#include "base/shiftjisbytes.h"
#include "base/utf8.h"
#include "studylist/cardline.h"

namespace Vantoro::StudyList {

namespace {

// The length of the valid UTF-8 sequence at p, or 0 when the byte there does not begin
// one.
std::size_t Utf8SequenceAt(const unsigned char *p, const unsigned char *end)
{
    // The caller must pass p below end, since this byte is read unchecked.
    const unsigned char b = *p;
    if (b < 0x80)
        return 1;
    std::size_t length;
    // These bounds apply to the second byte alone; later bytes need only be 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first so that p[1] is never read past the end: E3 as the last byte
    // leaves 1 < 3 and gives 0.
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

std::size_t CountShiftJisFailures(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    std::size_t failures = 0;
    while (p < end) {
        const unsigned char b = *p;
        if (Base::IsShiftJisLeadByte(b)) {
            const bool paired =
                end - p >= 2 && ((p[1] >= 0x40 && p[1] <= 0x7E) || (p[1] >= 0x80 && p[1] <= 0xFC));
            failures += paired ? 0 : 1;
            // For 81 20, the 81 fails and the 20 is then judged as a character of its own.
            p += paired ? 2 : 1;
            continue;
        }
        failures += (b == 0x80 || b == 0xA0 || b >= 0xFD) ? 1 : 0;
        ++p;
    }
    return failures;
}

std::size_t CountUtf8Failures(std::string_view text, std::size_t limit)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    std::size_t failures = 0;
    while (p < end && failures < limit) {
        const std::size_t length = Utf8SequenceAt(p, end);
        failures += length == 0 ? 1 : 0;
        p += length == 0 ? 1 : length;
    }
    return failures;
}

TListEncoding DecideEncoding(std::string_view text)
{
    if (Base::IsValidUtf8(text))
        return TListEncoding::Utf8;
    // A count of 0 here makes the UTF-8 loop end before its first byte, and 0 < 0 picks Shift-JIS.
    const std::size_t shiftJis = CountShiftJisFailures(text);
    // UTF-8 must do strictly better, so its count can stop once it ties.
    return CountUtf8Failures(text, shiftJis) < shiftJis ? TListEncoding::Utf8
                                                        : TListEncoding::ShiftJis;
}

} // namespace Vantoro::StudyList
