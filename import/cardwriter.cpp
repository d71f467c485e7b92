#include "import/cardwriter.h"

#include "base/utf8.h"
#include "shiftjis/shiftjis.h"
#include "studylist/cardline.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::ShiftJis;

namespace Vantoro::Import {

namespace {

constexpr std::array<const char *, 3> FieldNames{"kanji", "reading", "meaning"};
constexpr char16_t FullWidthBar = u'｜';
constexpr char16_t FullWidthEquals = u'＝';
constexpr char16_t GetaMark = u'〓'; // Japanese print's mark for a character it lacks

// A note names at most this many characters of a card, then says how many more there are.
constexpr qsizetype NamedCharacters = 10;

// Which characters Shift-JIS holds, learnt one character at a time: a field is first
// encoded whole, and only a field that fails is looked at character by character, each
// distinct character once, so that a text of many characters Shift-JIS lacks costs time
// in proportion to its length.
class TShiftJisCharacters {
public:
    explicit TShiftJisCharacters(TShiftJisCodec &codec) : FCodec(codec) {}

    bool Holds(char32_t c)
    {
        if (c < 0x80)
            return true;
        const auto [found, added] = FKnown.try_emplace(c, false);
        if (added)
            found->second = FCodec.Encode(QString::fromUcs4(&c, 1)).has_value();
        return found->second;
    }

    // The characters of text that Shift-JIS cannot hold, each once, in their order.
    QList<char32_t> Lacking(const QString &text)
    {
        QList<char32_t> characters;
        if (FCodec.Encode(text))
            return characters;
        std::unordered_set<char32_t> listed;
        for (const uint c : text.toUcs4()) {
            if (!Holds(c) && listed.insert(c).second)
                characters << c;
        }
        return characters;
    }

private:
    TShiftJisCodec &FCodec;
    std::unordered_map<char32_t, bool> FKnown;
};

// "\"a\", \"b\"" for at most the first ten characters, then how many more.
QString Quoted(const QList<char32_t> &characters, const QString &prefix = QString())
{
    QStringList quoted;
    for (qsizetype i = 0; i < characters.size() && i < NamedCharacters; ++i)
        quoted << prefix + QStringLiteral("\"%1\"").arg(QString::fromUcs4(&characters[i], 1));
    QString text = quoted.join(QStringLiteral(", "));
    if (characters.size() > NamedCharacters)
        text += QStringLiteral(" and %1 more").arg(characters.size() - NamedCharacters);
    return text;
}

struct TProblem {
    QString What;        // what is wrong, as the note says it
    QString Replacement; // what --replace writes instead
};

std::vector<TProblem> Problems(const std::array<QString, 3> &fields, bool shiftJis,
                               TShiftJisCharacters &characters)
{
    std::vector<TProblem> problems;
    for (std::size_t k = 0; k < 3; ++k) {
        const QString &field = fields[k];
        const QString in = QStringLiteral(" in the %1").arg(QLatin1String(FieldNames[k]));
        if (field.contains(u'|'))
            problems.push_back(
                {QStringLiteral("a \"|\"%1").arg(in), QStringLiteral("｜ for \"|\"")});
        if (field.contains(u'\n') || field.contains(u'\r'))
            problems.push_back({QStringLiteral("a line break%1").arg(in),
                                QStringLiteral("a space for a line break")});
        if (field.contains(u'='))
            problems.push_back(
                {QStringLiteral("an \"=\"%1").arg(in), QStringLiteral("＝ for \"=\"")});
        if (field.contains(QChar(0x1A)))
            problems.push_back({QStringLiteral("the end-of-file character 0x1A%1").arg(in),
                                QStringLiteral("nothing for 0x1A")});
        // The drill's list is text: a NUL is no character of it.
        if (field.contains(QChar(0)))
            problems.push_back({QStringLiteral("the character U+0000 (NUL)%1").arg(in),
                                QStringLiteral("nothing for U+0000")});
        if (shiftJis) {
            const QList<char32_t> lacking = characters.Lacking(field);
            if (!lacking.isEmpty())
                problems.push_back(
                    {QStringLiteral("%1%2, which Shift-JIS cannot hold").arg(Quoted(lacking), in),
                     QStringLiteral("〓 for %1").arg(Quoted(lacking))});
        }
    }
    return problems;
}

QString Replaced(const QString &field, bool shiftJis, TShiftJisCharacters &characters)
{
    QString text = field;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    text.replace(u'|', FullWidthBar).replace(u'=', FullWidthEquals);
    text.remove(QChar(0x1A));
    text.remove(QChar(0));
    if (shiftJis && !characters.Lacking(text).isEmpty()) {
        // One pass: a replace() for each character would cost the text's length each time.
        QString kept;
        kept.reserve(text.size());
        for (const uint c : text.toUcs4()) {
            const char32_t code = c;
            if (characters.Holds(code))
                kept += QString::fromUcs4(&code, 1);
            else
                kept += QChar(GetaMark);
        }
        text = kept;
    }
    return text;
}

// What a field holds that needs a look before it is written.
struct TFieldMarks {
    bool ByteOrderMark = false; // a U+FEFF, which is dropped
    bool Unsafe = false;        // a character the list cannot hold as it is
    bool LoneSurrogate = false; // a surrogate that is not half of a pair
};

// The ASCII characters the list cannot hold as they are, one bit each: NUL, LF, CR, 0x1A
// and "=" below 64, "|" above. A bit test costs a field of Latin text one step a character.
constexpr std::uint64_t UnsafeBelow64 =
    (1ull << 0) | (1ull << '\n') | (1ull << '\r') | (1ull << 0x1A) | (1ull << '=');
constexpr std::uint64_t UnsafeFrom64 = 1ull << ('|' - 64);

// All three in one pass: nearly every field has none of them.
TFieldMarks Marks(QStringView field)
{
    TFieldMarks marks;
    const char16_t *const text = field.utf16();
    const qsizetype size = field.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            marks.Unsafe =
                marks.Unsafe || ((c < 64 ? UnsafeBelow64 >> c : UnsafeFrom64 >> (c - 64)) & 1) != 0;
        } else if (c == 0xFEFF) {
            marks.ByteOrderMark = true;
        } else if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1]))
                ++i;
            else
                marks.LoneSurrogate = true;
        }
    }
    return marks;
}

