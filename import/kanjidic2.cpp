#include "import/kanjidic2.h"

#include <QXmlStreamReader>

#include <zlib.h>

#include <array>
#include <deque>
#include <functional>

namespace Vantoro::Import {

namespace {

bool IsGzip(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// Inflates gzip data (members one after another, as gzip may write them) and hands the
// text on in pieces, so the whole XML need not be held for the reader.
class TGunzip {
public:
    TGunzip()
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
};

class TKanjidic2Reader {
public:
    TKanjidic2Reader(const TKanjidic2Options &options) : FOptions(options) {}

    void Add(std::string_view xml)
    {
        FXml.addData(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
        Read();
    }

    TImportResult Finish()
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
        AppendKanjiCards(FEntries, FOptions, result, FOptions.Language);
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
            FEntry = TKanjiEntry();
            FEntry.Line = FXml.lineNumber();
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
            const QList<uint> kanji = FEntry.KanjiText.toUcs4();
            if (kanji.size() != 1)
                Fail(QStringLiteral("a <character> whose <literal> is not one character"));
            FEntry.Kanji = kanji.front();
            FEntries.push_back(std::move(FEntry));
            return;
        }
        const auto first = [](int &field, int value) {
            if (field == 0)
                field = value;
        };
        switch (FField) {
        case TField::None:
            break;
        case TField::Literal:
            FEntry.KanjiText = FTexts.emplace_back(FText.trimmed());
            break;
        case TField::Grade:
            first(FEntry.Grade, Number(FText));
            break;
        // Later stroke counts are common miscounts, not the count.
        case TField::Strokes:
            first(FEntry.Strokes, Number(FText));
            break;
        case TField::Frequency:
            first(FEntry.Frequency, Number(FText));
            break;
        case TField::Jlpt:
            first(FEntry.Jlpt, Number(FText));
            break;
        // As in KANJIDIC the script tells the kind, so that a loan reading in katakana
        // (志: シリング, marked ja_kun) is an on reading in both.
        case TField::On:
        case TField::Kun: {
            const QStringView kana = QStringView(FText).sliced(FText.startsWith(u'-') ? 1 : 0);
            const bool katakana = !kana.isEmpty() && kana.front().unicode() >= 0x30A0 &&
                                  kana.front().unicode() <= 0x30FF;
            const QString &text = FTexts.emplace_back(FText);
            if (katakana)
                FEntry.AddOn(text);
            else
                FEntry.AddKun(text);
            break;
        }
        case TField::Meaning:
            FEntry.AddMeaning(FTexts.emplace_back(FText));
            break;
        }
        FField = TField::None;
    }

    const TKanjidic2Options &FOptions;
    QXmlStreamReader FXml;
    // The texts the entries view, each where it stays.
    std::deque<QString> FTexts;
    std::vector<TKanjiEntry> FEntries;
    TKanjiEntry FEntry;
    TField FField = TField::None;
    QString FText;
    int FDepth = 0;
    bool FDone = false, FSeenRoot = false, FInCharacter = false;
};

} // namespace

std::string Kanjidic2Xml(std::string_view bytes)
{
    if (!IsGzip(bytes))
        return std::string(bytes);
    std::string xml;
    TGunzip().Inflate(bytes, [&xml](std::string_view piece) { xml.append(piece); });
    return xml;
}

TImportResult ConvertKanjidic2Xml(std::string_view xml, const TKanjidic2Options &options)
{
    TKanjidic2Reader reader(options);
    reader.Add(xml);
    return reader.Finish();
}

TImportResult ConvertKanjidic2(std::string_view bytes, const TKanjidic2Options &options)
{
    if (!IsGzip(bytes))
        return ConvertKanjidic2Xml(bytes, options);
    TKanjidic2Reader reader(options);
    TGunzip().Inflate(bytes, [&reader](std::string_view piece) { reader.Add(piece); });
    return reader.Finish();
}

} // namespace Vantoro::Import
