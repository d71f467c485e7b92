#pragma once

// Source text into lines of Unicode text, one line at a time, so that undecodable bytes
// cost the line they are in and nothing else.

#include "shiftjis/shiftjis.h"

#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

enum class TInputEncoding { Auto, Utf8, Utf16, ShiftJis, EucJp };

struct TSourceLine {
    QString Text;             // without its line end
    bool Undecodable = false; // the line held bytes its encoding cannot decode
    // Read as Shift-JIS, the line's non-ASCII bytes are all valid UTF-8; read as UTF-8, it
    // is not, but all of it is Shift-JIS. Its text is not what its writer typed.
    bool OtherEncoding = false;
};

struct TDecodedText {
    std::vector<TSourceLine> Lines;
    TInputEncoding Encoding = TInputEncoding::Utf8; // the one used: never Auto
    bool FellBackToShiftJis = false;                // Auto found a text that is not valid UTF-8
    bool LastLineEnded = true; // false: the text stops inside its last line, as a cut file does
};

// A line ends at LF, CR LF or a lone CR; a line end as the last bytes makes no extra line.
// Auto takes a byte-order mark (UTF-8, UTF-16 LE or BE) when there is one; UTF-16 LE or
// BE when, in the first 64 KiB, at least one pair of bytes in eight holds a zero byte and
// nine in ten of those have it on the same side; UTF-8 when the whole text is valid
// UTF-8; and otherwise Shift-JIS (Windows-31J), unless UTF-8 fails on fewer lines than
// Shift-JIS does, a line in the other encoding counting as a failure. A byte-order mark
// is never part of the first line. UTF-16 without a mark and without zero bytes that
// show its order is taken as little-endian, as Windows writes it.
TDecodedText DecodeLines(std::string_view bytes, TInputEncoding encoding);

// EUC-JP line after line, as DecodeLines reads them, for a reader that decodes only some
// lines itself: it may leave out lines that IsPlainEucJp accepts.
class TEucJpLineDecoder {
public:
    TSourceLine Decode(std::string_view line);

private:
    std::optional<QStringDecoder> FDecoder;
};

// UTF-8 line after line, as DecodeLines reads them; allValid: the whole text is valid
// UTF-8, so no line needs checking.
class TUtf8LineDecoder {
public:
    TSourceLine Decode(std::string_view line, bool allValid);

private:
    ShiftJis::TShiftJisCodec FShiftJis;
};

// The encoding DecodeLines reads a text in, chosen by the same rules, and where its text
// begins after a byte-order mark. For a reader that takes the text a line at a time and
// holds no more than the line it reads.
struct TTextEncoding {
    TInputEncoding Encoding = TInputEncoding::Utf8; // never Auto
    bool FellBackToShiftJis = false;
    bool BigEndian = false;   // UTF-16 in big-endian order
    std::size_t MarkSize = 0; // the bytes of the byte-order mark
    bool ValidUtf8 = false;   // UTF-8, and all of the text is valid
};
TTextEncoding ChooseEncoding(std::string_view bytes, TInputEncoding encoding);

// The lines of a text (after its byte-order mark) one at a time, cut as DecodeLines cuts
// them, and each line's text in UTF-8.
class TLineReader {
public:
    TLineReader(std::string_view text, const TTextEncoding &encoding);

    // The line that begins at byte at, before the end of the text: its bytes without the
    // line end; next is set to where the line after it begins.
    std::string_view Line(std::size_t at, std::size_t &next);
    // A line's text in UTF-8: the line itself when it is valid UTF-8 of a UTF-8 text, else
    // a buffer that the next call reuses. The flags say what TSourceLine's do.
    std::string_view Utf8(std::string_view line, bool &undecodable, bool &otherEncoding);
    std::size_t Size() const { return FText.size(); }

private:
    std::string_view FText;
    TTextEncoding FEncoding;
    std::size_t FLfFrom = 1, FLfAt = 0; // the first LF at or after FLfFrom is at FLfAt
    std::string FBuffer;
    std::optional<TEucJpLineDecoder> FEucJp;
    ShiftJis::TShiftJisCodec FShiftJis;
};

// The lines of a text in UTF-8, Shift-JIS or EUC-JP, without their line ends, as
// DecodeLines cuts them: CR and LF are single bytes in these encodings, never a byte of a
// longer character, so the bytes can be cut before they are decoded.
std::vector<std::string_view> ByteLines(std::string_view text);

// The one note for the lines of a text read in encoding that are in the other encoding
// (lines counted from 1): the first ten, then how many more.
QString OtherEncodingNote(const std::vector<std::int64_t> &lines, TInputEncoding encoding);

// The name of an encoding as the messages and the options spell it.
QString EncodingName(TInputEncoding encoding);

} // namespace Vantoro::Import
