#include "import/cardwriter.h"

#include "base/utf8.h"
#include "shiftjis/shiftjis.h"
#include "studylist/kanjilist.h"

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

} // namespace

TCardList WriteCardList(const std::vector<TImportCard> &cards, const TWriteOptions &options)
{
    const bool shiftJis = options.Encoding == TOutputEncoding::ShiftJis;
    const std::string_view lineEnd = shiftJis ? "\r\n" : "\n";
    TShiftJisCodec codec;
    TShiftJisCharacters characters(codec);
    TCardList list;
    // Where each written field is in the list's bytes, to compare with the read-back.
    struct TPlace {
        std::size_t Begin = 0, Size = 0;
    };
    std::vector<std::array<TPlace, 3>> written;
    written.reserve(cards.size());

    QString group;
    std::int64_t inGroup = 0;
    list.From.reserve(cards.size());
    for (std::size_t index = 0; index < cards.size(); ++index) {
        const TImportCard &card = cards[index];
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
            ++list.Empty;
            continue;
        }
        // Only Shift-JIS can lack a character that no mark shows.
        const std::vector<TProblem> problems =
            unsafe || shiftJis ? Problems(fields, shiftJis, characters) : std::vector<TProblem>();
        if (!problems.empty()) {
            const QString what =
                QStringLiteral("%1: %2").arg(Shown(fields[0]), Joined(problems, &TProblem::What));
            const QString replacements = Joined(problems, &TProblem::Replacement);
            if (!options.Replace) {
                list.Notes.push_back(
                    {card.Line, QStringLiteral("%1; the card is left out (--replace writes %2)")
                                    .arg(what, replacements)});
                ++list.LeftOut;
                continue;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                fields[k] = Replaced(fields[k], shiftJis, characters);
                marks[k] = Marks(fields[k]);
            }
            list.Notes.push_back(
                {card.Line, QStringLiteral("%1; written with %2").arg(what, replacements)});
            ++list.Replaced;
        }

        if (card.Group.isEmpty() || card.Group != group)
            inGroup = 0;
        group = card.Group;
        if (!group.isEmpty() && inGroup % 10 == 0)
            list.Bytes += QStringLiteral("%1-%2=")
                              .arg(group)
                              .arg(inGroup / 10 + 1, 2, 10, QLatin1Char('0'))
                              .toStdString();
        ++inGroup;

        std::array<TPlace, 3> places;
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0)
                list.Bytes += '|';
            places[k].Begin = list.Bytes.size();
            if (shiftJis) {
                const std::optional<QByteArray> encoded = codec.Encode(fields[k]);
                if (!encoded)
                    throw std::logic_error("a checked field has no Shift-JIS bytes");
                list.Bytes.append(encoded->constData(), std::size_t(encoded->size()));
            } else if (marks[k].LoneSurrogate) {
                const QByteArray encoded = fields[k].toUtf8();
                list.Bytes.append(encoded.constData(), std::size_t(encoded.size()));
            } else {
                AppendUtf8(fields[k], list.Bytes);
            }
            places[k].Size = list.Bytes.size() - places[k].Begin;
        }
        list.Bytes += lineEnd;
        written.push_back(places);
        list.From.push_back(static_cast<std::uint32_t>(index));
        ++list.Written;
    }

    // The drill reads a list as UTF-8 whenever all of it is valid UTF-8.
    if (shiftJis && IsValidUtf8(list.Bytes) &&
        std::any_of(list.Bytes.begin(), list.Bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        throw EImportError(QStringLiteral(
            "this list in Shift-JIS is valid UTF-8 as well, so the drill would read it as "
            "UTF-8 and show other characters; write it in UTF-8 (without --encoding "
            "shift-jis)"));

    const TRecordSet set = ParseKanjiList(std::string_view(list.Bytes));
    if (set.Count() != static_cast<std::int32_t>(written.size()))
        throw std::logic_error("the written list reads back with another number of cards");
    const std::string_view bytes(list.Bytes);
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
            const TPlace place =
                written[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)];
            if (set.Text(i, column) != bytes.substr(place.Begin, place.Size))
                throw std::logic_error("card " + std::to_string(i + 1) +
                                       " of the written list reads back otherwise");
        }
    }
    return list;
}

} // namespace Vantoro::Import
