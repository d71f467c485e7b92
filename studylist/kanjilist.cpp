#include "studylist/kanjilist.h"

#include "studylist/errors.h"
#include "studylist/strparse.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VANTORO_UTF8_SSSE3 1
#endif

namespace {

constexpr bool IsShiftJisLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// ---------------------------------------------------------------------------------------
// UTF-8 validity. Valid is what the Unicode standard allows: no overlong forms, no
// surrogates (U+D800..U+DFFF), nothing above U+10FFFF, no sequence cut short.

// One sequence at a time, with plain ASCII taken eight bytes at a time.
bool IsValidUtf8Bytewise(const unsigned char *p, const unsigned char *end)
{
    while (p < end) {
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

#if defined(VANTORO_UTF8_SSSE3)

// Sixteen bytes at a time, without a branch per character: the same rules, checked on
// every pair of neighbouring bytes at once. Three 16-entry tables, looked up by the high
// and low half of the previous byte and the high half of the current one, each give the
// set of errors that pair could be; a pair is wrong when all three agree on one. A third
// or fourth byte of a long sequence is the only continuation that may follow a
// continuation; that is checked apart, two and three bytes back.
namespace utf8 {

constexpr int TooShort = 1 << 0;     // a lead byte not followed by a continuation
constexpr int TooLong = 1 << 1;      // a continuation after ASCII
constexpr int Overlong3 = 1 << 2;    // E0 80..9F
constexpr int TooLarge = 1 << 3;     // F4 90..BF, F5..FF 80..BF
constexpr int Surrogate = 1 << 4;    // ED A0..BF
constexpr int Overlong2 = 1 << 5;    // C0, C1
constexpr int TooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr int Overlong4 = 1 << 6;    // F0 80..8F
constexpr int TwoConts = 1 << 7;     // a continuation after a continuation
constexpr int Carry = TooShort | TooLong | TwoConts;

struct TState {
    __m128i Previous;
    __m128i PreviousIncomplete;
    __m128i Error;
};

#define VANTORO_B(x) static_cast<char>(x)

__attribute__((target("ssse3"))) inline void CheckBlock(__m128i input, TState &state)
{
    if (_mm_movemask_epi8(input) == 0) {
        // Plain ASCII: right unless the block before ended inside a sequence.
        state.Error = _mm_or_si128(state.Error, state.PreviousIncomplete);
        state.PreviousIncomplete = _mm_setzero_si128();
        state.Previous = input;
        return;
    }
    const __m128i byte1High = _mm_setr_epi8(
        VANTORO_B(TooLong), VANTORO_B(TooLong), VANTORO_B(TooLong), VANTORO_B(TooLong),
        VANTORO_B(TooLong), VANTORO_B(TooLong), VANTORO_B(TooLong), VANTORO_B(TooLong),
        VANTORO_B(TwoConts), VANTORO_B(TwoConts), VANTORO_B(TwoConts), VANTORO_B(TwoConts),
        VANTORO_B(TooShort | Overlong2), VANTORO_B(TooShort),
        VANTORO_B(TooShort | Overlong3 | Surrogate),
        VANTORO_B(TooShort | TooLarge | TooLarge1000 | Overlong4));
    const __m128i byte1Low = _mm_setr_epi8(
        VANTORO_B(Carry | Overlong3 | Overlong2 | Overlong4), VANTORO_B(Carry | Overlong2),
        VANTORO_B(Carry), VANTORO_B(Carry), VANTORO_B(Carry | TooLarge),
        VANTORO_B(Carry | TooLarge | TooLarge1000), VANTORO_B(Carry | TooLarge | TooLarge1000),
        VANTORO_B(Carry | TooLarge | TooLarge1000), VANTORO_B(Carry | TooLarge | TooLarge1000),
        VANTORO_B(Carry | TooLarge | TooLarge1000), VANTORO_B(Carry | TooLarge | TooLarge1000),
        VANTORO_B(Carry | TooLarge | TooLarge1000), VANTORO_B(Carry | TooLarge | TooLarge1000),
        VANTORO_B(Carry | TooLarge | TooLarge1000 | Surrogate),
        VANTORO_B(Carry | TooLarge | TooLarge1000), VANTORO_B(Carry | TooLarge | TooLarge1000));
    const __m128i byte2High = _mm_setr_epi8(
        VANTORO_B(TooShort), VANTORO_B(TooShort), VANTORO_B(TooShort), VANTORO_B(TooShort),
        VANTORO_B(TooShort), VANTORO_B(TooShort), VANTORO_B(TooShort), VANTORO_B(TooShort),
        VANTORO_B(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4),
        VANTORO_B(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge),
        VANTORO_B(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge),
        VANTORO_B(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge), VANTORO_B(TooShort),
        VANTORO_B(TooShort), VANTORO_B(TooShort), VANTORO_B(TooShort));
    const __m128i low4 = _mm_set1_epi8(0x0F);

    const __m128i prev1 = _mm_alignr_epi8(input, state.Previous, 15);
    const __m128i high1 =
        _mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), low4));
    const __m128i low1 = _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, low4));
    const __m128i high2 =
        _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(input, 4), low4));
    const __m128i special = _mm_and_si128(_mm_and_si128(high1, low1), high2);

    // 0x80 where the byte must be the third or fourth of a sequence.
    const __m128i prev2 = _mm_alignr_epi8(input, state.Previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, state.Previous, 13);
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(VANTORO_B(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(VANTORO_B(0xF0 - 0x80)));
    const __m128i must = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(VANTORO_B(0x80)));
    state.Error = _mm_or_si128(state.Error, _mm_xor_si128(must, special));

    // Non-zero where the block ends inside a sequence: a lead byte among its last three
    // that needs more bytes than the block has left.
    const __m128i lastValid =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, VANTORO_B(0xF0 - 1),
                      VANTORO_B(0xE0 - 1), VANTORO_B(0xC0 - 1));
    state.PreviousIncomplete = _mm_subs_epu8(input, lastValid);
    state.Previous = input;
}

