#include "import/kanjidic_eucjp.h"

#include "import/eucjp.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Vantoro::Import {

namespace {

// A line of plain EUC-JP bytes (IsPlainEucJp), whose words are decoded one after another
// into a text from End on.
struct TPlainEucJpLine {
    using TView = std::string_view;

    char16_t *End;

    // Eight bytes are looked at at once, as a word of codes is a few bytes long.
    static std::size_t WordEnd(std::string_view line, std::size_t begin)
    {
        constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
        const char *const text = line.data();
        const std::size_t size = line.size();
        std::size_t at = begin + 1;
        // The lowest byte of eight is the first in memory only in little-endian order.
        while (std::endian::native == std::endian::little && size - at >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, text + at, 8);
            const std::uint64_t space = eight ^ (Ones * ' '), tab = eight ^ (Ones * '\t');
            // A byte of 0x80 where a byte is zero (exact for the lowest such byte).
            const std::uint64_t zero =
                ((space - Ones) & ~space & Highs) | ((tab - Ones) & ~tab & Highs);
            if (zero != 0)
                return at + std::size_t(std::countr_zero(zero) / 8);
            at += 8;
        }
        while (at < size && text[at] != ' ' && text[at] != '\t')
            ++at;
        return at;
    }

    static std::size_t BraceEnd(std::string_view line, std::size_t begin)
    {
        const std::size_t brace = line.find('}', begin);
        return brace == std::string_view::npos ? line.size() : brace + 1;
    }

    QStringView Decoded(std::string_view bytes)
    {
        const char16_t *const begin = End;
        End = DecodePlainEucJp(bytes, End);
        return QStringView(begin, End - begin);
    }

    // A lead byte of 0x8F begins a code of three bytes, any other one of two.
    static char16_t FirstCharacter(std::string_view word)
    {
        char16_t first = 0;
        DecodePlainEucJp(word.substr(0, static_cast<unsigned char>(word.front()) == 0x8F ? 3 : 2),
                         &first);
        return first;
    }
};

} // namespace

TKanjidicByteReader::TKanjidicByteReader(std::size_t textSize)
    : FText(qsizetype(textSize), Qt::Uninitialized),
      FBegin(reinterpret_cast<char16_t *>(FText.data())), FEnd(FBegin)
{
}

void TKanjidicByteReader::Rewind()
{
    FEnd = FBegin;
}

bool TKanjidicByteReader::Read(std::string_view line, TKanjiEntry &entry, bool keysOnly)
{
    if (!IsPlainEucJp(line))
        return false;
    return ReadPlain(line, entry, keysOnly);
}

bool TKanjidicByteReader::ReadPlain(std::string_view line, TKanjiEntry &entry, bool keysOnly)
{
    std::vector<QStringView> texts = std::move(entry.Texts);
    texts.clear();
    entry = TKanjiEntry();
    entry.Texts = std::move(texts);
    TPlainEucJpLine text{FEnd};
    if (FWords.Read(line, text, entry, keysOnly) != TKanjidicFault::None)
        return false;
    FEnd = text.End;
    return true;
}

std::optional<TKanjiEntry> TKanjidicByteReader::Read(std::string_view line)
{
    if (!IsPlainEucJp(line))
        return std::nullopt;
    // What a line that is no entry decoded is written over by the next.
    TPlainEucJpLine text{FEnd};
    TKanjiEntry entry;
    if (FWords.Read(line, text, entry) != TKanjidicFault::None)
        return std::nullopt;
    FEnd = text.End;
    return entry;
}

} // namespace Vantoro::Import
