#pragma once

// Source text into lines of Unicode text, one line at a time, so that undecodable bytes
// cost the line they are in and nothing else.

#include <QString>

#include <string_view>
#include <vector>

enum class TInputEncoding { Auto, Utf8, Utf16, ShiftJis, EucJp };

struct TSourceLine {
    QString Text;             // without its line end
    bool Undecodable = false; // the line held bytes its encoding cannot decode
};

struct TDecodedText {
    std::vector<TSourceLine> Lines;
    TInputEncoding Encoding = TInputEncoding::Utf8; // the one used: never Auto
    bool FellBackToShiftJis = false;                // Auto found a text that is not valid UTF-8
};

// A line ends at LF, CR LF or a lone CR; a line end as the last bytes makes no extra line.
// Auto takes a byte-order mark (UTF-8, UTF-16 LE or BE) when there is one, UTF-8 when the
// whole text is valid UTF-8, and otherwise Shift-JIS (Windows-31J), unless UTF-8 fails on
// fewer lines than Shift-JIS does. A byte-order mark is never part of the first line.
// UTF-16 without a mark is taken as little-endian, as Windows writes it.
TDecodedText DecodeLines(std::string_view bytes, TInputEncoding encoding);

// The name of an encoding as the messages and the options spell it.
QString EncodingName(TInputEncoding encoding);