#undef VANTORO_B

__attribute__((target("ssse3"))) inline bool NoError(__m128i error)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

__attribute__((target("ssse3"))) bool IsValidUtf8Blockwise(const unsigned char *p, std::size_t n)
{
    TState state{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), state);
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16)), state);
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 32)), state);
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 48)), state);
        if (!NoError(state.Error))
            return false; // a Shift-JIS list stops here, at its first kana or kanji
    }
    for (; i + 16 <= n; i += 16)
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), state);
    // The rest padded with NUL bytes, which end any sequence left open: always one such
    // block, so that a sequence cut short by the end of the text is an error.
    alignas(16) unsigned char tail[16] = {};
    if (n > i)
        std::memcpy(tail, p + i, n - i);
    CheckBlock(_mm_load_si128(reinterpret_cast<const __m128i *>(tail)), state);
    return NoError(state.Error);
}

} // namespace utf8

bool HasSsse3()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

#endif // VANTORO_UTF8_SSSE3

// ---------------------------------------------------------------------------------------
// Scanning the list.

struct TLineEnds {
    std::size_t Cr = 0;
    std::size_t Lf = 0;
};

TLineEnds CountLineEnds(std::string_view bytes)
{
    TLineEnds ends;
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Byte-wide counters, each match subtracting -1; summed before any can overflow.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i crCount = _mm_setzero_si128();
        __m128i lfCount = _mm_setzero_si128();
        const std::size_t stop = std::min(n - (n - i) % 16, i + 255 * 16);
        for (; i < stop; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            crCount = _mm_sub_epi8(crCount, _mm_cmpeq_epi8(v, cr));
            lfCount = _mm_sub_epi8(lfCount, _mm_cmpeq_epi8(v, lf));
        }
        const __m128i crSum = _mm_sad_epu8(crCount, _mm_setzero_si128());
        const __m128i lfSum = _mm_sad_epu8(lfCount, _mm_setzero_si128());
        ends.Cr += static_cast<std::size_t>(_mm_cvtsi128_si32(crSum)) +
                   static_cast<std::size_t>(_mm_extract_epi16(crSum, 4));
        ends.Lf += static_cast<std::size_t>(_mm_cvtsi128_si32(lfSum)) +
                   static_cast<std::size_t>(_mm_extract_epi16(lfSum, 4));
    }
