#include "import/kanjicards.h"

#include "import/cardsink.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace Vantoro::Import {

namespace {

// A reading as a card shows it, appended to text; see KanjiReadingText.
void AppendReadingText(QStringView reading, std::vector<char16_t> &text)
{
    while (reading.startsWith(u'-'))
        reading = reading.sliced(1);
    while (reading.endsWith(u'-'))
        reading.chop(1);
    const char16_t *const units = reading.utf16();
    const qsizetype dot = std::find(units, units + reading.size(), u'.') - units;
    if (dot == reading.size()) {
        text.insert(text.end(), units, units + reading.size());
        return;
    }
    text.insert(text.end(), units, units + dot);
    text.push_back(u'(');
    text.insert(text.end(), units + dot + 1, units + reading.size());
    text.push_back(u')');
}

// The UTF-8 of a text, appended to out; a surrogate that is not half of a pair is U+FFFD,
// as QString::toUtf8 writes it.
void AppendUtf8(QStringView text, std::string &out)
{
    const char16_t *const units = text.utf16();
    const auto size = std::size_t(text.size());
    // Three bytes at most for each UTF-16 unit.
    const std::size_t before = out.size();
    out.resize(before + 3 * size);
    char *to = out.data() + before;
    for (std::size_t i = 0; i < size; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            *to++ = char(c);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
                *to++ = char(0xF0 | (c >> 18));
                *to++ = char(0x80 | ((c >> 12) & 0x3F));
                *to++ = char(0x80 | ((c >> 6) & 0x3F));
                *to++ = char(0x80 | (c & 0x3F));
                continue;
            }
            c = QChar::ReplacementCharacter;
        }
        if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(std::size_t(to - out.data()));
}

// The UTF-8 of the pieces with a separator between each two, into out.
template <typename TPieces>
void JoinedUtf8(const TPieces &pieces, std::string_view separator, std::string &out)
{
    out.clear();
    bool firstPiece = true;
    for (const QStringView piece : pieces) {
        if (!firstPiece)
            out += separator;
        firstPiece = false;
        AppendUtf8(piece, out);
    }
}

// The readings of a card are made in one text that is kept from card to card, so that a
// card costs no allocation but its own fields.
class TReadingMaker {
public:
    // The readings the card shows, in their order; none is empty.
    const std::vector<QStringView> &Reading(const TKanjiEntry &entry, const TKanjiChoice &choice)
    {
        FTexts.clear();
        FPlaces.clear();
        const bool on = choice.Readings != TReadingKinds::Kun;
        const bool kun = choice.Readings != TReadingKinds::On;
        for (const QStringView written : on ? entry.On() : std::span<const QStringView>())
            Add(written);
        const std::size_t onPlaces = FPlaces.size();
        for (const QStringView written : kun ? entry.Kun() : std::span<const QStringView>())
            Add(written);
        const std::vector<std::size_t> &kept = FirstOfEach();
        FShown.clear();
        const std::size_t max = choice.MaxReadings ? std::size_t(*choice.MaxReadings) : kept.size();
        if (kept.size() <= max) {
            for (const std::size_t i : kept)
                FShown.push_back(Text(i));
            return FShown;
        }
        // The kun readings are the ones a learner meets most, so a cap that the on readings
        // alone would fill keeps the first kun reading in place of the last on one it
        // would show; the rest keep the order of the entry, on before kun.
        const auto firstKun = std::size_t(
            std::find_if(kept.begin(), kept.end(), [&](std::size_t i) { return i >= onPlaces; }) -
            kept.begin());
        const bool kunCrowdedOut = firstKun > 0 && firstKun >= max && firstKun < kept.size();
        for (std::size_t i = 0; i < (kunCrowdedOut && max >= 2 ? max - 1 : max); ++i)
            FShown.push_back(Text(kept[i]));
        if (kunCrowdedOut && max >= 2)
            FShown.push_back(Text(kept[firstKun]));
        return FShown;
    }

private:
    struct TPlace {
        qsizetype Begin = 0, Size = 0;
    };

    void Add(QStringView written)
    {
        const auto begin = qsizetype(FTexts.size());
        AppendReadingText(written, FTexts);
        if (qsizetype(FTexts.size()) > begin)
            FPlaces.push_back({begin, qsizetype(FTexts.size()) - begin});
    }

    QStringView Text(std::size_t i) const
    {
        return QStringView(FTexts.data() + FPlaces[i].Begin, FPlaces[i].Size);
    }

