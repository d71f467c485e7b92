#include "import/kanjicards.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace Vantoro::Import {

namespace {

// The texts, each once, in their order. The set of those seen holds each one's hash and
// index in a flat table of its own, so that a line of a hundred thousand readings is
// looked through without reading the texts again, but where two hashes are equal.
QStringList FirstOfEach(const QStringList &texts)
{
    std::size_t tableSize = 16;
    while (tableSize < 2 * static_cast<std::size_t>(texts.size()))
        tableSize *= 2;
    struct TSlot {
        std::uint32_t Hash = 0;
        std::uint32_t Index = UINT32_MAX; // UINT32_MAX: empty
    };
    std::vector<TSlot> table(tableSize);
    QStringList kept;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto hash = static_cast<std::uint32_t>(qHash(texts[i]));
        std::size_t at = hash & (tableSize - 1);
        bool seen = false;
        while (table[at].Index != UINT32_MAX) {
            if (table[at].Hash == hash && texts[table[at].Index] == texts[i]) {
                seen = true;
                break;
            }
            at = (at + 1) & (tableSize - 1);
        }
        if (seen)
            continue;
        table[at] = {hash, static_cast<std::uint32_t>(i)};
        kept << texts[i];
    }
    return kept;
}

QString Reading(const TKanjiEntry &entry, const TKanjiChoice &choice)
{
    QStringList readings;
    const bool on = choice.Readings != TReadingKinds::Kun;
    const bool kun = choice.Readings != TReadingKinds::On;
    for (const QStringList *list : {on ? &entry.On : nullptr, kun ? &entry.Kun : nullptr}) {
        if (list == nullptr)
            continue;
        for (const QString &written : *list) {
            const QString reading = KanjiReadingText(written);
            if (!reading.isEmpty())
                readings << reading;
        }
    }
    readings = FirstOfEach(readings);
    if (choice.MaxReadings && readings.size() > *choice.MaxReadings)
        readings.resize(*choice.MaxReadings);
    return readings.join(u'・');
}

QString Meaning(const TKanjiEntry &entry, const TKanjiChoice &choice)
{
    if (choice.MaxMeanings && entry.Meanings.size() > *choice.MaxMeanings)
        return entry.Meanings.first(*choice.MaxMeanings).join(QStringLiteral("; "));
    return entry.Meanings.join(QStringLiteral("; "));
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

} // namespace

QString KanjiReadingText(QStringView reading)
{
    while (reading.startsWith(u'-'))
        reading = reading.sliced(1);
    while (reading.endsWith(u'-'))
        reading.chop(1);
    const qsizetype dot = reading.indexOf(u'.');
    if (dot < 0)
        return reading.toString();
    return QStringLiteral("%1(%2)").arg(reading.first(dot), reading.sliced(dot + 1));
}

void AppendKanjiCards(const std::vector<TKanjiEntry> &entries, const TKanjiChoice &choice,
                      TImportResult &result)
{
    std::vector<const TKanjiEntry *> chosen;
    if (choice.OnlyKanji) {
        std::unordered_map<char32_t, const TKanjiEntry *> byKanji;
        for (const TKanjiEntry &entry : entries)
            byKanji.emplace(entry.Kanji, &entry);
        QString missing;
        for (const char32_t kanji : *choice.OnlyKanji) {
            const auto found = byKanji.find(kanji);
            if (found == byKanji.end()) {
                if (QChar::script(kanji) == QChar::Script_Han)
                    missing += (missing.isEmpty() ? QString() : QStringLiteral(" ")) +
                               QString::fromUcs4(&kanji, 1);
                continue;
            }
            if (Selected(*found->second, choice))
                chosen.push_back(found->second);
        }
        if (!missing.isEmpty())
            result.Notes.push_back(
                {0, QStringLiteral("not in the dictionary, so not in the list: %1").arg(missing)});
    } else {
        for (const TKanjiEntry &entry : entries) {
            if (Selected(entry, choice))
                chosen.push_back(&entry);
        }
        // Entries keep the order of the file, so a stable sort leaves it as the last key.
        std::stable_sort(
            chosen.begin(), chosen.end(), [](const TKanjiEntry *a, const TKanjiEntry *b) {
                return std::tuple(OrNone(a->Grade), OrNone(a->Frequency), OrNone(a->Strokes)) <
                       std::tuple(OrNone(b->Grade), OrNone(b->Frequency), OrNone(b->Strokes));
            });
    }

    result.Cards.reserve(result.Cards.size() + chosen.size());
    for (const TKanjiEntry *entry : chosen) {
        TImportCard card;
        card.Line = entry->Line;
        card.Field[0] = entry->KanjiText;
        card.Field[1] = Reading(*entry, choice);
        card.Field[2] = Meaning(*entry, choice);
        if (!choice.OnlyKanji)
            card.Group = QStringLiteral("G%1").arg(entry->Grade);
        result.Cards.push_back(std::move(card));
    }
}

} // namespace Vantoro::Import