#endif
    for (; i < n; ++i) {
        ends.Cr += p[i] == '\r';
        ends.Lf += p[i] == '\n';
    }
    return ends;
}

// Which bytes of a Shift-JIS text are the second byte of a character. A byte that cannot
// be a lead byte always ends what came before it, so characters start afresh after it;
// in a run of bytes that could be lead bytes, the first starts a character and takes the
// next byte, the third does again, and so on, the byte after the run included. Lines
// and keys end at bytes that cannot be lead bytes, so this agrees with walking each card
// from its first byte. Carry is whether the byte before the chunk takes the first one.
inline std::uint64_t SecondBytes(std::uint64_t leads, std::uint64_t &carry)
{
    constexpr std::uint64_t Even = 0x5555555555555555ull;
    const std::uint64_t taken = carry;
    leads &= ~taken; // a byte taken as a second byte leads nothing
    const std::uint64_t starts = leads & ~(leads << 1);
    // Adding its first bit to a run carries through it and clears it: adding the first
    // bits of the runs that start at an even place leaves those runs out of the sum. In
    // those runs a byte at an even place takes the next one; in the others, at an odd one.
    const std::uint64_t evenRuns = leads & ~(leads + (starts & Even));
    const std::uint64_t oddRuns = leads & ~evenRuns;
    const std::uint64_t second = ((evenRuns << 1) & ~Even) | ((oddRuns << 1) & Even) | taken;
    carry = (leads >> 63) & ~(second >> 63) & 1;
    return second;
}

// Calls mark(position), in order, for each line end, "=" and "|" of the text, leaving
// out in Shift-JIS a "|" that is the second byte of a character.
template <char LineEnd, bool ShiftJis, class F> void ForEachMark(std::string_view bytes, F &&mark)
{
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8(LineEnd);
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i bar = _mm_set1_epi8('|');
    std::uint64_t carry = 0;
    // Sixteen bytes: the marks, and in Shift-JIS the bytes 81..9F and E0..FC.
    const auto scan16 = [&](const char *at, std::uint64_t &marks, std::uint64_t &bars,
                            std::uint64_t &leads, int shift) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(v, lineEnd), _mm_cmpeq_epi8(v, equals));
        marks |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(stops)))
                 << shift;
        bars |= static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, bar))))
                << shift;
        if constexpr (ShiftJis) {
            const __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0x81)));
            const __m128i high = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)));
            const __m128i inLow =
                _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(0x9F - 0x81)), low);
            const __m128i inHigh =
                _mm_cmpeq_epi8(_mm_min_epu8(high, _mm_set1_epi8(0xFC - 0xE0)), high);
            leads |= static_cast<std::uint64_t>(
                         static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(inLow, inHigh))))
                     << shift;
        }
    };
    const auto chunk = [&](const char *at, std::size_t base) {
        std::uint64_t marks = 0, bars = 0, leads = 0;
        for (int k = 0; k < 4; ++k)
            scan16(at + 16 * k, marks, bars, leads, 16 * k);
        if constexpr (ShiftJis)
            bars &= ~SecondBytes(leads, carry);
        for (std::uint64_t m = marks | bars; m != 0; m &= m - 1)
            mark(base + static_cast<std::size_t>(__builtin_ctzll(m)));
    };
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        chunk(p + i, i);
    if (i < n) {
        // The rest padded with NUL bytes, which are no mark and no lead byte.
        alignas(16) char tail[64] = {};
        std::memcpy(tail, p + i, n - i);
        chunk(tail, i);
    }
#else
    bool second = false; // whether this byte is the second byte of a character
    for (std::size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == LineEnd || c == '=' || (c == '|' && !second))
            mark(i);
        second = ShiftJis && !second && IsShiftJisLeadByte(static_cast<unsigned char>(c));
    }
#endif
}

// Where one line's card lies in the text: its first byte, after the key if there is one,
// and the lengths of its three fields; a field without its separator has length 0.
struct TCardPlace {
    std::size_t Start;
    std::uint32_t Length[3];
};

