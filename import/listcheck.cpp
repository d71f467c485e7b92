#include "import/listcheck.h"

#include "base/bytebuffer.h"
#include "base/shiftjisbytes.h"
#include "base/utf8.h"
#include "import/messagetext.h"
#include "import/samecard.h"
#include "shiftjis/shiftjis.h"
#include "studylist/encoding.h"
#include "studylist/kanjilist.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

using namespace Vantoro::StudyList;
using namespace Vantoro::ShiftJis;

namespace Vantoro::Import {

namespace {

// As many characters as a row of the drill shows of a field.
constexpr std::int64_t MaxShownCharacters = 256;

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
const std::array<QString, 3> FieldNames{QStringLiteral("kanji"), QStringLiteral("reading"),
                                        QStringLiteral("meaning")};

QString EncodingText(TListEncoding encoding)
{
    return encoding == TListEncoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Shift-JIS");
}

// The text of list bytes for a message, decoded as the drill decodes them.
QString Shown(std::string_view bytes, TListEncoding encoding)
{
    if (encoding == TListEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    TShiftJisCodec codec;
    bool undecodable = false;
    return codec.Decode(bytes, undecodable);
}

QString Quoted(std::string_view bytes, TListEncoding encoding)
{
    constexpr qsizetype MaxQuoted = 40;
    QString text = Shown(bytes, encoding);
    if (text.size() > MaxQuoted)
        text = text.left(MaxQuoted) + QStringLiteral("…");
    return u'"' + text + u'"';
}

// Characters as the drill counts them: a UTF-8 sequence, or a Shift-JIS lead byte and
// the byte after it, is one.
std::int64_t CharacterCount(std::string_view bytes, TListEncoding encoding)
{
    std::int64_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (encoding == TListEncoding::Utf8) {
            count += (b & 0xC0) != 0x80 ? 1 : 0;
        } else {
            ++count;
            if (Base::IsShiftJisLeadByte(b) && i + 1 < bytes.size())
                ++i;
        }
    }
    return count;
}

// Where the "|" separators of a line are, a Shift-JIS second byte not counted, as the
// drill's card-line rules have it; into at, whose room is kept from line to line.
void Separators(std::string_view line, TListEncoding encoding, std::vector<std::size_t> &at)
{
    at.clear();
    // No byte of a UTF-8 sequence is a "|" but the character itself.
    if (encoding == TListEncoding::Utf8) {
        for (std::size_t i = line.find('|'); i != std::string_view::npos; i = line.find('|', i + 1))
            at.push_back(i);
        return;
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (encoding == TListEncoding::ShiftJis && Base::IsShiftJisLeadByte(b) &&
            i + 1 < line.size())
            ++i;
        else if (b == '|')
            at.push_back(i);
    }
}

bool HasFullWidthMark(std::string_view line, TListEncoding encoding)
{
    // U+FF5C FULLWIDTH VERTICAL LINE and U+FF1D FULLWIDTH EQUALS SIGN.
    if (encoding == TListEncoding::Utf8)
        return line.find("\xEF\xBD\x9C") != std::string_view::npos ||
               line.find("\xEF\xBC\x9D") != std::string_view::npos;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (!Base::IsShiftJisLeadByte(b))
            continue;
        const auto next = static_cast<unsigned char>(line[i + 1]);
        if (b == 0x81 && (next == 0x62 || next == 0x81))
            return true;
        ++i;
    }
    return false;
}

std::size_t CountByte(std::string_view text, char byte)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), byte));
}

// A byte-order mark, or NUL bytes in every other place as UTF-16 has for Latin and
// punctuation: the drill reads neither UTF-16 form.
const char *Utf16Form(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE"))
        return "UTF-16";
    if (bytes.starts_with("\xFE\xFF"))
        return "UTF-16";
    if (bytes.size() < 4 || CountByte(bytes, '\0') * 4 < bytes.size())
        return nullptr;
    std::size_t even = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        even += bytes[i] == '\0' ? 1 : 0;
    return even * 2 > CountByte(bytes, '\0') ? "UTF-16BE" : "UTF-16LE";
}

