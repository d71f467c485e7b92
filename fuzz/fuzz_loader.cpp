// LoadKanjiList against a simple model of the card list, fed through a real file.
//
// The model: the bytes before the first 0x1A; UTF-8 when they decode as UTF-8 (then a
// leading BOM is dropped), Shift-JIS otherwise; without a CR and with an LF the file has
// Unix lines (LF ends a line), otherwise CR ends a line, CR LF is one line end and a lone LF
// is text; a line end as the last bytes opens no line. Each line loses everything up to its
// first "=" and is cut at "|" into three fields, where in Shift-JIS the byte after a lead
// byte is part of that character.
//
// The fast scans and UTF-8 checks are held to the plain rules on the input as it is, and
// on the input set in valid text at an offset its first bytes give: a fuzzed text is
// almost always invalid UTF-8, or holds a CR, within its first 64-byte block, so as it is
// it meets the fast paths' later blocks and their edges hardly ever.

#include "base/cpu.h"
#include "base/errors.h"
#include "base/utf8.h"
#include "check.h"
#include "studylist/cardline.h"
#include "studylist/cardscan.h"
#include "studylist/encoding.h"
#include "studylist/kanjilist.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;

namespace {

// The length of the character at i when it decodes, else 0: overlong forms, surrogates
// and values past U+10FFFF do not.
std::size_t DecodedLength(std::string_view bytes, std::size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    int length;
    std::uint32_t code;
    if (b < 0x80) {
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2;
        code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - i < static_cast<std::size_t>(length))
        return 0;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    static const std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return static_cast<std::size_t>(length);
}

// Bytes that begin no character that decodes; each is passed over alone.
std::size_t Utf8Failures(std::string_view bytes)
{
    std::size_t failures = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = DecodedLength(bytes, i);
        failures += length == 0;
        i += length == 0 ? 1 : length;
    }
    return failures;
}

// Lead bytes without a second byte 40..7E or 80..FC, and 80, A0, FD..FF on their own.
std::size_t ShiftJisFailures(std::string_view bytes)
{
    std::size_t failures = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            if ((next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC))
                ++i;
            else
                ++failures;
        } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            ++failures;
        }
    }
    return failures;
}

bool IsLeadByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

struct TModel {
    bool ShiftJis = false;
    bool Unix = false;
    std::vector<std::string> Lines; // before their keys are cut off
    std::vector<std::vector<std::string>> Records;
};

std::vector<std::string> SplitAt(std::string_view text, char c)
{
    std::vector<std::string> parts(1);
    for (const char b : text) {
        if (b == c)
            parts.emplace_back();
        else
            parts.back() += b;
    }
    return parts;
}

TModel Model(std::string_view file)
{
    TModel model;
    std::string_view bytes = file.substr(0, file.find('\x1A'));
    // Valid UTF-8 is UTF-8; otherwise the encoding in which fewer bytes fail, Shift-JIS
    // on a tie.
    const std::size_t utf8 = Utf8Failures(bytes);
    model.ShiftJis = utf8 > 0 && ShiftJisFailures(bytes) <= utf8;
    if (!model.ShiftJis && bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    model.Unix =
        bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos;

    std::vector<std::string> lines = SplitAt(bytes, model.Unix ? '\n' : '\r');
    if (!model.Unix) {
        for (std::size_t k = 1; k < lines.size(); ++k) {
            if (lines[k].starts_with('\n'))
                lines[k].erase(0, 1);
        }
    }
    if (lines.back().empty())
        lines.pop_back();
    model.Lines = lines;

    for (std::string &line : lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            line.erase(0, equals + 1);
        std::vector<std::string> fields(1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (model.ShiftJis && IsLeadByte(line[i]) && i + 1 < line.size()) {
                fields.back() += line.substr(i, 2);
                ++i;
            } else if (line[i] == '|') {
                fields.emplace_back();
            } else {
                fields.back() += line[i];
            }
        }
        fields.resize(3);
        model.Records.push_back(std::move(fields));
    }
    return model;
}

// No "|" that is not the second byte of a Shift-JIS character.
bool HasSeparator(std::string_view text, bool shiftJis)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shiftJis && IsLeadByte(text[i]))
            ++i;
        else if (text[i] == '|')
            return true;
    }
    return false;
}

bool ThrowsIndexError(const TRecordSet &set, std::int64_t index, TColumn column)
{
    try {
        set.Text(index, column);
    } catch (const EListIndexError &) {
        return true;
    }
    return false;
}

// Exactly n bytes of valid text: ASCII; ASCII with UTF-8 characters of two, three and
// four bytes; or cards with kanji ended by LF.
std::string Filler(std::size_t n, int kind)
{
    static const std::vector<std::string> Units[] = {
        {"a"},
        {"a", "\xC3\xA9", "b", "\xE7\xAB\xB9", "c", "\xF0\x9F\x98\x80"},
        {"k", "=", "\xE7\xAB\xB9", "|", "\xE3\x81\x9F", "|", "b", "\n"}};
    const std::vector<std::string> &units = Units[kind % 3];
    std::string bytes;
    for (std::size_t k = 0; bytes.size() + units[k % units.size()].size() <= n; ++k)
        bytes += units[k % units.size()];
    return bytes + std::string(n - bytes.size(), 'a');
}