    // The readings, each once, in their order. A few are compared with each other; more
    // are ordered by their hashes with a radix sort, whose passes run through memory in
    // order, so that a line of a hundred thousand readings costs the same per reading as a
    // short one (a hash table of them would not fit the caches); only readings of one hash
    // are compared as texts.
    const std::vector<std::size_t> &FirstOfEach()
    {
        std::vector<std::size_t> &kept = FKept;
        kept.clear();
        constexpr std::size_t ComparedWithEachOther = 32;
        if (FPlaces.size() <= ComparedWithEachOther) {
            for (std::size_t i = 0; i < FPlaces.size(); ++i) {
                if (std::none_of(kept.begin(), kept.end(),
                                 [&](std::size_t k) { return Text(k) == Text(i); }))
                    kept.push_back(i);
            }
            return kept;
        }
        // Each key is a reading's hash above its index; sorted by the hash alone, stably,
        // the readings of one hash follow one another in their order.
        const std::size_t count = FPlaces.size();
        FKeys.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            FKeys[i] = std::uint64_t(static_cast<std::uint32_t>(qHash(Text(i)))) << 32 | i;
        FSorted.resize(count);
        for (int shift = 32; shift < 64; shift += 8) {
            std::array<std::size_t, 257> start{};
            for (const std::uint64_t key : FKeys)
                ++start[((key >> shift) & 0xFF) + 1];
            for (std::size_t b = 1; b < start.size(); ++b)
                start[b] += start[b - 1];
            for (const std::uint64_t key : FKeys)
                FSorted[start[(key >> shift) & 0xFF]++] = key;
            FKeys.swap(FSorted);
        }
        FDuplicate.assign(count, false);
        for (std::size_t run = 0; run < count;) {
            std::size_t end = run + 1;
            while (end < count && FKeys[end] >> 32 == FKeys[run] >> 32)
                ++end;
            for (std::size_t i = run + 1; i < end; ++i) {
                const std::size_t index = FKeys[i] & 0xFFFFFFFF;
                for (std::size_t j = run; j < i; ++j) {
                    const std::size_t earlier = FKeys[j] & 0xFFFFFFFF;
                    if (!FDuplicate[earlier] && Text(earlier) == Text(index)) {
                        FDuplicate[index] = true;
                        break;
                    }
                }
            }
            run = end;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!FDuplicate[i])
                kept.push_back(i);
        }
        return kept;
    }

    std::vector<char16_t> FTexts;
    std::vector<TPlace> FPlaces;
    std::vector<QStringView> FShown;
    std::vector<std::uint64_t> FKeys;
    std::vector<std::uint64_t> FSorted;
    std::vector<bool> FDuplicate;
    std::vector<std::size_t> FKept;
};

void Meaning(const TKanjiEntry &entry, const TKanjiChoice &choice, std::string &out)
{
    std::span<const QStringView> meanings = entry.Meanings();
    if (choice.MaxMeanings && meanings.size() > std::size_t(*choice.MaxMeanings))
        meanings = meanings.first(std::size_t(*choice.MaxMeanings));
    JoinedUtf8(meanings, "; ", out);
}

bool Contains(const std::vector<int> &values, int value)
{
    return values.empty() || std::find(values.begin(), values.end(), value) != values.end();
}

bool Selected(const TKanjiEntry &entry, const TKanjiChoice &choice)
{
    if (!Contains(choice.Grades, entry.Grade) || !Contains(choice.Jlpt, entry.Jlpt))
        return false;
    if (choice.FrequencyMax && (entry.Frequency == 0 || entry.Frequency > *choice.FrequencyMax))
        return false;
    if (choice.StrokesMin && entry.Strokes < *choice.StrokesMin)
        return false;
    if (choice.StrokesMax && entry.Strokes > *choice.StrokesMax)
        return false;
    return true;
}

int OrNone(int value)
{
    return value == 0 ? INT_MAX : value;
}

void AppendKanji(QString &list, char32_t kanji)
{
    if (!list.isEmpty())
        list += u' ';
    list += QString::fromUcs4(&kanji, 1);
}

// Kanji the options leave out for one reason: how many, and with OnlyKanji which.
struct TLeftOutKanji {
    std::int64_t Count = 0;
    QString Kanji;

    void Add(const TKanjiEntry &entry, bool named)
    {
        ++Count;
        if (named)
            AppendKanji(Kanji, entry.Kanji);
    }
};

QString Listed(const std::vector<int> &values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return texts.join(u',');
}

// The options of the choice that leave kanji out, as the command line writes them.
QString FiltersText(const TKanjiChoice &choice)
{
    QStringList options;
    if (!choice.Grades.empty())
        options << QStringLiteral("--grade ") + Listed(choice.Grades);
    if (!choice.Jlpt.empty())
        options << QStringLiteral("--jlpt ") + Listed(choice.Jlpt);
    if (choice.FrequencyMax)
        options << QStringLiteral("--frequency-max %1").arg(*choice.FrequencyMax);
    if (choice.StrokesMin || choice.StrokesMax) {
        const int least = choice.StrokesMin.value_or(1);
        const int most = choice.StrokesMax.value_or(99);
        options << (least == most ? QStringLiteral("--strokes %1").arg(least)
                                  : QStringLiteral("--strokes %1-%2").arg(least).arg(most));
    }
    if (choice.OnlyKanji)
        options << QStringLiteral("--only-kanji");
    if (choice.Readings == TReadingKinds::On)
        options << QStringLiteral("--readings on");
    else if (choice.Readings == TReadingKinds::Kun)
        options << QStringLiteral("--readings kun");
    return options.join(u' ');
}

} // namespace