// EUC-JP by its bytes: every byte from 80 up is part of a pair A1..FE A1..FE, a half-width
// kana 8E A1..DF, or a three-byte 8F character, and there is at least one such character.
// Such a text is often valid Shift-JIS too, but read so it is mostly half-width katakana,
// which a real Shift-JIS list hardly ever holds.
bool LooksLikeEucJp(std::string_view bytes, TListEncoding encoding)
{
    const auto high = [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; };
    std::size_t characters = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            continue;
        const auto at = [&](std::size_t k) {
            return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
        };
        if (high(b) && high(at(1)))
            i += 1;
        else if (b == 0x8E && at(1) >= 0xA1 && at(1) <= 0xDF)
            i += 1;
        else if (b == 0x8F && high(at(1)) && high(at(2)))
            i += 2;
        else
            return false;
        ++characters;
    }
    if (characters == 0 || encoding != TListEncoding::ShiftJis)
        return false;
    if (CountShiftJisFailures(bytes) > 0)
        return true;
    std::size_t halfWidth = 0;
    std::size_t nonAscii = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            continue;
        ++nonAscii;
        if (b >= 0xA1 && b <= 0xDF)
            ++halfWidth;
        else if (Base::IsShiftJisLeadByte(b))
            ++i;
    }
    return halfWidth * 2 >= nonAscii;
}

// A file name as one word of a POSIX shell: as it is when it holds only characters no shell
// gives a meaning, else in single quotes, a "'" in it as '\''. A name starting with "-" gets
// a "./", so that no command takes it for an option. Empty for a name that cannot be typed
// as it is shown (a control character, bytes that are no UTF-8).
QString ShellWord(const std::string &path)
{
    const QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (path.empty() || ShownName(path) != name)
        return {};
    const QString prefix = path.starts_with('-') ? QStringLiteral("./") : QString();
    const bool plain = std::ranges::all_of(path, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./+,:@%=-").find(c) != std::string_view::npos;
    });
    if (plain)
        return prefix + name;
    QString quoted = name;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + prefix + quoted + u'\'';
}

// The command that converts the list to UTF-8 in place: into the free name beside it, then
// over it; a list read from standard input, or one whose name cannot be typed, gets the
// command that converts standard input.
QString ConvertAdvice(const char *from, const TCheckSource &source)
{
    QString command = QStringLiteral("iconv -f %1 -t UTF-8").arg(QLatin1String(from));
    const QString file = ShellWord(source.Path);
    const QString converted = ShellWord(source.FreeName);
    if (!file.isEmpty() && !converted.isEmpty())
        command += QStringLiteral(" %1 > %2 && mv %2 %1").arg(file, converted);
    return QStringLiteral("; convert it to UTF-8 with: ") + command;
}

QString Lines(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count);
}

// The lines of a text one after another, cut as SplitLines cuts them, with no vector of
// them all beside the record set: a list of ten million cards would need 160 MB for it.
class TLines {
public:
    TLines(std::string_view text, bool unixLines)
        : FText(text), FLineEnd(unixLines ? '\n' : '\r'), FUnixLines(unixLines)
    {
    }

    bool Next(std::string_view &line)
    {
        if (FStart >= FText.size())
            return false;
        ++FCount;
        const std::size_t end = FText.find(FLineEnd, FStart);
        if (end == std::string_view::npos) {
            line = FText.substr(FStart);
            FStart = FText.size();
            return true;
        }
        line = FText.substr(FStart, end - FStart);
        FStart = end + 1;
        if (!FUnixLines && FStart < FText.size() && FText[FStart] == '\n')
            ++FStart;
        return true;
    }

    // The lines given so far, after the loop all lines of the text.
    std::int64_t Count() const { return FCount; }

private:
    std::string_view FText;
    char FLineEnd;
    bool FUnixLines;
    std::size_t FStart = 0;
    std::int64_t FCount = 0;
};

// The fields a line of no "|" has when its tabs cut it, when that is two or three; else 0.
std::size_t TabFields(std::string_view card)
{
    const std::size_t tabs = CountByte(card, '\t');
    return tabs == 1 || tabs == 2 ? tabs + 1 : 0;
}

