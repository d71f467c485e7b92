#pragma once

// The cards of a kanji dictionary, whichever file it came from: one entry a kanji with its
// readings, meanings, grade, strokes, frequency rank and JLPT level, chosen, ordered and
// made into cards by the same rules, so that two files of one dictionary give one list.

#include "import/importcard.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

class TCardSink;

// Which readings a card shows: the on readings (katakana), the kun readings (hiragana),
// or both, on first.
enum class TReadingKinds { On, Kun, OnAndKun };

// The texts of an entry are views of its file's text, which outlives the entries: a
// dictionary has tens of thousands of readings and meanings, and a copy of each would
// cost more than reading the file.
struct TKanjiEntry {
    char32_t Kanji = 0;
    QStringView KanjiText;
    // The on readings, then the kun readings (as the dictionary writes them, "ひと.つ"),
    // then the meanings.
    std::vector<QStringView> Texts;
    std::uint32_t OnCount = 0, KunCount = 0;
    int Grade = 0, Strokes = 0, Frequency = 0, Jlpt = 0; // 0: the entry has none
    std::int64_t Line = 0;

    std::span<const QStringView> On() const { return {Texts.data(), OnCount}; }
    std::span<const QStringView> Kun() const { return {Texts.data() + OnCount, KunCount}; }
    std::span<const QStringView> Meanings() const
    {
        return std::span<const QStringView>(Texts).subspan(OnCount + KunCount);
    }
    void AddOn(QStringView text)
    {
        Texts.insert(Texts.begin() + OnCount, text);
        ++OnCount;
    }
    void AddKun(QStringView text)
    {
        Texts.insert(Texts.begin() + OnCount + KunCount, text);
        ++KunCount;
    }
    void AddMeaning(QStringView text) { Texts.push_back(text); }
};

struct TKanjiChoice {
    std::vector<int> Grades;         // empty: every grade; 0 stands for the kanji without a grade
    std::vector<int> Jlpt;           // empty: every level; 0 stands for the kanji without one
    std::optional<int> FrequencyMax; // keeps only kanji with a frequency rank at most this
    std::optional<int> StrokesMin, StrokesMax;
    // The kanji to keep, in this order; the grade groups and their keys are dropped then.
    std::optional<std::vector<char32_t>> OnlyKanji;
    TReadingKinds Readings = TReadingKinds::OnAndKun;
    std::optional<int> MaxReadings, MaxMeanings; // the first N of each, in the card's order
};

// One reading as a card shows it: okurigana after the "." go in brackets, "ひと.つ" →
// "ひと(つ)"; the "-" of a prefix or suffix ("ひと-", "-う") is dropped.
QString KanjiReadingText(QStringView reading);

// The cards of the entries (in the order of their file). The reading field: the kinds
// chosen, on before kun, each in the order of the entry, joined by "・", a reading that
// is the same as an earlier one left out. At most MaxReadings of them: when the card shows
// both kinds and the kanji has both, the first on and the first kun reading, then the
// next in the entry's order, so that a cap never leaves only on readings. The meanings
// joined by "; ", the first MaxMeanings. Cards are ordered by grade (1 to 6, 8, 9, 10,
// then none), then frequency rank (none last), then strokes, then the order of the
// file; with OnlyKanji in that order, and a note names the kanji it asks for that the
// dictionary lacks. The grade is the card's group, except with OnlyKanji.
// A kanji the filters keep is still left out when it has no meaning in meaningLanguage
// (not empty: the dictionary holds meanings in more than one language and the entries
// were read in this one), or no reading of the one kind the card shows; a note counts
// each, of the kanji the filters kept, or with OnlyKanji names them. These and the kanji
// the filters leave out are counted in Filtered; Filters names the options that chose.
void AppendKanjiCards(const std::vector<TKanjiEntry> &entries, const TKanjiChoice &choice,
                      TImportResult &result, QStringView meaningLanguage = {});

// The entries of a dictionary as its cards are made from them. A large dictionary keeps
// them in a compact form and makes an entry whole only while its card is made, since the
// entries of tens of thousands of kanji held whole cost many times their file.
class TKanjiEntries {
public:
    virtual ~TKanjiEntries() = default;
    virtual std::size_t Count() const = 0;
    // Puts the entries in the cards' order: grade, frequency rank, strokes (none of each
    // last), then the order of the file. Before it, they are in the order of the file.
    virtual void SortByOrder() = 0;
    // Entry i, valid until the next call.
    virtual const TKanjiEntry &Entry(std::size_t i) = 0;
    // The kanji of entry i, which a store may know without making the entry.
    virtual char32_t Kanji(std::size_t i) { return Entry(i).Kanji; }
};

// The entries of a vector, which outlives them.
class TKanjiEntryList final : public TKanjiEntries {
public:
    explicit TKanjiEntryList(const std::vector<TKanjiEntry> &entries);
    std::size_t Count() const override { return FEntries.size(); }
    void SortByOrder() override;
    const TKanjiEntry &Entry(std::size_t i) override { return FEntries[FOrder[i]]; }

private:
    const std::vector<TKanjiEntry> &FEntries;
    std::vector<std::size_t> FOrder; // the entries' places, in their order
};

// Whether the grade, JLPT, frequency and strokes filters of the choice keep the entry.
bool KanjiSelected(const TKanjiEntry &entry, const TKanjiChoice &choice);

// The cards of AppendKanjiCards, handed to sink one at a time in the list's order, in
// UTF-8, so that no more than one card is held. filtered: the entries that the filters
// left out before they were kept (KanjiSelected), which count in Filtered.
void StreamKanjiCards(TKanjiEntries &entries, std::int64_t filtered, const TKanjiChoice &choice,
                      TImportResult &result, TCardSink &sink, QStringView meaningLanguage = {});

// The result of convert(sink), a converter that streams kanji cards, with its cards kept
// in it, each with its group: for the callers that want them all at once.
TImportResult KanjiCardsKept(const std::function<TImportResult(TCardSink &sink)> &convert);

// The refusal of a --jlpt value that names levels of the test since 2010 ("N4", "2,N3"),
// which the dictionaries do not hold, with the old levels that come close to each; empty
// for a value that names none, or that is not made of levels of either kind.
QString JlptNewLevelHint(std::string_view value);

} // namespace Vantoro::Import