// The UTF-8 of a text without a lone surrogate, written from out on; where it ends.
char *Utf8(QStringView field, char *out)
{
    const char16_t *const text = field.utf16();
    const qsizetype size = field.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char32_t c = text[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            const char32_t code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The UTF-8 of a field without a lone surrogate, appended to bytes. A field of a card is
// short, and is made on the stack, where no byte needs to be cleared first.
void AppendUtf8(QStringView field, std::string &bytes)
{
    // Three bytes at most for each UTF-16 unit.
    constexpr qsizetype OnTheStack = 256;
    if (field.size() <= OnTheStack) {
        char text[3 * OnTheStack];
        bytes.append(text, std::size_t(Utf8(field, text) - text));
        return;
    }
    const std::size_t before = bytes.size();
    bytes.resize(before + 3 * std::size_t(field.size()));
    bytes.resize(std::size_t(Utf8(field, bytes.data() + before) - bytes.data()));
}

// How the card is named in a note: its kanji, on one line, at most its first ten
// characters and then how many more.
QString Shown(const QString &kanji)
{
    const QList<uint> characters = kanji.toUcs4();
    QString shown =
        characters.size() <= NamedCharacters
            ? kanji
            : QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()),
                                NamedCharacters) +
                  QStringLiteral("… (%1 more characters)").arg(characters.size() - NamedCharacters);
    shown.replace(u'\r', u' ').replace(u'\n', u' ');
    return shown;
}

QString Joined(const std::vector<TProblem> &problems, QString TProblem::*part)
{
    QStringList parts;
    for (const TProblem &problem : problems)
        parts << problem.*part;
    parts.removeDuplicates();
    return parts.join(QStringLiteral(", "));
}

// What the list cannot hold as it is, a bit for each byte: NUL, LF, CR, 0x1A, "=" and
// "|"; 0xEF starts the bytes of U+FEFF, which are looked at apart.
constexpr std::array<bool, 256> LookedAtBytes = [] {
    std::array<bool, 256> bytes{};
    for (const unsigned char c : {0x00, 0x0A, 0x0D, 0x1A, 0x3D, 0x7C, 0xEF})
        bytes[c] = true;
    return bytes;
}();

// Whether a UTF-8 field can go into a UTF-8 list as its bytes are.
bool IsPlainUtf8(std::string_view field)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(field.data());
    for (std::size_t i = 0; i < field.size(); ++i)
        if (LookedAtBytes[bytes[i]] && (bytes[i] != 0xEF || field.substr(i, 3) == "\xEF\xBB\xBF"))
            return false;
    return true;
}

} // namespace

