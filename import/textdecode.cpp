#include "import/textdecode.h"

#include "shiftjis/shiftjis.h"
#include "studylist/utf8.h"

#include <QStringDecoder>

#include <optional>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";

// CR and LF are single bytes in UTF-8, Shift-JIS and EUC-JP, never a byte of a longer
// character, so these texts can be cut into lines before they are decoded.
std::vector<std::string_view> ByteLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

QByteArrayView View(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool HasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

std::vector<TSourceLine> DecodeUtf8(std::string_view text)
{
    std::vector<TSourceLine> lines;
    const bool allValid = IsValidUtf8(text);
    for (const std::string_view line : ByteLines(text))
        lines.push_back({QString::fromUtf8(View(line)), !allValid && !IsValidUtf8(line)});
    return lines;
}

// A converter's error state cannot be cleared, so after a line with an error the next
// line gets a fresh converter; a clean text needs only one.
std::vector<TSourceLine> DecodeEucJp(std::string_view text)
{
    std::vector<TSourceLine> lines;
    std::optional<QStringDecoder> decoder;
    for (const std::string_view line : ByteLines(text)) {
        if (!decoder)
            decoder.emplace("EUC-JP", QStringDecoder::Flag::Stateless);
        TSourceLine decoded{decoder->decode(View(line)), false};
        if (decoder->hasError()) {
            decoded.Undecodable = true;
            decoder.reset();
        }
        lines.push_back(std::move(decoded));
    }
    return lines;
}

std::vector<TSourceLine> DecodeShiftJis(std::string_view text)
{
    std::vector<TSourceLine> lines;
    TShiftJisCodec codec;
    for (const std::string_view line : ByteLines(text)) {
        TSourceLine decoded;
        decoded.Text = codec.Decode(line, decoded.Undecodable);
        lines.push_back(std::move(decoded));
    }
    return lines;
}

// UTF-16 is decoded whole and cut into lines after. The decoder lets unpaired surrogates
// through, so they are looked for here; an odd last byte spoils the last line.
std::vector<TSourceLine> DecodeUtf16(std::string_view text, bool bigEndian)
{
    const bool oddByte = text.size() % 2 != 0;
    if (oddByte)
        text.remove_suffix(1);
    QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           QStringDecoder::Flag::Stateless);
    const QString whole = decoder.decode(View(text));

    std::vector<TSourceLine> lines;
    qsizetype begin = 0;
    bool endsWithLineEnd = false;
    while (begin < whole.size()) {
        qsizetype end = begin;
        while (end < whole.size() && whole[end] != u'\r' && whole[end] != u'\n')
            ++end;
        QString line = whole.mid(begin, end - begin);
        const bool bad = HasLoneSurrogate(line);
        lines.push_back({std::move(line), bad});
        endsWithLineEnd = end < whole.size();
        begin = end +
                (end + 1 < whole.size() && whole[end] == u'\r' && whole[end + 1] == u'\n' ? 2 : 1);
    }
    if (oddByte) {
        if (lines.empty() || endsWithLineEnd)
            lines.push_back({QString(), true});
        else
            lines.back().Undecodable = true;
    }
    return lines;
}

std::int64_t CountUndecodable(const std::vector<TSourceLine> &lines)
{
    std::int64_t count = 0;
    for (const TSourceLine &line : lines)
        count += line.Undecodable ? 1 : 0;
    return count;
}

} // namespace

TDecodedText DecodeLines(std::string_view bytes, TInputEncoding encoding)
{
    TDecodedText decoded;
    const bool utf8Bom = bytes.starts_with(Utf8Bom);
    const bool leBom = bytes.starts_with(Utf16LeBom);
    const bool beBom = bytes.starts_with(Utf16BeBom);
    if (encoding == TInputEncoding::Auto) {
        if (utf8Bom)
            encoding = TInputEncoding::Utf8;
        else if (leBom || beBom)
            encoding = TInputEncoding::Utf16;
    }

    switch (encoding) {
    case TInputEncoding::Utf8:
        if (utf8Bom)
            bytes.remove_prefix(Utf8Bom.size());
        decoded.Lines = DecodeUtf8(bytes);
        break;
    case TInputEncoding::Utf16:
        if (leBom || beBom)
            bytes.remove_prefix(2);
        decoded.Lines = DecodeUtf16(bytes, beBom);
        break;
    case TInputEncoding::ShiftJis:
        decoded.Lines = DecodeShiftJis(bytes);
        break;
    case TInputEncoding::EucJp:
        decoded.Lines = DecodeEucJp(bytes);
        break;
    case TInputEncoding::Auto:
        if (IsValidUtf8(bytes)) {
            encoding = TInputEncoding::Utf8;
            decoded.Lines = DecodeUtf8(bytes);
            break;
        }
        // A UTF-8 text with one broken byte stays UTF-8: read as Shift-JIS, all of it
        // would turn into other characters.
        decoded.Lines = DecodeShiftJis(bytes);
        std::vector<TSourceLine> asUtf8 = DecodeUtf8(bytes);
        if (CountUndecodable(asUtf8) < CountUndecodable(decoded.Lines)) {
            encoding = TInputEncoding::Utf8;
            decoded.Lines = std::move(asUtf8);
        } else {
            encoding = TInputEncoding::ShiftJis;
            decoded.FellBackToShiftJis = true;
        }
        break;
    }
    decoded.Encoding = encoding;
    return decoded;
}

QString EncodingName(TInputEncoding encoding)
{
    switch (encoding) {
    case TInputEncoding::Auto:
        break;
    case TInputEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TInputEncoding::Utf16:
        return QStringLiteral("UTF-16");
    case TInputEncoding::ShiftJis:
        return QStringLiteral("Shift-JIS");
    case TInputEncoding::EucJp:
        return QStringLiteral("EUC-JP");
    }
    return QStringLiteral("detected from the text");
}