// One pass over the text, stopping only at line ends, "=" and "|". Calls card(place) for
// each line, giving what cutting the text into lines, StripKeyPrefixes and SplitCardLine
// give one after the other, without a list of lines in between:
// - lines: with LineEnd CR, each CR ends a line and an LF right after it belongs to that
//   line end, a lone LF is text; with LineEnd LF (a Unix file) each LF ends a line; a line
//   end as the last bytes makes no extra line;
// - the first "=" of a line drops it and all before it, any "|" seen so far included;
// - the first three separators after that cut the three fields; in Shift-JIS a "|" that
//   is the second byte of a character is no separator (ForEachMark leaves it out).
template <char LineEnd, bool ShiftJis, class F> void ScanCards(std::string_view bytes, F &&card)
{
    const std::size_t n = bytes.size();
    std::size_t lineStart = 0;
    std::size_t content = 0;
    bool keyed = false;
    int separators = 0;
    std::size_t separator[3] = {};

    const auto endLine = [&](std::size_t end) {
        if (end - content > std::numeric_limits<std::uint32_t>::max())
            throw EInOutError(EFBIG);
        const std::size_t end0 = separators > 0 ? separator[0] : end;
        const std::size_t end1 = separators > 1 ? separator[1] : end;
        const std::size_t end2 = separators > 2 ? separator[2] : end;
        TCardPlace place;
        place.Start = content;
        place.Length[0] = static_cast<std::uint32_t>(end0 - content);
        place.Length[1] = separators > 0 ? static_cast<std::uint32_t>(end1 - end0 - 1) : 0;
        place.Length[2] = separators > 1 ? static_cast<std::uint32_t>(end2 - end1 - 1) : 0;
        card(place);
    };
    ForEachMark<LineEnd, ShiftJis>(bytes, [&](std::size_t at) {
        const char c = bytes[at];
        if (c == LineEnd) {
            endLine(at);
            lineStart = at + 1;
            if (LineEnd == '\r' && lineStart < n && bytes[lineStart] == '\n')
                ++lineStart;
            content = lineStart;
            keyed = false;
            separators = 0;
        } else if (c == '=') {
            if (!keyed) {
                keyed = true;
                content = at + 1;
                separators = 0;
            }
        } else if (separators < 3) {
            separator[separators++] = at;
        }
    });
    if (lineStart < n)
        endLine(n);
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
#if defined(VANTORO_UTF8_SSSE3)
    if (HasSsse3())
        return utf8::IsValidUtf8Blockwise(p, bytes.size());
#endif
    return IsValidUtf8Bytewise(p, p + bytes.size());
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
    const TLineEnds ends = CountLineEnds(bytes);
    set.FUnixLines = ends.Cr == 0 && ends.Lf > 0;

    // The whole file is read before anything is split. Each line end ends one line, so
    // there are as many lines or one more: room for the records is taken once.
    // Counts and field lengths are 32-bit; only a list of several gigabytes can exceed them.
    constexpr auto MaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    const std::size_t lineEnds = set.FUnixLines ? ends.Lf : ends.Cr;
    if (lineEnds > MaxCount)
        throw EInOutError(EFBIG);
    set.FRecords.reserve(lineEnds + 1);
    PrepareBlock(set.FRecords.data(), set.FRecords.capacity() * sizeof(TRecordSet::TRecord));

    const auto offset = static_cast<std::uint64_t>(bytes.data() - set.FBytes.Data());
    const auto add = [&](const TCardPlace &place) {
        TRecordSet::TRecord record;
        record.Start = offset + place.Start;
        for (int k = 0; k < 3; ++k)
            record.Length[k] = place.Length[k];
        set.FRecords.push_back(record);
    };
    const bool shiftJis = set.FEncoding == TListEncoding::ShiftJis;
    if (set.FUnixLines)
        shiftJis ? ScanCards<'\n', true>(bytes, add) : ScanCards<'\n', false>(bytes, add);
    else
        shiftJis ? ScanCards<'\r', true>(bytes, add) : ScanCards<'\r', false>(bytes, add);
    if (set.FRecords.size() > MaxCount)
        throw EInOutError(EFBIG);
    return set;
}