// Blocks of about this many bytes of the list are read back at once.
constexpr std::size_t ReadBackBlock = std::size_t(1) << 20;

struct TCardListWriter::TCharacters : TShiftJisCharacters {
    using TShiftJisCharacters::TShiftJisCharacters;
};

TCardListWriter::TCardListWriter(const TWriteOptions &options, std::size_t expectedBytes)
    : FOptions(options), FCharacters(std::make_unique<TCharacters>(FCodec))
{
    FList.Bytes.reserve(expectedBytes);
}

TCardListWriter::~TCardListWriter() = default;

void TCardListWriter::Add(std::int64_t line, std::string_view kanji, std::string_view reading,
                          std::string_view meaning, std::array<bool, 3> hadText)
{
    Add(std::string_view(), line, kanji, reading, meaning, hadText);
}

void TCardListWriter::Add(std::string_view group, std::int64_t line, std::string_view kanji,
                          std::string_view reading, std::string_view meaning,
                          std::array<bool, 3> hadText)
{
    const QLatin1String groupText(group.data(), qsizetype(group.size()));
    if (FOptions.Encoding != TOutputEncoding::Utf8 || !IsPlainUtf8(kanji) ||
        !IsPlainUtf8(reading) || !IsPlainUtf8(meaning)) {
        TImportCard card;
        card.Line = line;
        card.Field[0] = QString::fromUtf8(kanji.data(), qsizetype(kanji.size()));
        card.Field[1] = QString::fromUtf8(reading.data(), qsizetype(reading.size()));
        card.Field[2] = QString::fromUtf8(meaning.data(), qsizetype(meaning.size()));
        card.Group = groupText;
        std::copy(hadText.begin(), hadText.end(), card.HadText);
        Add(card);
        return;
    }
    if (kanji.empty()) {
        ++FList.Empty;
        return;
    }
    std::string &bytes = FList.Bytes;
    // As Add(const TImportCard &) numbers a group's cards.
    if (group.empty() || FGroup != groupText) {
        FInGroup = 0;
        FGroup = groupText;
    }
    if (!group.empty() && FInGroup % 10 == 0) {
        const std::int64_t tens = FInGroup / 10 + 1;
        bytes.append(group);
        bytes += tens < 10 ? "-0" : "-";
        bytes += std::to_string(tens);
        bytes += '=';
    }
    ++FInGroup;
    std::array<TPlace, 3> places;
    const std::array<std::string_view, 3> fields{kanji, reading, meaning};
    for (std::size_t k = 0; k < 3; ++k) {
        if (k > 0)
            bytes += '|';
        places[k] = {bytes.size(), fields[k].size()};
        bytes.append(fields[k]);
    }
    bytes += '\n';
    Written(places, {line, hadText});
}

