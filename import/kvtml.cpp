#include "import/kvtml.h"

#include "base/utf8.h"
#include "import/collectedcards.h"
#include "import/htmltext.h"

#include <QBuffer>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Vantoro::Base;

namespace Vantoro::Import {

namespace {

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
template <class TText = QString>
void ReadToEnd(QXmlStreamReader &reader, int depth, TText *text = nullptr, bool markup = false)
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

// A translation's text or pronunciation as a card field takes it: plain text without the
// blanks at its ends, in UTF-8, and whether the file's text held more than blanks.
struct TFieldText {
    QByteArray Text;
    bool HadText = false;
};

// A text or pronunciation made its field as the reader gives it, whether its writer
// escaped the tags (&lt;b&gt;) or wrote them as elements (taken as tags without
// attributes, "<b>", "</b>"): the card takes it as plain text, as a table's or a deck's
// field. A long one is made plain a stretch at a time, so that it is never held whole as
// markup.
class TFieldBuilder {
public:
    TFieldBuilder &operator+=(QStringView markup)
    {
        FHadText = FHadText ||
                   std::any_of(markup.begin(), markup.end(), [](QChar c) { return !c.isSpace(); });
        while (!markup.isEmpty()) {
            const qsizetype taken = std::min(markup.size(), Stretch);
            FMarkup += markup.first(taken);
            markup = markup.sliced(taken);
            if (FMarkup.size() >= FNextCut)
                Cut();
        }
        return *this;
    }

    TFieldText Finish()
    {
        // Only a tag, a comment or an entity changes the text, so a text without them is
        // not copied to be made plain.
        QString plain = FMarkup.contains(u'<') || FMarkup.contains(u'&') ? HtmlToPlainText(FMarkup)
                                                                         : std::move(FMarkup);
        if (FCut) {
            qsizetype end = plain.size();
            while (end > 1 && plain[end - 1].isSpace())
                --end;
            FText += QStringView(plain).sliced(1, end - 1).toUtf8();
        } else {
            FText = std::move(plain).trimmed().toUtf8();
        }
        return {std::move(FText), FHadText};
    }

private:
    static constexpr qsizetype Stretch = qsizetype(1) << 16; // characters
    // No entity that HtmlToPlainText decodes is nearly as long.
    static constexpr qsizetype EntityReach = 32;

    static bool IsEntityNameCharacter(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'#';
    }

    // Where the last tag or comment (a begin and an end text) that begins before a
    // character begins, for characters looked at from the end back: each stretch of the
    // markup is read for them once, so a markup of many "<" without a ">" is looked
    // through in linear time.
    class TConstruct {
    public:
        TConstruct(QStringView markup, QStringView begin, QStringView end)
            : FMarkup(markup), FBegin(begin), FEnd(end)
        {
        }
        // Where the one that begins before the character at at and ends at or after it
        // begins; -1 when there is none.
        qsizetype Reaching(qsizetype at)
        {
            if (FAt == Unknown || FAt >= at) {
                FAt = at == 0 ? -1 : FMarkup.lastIndexOf(FBegin, at - 1);
                FEndAt = Unknown;
            }
            if (FAt < 0)
                return -1;
            if (FEndAt == Unknown) {
                const qsizetype found = FMarkup.sliced(FAt, at - FAt).indexOf(FEnd);
                FEndAt = found < 0 ? FMarkup.size() : FAt + found;
            }
            return FEndAt + FEnd.size() <= at ? -1 : FAt;
        }

    private:
        static constexpr qsizetype Unknown = -2;
        QStringView FMarkup, FBegin, FEnd;
        qsizetype FAt = Unknown, FEndAt = Unknown;
    };

