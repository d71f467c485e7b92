#pragma once

// Shift-JIS as Windows writes it (Windows-31J), for the window's rows, source files and
// written lists.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <string_view>

namespace Vantoro::ShiftJis {

// The bytes 00..7F are ASCII, one to one, as Microsoft's code page defines them; Qt's
// codec (ICU's IBM-943 table) swaps 1A, 1C and 7F as IBM's PCs did, which would show a
// 7F as a byte that does not decode and write a U+001C as the byte that ends the drill's
// list. So those bytes never reach the codec. A lead byte (81..9F, E0..FC) takes the
// byte after it when that can be a second byte (40..7E, 80..FC); one without it does not
// decode.
class TShiftJisCodec {
public:
    // The bytes of text, or nothing when a character has none, or has bytes that decode
    // to another character (a one-way mapping, such as U+00A5 to the byte of "\").
    std::optional<QByteArray> Encode(QStringView text);

    // The text of bytes; undecodable is set when some of them have no character. Each
    // byte or pair that does not decode is U+001A in the text, a lead byte at the end
    // included.
    QString Decode(std::string_view bytes, bool &undecodable);
    // The same text, for showing it: nothing reports what did not decode, so one
    // converter serves every call.
    QString Decode(std::string_view bytes);

private:
    QString DecodeParts(std::string_view bytes, bool *undecodable);
    QString DecodeRun(std::string_view bytes, bool *undecodable);

    // A converter's error state cannot be cleared: after an error a fresh one is made
    // where the caller asks what did not decode.
    std::optional<QStringEncoder> FEncoder;
    std::optional<QStringDecoder> FDecoder;
};

} // namespace Vantoro::ShiftJis
