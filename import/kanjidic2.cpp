#include "import/kanjidic2.h"

#include "import/cardsink.h"

#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace Vantoro::Import {

namespace {

// The casts matter where char is signed: there the byte 0x8B would compare as -117 and never
// match.
bool IsGzip(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// Inflates gzip data (members one after another, as gzip may write them) and hands the
// text on in pieces, so the whole XML need not be held for the reader.
class TGunzip {
public:
    explicit TGunzip(std::uint64_t maxOutput) : FMaxOutput(maxOutput)
    {
        // 16 + MAX_WBITS: a gzip header and trailer, checked with their CRC and length.
        if (inflateInit2(&FStream, 16 + MAX_WBITS) != Z_OK)
            throw EImportError(QStringLiteral("no memory to inflate the gzip data"));
    }
    ~TGunzip() { inflateEnd(&FStream); }
    TGunzip(const TGunzip &) = delete;
    TGunzip &operator=(const TGunzip &) = delete;

    void Inflate(std::string_view bytes, const std::function<void(std::string_view)> &sink)
    {
        std::array<char, 1 << 16> out{};
        FStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        std::size_t left = bytes.size();
        int status = Z_OK;
        for (;;) {
            if (FStream.avail_in == 0 && left > 0) {
                const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
                FStream.avail_in = piece;
                left -= piece;
            }
            FStream.next_out = reinterpret_cast<Bytef *>(out.data());
            FStream.avail_out = static_cast<uInt>(out.size());
            status = inflate(&FStream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                throw EImportError(QStringLiteral("corrupt gzip data: %1")
                                       .arg(QString::fromUtf8(FStream.msg ? FStream.msg : "")));
            const std::size_t made = out.size() - FStream.avail_out;
            // A few KB of gzip can hold gigabytes: it stops at the limit that a file read
            // as it is has.
            FOutput += made;
            if (FOutput > FMaxOutput)
                throw EImportError("the gzip data inflates to more than " + SizeText(FMaxOutput) +
                                   ", the input limit; --max-input SIZE sets another");
            if (made > 0)
                sink(std::string_view(out.data(), made));
            if (status == Z_STREAM_END) {
                if (FStream.avail_in == 0 && left == 0)
                    return;
                inflateReset(&FStream); // another gzip member follows
                continue;
            }
            if (made == 0 && FStream.avail_in == 0 && left == 0)
                throw EImportError(QStringLiteral("the gzip data ends too soon: the file is "
                                                  "cut short"));
        }
    }

private:
    z_stream FStream{};
    std::uint64_t FMaxOutput, FOutput = 0;
};

// Reads XML ahead of the XML reader, which holds a text, a tag, a comment or the DOCTYPE
// whole until its end, and refuses the first that passes Kanjidic2MaxText bytes, or an
// element nested deeper than Kanjidic2MaxDepth, before the reader is given its bytes.
// It tells markup from text only as far as that takes (quoted values, comments, CDATA,
// the brackets of the DOCTYPE); whether the XML is well-formed is the reader's to say.
class TXmlBound {
public:
    void Check(std::string_view xml)
    {
        for (std::size_t at = 0; at < xml.size();) {
            if (FState == TState::Text) {
                // Text goes by in runs up to the next markup, which is most of the file.
                const std::size_t open = xml.find('<', at);
                const std::size_t end = open == std::string_view::npos ? xml.size() : open;
                FLine += std::count(xml.begin() + at, xml.begin() + end, '\n');
                Grow(end - at);
                if (open == std::string_view::npos)
                    return;
                at = open;
            }
            Step(xml[at++]);
        }
    }

private:
    enum class TState {
        Text,
        Open,        // after "<"
        Declaration, // after "<!", until it is known to be a comment, CDATA or the DOCTYPE
        Tag,
        TagQuote,
        EndTag,
        Comment,
        CData,
        Instruction,
        Doctype,
        DoctypeQuote,
        DoctypeComment,
    };

    void Step(char c)
    {
        if (c == '\n')
            ++FLine;
        FRecent = (FRecent << 8 | static_cast<unsigned char>(c)) & 0xFFFFFF;
        if (FState == TState::Text) {
            // Markup begins.
            FState = TState::Open;
            FLength = 1;
            FUnitLine = FLine;
            FName.clear();
            return;
        }
        Grow(1);
        switch (FState) {
        case TState::Text:
            break;
        case TState::Open:
            if (c == '/')
                FState = TState::EndTag;
            else if (c == '!')
                FState = TState::Declaration;
            else if (c == '?')
                FState = TState::Instruction;
            else {
                FState = TState::Tag;
                FName += c;
            }
            break;
        case TState::Declaration:
            FName += c;
            if (FName == "--") {
                FState = TState::Comment;
                FRecent = 0; // the dashes that open a comment do not close it
            } else if (FName == "[CDATA[")
                FState = TState::CData;
            else if (!std::string_view("--").starts_with(FName) &&
                     !std::string_view("[CDATA[").starts_with(FName)) {
                FState = TState::Doctype;
                DoctypeStep(c);
            }
            break;
        case TState::Tag:
            if (c == '"' || c == '\'') {
                FQuote = c;
                FState = TState::TagQuote;
            } else if (c == '>') {
                if (EndsWith("/>"))
                    ToText();
                else
                    Enter();
            } else if (FNaming && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/'))
                FNaming = false;
            else if (FNaming && FName.size() < 64)
                FName += c;
            break;
        case TState::TagQuote:
            if (c == FQuote)
                FState = TState::Tag;
            break;
        case TState::EndTag:
            if (c == '>') {
                if (!FElements.empty())
                    FElements.pop_back();
                ToText();
            }
            break;
        case TState::Comment:
            if (EndsWith("-->"))
                ToText();
            break;
        case TState::CData:
            if (EndsWith("]]>"))
                ToText();
            break;
        case TState::Instruction:
            if (EndsWith("?>"))
                ToText();
            break;
        case TState::Doctype:
            DoctypeStep(c);
            break;
        case TState::DoctypeQuote:
            if (c == FQuote)
                FState = TState::Doctype;
            break;
        case TState::DoctypeComment:
            if (EndsWith("-->"))
                FState = TState::Doctype;
            break;
        }
    }

    // Whether the last bytes of the markup are tail (two or three bytes).
    bool EndsWith(std::string_view tail) const
    {
        std::uint32_t value = 0;
        for (const char c : tail)
            value = value << 8 | static_cast<unsigned char>(c);
        return (FRecent & (tail.size() == 3 ? 0xFFFFFFu : 0xFFFFu)) == value;
    }

    void DoctypeStep(char c)
    {
        if (c == '"' || c == '\'') {
            FQuote = c;
            FState = TState::DoctypeQuote;
        } else if (c == '[')
            ++FBrackets;
        else if (c == ']')
            --FBrackets;
        else if (EndsWith("<!-")) {
            FState = TState::DoctypeComment;
            FRecent = 0;
        } else if (c == '>' && FBrackets <= 0)
            ToText();
    }

    void Enter()
    {
        if (FElements.size() == Kanjidic2MaxDepth)
            Fail(QStringLiteral("<%1> is nested more than %2 elements deep, deeper than "
                                "KANJIDIC2 goes")
                     .arg(QString::fromUtf8(FName))
                     .arg(Kanjidic2MaxDepth));
        FElements.push_back(FName);
        ToText();
    }

    void ToText()
    {
        FState = TState::Text;
        FLength = 0;
        FUnitLine = FLine;
        FNaming = true;
        FBrackets = 0;
        // One "-" or "]" of markup must not join the next markup's end.
        FRecent = 0;
    }

    void Grow(std::size_t bytes)
    {
        FLength += bytes;
        if (FLength <= Kanjidic2MaxText)
            return;
        const QString element =
            FElements.empty() ? QStringLiteral("outside the root element")
                              : QStringLiteral("in <%1>").arg(QString::fromUtf8(FElements.back()));
        QString what;
        switch (FState) {
        case TState::Text:
            what = QStringLiteral("the text %1").arg(element);
            break;
        case TState::Open:
        case TState::Tag:
        case TState::TagQuote:
            what = QStringLiteral("the tag <%1>").arg(QString::fromUtf8(FName));
            break;
        case TState::EndTag:
            what = QStringLiteral("an end tag %1").arg(element);
            break;
        case TState::Declaration:
        case TState::Comment:
            what = QStringLiteral("a comment %1").arg(element);
            break;
        case TState::CData:
            what = QStringLiteral("a CDATA section %1").arg(element);
            break;
        case TState::Instruction:
            what = QStringLiteral("a processing instruction %1").arg(element);
            break;
        case TState::Doctype:
        case TState::DoctypeQuote:
        case TState::DoctypeComment:
            what = QStringLiteral("the DOCTYPE");
            break;
        }
        Fail(QStringLiteral("%1 is longer than %2, longer than any of KANJIDIC2")
                 .arg(what, QString::fromStdString(SizeText(Kanjidic2MaxText))));
    }

    [[noreturn]] void Fail(const QString &text) const
    {
        throw EImportError(QStringLiteral("line %1: %2").arg(FUnitLine).arg(text));
    }

    TState FState = TState::Text;
    std::size_t FLength = 0;
    std::int64_t FLine = 1, FUnitLine = 1;
    std::uint32_t FRecent = 0; // the last three bytes of the markup, the last one lowest
    std::string FName;         // of the tag being read (its first 64 bytes), or after "<!"
    bool FNaming = true;
    char FQuote = 0;
    int FBrackets = 0;
    std::vector<std::string> FElements; // the names of the elements open, innermost last
};

// The entries of KANJIDIC2 as they are read: their texts one after another in one text,
// each with its end there and its kind, and the numbers of each entry; an entry is made
// whole, with views of its texts, only while its card is made. A view and a text object
// of each reading and meaning would cost several times the XML they come from.
class TKanjidic2Entries final : public TKanjiEntries {
public:
    enum class TKind : std::uint8_t { Literal, On, Kun, Meaning };

    // The entry begun at line; its texts and numbers follow.
    void Begin(std::int64_t line)
    {
        DropUnended();
        FNumbers = TKanjiEntry();
        FRecords.push_back({});
        FRecords.back().Line = line;
        FRecords.back().FirstText = FEnds.size();
    }
    void AddText(TKind kind, QStringView text)
    {
        FUnits.insert(FUnits.end(), text.utf16(), text.utf16() + text.size());
        FEnds.push_back(FUnits.size());
        FKinds.push_back(kind);
    }
    // The entry being read, its numbers still to be set.
    TKanjiEntry &Numbers() { return FNumbers; }
    // The text of the entry's literal: the last one, as a later field replaces an earlier.
    QStringView LiteralText() const
    {
        QStringView literal;
        for (std::size_t t = FRecords.back().FirstText; t < FEnds.size(); ++t) {
            if (FKinds[t] == TKind::Literal)
                literal = Text(t);
        }
        return literal;
    }
    void End(char32_t kanji)
    {
        TRecord &record = FRecords.back();
        record.Kanji = kanji;
        record.TextsEnd = FEnds.size();
        record.Grade = FNumbers.Grade;
        record.Strokes = FNumbers.Strokes;
        record.Frequency = FNumbers.Frequency;
        record.Jlpt = FNumbers.Jlpt;
        FNumbers = TKanjiEntry();
    }
    // Drops the entry begun and not ended, with its texts: a <character> in another one
    // replaces it.
    void DropUnended()
    {
        if (FRecords.empty() || FRecords.back().Kanji != 0)
            return;
        const std::size_t first = FRecords.back().FirstText;
        FUnits.resize(first == 0 ? 0 : FEnds[first - 1]);
        FEnds.resize(first);
        FKinds.resize(first);
        FRecords.pop_back();
    }

    std::size_t Count() const override { return FRecords.size(); }
    void SortByOrder() override
    {
        // The place of the first text is the order of the file and tells every two records
        // apart, so a sort that needs no room of its own orders them as a stable one would.
        const auto key = [](const TRecord &record) {
            const auto orNone = [](int value) { return value == 0 ? INT_MAX : value; };
            return std::tuple(orNone(record.Grade), orNone(record.Frequency),
                              orNone(record.Strokes), record.FirstText);
        };
        std::sort(FRecords.begin(), FRecords.end(),
                  [&](const TRecord &a, const TRecord &b) { return key(a) < key(b); });
    }
    const TKanjiEntry &Entry(std::size_t i) override
    {
        const TRecord &record = FRecords[i];
        const std::size_t end = record.TextsEnd;
        std::vector<QStringView> texts = std::move(FEntry.Texts);
        texts.clear();
        FEntry = TKanjiEntry();
        FEntry.Kanji = record.Kanji;
        FEntry.Grade = record.Grade;
        FEntry.Strokes = record.Strokes;
        FEntry.Frequency = record.Frequency;
        FEntry.Jlpt = record.Jlpt;
        FEntry.Line = record.Line;
        texts.reserve(end - record.FirstText);
        // On readings, then kun readings, then meanings, each kind in the order of the XML.
        for (const TKind kind : {TKind::On, TKind::Kun, TKind::Meaning}) {
            for (std::size_t t = record.FirstText; t < end; ++t) {
                if (FKinds[t] == kind)
                    texts.push_back(Text(t));
                else if (FKinds[t] == TKind::Literal)
                    FEntry.KanjiText = Text(t);
            }
            if (kind == TKind::On)
                FEntry.OnCount = std::uint32_t(texts.size());
            else if (kind == TKind::Kun)
                FEntry.KunCount = std::uint32_t(texts.size() - FEntry.OnCount);
        }
        FEntry.Texts = std::move(texts);
        return FEntry;
    }
    char32_t Kanji(std::size_t i) override { return FRecords[i].Kanji; }

private:
    struct TRecord {
        std::int64_t Line = 0;
        std::size_t FirstText = 0, TextsEnd = 0; // its texts' places among FEnds
        char32_t Kanji = 0;                      // 0 until the entry has ended
        int Grade = 0, Strokes = 0, Frequency = 0, Jlpt = 0;
    };

    QStringView Text(std::size_t t) const
    {
        const std::size_t begin = t == 0 ? 0 : FEnds[t - 1];
        return QStringView(FUnits.data() + begin, qsizetype(FEnds[t] - begin));
    }

    std::vector<char16_t> FUnits;
    std::vector<std::size_t> FEnds;
    std::vector<TKind> FKinds;
    std::vector<TRecord> FRecords;
    TKanjiEntry FNumbers, FEntry;
};

class TKanjidic2Reader {
public:
    // Keeps a reference only, so the options must outlive the reader.
    TKanjidic2Reader(const TKanjidic2Options &options) : FOptions(options) {}

    void Add(std::string_view xml)
    {
        // The QByteArray copies the piece, which is needed because the inflater overwrites its
        // buffer for the next one.
        FXml.addData(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
        Read();
    }

    TImportResult Finish(TCardSink &sink)
    {
        Read();
        if (!FDone) {
            if (FXml.error() == QXmlStreamReader::PrematureEndOfDocumentError || !FXml.hasError())
                Fail(QStringLiteral("the XML ends too soon: the file is cut short"));
            Fail(FXml.errorString());
        }
        if (!FSeenRoot)
            throw EImportError(QStringLiteral("not KANJIDIC2: no <kanjidic2> element"));
        TImportResult result;
        FEntries.DropUnended();
        StreamKanjiCards(FEntries, 0, FOptions, result, sink, FOptions.Language);
        if (FOptions.Language != u"en") {
            result.Filters += (result.Filters.isEmpty() ? QString() : QStringLiteral(" ")) +
                              QStringLiteral("--lang ") + FOptions.Language;
        }
        return result;
    }

private:
    [[noreturn]] void Fail(const QString &text)
    {
        throw EImportError(QStringLiteral("line %1, column %2: %3")
                               .arg(FXml.lineNumber())
                               .arg(FXml.columnNumber())
                               .arg(text));
    }

    // Reads what the data given so far holds; the reader stops with
    // PrematureEndOfDocumentError where it needs more and goes on after the next Add.
    void Read()
    {
        while (!FDone && !FXml.atEnd()) {
            const QXmlStreamReader::TokenType token = FXml.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            if (token == QXmlStreamReader::EndDocument) {
                FDone = true;
                break;
            }
            if (token == QXmlStreamReader::DTD && !FXml.entityDeclarations().isEmpty())
                Fail(QStringLiteral("the DOCTYPE declares entities, which KANJIDIC2 does not"));
            if (token == QXmlStreamReader::StartElement)
                Start();
            else if (token == QXmlStreamReader::EndElement)
                End();
            else if (token == QXmlStreamReader::Characters && FField != TField::None)
                FText += FXml.text();
        }
        if (FXml.hasError() && FXml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            Fail(QStringLiteral("not well-formed XML: %1").arg(FXml.errorString()));
    }

    enum class TField { None, Literal, Grade, Strokes, Frequency, Jlpt, On, Kun, Meaning };
    using TKind = TKanjidic2Entries::TKind;

    void Start()
    {
        const QStringView name = FXml.name();
        if (FDepth++ == 0) {
            if (name != u"kanjidic2")
                throw EImportError(
                    QStringLiteral("not KANJIDIC2: the root element is <%1>").arg(name));
            FSeenRoot = true;
            return;
        }
        if (name == u"character") {
            FEntries.Begin(FXml.lineNumber());
            FInCharacter = true;
            return;
        }
        if (!FInCharacter)
            return;
        FText.clear();
        if (name == u"literal")
            FField = TField::Literal;
        else if (name == u"grade")
            FField = TField::Grade;
        else if (name == u"stroke_count")
            FField = TField::Strokes;
        else if (name == u"freq")
            FField = TField::Frequency;
        else if (name == u"jlpt")
            FField = TField::Jlpt;
        else if (name == u"reading") {
            const QStringView type = FXml.attributes().value(QLatin1String("r_type"));
            FField = type == u"ja_on" ? TField::On : type == u"ja_kun" ? TField::Kun : TField::None;
        } else if (name == u"meaning") {
            const QStringView language = FXml.attributes().value(QLatin1String("m_lang"));
            FField = (language.isEmpty() ? QStringView(u"en") : language) == FOptions.Language
                         ? TField::Meaning
                         : TField::None;
        } else
            FField = TField::None;
    }

    // Gives 0, the entry's mark for "none", for text that is empty, not a number, too large for
    // int, or not positive.
    static int Number(const QString &text)
    {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        return ok && value > 0 ? value : 0;
    }

    void End()
    {
        --FDepth;
        if (!FInCharacter)
            return;
        if (FXml.name() == u"character") {
            FInCharacter = false;
            const QList<uint> kanji = FEntries.LiteralText().toUcs4();
            if (kanji.size() != 1)
                Fail(QStringLiteral("a <character> whose <literal> is not one character"));
            FEntries.End(kanji.front());
            return;
        }
        TKanjiEntry &numbers = FEntries.Numbers();
        const auto first = [](int &field, int value) {
            if (field == 0)
                field = value;
        };
        switch (FField) {
        case TField::None:
            break;
        case TField::Literal:
            FEntries.AddText(TKind::Literal, QStringView(FText).trimmed());
            break;
        case TField::Grade:
            first(numbers.Grade, Number(FText));
            break;
        // Later stroke counts are common miscounts, not the count.
        case TField::Strokes:
            first(numbers.Strokes, Number(FText));
            break;
        case TField::Frequency:
            first(numbers.Frequency, Number(FText));
            break;
        case TField::Jlpt:
            first(numbers.Jlpt, Number(FText));
            break;
        // As in KANJIDIC the script tells the kind, so that a loan reading in katakana
        // (志: シリング, marked ja_kun) is an on reading in both.
        case TField::On:
        case TField::Kun: {
            const QStringView kana = QStringView(FText).sliced(FText.startsWith(u'-') ? 1 : 0);
            const bool katakana = !kana.isEmpty() && kana.front().unicode() >= 0x30A0 &&
                                  kana.front().unicode() <= 0x30FF;
            FEntries.AddText(katakana ? TKind::On : TKind::Kun, FText);
            break;
        }
        case TField::Meaning:
            FEntries.AddText(TKind::Meaning, FText);
            break;
        }
        FField = TField::None;
    }

    const TKanjidic2Options &FOptions;
    QXmlStreamReader FXml;
    TKanjidic2Entries FEntries;
    TField FField = TField::None;
    QString FText;
    int FDepth = 0;
    bool FDone = false, FSeenRoot = false, FInCharacter = false;
};

} // namespace

std::string Kanjidic2Xml(std::string_view bytes, std::uint64_t maxInput)
{
    if (!IsGzip(bytes))
        return std::string(bytes);
    std::string xml;
    TGunzip(maxInput).Inflate(bytes, [&xml](std::string_view piece) { xml.append(piece); });
    return xml;
}

TImportResult ConvertKanjidic2Xml(std::string_view xml, const TKanjidic2Options &options)
{
    return KanjiCardsKept([&](TCardSink &sink) { return ConvertKanjidic2Xml(xml, options, sink); });
}

TImportResult ConvertKanjidic2Xml(std::string_view xml, const TKanjidic2Options &options,
                                  TCardSink &sink)
{
    TXmlBound bound;
    TKanjidic2Reader reader(options);
    // In pieces, as the gzip stream comes: the reader copies what it is given.
    constexpr std::size_t Piece = 1 << 16;
    for (std::size_t at = 0; at < xml.size(); at += Piece) {
        const std::string_view piece = xml.substr(at, Piece);
        bound.Check(piece);
        reader.Add(piece);
    }
    return reader.Finish(sink);
}

TImportResult ConvertKanjidic2(std::string_view bytes, const TKanjidic2Options &options)
{
    return KanjiCardsKept([&](TCardSink &sink) { return ConvertKanjidic2(bytes, options, sink); });
}

TImportResult ConvertKanjidic2(std::string_view bytes, const TKanjidic2Options &options,
                               TCardSink &sink)
{
    if (!IsGzip(bytes))
        return ConvertKanjidic2Xml(bytes, options, sink);
    TXmlBound bound;
    TKanjidic2Reader reader(options);
    TGunzip(options.MaxInput).Inflate(bytes, [&](std::string_view piece) {
        bound.Check(piece);
        reader.Add(piece);
    });
    return reader.Finish(sink);
}

} // namespace Vantoro::Import
