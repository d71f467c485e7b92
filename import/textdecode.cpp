#include "import/textdecode.h"

#include "base/utf8.h"
#include "import/eucjp.h"
#include "shiftjis/shiftjis.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace Vantoro::Base;
using namespace Vantoro::ShiftJis;

namespace Vantoro::Import {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";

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

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A line that Shift-JIS reads without a fault.
bool IsShiftJisLine(std::string_view line, TShiftJisCodec &codec)
{
    bool undecodable = false;
    codec.Decode(line, undecodable);
    return !undecodable;
}

// A line whose bytes fail as UTF-8 but are all Shift-JIS is marked as in the other
// encoding, so it is named apart from lines of broken bytes.
std::vector<TSourceLine> DecodeUtf8(std::string_view text)
{
    std::vector<TSourceLine> lines;
    const bool allValid = IsValidUtf8(text);
    TUtf8LineDecoder decoder;
    for (const std::string_view line : ByteLines(text))
        lines.push_back(decoder.Decode(line, allValid));
    return lines;
}

std::vector<TSourceLine> DecodeEucJp(std::string_view text)
{
    std::vector<TSourceLine> lines;
    TEucJpLineDecoder decoder;
    const std::vector<std::string_view> byteLines = ByteLines(text);
    lines.reserve(byteLines.size());
    for (const std::string_view line : byteLines)
        lines.push_back(decoder.Decode(line));
    return lines;
}

// The bytes of a UTF-8 line of Japanese are nearly always valid Shift-JIS too, so such a
// line would turn into other characters without a fault: a line whose non-ASCII bytes
// are all valid UTF-8 is marked as in the other encoding. A Shift-JIS line of more than
// a character or two is hardly ever valid UTF-8.
std::vector<TSourceLine> DecodeShiftJis(std::string_view text)
{
    std::vector<TSourceLine> lines;
    TShiftJisCodec codec;
    for (const std::string_view line : ByteLines(text)) {
        TSourceLine decoded;
        decoded.Text = codec.Decode(line, decoded.Undecodable);
        decoded.OtherEncoding = !IsAscii(line) && IsValidUtf8(line);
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

// The lines that do not read right: undecodable, or in the other encoding.
std::int64_t CountFaults(const std::vector<TSourceLine> &lines)
{
    std::int64_t count = 0;
    for (const TSourceLine &line : lines)
        count += line.Undecodable || line.OtherEncoding ? 1 : 0;
    return count;
}

// UTF-16 without a byte-order mark: the ASCII characters that every card file holds
// (blanks, separators, line ends, Latin meanings) have a zero byte each, all on the same
// side, which no UTF-8, Shift-JIS or EUC-JP text has. Nothing when the sample does not
// show it.
std::optional<bool> Utf16BigEndianOf(std::string_view bytes)
{
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 65536) / 2;
    std::size_t lowZero = 0, highZero = 0, withZero = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = bytes[2 * i] == 0, second = bytes[2 * i + 1] == 0;
        withZero += first || second ? 1 : 0;
        highZero += first && !second ? 1 : 0;
        lowZero += second && !first ? 1 : 0;
    }
    // One zero byte in a few pairs of the sample, nearly all on one side.
    if (pairs == 0 || withZero * 8 < pairs)
        return std::nullopt;
    if (lowZero * 10 >= withZero * 9)
        return false;
    if (highZero * 10 >= withZero * 9)
        return true;
    return std::nullopt;
}

} // namespace

