/*
 * Turns a drill's history into the cards to review. ConvertReview walks the history line by line
 * and adds the events up in one TTally for each distinct set of three texts, then looks up in
 * TListCards the texts that still need review, sorts them, cuts them to the limit and copies the
 * list's own texts into the result. Both sides must put spaces for control characters in the same
 * way, or a card is not found. ReadReviewFiles has to fill ListBytes before ConvertReviewNow uses
 * it; ReviewCount reads both files itself.
 */
#include "import/review.h"

#include "base/lettercase.h"
#include "base/utf8.h"
#include "import/listname.h"
#include "import/outputfile.h"
#include "shiftjis/shiftjis.h"
#include "studylist/kanjilist.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Vantoro::Import {

using namespace StudyList;

namespace {

using TSeconds = std::chrono::sys_seconds;

// What one card's lines of the history add up to.
struct TTally {
    std::int64_t Misses = 0;           // in the days counted
    std::int64_t LastMissLine = 0;     // the last of them, 0 for none
    // Counted whatever the age of the events, unlike Misses, so that the order of the lines alone
    // decides whether a card is learned.
    std::int64_t MatchesSinceMiss = 0; // since the last miss of all
};

// A miss followed by two matches still leaves a card to review; the third match in a row drops it,
// and a later miss starts the count again.
constexpr std::int64_t LearnedMatches = 3;

// No bound is tested here: the caller must know that at + count lies within text. "09" gives 0,
// then 0 * 10 + 9 = 9. On false, value holds only the digits read before the bad byte.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SSZ" at the start of text, as a valid date and time of day.
std::optional<TSeconds> Time(std::string_view text)
{
    // The length comes first, since the indexes up to 19 and the reads by Digits rely on it. Bytes
    // after the twentieth are not looked at; ConvertReview asks for the tab there.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Digits takes any two digits, so the time of day needs its own limits: 23:59:59 is the latest
    // one taken, and a leap second written as :60 is refused.
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) ||
        !Digits(text, 17, 2, second) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // year_month_day holds a date such as 31 February without complaint; unchecked, the sum below
    // would turn it into a day in March.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

// Whether the UTF-8 text holds a control character other than the tabs between fields:
// U+0000 to U+001F, U+007F, and U+0080 to U+009F (0xC2 0x80 to 0xC2 0x9F).
bool HoldsControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bytes are compared as unsigned, since a signed char would make every byte from 0x80
        // up negative and so less than 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F ||
            (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0))
            return true;
    }
    return false;
}

// The texts with each control character a space, as the drill writes them into the
// history, so that a card's texts are compared the same way on both sides.
std::string WithoutControlsUtf8(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The two bytes of U+0080 to U+009F give one space, not two, because TListCards replaces
        // one QChar by one space. 0xC2 0xA5 is U+00A5, no control character, and is copied.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            plain += ' ';
            ++i;
        } else {
            plain += (c < 0x20 && c != '\t') || c == 0x7F ? ' ' : text[i];
        }
    }
    return plain;
}

QString Decoded(std::string_view bytes, TListEncoding encoding, ShiftJis::TShiftJisCodec &codec)
{
    return encoding == TListEncoding::Utf8
               ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
               : codec.Decode(bytes);
}

// The list's cards by their texts as the history holds them: kanji, reading and meaning
// joined by tabs. A card the list holds twice is the first of the two.
class TListCards {
public:
    explicit TListCards(std::string_view bytes) : FSet(ParseKanjiList(bytes))
    {
        ShiftJis::TShiftJisCodec codec;
        FTexts.resize(static_cast<std::size_t>(FSet.Count()));
        for (std::int32_t i = 0; i < FSet.Count(); ++i) {
            std::array<QString, 3> &texts = FTexts[static_cast<std::size_t>(i)];
            QString key;
            for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
                QString &text = texts[static_cast<std::size_t>(column)];
                text = Decoded(FSet.Text(i, column), FSet.Encoding(), codec);
                // Only this copy, made for the key, loses its control characters; the text kept in
                // FTexts goes into the review card as it was decoded.
                QString plain = text;
                // A tab inside a text counts as a control character here and becomes a space, so
                // the key's only tabs are the two put between the texts.
                for (QChar &c : plain)
                    if (c.category() == QChar::Other_Control)
                        c = u' ';
                if (column != TColumn::Kanj)
                    key += u'\t';
                key += plain;
            }
            // try_emplace leaves an entry that is there alone, which is what makes the first of
            // two equal cards win.
            FIndex.try_emplace(key.toUtf8().toStdString(), i);
        }
    }

    // The card of the history's texts, or -1.
    std::int32_t Find(const std::string &texts) const
    {
        // The match is byte for byte: a card whose kanji, reading or meaning was edited since the
        // drill is not found.
        const auto found = FIndex.find(texts);
        return found == FIndex.end() ? -1 : found->second;
    }
    const std::array<QString, 3> &Texts(std::int32_t card) const
    {
        return FTexts[static_cast<std::size_t>(card)];
    }