// Every fast path against the plain rules on text, whatever its encoding and line ends:
// the UTF-8 checks against the bytewise one, the scans against CardPlaces with both line
// conventions in both encodings.
void CheckFastPaths(std::string_view text)
{
    const bool valid = IsValidUtf8Bytewise(text);
#if defined(VANTORO_FAST_UTF8)
    CHECK(!HasSsse3() || IsValidUtf8Ssse3(text) == valid,
          "the SSSE3 UTF-8 check disagrees on " + Escaped(text));
#endif
#if defined(VANTORO_FAST_UTF8_AVX2)
    CHECK(!HasAvx2() || IsValidUtf8Avx2(text) == valid,
          "the AVX2 UTF-8 check disagrees on " + Escaped(text));
#endif
    CHECK(IsValidUtf8(text) == valid, "UTF-8 checks disagree on " + Escaped(text));
    CHECK((CountUtf8Failures(text) == 0) == valid,
          "the failing UTF-8 bytes and the UTF-8 check disagree on " + Escaped(text));
#if defined(VANTORO_FAST_CARD_SCAN)
    const bool hasCr = text.find('\r') != std::string_view::npos;
    for (const bool unixLines : {false, true})
        for (const TListEncoding encoding : {TListEncoding::Utf8, TListEncoding::ShiftJis}) {
            // Read as a Unix file, a text with a CR stops there and is read again.
            const bool stops = unixLines && hasCr;
            const bool validShiftJis =
                encoding == TListEncoding::Utf8 || CountShiftJisFailures(text) == 0;
            const std::vector<TCardPlace> plain =
                stops ? std::vector<TCardPlace>{} : CardPlaces(text, unixLines, encoding);
            const auto check = [&](const char *name, auto scan) {
                std::vector<TCardPlace> fast;
                const TScanFindings found = scan(text, unixLines, encoding, fast);
                CHECK(found.FoundCr == stops &&
                          (stops || (found.ValidShiftJis == validShiftJis && fast == plain)),
                      std::string("the ") + name + " scan and CardPlaces differ on " +
                          Escaped(text) + (unixLines ? " with LF" : " with CR") + " line ends in " +
                          (encoding == TListEncoding::Utf8 ? "UTF-8" : "Shift-JIS"));
            };
            check("SSE2", ScanCardsSse2);
#if defined(VANTORO_FAST_CARD_SCAN_AVX2)
            if (HasAvx2())
                check("AVX2", ScanCardsAvx2);
#endif
        }
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const int fd = memfd_create("fuzz_loader", MFD_CLOEXEC);
    CHECK(fd >= 0, "memfd_create failed");
    CHECK(write(fd, data, size) == static_cast<ssize_t>(size), "short write to the memfd");
    const TRecordSet set = LoadKanjiList("/proc/self/fd/" + std::to_string(fd));
    close(fd);

    const TModel model = Model(file);
    const bool shiftJis = set.Encoding() == TListEncoding::ShiftJis;
    CHECK(shiftJis == model.ShiftJis, std::string("encoding of ") + Escaped(file) + " is " +
                                          (shiftJis ? "Shift-JIS" : "UTF-8"));
    CHECK(set.UnixLines() == model.Unix, "line convention of " + Escaped(file));
    CHECK(set.Count() == static_cast<std::int32_t>(model.Records.size()),
          "record count of " + Escaped(file) + " is " + std::to_string(set.Count()) + ", want " +
              std::to_string(model.Records.size()));

    constexpr TColumn Columns[] = {TColumn::Kanj, TColumn::Pron, TColumn::Mean};
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::string_view text = set.Text(i, Columns[k]);
            const std::string &want = model.Records[static_cast<std::size_t>(i)][k];
            CHECK(text.find_first_of("\r\x1A") == std::string_view::npos &&
                      !(model.Unix && text.find('\n') != std::string_view::npos) &&
                      !HasSeparator(text, shiftJis),
                  "record " + std::to_string(i) +
                      " holds a line end or separator: " + Escaped(text));
            CHECK(text == want, "record " + std::to_string(i) + " column " + std::to_string(k) +
                                    " of " + Escaped(file) + " is " + Escaped(text) + ", want " +
                                    Escaped(want));
        }
    }
    // The loader used the fast scan or the plain rules; both must give the same places, and
    // the fast UTF-8 check the plain one's answer.
    std::string_view text = file.substr(0, std::min(file.find('\x1A'), file.size()));
    CheckFastPaths(text);
    if (!shiftJis && text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    CHECK(CardPlaces(text, set.UnixLines(), set.Encoding()).size() == model.Records.size(),
          "CardPlaces count of " + Escaped(file));
    // The rest of the input set in valid text: its first byte gives the offset, up to four
    // blocks, its second the kind of text and whether the text goes on after it.
    if (size >= 2) {
        const std::size_t after = data[1] & 4 ? 70 : 0;
        CheckFastPaths(Filler(data[0], data[1]) + std::string(file.substr(2)) +
                       Filler(after, data[1]));
    }
    for (const TColumn column : Columns) {
        CHECK(ThrowsIndexError(set, set.Count(), column), "no index error at Count()");
        CHECK(ThrowsIndexError(set, -1, column), "no index error at -1");
    }
    return 0;
}