std::vector<std::string_view> ByteLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    const char *const data = text.data();
    const std::size_t size = text.size();
    std::size_t begin = 0;
    // The next LF at or after begin, or size when there is none. It is searched for again
    // only once begin has passed it, so that lines ended by CR alone do not each search
    // to the end of the text for an LF that is not there.
    const auto nextLf = [data, size](std::size_t from) {
        const auto *lf = static_cast<const char *>(std::memchr(data + from, '\n', size - from));
        return lf == nullptr ? size : std::size_t(lf - data);
    };
    std::size_t lfAt = size == 0 ? 0 : nextLf(0);
    while (begin < size) {
        // Two memchr calls find the line end quicker than a byte loop over a set of two.
        if (lfAt < begin)
            lfAt = nextLf(begin);
        const auto *cr = static_cast<const char *>(std::memchr(data + begin, '\r', lfAt - begin));
        const std::size_t end = cr == nullptr ? lfAt : std::size_t(cr - data);
        if (end == size) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + (text[end] == '\r' && end + 1 < size && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// A converter's error state cannot be cleared, so after a line with an error the next
// line gets a fresh converter; a clean text needs only one. The table decodes a clean
// line the same, and much quicker; the converter takes the lines it leaves. A converter
// holds nothing from a clean line, so the lines it does not see change nothing for it.
TSourceLine TEucJpLineDecoder::Decode(std::string_view line)
{
    if (std::optional<QString> byTable = DecodeEucJpByTable(line))
        return {std::move(*byTable), false};
    if (!FDecoder)
        FDecoder.emplace("EUC-JP", QStringDecoder::Flag::Stateless);
    TSourceLine decoded{FDecoder->decode(View(line)), false};
    if (FDecoder->hasError()) {
        decoded.Undecodable = true;
        FDecoder.reset();
    }
    return decoded;
}

namespace {

// What a text's byte-order mark, or UTF-16's zero bytes, tell of its encoding before its
// bytes are read: Auto becomes UTF-8 after a UTF-8 mark and UTF-16 after its own mark or
// with its zero bytes, and stays Auto otherwise; the mark's size, where the encoding has
// one; UTF-16's byte order.
struct TMarked {
    TInputEncoding Encoding = TInputEncoding::Auto;
    std::size_t MarkSize = 0;
    bool BigEndian = false;
};

TMarked Marked(std::string_view bytes, TInputEncoding encoding)
{
    const bool utf8Bom = bytes.starts_with(Utf8Bom);
    const bool leBom = bytes.starts_with(Utf16LeBom);
    const bool beBom = bytes.starts_with(Utf16BeBom);
    // Only Auto and UTF-16 ask what the zero bytes show.
    const std::optional<bool> unmarkedBigEndian =
        utf8Bom || leBom || beBom ||
                (encoding != TInputEncoding::Auto && encoding != TInputEncoding::Utf16)
            ? std::nullopt
            : Utf16BigEndianOf(bytes);
    if (encoding == TInputEncoding::Auto) {
        if (utf8Bom)
            encoding = TInputEncoding::Utf8;
        else if (leBom || beBom || unmarkedBigEndian)
            encoding = TInputEncoding::Utf16;
    }
    TMarked marked{encoding};
    if (encoding == TInputEncoding::Utf8 && utf8Bom)
        marked.MarkSize = Utf8Bom.size();
    if (encoding == TInputEncoding::Utf16) {
        marked.MarkSize = leBom || beBom ? 2 : 0;
        marked.BigEndian = beBom || unmarkedBigEndian.value_or(false);
    }
    return marked;
}

} // namespace

TSourceLine TUtf8LineDecoder::Decode(std::string_view line, bool allValid)
{
    TSourceLine decoded{QString::fromUtf8(View(line)), !allValid && !IsValidUtf8(line)};
    decoded.OtherEncoding = decoded.Undecodable && IsShiftJisLine(line, FShiftJis);
    return decoded;
}

TDecodedText DecodeLines(std::string_view bytes, TInputEncoding encoding)
{
    TDecodedText decoded;
    const TMarked marked = Marked(bytes, encoding);
    encoding = marked.Encoding;

    switch (encoding) {
    case TInputEncoding::Utf8:
        bytes.remove_prefix(marked.MarkSize);
        decoded.Lines = DecodeUtf8(bytes);
        break;
    case TInputEncoding::Utf16:
        bytes.remove_prefix(marked.MarkSize);
        decoded.Lines = DecodeUtf16(bytes, marked.BigEndian);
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
        if (CountFaults(asUtf8) < CountFaults(decoded.Lines)) {
            encoding = TInputEncoding::Utf8;
            decoded.Lines = std::move(asUtf8);
        } else {
            encoding = TInputEncoding::ShiftJis;
            decoded.FellBackToShiftJis = true;
        }
        break;
    }
    decoded.Encoding = encoding;
    // In UTF-16 a line end is a zero byte beside CR or LF, on the side of its order.
    const std::string_view end =
        bytes.substr(bytes.size() - std::min<std::size_t>(
                                        bytes.size(), encoding == TInputEncoding::Utf16 ? 2 : 1));
    decoded.LastLineEnded = bytes.empty() || end.find_first_of("\r\n") != std::string_view::npos;
    return decoded;
}

TTextEncoding ChooseEncoding(std::string_view bytes, TInputEncoding encoding)
{
    TTextEncoding chosen;
    const TMarked marked = Marked(bytes, encoding);
    encoding = marked.Encoding;
    chosen.MarkSize = marked.MarkSize;
    chosen.BigEndian = marked.BigEndian;
    const std::string_view text = bytes.substr(chosen.MarkSize);
    std::optional<bool> valid;
    if (encoding == TInputEncoding::Auto) {
        encoding = TInputEncoding::Utf8;
        valid = IsValidUtf8(text);
        if (!*valid) {
            // As DecodeLines: Shift-JIS, unless UTF-8 fails on fewer lines.
            std::int64_t utf8Faults = 0, shiftJisFaults = 0;
            TShiftJisCodec codec;
            TTextEncoding utf8;
            TLineReader lines(text, utf8);
            for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
                const std::string_view line = lines.Line(at, next);
                utf8Faults += IsValidUtf8(line) ? 0 : 1;
                bool undecodable = false;
                codec.Decode(line, undecodable);
                shiftJisFaults += undecodable || (!IsAscii(line) && IsValidUtf8(line)) ? 1 : 0;
            }
            if (utf8Faults >= shiftJisFaults) {
                encoding = TInputEncoding::ShiftJis;
                chosen.FellBackToShiftJis = true;
            }
        }
    }
    chosen.Encoding = encoding;
    chosen.ValidUtf8 = encoding == TInputEncoding::Utf8 && (valid ? *valid : IsValidUtf8(text));
    return chosen;
}

TLineReader::TLineReader(std::string_view text, const TTextEncoding &encoding)
    : FText(text), FEncoding(encoding)
{
}

std::string_view TLineReader::Line(std::size_t at, std::size_t &next)
{
    const char *const data = FText.data();
    const std::size_t size = FText.size();
    if (FEncoding.Encoding == TInputEncoding::Utf16) {
        // A line end is a unit of CR or LF; an odd last byte belongs to the last line.
        const std::size_t low = FEncoding.BigEndian ? 1 : 0;
        std::size_t end = at;
        while (end + 1 < size &&
               !(data[end + 1 - low] == 0 && (data[end + low] == '\r' || data[end + low] == '\n')))
            end += 2;
        if (end + 1 >= size) {
            next = size;
            return FText.substr(at);
        }
        const bool crLf = data[end + low] == '\r' && end + 3 < size && data[end + 3 - low] == 0 &&
                          data[end + 2 + low] == '\n';
        next = end + (crLf ? 4 : 2);
        return FText.substr(at, end - at);
    }
    // The next LF is searched for again only once at has passed it, so that lines ended by
    // CR alone do not each search to the end of the text for an LF that is not there.
    if (at < FLfFrom || at > FLfAt) {
        const auto *lf = static_cast<const char *>(std::memchr(data + at, '\n', size - at));
        FLfFrom = at;
        FLfAt = lf == nullptr ? size : std::size_t(lf - data);
    }
    const auto *cr = static_cast<const char *>(std::memchr(data + at, '\r', FLfAt - at));
    const std::size_t end = cr == nullptr ? FLfAt : std::size_t(cr - data);
    if (end == size) {
        next = size;
        return FText.substr(at);
    }
    next = end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
    return FText.substr(at, end - at);
}

std::string_view TLineReader::Utf8(std::string_view line, bool &undecodable, bool &otherEncoding)
{
    undecodable = otherEncoding = false;
    if (FEncoding.ValidUtf8)
        return line;
    QString text;
    switch (FEncoding.Encoding) {
    case TInputEncoding::Auto:
    case TInputEncoding::Utf8:
        if (IsValidUtf8(line))
            return line;
        undecodable = true;
        otherEncoding = IsShiftJisLine(line, FShiftJis);
        text = QString::fromUtf8(View(line));
        break;
    case TInputEncoding::ShiftJis: {
        text = FShiftJis.Decode(line, undecodable);
        otherEncoding = !IsAscii(line) && IsValidUtf8(line);
        break;
    }
    case TInputEncoding::EucJp: {
        if (!FEucJp)
            FEucJp.emplace();
        TSourceLine decoded = FEucJp->Decode(line);
        undecodable = decoded.Undecodable;
        text = std::move(decoded.Text);
        break;
    }
    case TInputEncoding::Utf16: {
        const bool odd = line.size() % 2 != 0;
        QStringDecoder decoder(FEncoding.BigEndian ? QStringConverter::Utf16BE
                                                   : QStringConverter::Utf16LE,
                               QStringDecoder::Flag::Stateless);
        text = decoder.decode(View(odd ? line.substr(0, line.size() - 1) : line));
        undecodable = odd || HasLoneSurrogate(text);
        break;
    }
    }
    const QByteArray utf8 = text.toUtf8();
    FBuffer.assign(utf8.constData(), std::size_t(utf8.size()));
    return FBuffer;
}

QString OtherEncodingNote(const std::vector<std::int64_t> &lines, TInputEncoding encoding)
{
    QStringList numbers;
    for (std::size_t i = 0; i < lines.size() && i < 10; ++i)
        numbers << QString::number(lines[i]);
    QString listed = numbers.join(QStringLiteral(", "));
    if (lines.size() > 10)
        listed += QStringLiteral(" and %1 more").arg(lines.size() - 10);
    const bool one = lines.size() == 1;
    return QStringLiteral("%1 %2 %3 in %4, not %5; %6 left out (--input-encoding chooses)")
        .arg(one ? QStringLiteral("line") : QStringLiteral("lines"), listed,
             one ? QStringLiteral("is") : QStringLiteral("are"),
             encoding == TInputEncoding::ShiftJis ? QStringLiteral("UTF-8")
                                                  : QStringLiteral("Shift-JIS"),
             EncodingName(encoding), one ? QStringLiteral("it is") : QStringLiteral("they are"));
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

} // namespace Vantoro::Import