    // The last character of the markup that a stretch may end with, or -1: every tag,
    // comment and entity that begins before it ends before it, so the stretch reads as
    // the whole does up to there; and it is a character kept as it is, neither a blank
    // nor half of a pair, nor one that begins a tag or an entity. The rest, read after that
    // same character (whose plain text is dropped), then reads as it does in the whole.
    static qsizetype LastCut(QStringView markup)
    {
        TConstruct tags(markup, u"<", u">"), comments(markup, u"<!--", u"-->");
        for (qsizetype at = markup.size() - 1; at >= 0;) {
            const QChar c = markup[at];
            if (c.isSpace() || c.isSurrogate() || c == u'<' || c == u'&') {
                --at;
                continue;
            }
            if (const qsizetype begin = tags.Reaching(at); begin >= 0) {
                at = begin - 1;
                continue;
            }
            if (const qsizetype begin = comments.Reaching(at); begin >= 0) {
                at = begin - 1;
                continue;
            }
            // An entity's name is letters, digits and "#": one that begins before the
            // character reaches it only through them.
            qsizetype before = at - 1;
            while (before >= 0 && at - before <= EntityReach &&
                   IsEntityNameCharacter(markup[before]))
                --before;
            if (before >= 0 && at - before <= EntityReach && markup[before] == u'&') {
                at = before - 1;
                continue;
            }
            return at;
        }
        return -1;
    }

    void Cut()
    {
        if (const qsizetype at = LastCut(FMarkup); at > 0) {
            QString plain = HtmlToPlainText(QStringView(FMarkup).first(at + 1));
            if (FCut)
                plain.remove(0, 1);
            else
                plain = std::move(plain).trimmed(); // it ends with the character cut after
            FText += plain.toUtf8();
            FMarkup.remove(0, at);
            FCut = true;
        }
        // Looked at again once a stretch has come, or as much as is left when that is more,
        // so that a text with no place to cut is still read in linear time.
        FNextCut = std::max(FMarkup.size() + Stretch, 2 * FMarkup.size());
    }