QString KanjiReadingText(QStringView reading)
{
    std::vector<char16_t> text;
    AppendReadingText(reading, text);
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

namespace {

// Keeps the cards with their groups.
class TKeptCards final : public TCardSink {
public:
    explicit TKeptCards(std::vector<TImportCard> &cards) : FCards(cards) {}
    void Add(std::int64_t line, std::string_view kanji, std::string_view reading,
             std::string_view meaning, std::array<bool, 3> hadText) override
    {
        Add({}, line, kanji, reading, meaning, hadText);
    }
    void Add(std::string_view group, std::int64_t line, std::string_view kanji,
             std::string_view reading, std::string_view meaning,
             std::array<bool, 3> hadText) override
    {
        TImportCard &card = FCards.emplace_back();
        card.Line = line;
        card.Field[0] = Text(kanji);
        card.Field[1] = Text(reading);
        card.Field[2] = Text(meaning);
        // One text serves all the cards of a group.
        if (FGroup != QLatin1String(group.data(), qsizetype(group.size())))
            FGroup = QLatin1String(group.data(), qsizetype(group.size()));
        card.Group = FGroup;
        std::copy(hadText.begin(), hadText.end(), card.HadText);
    }
    void Expect(std::size_t cards) override { FCards.reserve(FCards.size() + cards); }

private:
    static QString Text(std::string_view utf8)
    {
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }

    std::vector<TImportCard> &FCards;
    QString FGroup;
};

} // namespace

TKanjiEntryList::TKanjiEntryList(const std::vector<TKanjiEntry> &entries) : FEntries(entries)
{
    FOrder.resize(entries.size());
    for (std::size_t i = 0; i < FOrder.size(); ++i)
        FOrder[i] = i;
}

void TKanjiEntryList::SortByOrder()
{
    const auto key = [this](std::size_t i) {
        const TKanjiEntry &entry = FEntries[i];
        return std::tuple(OrNone(entry.Grade), OrNone(entry.Frequency), OrNone(entry.Strokes));
    };
    std::stable_sort(FOrder.begin(), FOrder.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

bool KanjiSelected(const TKanjiEntry &entry, const TKanjiChoice &choice)
{
    return Selected(entry, choice);
}

TImportResult KanjiCardsKept(const std::function<TImportResult(TCardSink &sink)> &convert)
{
    std::vector<TImportCard> cards;
    TKeptCards sink(cards);
    TImportResult result = convert(sink);
    result.Cards = std::move(cards);
    return result;
}

void AppendKanjiCards(const std::vector<TKanjiEntry> &entries, const TKanjiChoice &choice,
                      TImportResult &result, QStringView meaningLanguage)
{
    TKanjiEntryList store(entries);
    TKeptCards sink(result.Cards);
    StreamKanjiCards(store, 0, choice, result, sink, meaningLanguage);
}

void StreamKanjiCards(TKanjiEntries &entries, std::int64_t filtered, const TKanjiChoice &choice,
                      TImportResult &result, TCardSink &sink, QStringView meaningLanguage)
{
    result.Filters = FiltersText(choice);
    TReadingMaker readings;
    const bool oneKind = choice.Readings != TReadingKinds::OnAndKun;
    // The kanji the filters keep but a card could not show as asked, by the reason.
    TLeftOutKanji withoutMeaning, withoutReading;
    const bool named = choice.OnlyKanji.has_value();
    std::int64_t cardsMade = 0;
    // One card's fields in UTF-8, kept from card to card so that a card costs no allocation.
    std::string kanjiText, readingText, meaningText;
    // Makes the card of an entry and hands it on, unless the options leave it out.
    const auto card = [&](const TKanjiEntry &entry, std::string_view group) {
        if (!Selected(entry, choice))
            return;
        if (!meaningLanguage.isEmpty() && entry.Meanings().empty()) {
            withoutMeaning.Add(entry, named);
            return;
        }
        const std::vector<QStringView> &shown = readings.Reading(entry, choice);
        if (oneKind && shown.empty()) {
            withoutReading.Add(entry, named);
            return;
        }
        kanjiText.clear();
        AppendUtf8(entry.KanjiText, kanjiText);
        JoinedUtf8(shown, "・", readingText);
        Meaning(entry, choice, meaningText);
        sink.Add(group, entry.Line, kanjiText, readingText, meaningText, {false, false, false});
        ++cardsMade;
    };
    const QString kind =
        choice.Readings == TReadingKinds::Kun ? QStringLiteral("a kun") : QStringLiteral("an on");
    const auto finish = [&] {
        result.Filtered +=
            filtered + std::max<std::int64_t>(0, std::int64_t(entries.Count()) - cardsMade);
        if (named) {
            if (withoutMeaning.Count > 0)
                result.Notes.push_back(
                    {0, QStringLiteral("without a meaning in \"%1\", so not in the list: %2")
                            .arg(meaningLanguage, withoutMeaning.Kanji)});
            if (withoutReading.Count > 0)
                result.Notes.push_back(
                    {0, QStringLiteral("without %1 reading, so not in the list: %2")
                            .arg(kind, withoutReading.Kanji)});
            return;
        }
        if (withoutMeaning.Count > 0)
            result.Notes.push_back(
                {0, QStringLiteral("%1 kanji without a meaning in \"%2\" left out")
                        .arg(withoutMeaning.Count)
                        .arg(meaningLanguage)});
        if (withoutReading.Count > 0)
            result.Notes.push_back({0, QStringLiteral("%1 kanji without %2 reading left out")
                                           .arg(withoutReading.Count)
                                           .arg(kind)});
    };

    if (choice.OnlyKanji) {
        // The first entry of each kanji, by its place in the file; SIZE_MAX once its card
        // is made.
        std::unordered_map<char32_t, std::size_t> byKanji;
        for (std::size_t i = 0; i < entries.Count(); ++i)
            byKanji.emplace(entries.Kanji(i), i);
        sink.Expect(std::min(byKanji.size(), choice.OnlyKanji->size()));
        QString missing;
        for (const char32_t kanji : *choice.OnlyKanji) {
            const auto found = byKanji.find(kanji);
            if (found == byKanji.end()) {
                if (QChar::script(kanji) == QChar::Script_Han)
                    AppendKanji(missing, kanji);
                continue;
            }
            // A kanji the list names twice is one card.
            if (found->second == SIZE_MAX)
                continue;
            card(entries.Entry(found->second), {});
            found->second = SIZE_MAX;
        }
        if (!missing.isEmpty())
            result.Notes.push_back(
                {0, QStringLiteral("not in the dictionary, so not in the list: %1").arg(missing)});
        finish();
        return;
    }

    entries.SortByOrder();
    sink.Expect(entries.Count());
    // The cards come in grade order, so one group text serves all of a grade.
    std::string group;
    int groupGrade = -1;
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const TKanjiEntry &entry = entries.Entry(i);
        if (entry.Grade != groupGrade) {
            groupGrade = entry.Grade;
            group = "G" + std::to_string(groupGrade);
        }
        card(entry, group);
    }
    finish();
}

QString JlptNewLevelHint(std::string_view value)
{
    // What each level since 2010 is closest to among the four before it.
    struct TNewLevel {
        const char *Phrase;
        std::vector<int> Old;
    };
    static const std::array<TNewLevel, 5> NewLevels{{
        {"N1 is about level 1", {1}},
        {"N2 is about level 2", {2}},
        {"N3 lies between levels 3 and 2", {2, 3}},
        {"N4 is about level 3", {3}},
        {"N5 is about level 4", {4}},
    }};
    QStringList phrases;
    std::vector<int> old;
    const auto addOld = [&old](int level) {
        if (std::find(old.begin(), old.end(), level) == old.end())
            old.push_back(level);
    };
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(value.find(',', begin), value.size());
        const std::string_view part = value.substr(begin, end - begin);
        if (part.size() == 2 && (part[0] == 'N' || part[0] == 'n') && part[1] >= '1' &&
            part[1] <= '5') {
            const TNewLevel &level = NewLevels[std::size_t(part[1] - '1')];
            phrases << QLatin1String(level.Phrase);
            for (const int oldLevel : level.Old)
                addOld(oldLevel);
        } else if (part.size() == 1 && part[0] >= '0' && part[0] <= '4')
            addOld(part[0] - '0');
        else
            return QString();
        if (end == value.size())
            break;
        begin = end + 1;
    }
    if (phrases.isEmpty())
        return QString();
    QStringList suggested;
    for (const int level : old)
        suggested << QString::number(level);
    return QStringLiteral("--jlpt: \"%1\" names levels of the test since 2010, which the "
                          "dictionaries do not hold; they hold the four levels before it, 1 "
                          "(the hardest) to 4: %2 (--jlpt %3)")
        .arg(QString::fromUtf8(value.data(), qsizetype(value.size())), phrases.join(u"; "),
             suggested.join(u','));
}

} // namespace Vantoro::Import
