#pragma once

// The words of a KANJIDIC line read into an entry, once for a line of characters and for
// a line of plain EUC-JP bytes. In plain EUC-JP, blanks, braces, digits and letters are
// the bytes they are, and no byte of a longer character is one of them, so the words of
// the bytes are those of the decoded line; a reader of bytes decodes only the words it
// keeps.

#include "import/kanjicards.h"

#include <QChar>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

// What keeps a line from being an entry.
enum class TKanjidicFault {
    None,
    NotAnEntry,     // not one Han character first, or nothing after it
    BraceNotClosed, // the last word opens a meaning and never closes it
};

namespace KanjidicWords {

// A unit of a line as the ASCII character it is; 0x80 or more for any unit of another
// character.
inline char16_t Ascii(char unit)
{
    return static_cast<unsigned char>(unit);
}
inline char16_t Ascii(QChar unit)
{
    return unit.unicode();
}

template <class TView> TView Slice(TView text, std::size_t from, std::size_t size)
{
    return TView(text.data() + from, size);
}

inline bool IsHiragana(char16_t c)
{
    return c >= 0x3041 && c <= 0x309F;
}

inline bool IsKatakana(char16_t c)
{
    return c >= 0x30A0 && c <= 0x30FF;
}

// A code field of a letter and digits only, such as "G8", "S12" or "F1509"; 0 otherwise.
// A word with a unit of a longer character has a unit that is no digit, so a word of
// bytes gives what its characters do.
template <class TView> int NumberField(TView word, char16_t letter)
{
    const auto size = static_cast<std::size_t>(word.size());
    if (size < 2 || size > 6 || Ascii(word.front()) != letter)
        return 0;
    int value = 0;
    for (std::size_t i = 1; i < size; ++i) {
        const char16_t c = Ascii(word[i]);
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The one character of a text, U+FFFD for a lone surrogate, and nothing for a text of
// more or fewer characters.
inline std::optional<char32_t> OneCharacter(QStringView text)
{
    if (text.size() == 1)
        return text.front().isSurrogate() ? char32_t(QChar::ReplacementCharacter)
                                          : char32_t(text.front().unicode());
    if (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return std::nullopt;
}

} // namespace KanjidicWords

// Reads line after line; the lists it fills on the way are kept from one line to the
// next, so that a line costs no allocation but the entry's own.
//
// TText is what a line is read as:
//   TView                    the line's type: std::string_view, QStringView
//   WordEnd(line, begin)     where the word that begins at begin ends: at the first blank
//                            (space or tab) after it, or at the line's end
//   BraceEnd(line, begin)    where the meaning that begins at begin ends: after its "}",
//                            or at the line's end
//   Decoded(word)            the text of a word, which lives as long as the entries
//   FirstCharacter(word)     the first character of a word that begins with a unit of
//                            0x80 or more
class TKanjidicWords {
public:
    // The entry of a line (its Line left at 0) into entry, which views the texts that
    // text decodes, or what keeps the line from being one. The words are blank-separated
    // codes and readings, and {...} meanings that may hold blanks of their own.
    // keysOnly: only the kanji and the numbers are read, for a reader that keeps no more of
    // the entry than they are.
    template <class TText>
    TKanjidicFault Read(typename TText::TView line, TText &text, TKanjiEntry &entry,
                        bool keysOnly = false);

private:
    template <class TText>
    void Take(typename TText::TView word, TText &text, TKanjiEntry &entry, bool &readingsDone);
    template <class TView> static void TakeNumber(TView word, TKanjiEntry &entry);

    std::vector<QStringView> FOn, FKun, FMeanings;
};

template <class TText>
TKanjidicFault TKanjidicWords::Read(typename TText::TView line, TText &text, TKanjiEntry &entry,
                                    bool keysOnly)
{
    using namespace KanjidicWords;
    using TView = typename TText::TView;
    FOn.clear();
    FKun.clear();
    FMeanings.clear();
    bool readingsDone = false;
    std::size_t count = 0;
    TView last;
    const auto size = static_cast<std::size_t>(line.size());
    std::size_t i = 0;
    while (i < size) {
        const char16_t lead = Ascii(line[i]);
        if (lead == u' ' || lead == u'\t') {
            ++i;
            continue;
        }
        const std::size_t end = lead == u'{' ? text.BraceEnd(line, i) : text.WordEnd(line, i);
        const TView word = Slice(line, i, end - i);
        i = end;
        last = word;
        if (count++ == 0) {
            // Random bytes decode to characters too; only a Han character is a kanji of
            // the dictionary (々 and 〇 are Han as well).
            const QStringView kanjiText = text.Decoded(word);
            const std::optional<char32_t> kanji = OneCharacter(kanjiText);
            if (!kanji || QChar::script(*kanji) != QChar::Script_Han)
                return TKanjidicFault::NotAnEntry;
            entry.Kanji = *kanji;
            entry.KanjiText = kanjiText;
            continue;
        }
        // A number field is a letter and digits, so no reading or meaning is one.
        if (keysOnly)
            TakeNumber(word, entry);
        else
            Take(word, text, entry, readingsDone);
    }
    if (count < 2)
        return TKanjidicFault::NotAnEntry;
    if (Ascii(last.front()) == u'{' && Ascii(last.back()) != u'}')
        return TKanjidicFault::BraceNotClosed;
    if (keysOnly)
        return TKanjidicFault::None;

    entry.Texts.reserve(FOn.size() + FKun.size() + FMeanings.size());
    entry.Texts.insert(entry.Texts.end(), FOn.begin(), FOn.end());
    entry.Texts.insert(entry.Texts.end(), FKun.begin(), FKun.end());
    entry.Texts.insert(entry.Texts.end(), FMeanings.begin(), FMeanings.end());
    entry.OnCount = static_cast<std::uint32_t>(FOn.size());
    entry.KunCount = static_cast<std::uint32_t>(FKun.size());
    return TKanjidicFault::None;
}

// A word after the kanji: a meaning, a reading, a code the card keeps, or one no card
// shows. Katakana readings are on readings, hiragana ones kun readings; name readings
// (after T1) and radical names (after T2) are not readings of the kanji.
template <class TText>
void TKanjidicWords::Take(typename TText::TView word, TText &text, TKanjiEntry &entry,
                          bool &readingsDone)
{
    using namespace KanjidicWords;
    const auto size = static_cast<std::size_t>(word.size());
    const char16_t lead = Ascii(word.front());
    if (lead == u'{') {
        const bool closed = Ascii(word.back()) == u'}';
        FMeanings.push_back(text.Decoded(Slice(word, 1, size - (closed ? 2 : 1))));
        return;
    }
    // Most words are codes of other dictionaries and indexes, which no card shows.
    if (lead < 0x80 && lead != u'-' && lead != u'G' && lead != u'S' && lead != u'F' &&
        lead != u'J' && lead != u'T')
        return;
    if (size == 2 && lead == u'T' && (Ascii(word[1]) == u'1' || Ascii(word[1]) == u'2')) {
        readingsDone = true;
        return;
    }
    std::size_t dashes = 0;
    while (dashes < size && Ascii(word[dashes]) == u'-')
        ++dashes;
    if (dashes < size && Ascii(word[dashes]) >= 0x80) {
        const char16_t first = text.FirstCharacter(Slice(word, dashes, size - dashes));
        if (IsKatakana(first) || IsHiragana(first)) {
            if (!readingsDone)
                (IsKatakana(first) ? FOn : FKun).push_back(text.Decoded(word));
            return;
        }
    }
    TakeNumber(word, entry);
}

// The first G, S, F and J fields: the grade, strokes, frequency rank and JLPT level.
template <class TView> void TKanjidicWords::TakeNumber(TView word, TKanjiEntry &entry)
{
    using namespace KanjidicWords;
    if (const int grade = NumberField(word, u'G'); grade != 0 && entry.Grade == 0)
        entry.Grade = grade;
    // Later S fields are common miscounts of the strokes, not the count.
    else if (const int strokes = NumberField(word, u'S'); strokes != 0 && entry.Strokes == 0)
        entry.Strokes = strokes;
    else if (const int frequency = NumberField(word, u'F'); frequency != 0 && entry.Frequency == 0)
        entry.Frequency = frequency;
    else if (const int jlpt = NumberField(word, u'J'); jlpt != 0 && entry.Jlpt == 0)
        entry.Jlpt = jlpt;
}

} // namespace Vantoro::Import