private:
    TRecordSet FSet;
    std::vector<std::array<QString, 3>> FTexts;
    // From the joined texts in UTF-8 to the card's index, which is valid in both FSet and FTexts.
    std::unordered_map<std::string, std::int32_t> FIndex;
};

QString Cards(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(count);
}

} // namespace

TImportResult ConvertReview(std::string_view list, std::string_view history,
                            std::chrono::system_clock::time_point now, int days, int max)
{
    TImportResult result;
    const TSeconds latest = std::chrono::floor<std::chrono::seconds>(now);
    const TSeconds earliest = latest - std::chrono::days(days);

    // The cards by their texts, the texts viewed in the history where they hold no control
    // character, else kept here with spaces for them.
    std::unordered_map<std::string_view, TTally> tallies;
    // The keys of tallies are views, so these strings must not move. A deque leaves its elements
    // in place when it grows at the end; a vector would move them and leave the keys dangling.
    std::deque<std::string> rewritten;
    std::int64_t lineNumber = 0;
    for (std::size_t start = 0; start < history.size();) {
        ++lineNumber;
        const std::size_t end = history.find('\n', start);
        if (end == std::string_view::npos) {
            result.Notes.push_back({lineNumber, QStringLiteral("the last line has no line end (a "
                                                               "drill ended while writing it): "
                                                               "left out")});
            break;
        }
        const std::string_view line = history.substr(start, end - start);
        // Moved on before any check, so that each continue below goes to the next line.
        start = end + 1;

        const auto refuse = [&](const QString &why) {
            result.Notes.push_back(
                {lineNumber, QStringLiteral("no line of the history: %1; left out").arg(why)});
            ++result.LeftOut;
        };
        const std::optional<TSeconds> when = Time(line);
        // Time accepts a line of exactly 20 bytes, so the length is tested before the byte at 20
        // is read.
        if (!when || line.size() == 20 || line[20] != '\t') {
            refuse(QStringLiteral("no time YYYY-MM-DDTHH:MM:SSZ and tab at its start"));
            continue;
        }
        std::string_view rest = line.substr(21);
        bool miss = false;
        if (rest.starts_with("miss\t")) {
            miss = true;
            rest.remove_prefix(5);
        } else if (rest.starts_with("match\t")) {
            rest.remove_prefix(6);
        } else {
            refuse(QStringLiteral("neither miss nor match after the time"));
            continue;
        }
        // Exactly two tabs make three texts. Any of them may be empty: a card without a reading
        // has its two tabs side by side.
        if (std::count(rest.begin(), rest.end(), '\t') != 2) {
            refuse(QStringLiteral("not the three texts kanji, reading and meaning after the "
                                  "event"));
            continue;
        }
        // Checked before the control characters are looked for, since only in valid UTF-8 is 0xC2
        // sure to be a lead byte with its second byte after it.
        if (!Base::IsValidUtf8(rest)) {
            refuse(QStringLiteral("not UTF-8"));
            continue;
        }
        std::string_view key = rest;
        if (HoldsControl(rest))
            key = rewritten.emplace_back(WithoutControlsUtf8(rest));
        TTally &tally = tallies[key];
        if (!miss) {
            ++tally.MatchesSinceMiss;
            continue;
        }
        // A miss older than the days counted still ends the run of matches: with 30 days, one from
        // 40 days ago sets this to 0 but adds nothing to Misses.
        tally.MatchesSinceMiss = 0;
        // min turns a time after now into now, so a clock that once ran ahead does not lose its
        // misses. A miss exactly days old still counts.
        if (std::min(*when, latest) >= earliest) {
            ++tally.Misses;
            tally.LastMissLine = lineNumber;
        }
    }
    if (history.empty()) {
        result.Notes.push_back({0, QStringLiteral("the history is empty: no card to review")});
        return result;
    }

    // Parsed only once the history is known to hold something; an empty history returns above
    // without looking at the list.
    const TListCards cards(list);
    struct TReviewed {
        std::int32_t Card;
        const TTally *Tally;
    };
    // The pointers into tallies stay valid because nothing is added to the map from here on.
    std::vector<TReviewed> reviewed;
    std::int64_t gone = 0;
    for (const auto &[texts, tally] : tallies) {
        // Tested before the look-up, so that gone counts only the cards that would have been
        // reviewed, not every card removed from the list.
        if (tally.Misses == 0 || tally.MatchesSinceMiss >= LearnedMatches)
            continue;
        const std::int32_t card = cards.Find(std::string(texts));
        if (card < 0)
            ++gone;
        else
            reviewed.push_back({card, &tally});
    }
    // Two tallies are of texts that differ after the rewriting, so of two cards.
    std::sort(reviewed.begin(), reviewed.end(), [](const TReviewed &a, const TReviewed &b) {
        if (a.Tally->Misses != b.Tally->Misses)
            return a.Tally->Misses > b.Tally->Misses;
        // Each line belongs to one tally, so no two of these numbers are equal and the result does
        // not depend on the order of the hash map.
        return a.Tally->LastMissLine > b.Tally->LastMissLine;
    });
    if (gone > 0) {
        result.Notes.push_back(
            {0, QStringLiteral("%1 missed in the last %2 days no longer in the list (edited or "
                               "removed): left out")
                    .arg(Cards(gone))
                    .arg(days)});
        result.Filtered += gone;
    }
    // With 53 cards and a max of 50, past is 3 and the three that sort last are cut. max must not
    // be negative, or the cast would make it huge; --max takes no less than 1.
    if (reviewed.size() > static_cast<std::size_t>(max)) {
        const auto past = static_cast<std::int64_t>(reviewed.size()) - max;
        result.Notes.push_back(
            {0, QStringLiteral("%1 more to review past --max %2").arg(Cards(past)).arg(max)});
        result.Filtered += past;
        reviewed.resize(static_cast<std::size_t>(max));
    }
    // When cards were missed but are gone from the list, the note above has already told why
    // nothing is left.
    if (reviewed.empty() && gone == 0)
        result.Notes.push_back(
            {0, QStringLiteral("no card to review: none of the list was missed in the last %1 "
                               "days and not matched %2 times since")
                    .arg(days)
                    .arg(LearnedMatches)});
    for (const TReviewed &one : reviewed) {
        TImportCard &card = result.Cards.emplace_back();
        // The line is one of the history, not of the card list.
        card.Line = one.Tally->LastMissLine;
        for (std::size_t k = 0; k < 3; ++k) {
            card.Field[k] = cards.Texts(one.Card)[k];
            card.HadText[k] = !card.Field[k].isEmpty();
        }
    }
    return result;
}