void TCardListWriter::Add(const TImportCard &card)
{
    const bool shiftJis = FOptions.Encoding == TOutputEncoding::ShiftJis;
    TShiftJisCharacters &characters = *FCharacters;
    std::array<QString, 3> fields{card.Field[0], card.Field[1], card.Field[2]};
    std::array<TFieldMarks, 3> marks;
    bool unsafe = false;
    for (std::size_t k = 0; k < 3; ++k) {
        marks[k] = Marks(fields[k]);
        if (marks[k].ByteOrderMark) {
            fields[k].remove(QChar(0xFEFF));
            marks[k] = Marks(fields[k]);
        }
        unsafe = unsafe || marks[k].Unsafe;
    }
    if (fields[0].isEmpty()) {
        ++FList.Empty;
        return;
    }
    // Only Shift-JIS can lack a character that no mark shows.
    const std::vector<TProblem> problems =
        unsafe || shiftJis ? Problems(fields, shiftJis, characters) : std::vector<TProblem>();
    if (!problems.empty()) {
        const QString what =
            QStringLiteral("%1: %2").arg(Shown(fields[0]), Joined(problems, &TProblem::What));
        const QString replacements = Joined(problems, &TProblem::Replacement);
        if (!FOptions.Replace) {
            FList.Notes.push_back(
                {card.Line, QStringLiteral("%1; the card is left out (--replace writes %2)")
                                .arg(what, replacements)});
            ++FList.LeftOut;
            return;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            fields[k] = Replaced(fields[k], shiftJis, characters);
            marks[k] = Marks(fields[k]);
        }
        FList.Notes.push_back(
            {card.Line, QStringLiteral("%1; written with %2").arg(what, replacements)});
        ++FList.Replaced;
    }

    std::string &bytes = FList.Bytes;
    if (card.Group.isEmpty() || card.Group != FGroup)
        FInGroup = 0;
    FGroup = card.Group;
    if (!FGroup.isEmpty() && FInGroup % 10 == 0)
        bytes += QStringLiteral("%1-%2=")
                     .arg(FGroup)
                     .arg(FInGroup / 10 + 1, 2, 10, QLatin1Char('0'))
                     .toStdString();
    ++FInGroup;

    std::array<TPlace, 3> places;
    for (std::size_t k = 0; k < 3; ++k) {
        if (k > 0)
            bytes += '|';
        places[k].Begin = bytes.size();
        if (shiftJis) {
            const std::optional<QByteArray> encoded = FCodec.Encode(fields[k]);
            if (!encoded)
                throw std::logic_error("a checked field has no Shift-JIS bytes");
            bytes.append(encoded->constData(), std::size_t(encoded->size()));
        } else if (marks[k].LoneSurrogate) {
            const QByteArray encoded = fields[k].toUtf8();
            bytes.append(encoded.constData(), std::size_t(encoded.size()));
        } else {
            AppendUtf8(fields[k], bytes);
        }
        places[k].Size = bytes.size() - places[k].Begin;
    }
    bytes += shiftJis ? "\r\n" : "\n";
    Written(places, {card.Line, {card.HadText[0], card.HadText[1], card.HadText[2]}});
}

void TCardListWriter::Written(const std::array<TPlace, 3> &places, const TCardOrigin &origin)
{
    FUnread.push_back(places);
    FList.Origins.push_back(origin);
    ++FList.Written;
    if (FList.Bytes.size() - FReadUpTo >= ReadBackBlock)
        ReadBack();
}

// The cards written since the last block, read back by the loader's rules: a list in
// UTF-8 has LF line ends and no CR, one in Shift-JIS CR LF ends, and neither holds the
// byte 0x1A or starts with a byte-order mark, so that a block of whole lines reads as it
// does in the whole list.
void TCardListWriter::ReadBack()
{
    const bool shiftJis = FOptions.Encoding == TOutputEncoding::ShiftJis;
    const std::string_view block = std::string_view(FList.Bytes).substr(FReadUpTo);
    const std::vector<TCardPlace> read =
        CardPlaces(block, !shiftJis, shiftJis ? TListEncoding::ShiftJis : TListEncoding::Utf8);
    if (read.size() != FUnread.size())
        throw std::logic_error("the written list reads back with another number of cards");
    for (std::size_t i = 0; i < read.size(); ++i) {
        std::size_t start = read[i].Start;
        for (std::size_t k = 0; k < 3; ++k) {
            const TPlace place = FUnread[i][k];
            const std::string_view text = read[i].Length[k] == 0
                                              ? std::string_view()
                                              : block.substr(start, read[i].Length[k]);
            start += read[i].Length[k] + 1;
            if (text != std::string_view(FList.Bytes).substr(place.Begin, place.Size))
                throw std::logic_error("card " +
                                       std::to_string(FList.Written - FUnread.size() + i + 1) +
                                       " of the written list reads back otherwise");
        }
    }
    FUnread.clear();
    FReadUpTo = FList.Bytes.size();
}

void TCardListWriter::Expect(std::size_t cards)
{
    FList.Origins.reserve(FList.Origins.size() + cards);
}

TCardList TCardListWriter::Finish()
{
    // The drill reads a list as UTF-8 whenever all of it is valid UTF-8.
    const std::string &bytes = FList.Bytes;
    if (FOptions.Encoding == TOutputEncoding::ShiftJis && IsValidUtf8(bytes) &&
        std::any_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        throw EImportError(QStringLiteral(
            "this list in Shift-JIS is valid UTF-8 as well, so the drill would read it as "
            "UTF-8 and show other characters; write it in UTF-8 (without --encoding "
            "shift-jis)"));
    ReadBack();
    return std::move(FList);
}

TCardList WriteCardList(const std::vector<TImportCard> &cards, const TWriteOptions &options)
{
    TCardListWriter writer(options);
    for (const TImportCard &card : cards)
        writer.Add(card);
    return writer.Finish();
}

} // namespace Vantoro::Import
