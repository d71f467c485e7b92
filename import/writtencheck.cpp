#include "import/writtencheck.h"

#include "import/headernames.h"
#include "import/listcheck.h"
#include "shiftjis/shiftjis.h"
#include "studylist/kanjilist.h"

#include <QList>
#include <QStringList>

#include <map>
#include <utility>

namespace Vantoro::Import {

using namespace StudyList;

namespace {

// The kinds, in the order their notes are said.
enum class TKind {
    ReadingIsKanji,
    EmptyReading,
    EmptyMeaning,
    LostCharacterSet,
    HeaderRow,
    SameCard,
    Checker, // any other finding of the checker's, by its own text
    LongField,
};

struct TGroup {
    std::vector<QString> Places;
    std::int64_t Count = 0;
    QString Text; // for Checker: the first finding's own text
};

bool HoldsIdeograph(const QString &text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::script(c) == QChar::Script_Han)
            return true;
    return false;
}

// Only question marks and replacement characters, blanks between them: what a kanji field
// becomes when it was saved in a character set that has no Japanese.
bool OnlyLostCharacters(const QString &text)
{
    bool any = false;
    for (const QChar c : text) {
        if (c == u'?' || c == QChar::ReplacementCharacter)
            any = true;
        else if (!c.isSpace())
            return false;
    }
    return any;
}

QString Cards(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(count);
}

QString Description(TKind kind, const TGroup &group)
{
    switch (kind) {
    case TKind::ReadingIsKanji:
        return QStringLiteral("whose reading is the kanji itself, as a field of kanji or "
                              "furigana taken for the reading gives (--columns chooses the "
                              "fields)");
    case TKind::EmptyReading:
        return QStringLiteral("with an empty reading where the source's reading field holds "
                              "text");
    case TKind::EmptyMeaning:
        return QStringLiteral("with an empty meaning where the source's meaning field holds "
                              "text");
    case TKind::LostCharacterSet:
        return QStringLiteral("whose kanji is only \"?\" or \"\uFFFD\", as a file saved in a "
                              "character set without Japanese has it; save the file as UTF-8 "
                              "and import it again");
    case TKind::HeaderRow:
        return QStringLiteral("that read as a header row, not a card");
    case TKind::SameCard:
        return QStringLiteral("the same as an earlier card (the drill shows both)");
    case TKind::Checker:
        return QStringLiteral("that the list checker names: %1").arg(group.Text);
    case TKind::LongField:
        return QStringLiteral("with a field longer than the 256 characters a row of the drill "
                              "shows; the list holds it whole");
    }
    return {};
}

} // namespace

TWrittenCheck CheckWrittenList(const TCardList &list, std::string_view place)
{
    std::map<TKind, TGroup> groups;
    const auto source = [&](std::int64_t line) -> const TCardOrigin & {
        return list.Origins[static_cast<std::size_t>(line - 1)];
    };
    const auto add = [&](TKind kind, const TCardOrigin &card, QString shown = QString()) {
        TGroup &group = groups[kind];
        if (group.Places.size() < std::size_t(MaxCardsNamed))
            group.Places.push_back(shown.isNull() ? QString::number(card.Line) : shown);
        ++group.Count;
    };

    std::int64_t lastLong = 0; // a card with two long fields is one card
    // Read in place, as the drill will read the file: the list's bytes outlive the set.
    const std::string_view bytes = std::string_view(list.Bytes);
    const TRecordSet set =
        ParseKanjiListOf(bytes.substr(0, bytes.find('\x1A')), list.Origins.size());
    // The findings one at a time: a list of the same card on every line has as many.
    CheckCardList(list.Bytes, set, {}, [&](TCheckFinding &&finding) {
        // A list of no card is not written at all; the run says so.
        if (finding.Kind == TFindingKind::Summary || finding.Kind == TFindingKind::NoCard)
            return;
        if (finding.Line <= 0 || finding.Line > static_cast<std::int64_t>(list.Origins.size())) {
            TGroup &group = groups[TKind::Checker];
            if (group.Text.isEmpty())
                group.Text = finding.Text;
            ++group.Count;
            return;
        }
        const TCardOrigin &card = source(finding.Line);
        switch (finding.Kind) {
        case TFindingKind::EmptyField:
            // An empty field is what the source meant unless its field there held text.
            if (finding.Field > 0 && card.HadText[finding.Field])
                add(finding.Field == 1 ? TKind::EmptyReading : TKind::EmptyMeaning, card);
            break;
        case TFindingKind::SameCard:
            add(TKind::SameCard, card,
                QStringLiteral("%1 (as %2)").arg(card.Line).arg(source(finding.Earlier).Line));
            break;
        case TFindingKind::LongField:
            if (finding.Line != lastLong)
                add(TKind::LongField, card);
            lastLong = finding.Line;
            break;
        default: {
            TGroup &group = groups[TKind::Checker];
            if (group.Text.isEmpty())
                group.Text = finding.Text;
            add(TKind::Checker, card);
        }
        }
    });
    // The texts as the drill reads them, in the list's encoding.
    const auto text = [&](std::int32_t index, TColumn column) {
        const std::string_view bytes = set.Text(index, column);
        return set.Encoding() == TListEncoding::Utf8
                   ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                   : ShiftJis::TShiftJisCodec().Decode(bytes);
    };
    for (std::int32_t index = 0; index < set.Count(); ++index) {
        const TCardOrigin &card = list.Origins[static_cast<std::size_t>(index)];
        // Only the kanji is decoded for every card. The writer's lists hold valid text,
        // so equal texts are equal bytes; a header's kanji field is empty or a name.
        const QString kanji = text(index, TColumn::Kanj);
        if (set.Text(index, TColumn::Pron) == set.Text(index, TColumn::Kanj) &&
            HoldsIdeograph(kanji))
            add(TKind::ReadingIsKanji, card);
        if (OnlyLostCharacters(kanji))
            add(TKind::LostCharacterSet, card);
        if ((kanji.trimmed().isEmpty() || HeaderColumn(kanji)) &&
            LooksLikeHeader({kanji, text(index, TColumn::Pron), text(index, TColumn::Mean)}))
            add(TKind::HeaderRow, card);
    }

    TWrittenCheck check;
    for (const auto &[kind, group] : groups) {
        if (group.Count == 0)
            continue;
        QString places =
            group.Places.empty()
                ? QString()
                : QStringLiteral(" (%1 %2%3)")
                      .arg(group.Count == 1 ? QString::fromUtf8(place)
                                            : QString::fromUtf8(place) + u's',
                           QStringList(group.Places.begin(), group.Places.end())
                               .join(QStringLiteral(", ")),
                           group.Count > std::int64_t(group.Places.size())
                               ? QStringLiteral(" and %1 more")
                                     .arg(group.Count - std::int64_t(group.Places.size()))
                               : QString());
        check.Notes.push_back({0, QStringLiteral("%1 %2%3").arg(Cards(group.Count),
                                                                Description(kind, group), places)});
        check.Doubtful = check.Doubtful || kind != TKind::LongField;
    }
    return check;
}

} // namespace Vantoro::Import
