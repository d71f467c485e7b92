#include "import/cardwriter.h"

#include "shiftjis/shiftjis.h"
#include "studylist/kanjilist.h"
#include "studylist/utf8.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace {

constexpr std::array<const char *, 3> FieldNames{"kanji", "reading", "meaning"};
constexpr char16_t FullWidthBar = u'｜';
constexpr char16_t FullWidthEquals = u'＝';
constexpr char16_t GetaMark = u'〓'; // Japanese print's mark for a character it lacks

// The characters of text that Shift-JIS cannot hold, each once.
QStringList Unencodable(const QString &text, TShiftJisCodec &codec)
{
    QStringList characters;
    if (codec.Encode(text))
        return characters;
    for (const uint c : text.toUcs4()) {
        const char32_t code = c;
        const QString character = QString::fromUcs4(&code, 1);
        if (!characters.contains(character) && !codec.Encode(character))
            characters << character;
    }
    return characters;
}

struct TProblem {
    QString What;        // what is wrong, as the note says it
    QString Replacement; // what --replace writes instead
};

std::vector<TProblem> Problems(const std::array<QString, 3> &fields, bool shiftJis,
                               TShiftJisCodec &codec)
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
        if (shiftJis) {
            for (const QString &character : Unencodable(field, codec))
                problems.push_back(
                    {QStringLiteral("\"%1\"%2, which Shift-JIS cannot hold").arg(character, in),
                     QStringLiteral("〓 for \"%1\"").arg(character)});
        }
    }
    return problems;
}

QString Replaced(const QString &field, bool shiftJis, TShiftJisCodec &codec)
{
    QString text = field;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    text.replace(u'|', FullWidthBar).replace(u'=', FullWidthEquals);
    text.remove(QChar(0x1A));
    if (shiftJis) {
        for (const QString &character : Unencodable(text, codec))
            text.replace(character, QChar(GetaMark));
    }
    return text;
}

std::string Bytes(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// How the card is named in a note: its kanji, on one line.
QString Shown(const QString &kanji)
{
    QString shown = kanji;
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
    TCardList list;
    std::vector<std::array<std::string, 3>> written;

    QString group;
    std::int64_t inGroup = 0;
    for (const TImportCard &card : cards) {
        std::array<QString, 3> fields{card.Field[0], card.Field[1], card.Field[2]};
        for (QString &field : fields)
            field.remove(QChar(0xFEFF));
        if (fields[0].isEmpty()) {
            ++list.Empty;
            continue;
        }
        const std::vector<TProblem> problems = Problems(fields, shiftJis, codec);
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
            for (QString &field : fields)
                field = Replaced(field, shiftJis, codec);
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

        std::array<std::string, 3> bytes;
        for (std::size_t k = 0; k < 3; ++k) {
            if (shiftJis) {
                const std::optional<QByteArray> encoded = codec.Encode(fields[k]);
                if (!encoded)
                    throw std::logic_error("a checked field has no Shift-JIS bytes");
                bytes[k] = Bytes(*encoded);
            } else {
                bytes[k] = Bytes(fields[k].toUtf8());
            }
        }
        list.Bytes += bytes[0] + '|' + bytes[1] + '|' + bytes[2];
        list.Bytes += lineEnd;
        written.push_back(std::move(bytes));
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
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
            if (set.Text(i, column) !=
                written[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)])
                throw std::logic_error("card " + std::to_string(i + 1) +
                                       " of the written list reads back otherwise");
        }
    }
    return list;
}
