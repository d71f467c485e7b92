#include "import/kanjidic_eucjp.h"

#include "import/eucjp.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Vantoro::Import {

namespace {

bool IsHiragana(char16_t c)
{
    return c >= 0x3041 && c <= 0x309F;
}

bool IsKatakana(char16_t c)
{
    return c >= 0x30A0 && c <= 0x30FF;
}

// A code field of a letter and digits only, such as "G8", "S12" or "F1509"; 0 otherwise.
// A word with a byte of a longer character has a character that is no digit, so its
// bytes give what its characters do.
int NumberField(std::string_view token, char letter)
{
    if (token.size() < 2 || token.size() > 6 || token.front() != letter)
        return 0;
    int value = 0;
    for (const char c : token.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The bytes of the EUC-JP code that begins with lead, in a plain text.
std::size_t CodeSize(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead == 0x8F ? 3 : 2;
}

// Where the word that begins at begin ends: at the first blank (space or tab) after it,
// or at size. Eight bytes are looked at at once, as a word of codes is a few bytes long.
std::size_t WordEnd(const char *text, std::size_t begin, std::size_t size)
{
    constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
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

} // namespace

TKanjidicByteReader::TKanjidicByteReader(std::size_t textSize)
    : FText(qsizetype(textSize), Qt::Uninitialized),
      FEnd(reinterpret_cast<char16_t *>(FText.data()))
{
}

QStringView TKanjidicByteReader::Decoded(std::string_view bytes)
{
    const char16_t *const begin = FEnd;
    FEnd = DecodePlainEucJp(bytes, FEnd);
    return QStringView(begin, FEnd - begin);
}

// In plain EUC-JP, blanks, braces, digits and letters are the bytes they are, and no byte
// of a longer character is one of them, so the words are those of the decoded line.
std::optional<TKanjiEntry> TKanjidicByteReader::Read(std::string_view line)
{
    if (!IsPlainEucJp(line))
        return std::nullopt;
    char16_t *const start = FEnd;
    const auto notAnEntry = [&] {
        FEnd = start;
        return std::optional<TKanjiEntry>();
    };
    TKanjiEntry entry;
    FOn.clear();
    FKun.clear();
    FMeanings.clear();
    bool readingsDone = false;
    std::size_t count = 0;
    std::string_view last;
    const std::size_t size = line.size();
    const char *const text = line.data();
    std::size_t i = 0;
    while (i < size) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end;
        if (text[i] == '{') {
            end = line.find('}', i);
            end = end == std::string_view::npos ? size : end + 1;
        } else {
            end = WordEnd(text, i, size);
        }
        const std::string_view word = line.substr(i, end - i);
        i = end;
        last = word;
        if (count++ == 0) {
            // Only a Han character is a kanji of the dictionary.
            const QStringView kanji = Decoded(word);
            if (kanji.size() != 1 || kanji.front().isSurrogate() ||
                QChar::script(char32_t(kanji.front().unicode())) != QChar::Script_Han)
                return notAnEntry();
            entry.Kanji = kanji.front().unicode();
            entry.KanjiText = kanji;
            continue;
        }
        Take(word, entry, readingsDone);
    }
    if (count < 2 || (last.starts_with('{') && !last.ends_with('}')))
        return notAnEntry();

    entry.Texts.reserve(FOn.size() + FKun.size() + FMeanings.size());
    entry.Texts.insert(entry.Texts.end(), FOn.begin(), FOn.end());
    entry.Texts.insert(entry.Texts.end(), FKun.begin(), FKun.end());
    entry.Texts.insert(entry.Texts.end(), FMeanings.begin(), FMeanings.end());
    entry.OnCount = static_cast<std::uint32_t>(FOn.size());
    entry.KunCount = static_cast<std::uint32_t>(FKun.size());
    return entry;
}

void TKanjidicByteReader::Take(std::string_view word, TKanjiEntry &entry, bool &readingsDone)
{
    const char lead = word.front();
    if (lead == '{') {
        std::string_view meaning = word.substr(1);
        if (meaning.ends_with('}'))
            meaning.remove_suffix(1);
        FMeanings.push_back(Decoded(meaning));
        return;
    }
    // Most words are codes of other dictionaries and indexes, which no card shows.
    if (static_cast<unsigned char>(lead) < 0x80 && lead != '-' && lead != 'G' && lead != 'S' &&
        lead != 'F' && lead != 'J' && lead != 'T')
        return;
    if (word == "T1" || word == "T2") {
        readingsDone = true;
        return;
    }
    std::string_view kana = word;
    while (kana.starts_with('-'))
        kana.remove_prefix(1);
    if (!kana.empty() && static_cast<unsigned char>(kana.front()) >= 0x80) {
        char16_t first = 0;
        DecodePlainEucJp(kana.substr(0, CodeSize(static_cast<unsigned char>(kana.front()))),
                         &first);
        if (IsKatakana(first) || IsHiragana(first)) {
            if (!readingsDone)
                (IsKatakana(first) ? FOn : FKun).push_back(Decoded(word));
            return;
        }
    }
    if (const int grade = NumberField(word, 'G'); grade != 0 && entry.Grade == 0)
        entry.Grade = grade;
    // Later S fields are common miscounts of the strokes, not the count.
    else if (const int strokes = NumberField(word, 'S'); strokes != 0 && entry.Strokes == 0)
        entry.Strokes = strokes;
    else if (const int frequency = NumberField(word, 'F'); frequency != 0 && entry.Frequency == 0)
        entry.Frequency = frequency;
    else if (const int jlpt = NumberField(word, 'J'); jlpt != 0 && entry.Jlpt == 0)
        entry.Jlpt = jlpt;
}

} // namespace Vantoro::Import