// Where a full-width "＝" (U+FF1D) stands in text, or npos.
std::size_t FullWidthEquals(std::string_view text, TListEncoding encoding)
{
    if (encoding == TListEncoding::Utf8)
        return text.find("\xEF\xBC\x9D");
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!Base::IsShiftJisLeadByte(b))
            continue;
        if (b == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x81)
            return i;
        ++i;
    }
    return std::string_view::npos;
}

class TChecker {
public:
    TChecker(std::string_view bytes, const TRecordSet &set, const TCheckSource &source,
             const TFindingSink &sink)
        : FBytes(bytes), FSet(set), FSource(source), FSink(sink)
    {
    }

    void Run()
    {
        Check();
        Flush();
    }

private:
    void Check()
    {
        const TListEncoding encoding = FSet.Encoding();
        const std::size_t endMark = FBytes.find('\x1A');
        std::string_view text = FBytes.substr(0, endMark);
        if (encoding == TListEncoding::Utf8 && text.starts_with(Utf8ByteOrderMark))
            text.remove_prefix(Utf8ByteOrderMark.size());

        Say(0, TFindingKind::Summary,
            QStringLiteral("%1 %2, read as %3 with %4 line ends")
                .arg(FSet.Count())
                .arg(FSet.Count() == 1 ? QStringLiteral("card") : QStringLiteral("cards"),
                     EncodingText(encoding),
                     FSet.UnixLines() ? QStringLiteral("LF") : QStringLiteral("CR LF or CR")));
        // The drill deals from the first card at its start: with none it reports the list
        // index error at once.
        if (FSet.Count() == 0) {
            Say(0, TFindingKind::NoCard,
                QStringLiteral("the list holds no card: the drill starts with the list index "
                               "error (0)"));
            return;
        }
        if (const char *form = Utf16Form(FBytes)) {
            Say(0, TFindingKind::Encoding,
                QStringLiteral("the list looks like UTF-16, which the drill does not read, "
                               "and its lines are not checked") +
                    ConvertAdvice(form, FSource));
            return;
        }
        if (LooksLikeEucJp(text, encoding)) {
            Say(0, TFindingKind::Encoding,
                QStringLiteral("the list looks like EUC-JP, which the drill does not read, "
                               "and its lines are not checked") +
                    ConvertAdvice("EUC-JP", FSource));
            return;
        }

        // A UTF-8 list with a few bad bytes may fit Shift-JIS better as a whole, and then
        // every card shows as mojibake: the bytes to mend are the ones invalid in UTF-8.
        const std::size_t nonAscii = static_cast<std::size_t>(
            std::count_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }));
        const std::size_t utf8Failures =
            encoding == TListEncoding::ShiftJis ? CountUtf8Failures(text) : 0;
        std::int64_t lineCount = 0;
        if (utf8Failures > 0 && utf8Failures * 10 < nonAscii) {
            Say(0, TFindingKind::Encoding,
                QStringLiteral("the list is UTF-8 but for %1 invalid in it, which make the "
                               "drill read it all as Shift-JIS; mend the lines below (the "
                               "findings after them are of the list read as UTF-8)")
                    .arg(utf8Failures == 1 ? QStringLiteral("1 byte")
                                           : QStringLiteral("%1 bytes").arg(utf8Failures)));
            lineCount = CheckAsUtf8(text);
        } else {
            lineCount = CheckLines(text, FSet, encoding, nullptr);
        }
        if (endMark != std::string_view::npos) {
            const std::string_view after = FBytes.substr(endMark + 1);
            if (after.find_first_not_of("\r\n\x1A") != std::string_view::npos) {
                // The mark is on the line after the last whole line before it.
                const std::string_view before = FBytes.substr(0, endMark);
                const bool atLineStart =
                    before.empty() || before.ends_with('\n') || before.ends_with('\r');
                Say(lineCount + (atLineStart ? 1 : 0), TFindingKind::EndMark,
                    QStringLiteral("the byte 0x1A ends the list here: the cards after it are "
                                   "not read"));
            }
        }
        SayMoreInvalid(EncodingText(encoding));
    }

    // A finding is handed on when the next one comes, so that what only the code after
    // Say knows (the field, the earlier line) is set on it first.
    TCheckFinding &Say(std::int64_t line, TFindingKind kind, QString text)
    {
        Flush();
        FPending = TCheckFinding{line, std::move(text), kind == TFindingKind::Summary, kind};
        return *FPending;
    }

    void Flush()
    {
        if (FPending)
            FSink(std::move(*FPending));
        FPending.reset();
    }

    void SayInvalid(std::int64_t line, std::size_t invalid, const QString &encoding,
                    const QString &effect)
    {
        if (++FInvalidLines <= MaxInvalidLinesNamed)
            Say(line, TFindingKind::InvalidBytes,
                QStringLiteral("%1 invalid in %2: %3")
                    .arg(invalid == 1 ? QStringLiteral("1 byte")
                                      : QStringLiteral("%1 bytes").arg(invalid),
                         encoding, effect));
    }

    // The lines past the first ten with invalid bytes, counted, once.
    void SayMoreInvalid(const QString &encoding)
    {
        if (FInvalidLines > MaxInvalidLinesNamed)
            Say(0, TFindingKind::InvalidBytes,
                QStringLiteral("%1 more with bytes invalid in %2")
                    .arg(Lines(FInvalidLines - MaxInvalidLinesNamed), encoding));
        FInvalidLines = 0;
    }

    // A list the drill reads as Shift-JIS for a few lines invalid in UTF-8: those lines are
    // named, then the list is checked as the UTF-8 it was meant in, with each of them left
    // empty (so the lines after it keep their numbers) and skipped. Its decoding as
    // Shift-JIS would give findings of mojibake only. Returns the lines of text.
    std::int64_t CheckAsUtf8(std::string_view text)
    {
        std::vector<std::int64_t> leftOut;
        Base::TByteBuffer meant;
        char *to = meant.Reserve(text.size());
        std::size_t copied = 0; // of text, copied or left out
        const auto copyUpTo = [&](std::size_t end) {
            std::memcpy(to + meant.Size(), text.data() + copied, end - copied);
            meant.Grow(end - copied);
        };
        TLines lines(text, FSet.UnixLines());
        std::string_view raw;
        while (lines.Next(raw)) {
            const std::size_t invalid = CountUtf8Failures(raw);
            if (invalid == 0)
                continue;
            leftOut.push_back(lines.Count());
            SayInvalid(lines.Count(), invalid, QStringLiteral("UTF-8"),
                       QStringLiteral("the list is read as Shift-JIS for it"));
            const auto at = static_cast<std::size_t>(raw.data() - text.data());
            copyUpTo(at);
            copied = at + raw.size();
        }
        copyUpTo(text.size());
        SayMoreInvalid(QStringLiteral("UTF-8"));

        // The set keeps the block in place: its view stays valid as long as the set.
        std::string_view meantText = meant.View();
        const TRecordSet set = ParseKanjiList(std::move(meant));
        if (meantText.starts_with(Utf8ByteOrderMark))
            meantText.remove_prefix(Utf8ByteOrderMark.size());
        CheckLines(meantText, set, TListEncoding::Utf8, &leftOut);
        return lines.Count();
    }

    // The findings of each line of text, the cards of set; the lines of leftOut, in
    // ascending order, skipped. Returns the lines of text.
    std::int64_t CheckLines(std::string_view text, const TRecordSet &set, TListEncoding encoding,
                            const std::vector<std::int64_t> *leftOut)
    {
        // Line ends are ASCII, so every line of a valid UTF-8 text is valid: one fast pass
        // over the text spares counting the failures of each line.
        const bool validUtf8 = encoding == TListEncoding::Utf8 && Base::IsValidUtf8(text);
        auto skipped =
            leftOut != nullptr ? leftOut->begin() : std::vector<std::int64_t>::const_iterator();
        const auto isLeftOut = [&](std::int64_t line) {
            if (leftOut == nullptr || skipped == leftOut->end() || *skipped != line)
                return false;
            ++skipped;
            return true;
        };
        FTabHint.clear();
        std::int64_t cardLines = 0; // with text, not left out
        TSameCards<> seen(set);
        TLines lines(text, set.UnixLines());
        std::string_view raw;
        while (lines.Next(raw)) {
            const std::int64_t line = lines.Count();
            if (line > set.Count())
                continue;
            seen.Expect(line - 1 + seen.Ahead);
            if (isLeftOut(line))
                continue;
            const std::size_t invalid = encoding == TListEncoding::ShiftJis
                                            ? CountShiftJisFailures(raw)
                                        : validUtf8 ? 0
                                                    : CountUtf8Failures(raw);
            if (invalid > 0)
                SayInvalid(line, invalid, EncodingText(encoding),
                           QStringLiteral("the drill shows stand-ins there"));
            if (raw.empty()) {
                Say(line, TFindingKind::EmptyLine,
                    QStringLiteral("empty line: it gives a blank card"));
                continue;
            }
            ++cardLines;
            // The hint of a tab line depends on whether every card line is one: known at
            // the first, which is a table's first card line or a slip among lines of "|".
            if (FTabHint.isEmpty() && raw.find('\t') != std::string_view::npos &&
                IsTabLine(raw, encoding))
                FTabHint = TabHint(cardLines == 1 &&
                                   RestAreTabLines(lines, skipped, leftOut, set.Count(), encoding));
            CheckLine(line, raw, set, encoding);

            if (const std::int64_t first = seen.FirstOf(line - 1); first >= 0)
                Say(line, TFindingKind::SameCard,
                    QStringLiteral("the same card as line %1").arg(first + 1))
                    .Earlier = first + 1;
        }
        return lines.Count();
    }

    // A list of tab-separated lines only is a table, which the importer turns into a card
    // list; among lines of "|" a tab is a slip.
    QString TabHint(bool table) const
    {
        if (!table)
            return QStringLiteral("type \"|\" for each tab");
        QString file = ShellWord(FSource.Path);
        if (file.isEmpty())
            file = FSource.Path.empty() ? QStringLiteral("-") : QStringLiteral("FILE");
        return QStringLiteral("the list is a table; make the card list of it with: "
                              "vantoro-import table %1")
            .arg(file);
    }

    // Whether a line with text is cut by tabs and not by "|" (see CheckLine).
    bool IsTabLine(std::string_view raw, TListEncoding encoding)
    {
        const std::size_t equals = raw.find('=');
        const std::string_view card =
            equals == std::string_view::npos ? raw : raw.substr(equals + 1);
        Separators(card, encoding, FCuts);
        return FCuts.empty() && TabFields(card) > 0;
    }

    // Whether every card line after those that lines has given is a tab line: the lines
    // CheckLines counts as card lines, read from copies of its place.
    bool RestAreTabLines(TLines lines, std::vector<std::int64_t>::const_iterator skipped,
                         const std::vector<std::int64_t> *leftOut, std::int64_t cards,
                         TListEncoding encoding)
    {
        std::string_view raw;
        while (lines.Next(raw)) {
            const std::int64_t line = lines.Count();
            if (line > cards)
                continue;
            if (leftOut != nullptr && skipped != leftOut->end() && *skipped == line) {
                ++skipped;
                continue;
            }
            if (!raw.empty() && !IsTabLine(raw, encoding))
                return false;
        }
        return true;
    }

    // The findings of one line with text.
    void CheckLine(std::int64_t line, std::string_view raw, const TRecordSet &set,
                   TListEncoding encoding)
    {
        std::vector<std::size_t> &separators = FSeparators;
        Separators(raw, encoding, separators);
        const std::size_t equals = raw.find('=');
        // The drill takes the line up to its first "=" as a key. Before the first
        // separator that is a key such as "L1-01="; past it, a card loses its start.
        if (equals != std::string_view::npos && !separators.empty() &&
            equals > separators.front()) {
            const auto field = static_cast<std::size_t>(
                std::upper_bound(separators.begin(), separators.end(), equals) -
                separators.begin());
            const std::string_view kept = raw.substr(equals + 1);
            const std::string_view kanji = kept.substr(0, std::min(kept.size(), kept.find('|')));
            Say(line, TFindingKind::KeyInField,
                QStringLiteral("the \"=\" in the %1 makes %2 a key the drill ignores, so "
                               "%3 becomes the kanji")
                    .arg(FieldNames[std::min<std::size_t>(field, 2)],
                         Quoted(raw.substr(0, equals + 1), encoding), Quoted(kanji, encoding)));
        }

        const std::string_view card =
            equals == std::string_view::npos ? raw : raw.substr(equals + 1);
        std::vector<std::size_t> &cuts = FCuts;
        if (equals == std::string_view::npos)
            cuts = separators;
        else
            Separators(card, encoding, cuts);
        if (cuts.size() < 2) {
            Say(line, TFindingKind::FieldCount,
                QStringLiteral("%1 of the three, kanji|reading|meaning")
                    .arg(cuts.empty() ? QStringLiteral("one field")
                                      : QStringLiteral("two fields")));
            if (HasFullWidthMark(card, encoding))
                Say(line, TFindingKind::FullWidthMark,
                    QStringLiteral("a full-width \"｜\" or \"＝\" is no separator or key "
                                   "mark: type \"|\" or \"=\""));
            if (const std::size_t fields = cuts.empty() ? TabFields(card) : 0; fields > 0)
                Say(line, TFindingKind::TabSeparated,
                    QStringLiteral("%1 fields separated by tabs, which the drill reads as "
                                   "one field: ")
                            .arg(fields) +
                        FTabHint);
        } else {
            if (cuts.size() > 2)
                Say(line, TFindingKind::ExtraText,
                    QStringLiteral("text after the third field is not read: %1")
                        .arg(Quoted(card.substr(cuts[2]), encoding)));
            const std::array<std::string_view, 3> fields{
                card.substr(0, cuts[0]), card.substr(cuts[0] + 1, cuts[1] - cuts[0] - 1),
                card.substr(cuts[1] + 1, (cuts.size() > 2 ? cuts[2] : card.size()) - cuts[1] - 1)};
            // A "＝" typed for the key's "=" leaves the key in the kanji.
            if (const std::size_t at =
                    FSource.Typed ? FullWidthEquals(fields[0], encoding) : std::string_view::npos;
                at != std::string_view::npos && at > 0)
                Say(line, TFindingKind::FullWidthMark,
                    QStringLiteral("a full-width \"＝\" is no key mark, so the kanji is %1: "
                                   "type \"=\"")
                        .arg(Quoted(fields[0], encoding)));
            for (std::size_t k = 0; k < 3; ++k)
                if (fields[k].empty())
                    Say(line, TFindingKind::EmptyField,
                        QStringLiteral("the %1 is empty").arg(FieldNames[k]))
                        .Field = static_cast<int>(k);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string_view field = set.Text(line - 1, static_cast<TColumn>(k));
            // A character takes a byte at least.
            if (field.size() <= static_cast<std::size_t>(MaxShownCharacters))
                continue;
            const std::int64_t length = CharacterCount(field, encoding);
            if (length > MaxShownCharacters)
                Say(line, TFindingKind::LongField,
                    QStringLiteral("the %1 has %2 characters; a row shows the first %3")
                        .arg(FieldNames[k])
                        .arg(length)
                        .arg(MaxShownCharacters))
                    .Field = static_cast<int>(k);
        }
    }

    std::string_view FBytes;
    const TRecordSet &FSet;
    const TCheckSource &FSource;
    const TFindingSink &FSink;
    std::optional<TCheckFinding> FPending;
    QString FTabHint; // of the lines being checked, once a tab line is among them
    std::vector<std::size_t> FSeparators, FCuts;
    std::int64_t FInvalidLines = 0; // with bytes invalid, named or counted
};

} // namespace

void CheckCardList(std::string_view bytes, const TRecordSet &set, const TCheckSource &source,
                   const TFindingSink &sink)
{
    TChecker(bytes, set, source, sink).Run();
}

std::vector<TCheckFinding> CheckCardList(std::string_view bytes, const TRecordSet &set,
                                         const TCheckSource &source)
{
    std::vector<TCheckFinding> findings;
    CheckCardList(bytes, set, source,
                  [&findings](TCheckFinding &&finding) { findings.push_back(std::move(finding)); });
    return findings;
}

} // namespace Vantoro::Import
