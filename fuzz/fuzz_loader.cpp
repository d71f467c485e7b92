// LoadKanjiList against a simple model of the card list, fed through a real file.
//
// The model: the bytes before the first 0x1A; UTF-8 when they decode as UTF-8 (then a
// leading BOM is dropped), Shift-JIS otherwise; without a CR and with an LF the file has
// Unix lines (LF ends a line), otherwise CR ends a line, CR LF is one line end and a lone LF
// is text; a line end as the last bytes opens no line. Each line loses everything up to its
// first "=" and is cut at "|" into three fields, where in Shift-JIS the byte after a lead
// byte is part of that character.

#include "base/cpu.h"
#include "base/errors.h"
#include "base/utf8.h"
#include "check.h"
#include "studylist/cardline.h"
#include "studylist/cardscan.h"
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
#if defined(VANTORO_FAST_UTF8)
    CHECK(!HasSsse3() || IsValidUtf8Ssse3(text) == IsValidUtf8Bytewise(text),
          "the SSSE3 UTF-8 check disagrees on " + Escaped(text));
#endif
    CHECK(IsValidUtf8(text) == IsValidUtf8Bytewise(text),
          "UTF-8 checks disagree on " + Escaped(text));
    if (!shiftJis && text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::vector<TCardPlace> plain = CardPlaces(text, set.UnixLines(), set.Encoding());
    CHECK(plain.size() == model.Records.size(), "CardPlaces count of " + Escaped(file));
#if defined(VANTORO_FAST_CARD_SCAN)
    std::vector<TCardPlace> fast;
    ScanCardsSse2(text, set.UnixLines(), set.Encoding(), fast);
    CHECK(fast == plain, "the SSE2 scan and CardPlaces differ on " + Escaped(file));
#endif
#if defined(VANTORO_FAST_CARD_SCAN_AVX2)
    if (HasAvx2()) {
        fast.clear();
        ScanCardsAvx2(text, set.UnixLines(), set.Encoding(), fast);
        CHECK(fast == plain, "the AVX2 scan and CardPlaces differ on " + Escaped(file));
    }
#endif
    for (const TColumn column : Columns) {
        CHECK(ThrowsIndexError(set, set.Count(), column), "no index error at Count()");
        CHECK(ThrowsIndexError(set, -1, column), "no index error at -1");
    }
    return 0;
}
