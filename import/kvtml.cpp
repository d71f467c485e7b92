#include "import/kvtml.h"

#include "base/utf8.h"
#include "import/htmltext.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Vantoro::Base;

namespace Vantoro::Import {

namespace {

struct TTranslation {
    QString Text, Pronunciation;
};

struct TEntry {
    std::int64_t Line = 0;
    std::map<int, TTranslation> Translations;
};

struct TIdentifier {
    int Id = 0;
    QString Name;
    std::int64_t Line = 0;
};

// The deepest nesting of elements read: a vocabulary file nests six deep, and the text
// of an element is collected by a loop, never by recursion, so a file nested a hundred
// thousand deep is refused with its line instead of running out of stack.
constexpr int MaxDepth = 100;

[[noreturn]] void TooDeep(const QXmlStreamReader &reader)
{
    throw EImportError(QStringLiteral("line %1: elements nested more than %2 deep; a KVTML "
                                      "file nests six")
                           .arg(reader.lineNumber())
                           .arg(MaxDepth));
}

// Reads to the end of the element whose start was just read, at depth in the document.
// With text, gathers its character data, that of the elements inside it included; with
// markup too, the elements inside it as tags without attributes ("<b>", "</b>").
void ReadToEnd(QXmlStreamReader &reader, int depth, QString *text = nullptr, bool markup = false)
{
    int level = depth;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++level > MaxDepth)
                TooDeep(reader);
            if (markup)
                *text += QStringLiteral("<%1>").arg(reader.name());
            break;
        case QXmlStreamReader::EndElement:
            if (--level < depth)
                return;
            if (markup)
                *text += QStringLiteral("</%1>").arg(reader.name());
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (text != nullptr)
                *text += reader.text();
            break;
        default:
            break;
        }
    }
}

QString ElementText(QXmlStreamReader &reader, int depth)
{
    QString text;
    ReadToEnd(reader, depth, &text);
    return text;
}

// A translation's text or pronunciation as the markup it holds, whether its writer
// escaped the tags (&lt;b&gt;) or wrote them as elements: the card takes it as plain
// text, as a table's or a deck's field.
QString MarkupText(QXmlStreamReader &reader, int depth)
{
    QString text;
    ReadToEnd(reader, depth, &text, true);
    return text;
}

int IdOf(const QXmlStreamReader &reader)
{
    bool ok = false;
    const int id = reader.attributes().value(QLatin1String("id")).toInt(&ok);
    return ok ? id : -1;
}

// The identifiers of a file in its order, each found by its number in a hash table, so
// that a file of many identifiers is read in linear time.
struct TIdentifiers {
    std::vector<TIdentifier> List;
    std::unordered_map<int, std::size_t> Index; // in List

    const TIdentifier *Find(int id) const
    {
        const auto found = Index.find(id);
        return found == Index.end() ? nullptr : &List[found->second];
    }
};

// One declared again is noted, and its first declaration is the one used.
void ReadIdentifiers(QXmlStreamReader &reader, TIdentifiers &identifiers,
                     std::vector<TImportNote> &notes)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"identifier") {
            ReadToEnd(reader, 3);
            continue;
        }
        TIdentifier identifier{IdOf(reader), {}, reader.lineNumber()};
        while (reader.readNextStartElement()) {
            if (reader.name() == u"name")
                identifier.Name = ElementText(reader, 4).trimmed();
            else
                ReadToEnd(reader, 4);
        }
        if (identifier.Id < 0)
            continue;
        const auto [earlier, first] =
            identifiers.Index.emplace(identifier.Id, identifiers.List.size());
        if (!first) {
            notes.push_back(
                {identifier.Line, QStringLiteral("the identifier %1 is declared again; the first, "
                                                 "on line %2, is used")
                                      .arg(identifier.Id)
                                      .arg(identifiers.List[earlier->second].Line)});
            continue;
        }
        identifiers.List.push_back(std::move(identifier));
    }
}