    QString FMarkup; // not yet made plain; after a cut, it begins with the character cut after
    QByteArray FText;
    bool FHadText = false, FCut = false;
    qsizetype FNextCut = Stretch;
};

TFieldText MarkupField(QXmlStreamReader &reader, int depth)
{
    TFieldBuilder field;
    ReadToEnd(reader, depth, &field, true);
    return field.Finish();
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

// A card field is a translation's text or its pronunciation; Id -1: the field is empty.
struct TFieldSource {
    int Id = -1;
    bool Pronunciation = false;
    bool operator==(const TFieldSource &) const = default;
};
using TFieldSources = std::array<TFieldSource, 3>;

// The translations that give the card's kanji, reading and meaning, as the identifiers
// declared so far choose them, or the error that no card can be made; with a note when
// the file's translations chose them. Final: no identifier declared later can change the
// choice (those --columns names are all declared, or three are and 0, 1 and 2 among
// them), so each entry can become its card as soon as it is read.
struct TChoice {
    TFieldSources Sources;
    QString Error, Note;
    bool Final = false;
};

TChoice Choose(const TIdentifiers &identifiers, const TKvtmlOptions &options)
{
    TChoice choice;
    const std::vector<TIdentifier> &declared = identifiers.List;
    if (declared.empty()) {
        choice.Error = QStringLiteral("no translations: the file has no <identifier>");
    } else if (options.Columns) {
        for (std::size_t k = 0; k < 3 && choice.Error.isEmpty(); ++k) {
            const int id = (*options.Columns)[k];
            if (id >= 0 && identifiers.Find(id) == nullptr)
                choice.Error = QStringLiteral("no translation with the identifier %1 (the file "
                                              "has %2)")
                                   .arg(id)
                                   .arg(IdList(declared));
            choice.Sources[k] = {id, false};
        }
    } else if (declared.size() <= 2) {
        const TIdentifier &first = declared[0];
        choice.Sources = {TFieldSource{first.Id, false}, TFieldSource{first.Id, true},
                          TFieldSource{declared.size() == 2 ? declared[1].Id : -1, false}};
        choice.Note =
            declared.size() == 2
                ? QStringLiteral("two translations: the kanji from %1, the reading from its "
                                 "pronunciation, the meaning from %2 (--columns chooses)")
                      .arg(Described(first), Described(declared[1]))
                : QStringLiteral("one translation: the kanji from %1, the reading from its "
                                 "pronunciation, no meaning")
                      .arg(Described(first));
        return choice;
    } else {
        for (std::size_t k = 0; k < 3 && choice.Error.isEmpty(); ++k) {
            const int id = static_cast<int>(k);
            if (identifiers.Find(id) == nullptr)
                choice.Error = QStringLiteral("no translation with the identifier %1 (the file "
                                              "has %2); --columns chooses")
                                   .arg(id)
                                   .arg(IdList(declared));
            choice.Sources[k] = {id, false};
        }
    }
    choice.Final = choice.Error.isEmpty();
    return choice;
}

// The entries read before their card's translations are known, each translation made
// field text already: a varint of the line from the entry before, then each translation
// as a varint of its identifier + 1, a byte of flags and the text and pronunciation, each
// a varint of its size and its bytes, and a 0 after the last.
// A text is never longer than its markup in the file and a number than its element, so
// the entries take no more than the file.
class THeldEntries {
public:
    struct TTranslation {
        int Id = 0;
        std::string_view Text, Pronunciation;
        bool HadText = false, HadPronunciation = false;
    };

    bool Empty() const { return FBytes.empty(); }
    void Reserve(std::size_t size) { FBytes.reserve(size); }

    void BeginEntry(std::int64_t line)
    {
        PutNumber(static_cast<std::uint64_t>(line - FLastLine));
        FLastLine = line;
    }
    void Add(int id, const TFieldText &text, const TFieldText &pronunciation)
    {
        PutNumber(static_cast<std::uint64_t>(id) + 1);
        FBytes += static_cast<char>((text.HadText ? 1 : 0) | (pronunciation.HadText ? 2 : 0));
        for (const QByteArray *bytes : {&text.Text, &pronunciation.Text}) {
            PutNumber(static_cast<std::uint64_t>(bytes->size()));
            FBytes.append(bytes->constData(), static_cast<std::size_t>(bytes->size()));
        }
    }
    void EndEntry() { FBytes += '\0'; }

    // Calls entry(line, translations) for each entry in its order, then lets them go.
    template <class TEntry> void ForEach(TEntry &&entry)
    {
        std::size_t at = 0;
        std::int64_t line = 0;
        std::vector<TTranslation> translations;
        while (at < FBytes.size()) {
            line += static_cast<std::int64_t>(Number(at));
            translations.clear();
            while (const std::uint64_t id = Number(at)) {
                TTranslation &translation = translations.emplace_back();
                translation.Id = static_cast<int>(id - 1);
                const auto flags = static_cast<unsigned char>(FBytes[at++]);
                translation.HadText = (flags & 1) != 0;
                translation.HadPronunciation = (flags & 2) != 0;
                for (std::string_view *text : {&translation.Text, &translation.Pronunciation}) {
                    const auto size = static_cast<std::size_t>(Number(at));
                    *text = std::string_view(FBytes).substr(at, size);
                    at += size;
                }
            }
            entry(line, translations);
        }
        std::string().swap(FBytes);
    }

private:
    void PutNumber(std::uint64_t value)
    {
        for (; value >= 0x80; value >>= 7)
            FBytes += static_cast<char>(0x80 | (value & 0x7F));
        FBytes += static_cast<char>(value);
    }
    std::uint64_t Number(std::size_t &at) const
    {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(FBytes[at++]);
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (byte < 0x80)
                return value;
        }
    }

    std::string FBytes;
    std::int64_t FLastLine = 0;
};

// Reads a KVTML document and hands the card of each entry to the sink in the entries'
// order: as soon as the entry is read when the identifiers before it fix the choice of
// translations, which a vocabulary trainer's files always do, and else at the end, from
// the entries held until then with all their translations.
class TKvtmlReader {
public:
    TKvtmlReader(QXmlStreamReader &reader, const TKvtmlOptions &options, TCardSink &sink)
        : FReader(reader), FOptions(options), FSink(sink)
    {
    }