TImportResult ConvertReviewNow(std::string_view history, const TReviewOptions &options)
{
    return ConvertReview(options.ListBytes, history, std::chrono::system_clock::now(), options.Days,
                         options.Max);
}

std::string ReviewFolder(const std::string &name)
{
    return name.find('/') != std::string::npos ? name : ListFolder(name);
}

TSourceFile ReadReviewFiles(const std::string &name, const TReadInput &read,
                            TReviewOptions &options)
{
    const std::string folder = ReviewFolder(name);
    // The list first: a name without a list is said as such, not as a missing history.
    options.ListBytes = read(Base::PathInAnyLetterCase(folder, KanjiListFileName));
    TSourceFile history;
    history.Path = Base::PathInAnyLetterCase(folder, HistoryFileName);
    history.Bytes = read(history.Path);
    return history;
}

std::int64_t ReviewCount(const std::string &folder)
{
    const std::string history = Base::PathInAnyLetterCase(folder, HistoryFileName);
    // lstat does not follow a link, so a history that is a link to nowhere counts as there, and
    // reading it below raises the error. Only a missing name gives 0; any other failure also goes
    // on to the read.
    struct stat info {};
    if (::lstat(history.c_str(), &info) != 0 && errno == ENOENT)
        return 0;
    // Used for its default Days and Max alone; the list goes to ConvertReview directly and
    // ListBytes stays empty.
    const TReviewOptions options;
    const std::string list = ReadInputFile(Base::PathInAnyLetterCase(folder, KanjiListFileName));
    return static_cast<std::int64_t>(ConvertReview(list, ReadInputFile(history),
                                                   std::chrono::system_clock::now(), options.Days,
                                                   options.Max)
                                         .Cards.size());
}

} // namespace Vantoro::Import