void ReadEntries(QXmlStreamReader &reader, std::vector<TEntry> &entries)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"entry") {
            ReadToEnd(reader, 3);
            continue;
        }
        TEntry entry;
        entry.Line = reader.lineNumber();
        while (reader.readNextStartElement()) {
            if (reader.name() != u"translation") {
                ReadToEnd(reader, 4);
                continue;
            }
            TTranslation translation;
            const int id = IdOf(reader);
            while (reader.readNextStartElement()) {
                if (reader.name() == u"text")
                    translation.Text = MarkupText(reader, 5);
                else if (reader.name() == u"pronunciation")
                    translation.Pronunciation = MarkupText(reader, 5);
                else
                    ReadToEnd(reader, 5);
            }
            // A translation given twice in an entry: the first is used.
            if (id >= 0)
                entry.Translations.emplace(id, std::move(translation));
        }
        entries.push_back(std::move(entry));
    }
}

// The encoding the XML declaration names, in lower case; empty when it names none.
std::string DeclaredEncoding(std::string_view bytes)
{
    if (!bytes.starts_with("<?xml"))
        return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    const std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string_view::npos)
        return {};
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    std::string name(declaration.substr(
        quote + 1, end == std::string_view::npos ? std::string_view::npos : end - quote - 1));
    for (char &c : name)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

// The offset of the first byte that does not start a well-formed UTF-8 sequence.
std::size_t FirstBadUtf8Byte(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        // A sequence cut short is bad from its first byte.
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return i;
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return i;
        }
        i += length;
    }
    return bytes.size();
}

// The XML reader decodes ahead of what it parses and reports a bad byte where it began
// decoding, lines away; the first bad byte of a UTF-8 file is found here, with its own
// line and column (in characters, from 1).
void CheckUtf8(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
        (bytes.size() > 1 && (bytes[0] == 0 || bytes[1] == 0)))
        return;
    const std::string encoding = DeclaredEncoding(bytes);
    if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8")
        return;
    if (IsValidUtf8(bytes))
        return;
    const std::size_t bad = FirstBadUtf8Byte(bytes);
    const std::string_view before = bytes.substr(0, bad);
    const std::size_t lineStart = before.find_last_of('\n') + 1; // npos + 1 is 0
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const std::string_view onLine = before.substr(lineStart);
    const qsizetype column =
        QString::fromUtf8(onLine.data(), static_cast<qsizetype>(onLine.size())).toUcs4().size() + 1;
    const QString hex = QString::number(static_cast<unsigned char>(bytes[bad]), 16).toUpper();
    throw EImportError(QStringLiteral("line %1, column %2: not well-formed XML: the byte 0x%3 "
                                      "is not UTF-8, the file's encoding")
                           .arg(line)
                           .arg(column)
                           .arg(hex));
}

QString IdList(const std::vector<TIdentifier> &identifiers)
{
    QStringList ids;
    for (const TIdentifier &identifier : identifiers)
        ids << QString::number(identifier.Id);
    return ids.join(QStringLiteral(", "));
}

QString Described(const TIdentifier &identifier)
{
    return identifier.Name.isEmpty()
               ? QStringLiteral("translation %1").arg(identifier.Id)
               : QStringLiteral("\"%1\" (%2)").arg(identifier.Name).arg(identifier.Id);
}

} // namespace