    TIdentifiers Identifiers;
    std::vector<TImportNote> Notes;
    std::int64_t WithKanji = 0, WithReading = 0;

    void ReadEntries(std::size_t inputSize)
    {
        if (!FStreaming && FHeld.Empty()) {
            const TChoice choice = Choose(Identifiers, FOptions);
            FStreaming = choice.Final;
            FSources = choice.Sources;
            if (!FStreaming)
                FHeld.Reserve(inputSize);
        }
        while (FReader.readNextStartElement()) {
            if (FReader.name() != u"entry") {
                ReadToEnd(FReader, 3);
                continue;
            }
            if (FStreaming)
                ReadEntry();
            else
                HoldEntry();
        }
    }

    // The cards of the entries held, once every identifier is known.
    void Finish(const TFieldSources &sources)
    {
        if (FStreaming && sources != FSources)
            throw std::logic_error("a KVTML identifier declared after the entries changed the "
                                   "translations their cards were made from");
        FHeld.ForEach([&](std::int64_t line,
                          const std::vector<THeldEntries::TTranslation> &translations) {
            std::array<std::string_view, 3> fields;
            std::array<bool, 3> hadText{};
            // A translation given twice in an entry gives its first.
            for (std::size_t k = 0; k < 3; ++k) {
                const auto found = std::find_if(translations.begin(), translations.end(),
                                                [&](const THeldEntries::TTranslation &translation) {
                                                    return translation.Id == sources[k].Id;
                                                });
                if (sources[k].Id < 0 || found == translations.end())
                    continue;
                fields[k] = sources[k].Pronunciation ? found->Pronunciation : found->Text;
                hadText[k] = sources[k].Pronunciation ? found->HadPronunciation : found->HadText;
            }
            Add(line, fields, hadText);
        });
    }

private:
    void Add(std::int64_t line, const std::array<std::string_view, 3> &fields,
             std::array<bool, 3> hadText)
    {
        // A card without a kanji is no card; the list leaves it out.
        if (!fields[0].empty()) {
            ++WithKanji;
            WithReading += fields[1].empty() ? 0 : 1;
        }
        FSink.Add(line, fields[0], fields[1], fields[2], hadText);
    }

    // Reads the text and pronunciation of the translation whose start was just read, those
    // asked for; of either given twice, the last.
    void ReadTranslation(TFieldText *text, TFieldText *pronunciation)
    {
        while (FReader.readNextStartElement()) {
            if (text != nullptr && FReader.name() == u"text")
                *text = MarkupField(FReader, 5);
            else if (pronunciation != nullptr && FReader.name() == u"pronunciation")
                *pronunciation = MarkupField(FReader, 5);
            else
                ReadToEnd(FReader, 5);
        }
    }

    // An entry made its card at once: only the translations the card takes are read.
    void ReadEntry()
    {
        const std::int64_t line = FReader.lineNumber();
        std::array<TFieldText, 3> fields;
        std::array<bool, 3> given{}; // a translation gave the field, the first of its id
        while (FReader.readNextStartElement()) {
            const int id = FReader.name() == u"translation" ? IdOf(FReader) : -1;
            bool wantText = false, wantPronunciation = false;
            for (std::size_t k = 0; k < 3; ++k) {
                if (id < 0 || given[k] || FSources[k].Id != id)
                    continue;
                (FSources[k].Pronunciation ? wantPronunciation : wantText) = true;
            }
            if (!wantText && !wantPronunciation) {
                ReadToEnd(FReader, 4);
                continue;
            }
            TFieldText text, pronunciation;
            ReadTranslation(wantText ? &text : nullptr,
                            wantPronunciation ? &pronunciation : nullptr);
            for (std::size_t k = 0; k < 3; ++k) {
                if (given[k] || FSources[k].Id != id)
                    continue;
                given[k] = true;
                fields[k] = FSources[k].Pronunciation ? pronunciation : text;
            }
        }
        std::array<std::string_view, 3> views;
        std::array<bool, 3> hadText{};
        for (std::size_t k = 0; k < 3; ++k) {
            views[k] = std::string_view(fields[k].Text.constData(),
                                        static_cast<std::size_t>(fields[k].Text.size()));
            hadText[k] = fields[k].HadText;
        }
        Add(line, views, hadText);
    }

    // An entry held with every translation, its card made once the identifiers are all
    // known.
    void HoldEntry()
    {
        FHeld.BeginEntry(FReader.lineNumber());
        while (FReader.readNextStartElement()) {
            const int id = FReader.name() == u"translation" ? IdOf(FReader) : -1;
            if (id < 0) {
                ReadToEnd(FReader, 4);
                continue;
            }
            TFieldText text, pronunciation;
            ReadTranslation(&text, &pronunciation);
            FHeld.Add(id, text, pronunciation);
        }
        FHeld.EndEntry();
    }

    QXmlStreamReader &FReader;
    const TKvtmlOptions &FOptions;
    TCardSink &FSink;
    bool FStreaming = false;
    TFieldSources FSources;
    THeldEntries FHeld;
};

} // namespace

TImportResult ConvertKvtml(std::string_view bytes, const TKvtmlOptions &options, TCardSink &sink)
{
    CheckUtf8(bytes);
    // Read from a device, the reader decodes the file a few kilobytes at a time; given the
    // bytes, it would hold all of them decoded.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    TKvtmlReader kvtml(reader, options, sink);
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
                ReadIdentifiers(reader, kvtml.Identifiers, kvtml.Notes);
            else if (reader.name() == u"entries")
                kvtml.ReadEntries(bytes.size());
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
    const TChoice choice = Choose(kvtml.Identifiers, options);
    if (!choice.Error.isEmpty())
        throw EImportError(choice.Error);
    kvtml.Finish(choice.Sources);

    TImportResult result;
    result.Notes = std::move(kvtml.Notes);
    if (!choice.Note.isEmpty())
        result.Notes.push_back({0, choice.Note});
    // A reading the file never gives is a fault of every card, said once for the file. The
    // cards are written all the same, since their kanji and meanings are the file's own
    // and the readings can be added to the list; leaving them out would leave nothing.
    const TFieldSource &reading = choice.Sources[1];
    if (reading.Id >= 0 && kvtml.WithKanji > 0 && kvtml.WithReading == 0) {
        result.Notes.push_back(
            {0, QStringLiteral("no entry has a %1 of %2: %3 written without a reading%4")
                    .arg(reading.Pronunciation ? QStringLiteral("pronunciation")
                                               : QStringLiteral("text"),
                         Described(*kvtml.Identifiers.Find(reading.Id)),
                         kvtml.WithKanji == 1
                             ? QStringLiteral("the card is")
                             : QStringLiteral("the %1 cards are").arg(kvtml.WithKanji),
                         reading.Pronunciation && kvtml.Identifiers.List.size() > 1
                             ? QStringLiteral("; --columns K,R,M takes it from a translation's "
                                              "text")
                             : QString())});
        result.Incomplete = kvtml.WithKanji;
    }
    return result;
}

TImportResult ConvertKvtml(std::string_view bytes, const TKvtmlOptions &options)
{
    return Collected([&](TCardSink &sink) { return ConvertKvtml(bytes, options, sink); });
}

} // namespace Vantoro::Import