TImportResult ConvertKvtml(std::string_view bytes, const TKvtmlOptions &options)
{
    CheckUtf8(bytes);
    QXmlStreamReader reader(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    TIdentifiers identifiers;
    std::vector<TEntry> entries;
    std::vector<TImportNote> notes;
    if (reader.readNextStartElement()) {
        if (reader.name() != u"kvtml")
            throw EImportError(QStringLiteral("not a KVTML file: its first element is <%1>, "
                                              "not <kvtml>")
                                   .arg(reader.name()));
        const QStringView version = reader.attributes().value(QLatin1String("version"));
        if (!version.startsWith(u"2."))
            throw EImportError(
                version.isEmpty() || version.startsWith(u"1")
                    ? QStringLiteral("a KVTML 1 file; only KVTML 2.0 is read (a KDE vocabulary "
                                     "trainer saves it again as KVTML 2.0)")
                    : QStringLiteral("KVTML version %1; only KVTML 2.0 is read").arg(version));
        while (reader.readNextStartElement()) {
            if (reader.name() == u"identifiers")
                ReadIdentifiers(reader, identifiers, notes);
            else if (reader.name() == u"entries")
                ReadEntries(reader, entries);
            else
                ReadToEnd(reader, 2);
        }
    }
    if (!reader.hasError())
        reader.readNext();
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError())
        throw EImportError(QStringLiteral("line %1, column %2: not well-formed XML: %3")
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                               .arg(reader.errorString()));
    const std::vector<TIdentifier> &declared = identifiers.List;
    if (declared.empty())
        throw EImportError(QStringLiteral("no translations: the file has no <identifier>"));

    TImportResult result;
    result.Notes = std::move(notes);
    // Each card field is a translation's text or its pronunciation; -1: empty.
    struct TSource {
        int Id = -1;
        bool Pronunciation = false;
    };
    std::array<TSource, 3> sources;
    if (options.Columns) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int id = (*options.Columns)[k];
            if (id >= 0 && identifiers.Find(id) == nullptr)
                throw EImportError(QStringLiteral("no translation with the identifier %1 (the "
                                                  "file has %2)")
                                       .arg(id)
                                       .arg(IdList(declared)));
            sources[k] = {id, false};
        }
    } else if (declared.size() <= 2) {
        const TIdentifier &first = declared[0];
        sources = {TSource{first.Id, false}, TSource{first.Id, true},
                   TSource{declared.size() == 2 ? declared[1].Id : -1, false}};
        result.Notes.push_back(
            {0, declared.size() == 2
                    ? QStringLiteral("two translations: the kanji from %1, the reading from its "
                                     "pronunciation, the meaning from %2 (--columns chooses)")
                          .arg(Described(first), Described(declared[1]))
                    : QStringLiteral("one translation: the kanji from %1, the reading from its "
                                     "pronunciation, no meaning")
                          .arg(Described(first))});
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            const int id = static_cast<int>(k);
            if (identifiers.Find(id) == nullptr)
                throw EImportError(QStringLiteral("no translation with the identifier %1 (the "
                                                  "file has %2); --columns chooses")
                                       .arg(id)
                                       .arg(IdList(declared)));
            sources[k] = {id, false};
        }
    }

    result.Cards.reserve(entries.size());
    std::int64_t withKanji = 0, withReading = 0;
    for (const TEntry &entry : entries) {
        TImportCard card;
        card.Line = entry.Line;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto found = entry.Translations.find(sources[k].Id);
            if (sources[k].Id < 0 || found == entry.Translations.end())
                continue;
            const QString &text =
                sources[k].Pronunciation ? found->second.Pronunciation : found->second.Text;
            card.Field[k] = HtmlToPlainText(text).trimmed();
            card.HadText[k] = !text.trimmed().isEmpty();
        }
        // A card without a kanji is no card; the list leaves it out.
        if (!card.Field[0].isEmpty()) {
            ++withKanji;
            withReading += card.Field[1].isEmpty() ? 0 : 1;
        }
        result.Cards.push_back(std::move(card));
    }
    // A reading the file never gives is a fault of every card, said once for the file. The
    // cards are written all the same, since their kanji and meanings are the file's own
    // and the readings can be added to the list; leaving them out would leave nothing.
    if (sources[1].Id >= 0 && withKanji > 0 && withReading == 0) {
        const TIdentifier &reading = *identifiers.Find(sources[1].Id);
        result.Notes.push_back(
            {0, QStringLiteral("no entry has a %1 of %2: %3 written without a reading%4")
                    .arg(sources[1].Pronunciation ? QStringLiteral("pronunciation")
                                                  : QStringLiteral("text"),
                         Described(reading),
                         withKanji == 1 ? QStringLiteral("the card is")
                                        : QStringLiteral("the %1 cards are").arg(withKanji),
                         sources[1].Pronunciation && declared.size() > 1
                             ? QStringLiteral("; --columns K,R,M takes it from a translation's "
                                              "text")
                             : QString())});
        result.Incomplete = withKanji;
    }
    return result;
}

} // namespace Vantoro::Import
