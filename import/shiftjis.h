#pragma once

// Shift-JIS as Windows writes it (Windows-31J), for source files and written lists.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <string_view>

// The bytes 00..7F are ASCII, one to one, as Microsoft's code page defines them; Qt's
// codec (ICU's IBM-943 table) swaps 1A, 1C and 7F as IBM's PCs did, which would write a
// U+001C as the byte that ends the drill's list. So ASCII is done here and only the
// rest goes through the codec. A lead byte (81..9F, E0..FC) takes the byte after it,
// as the drill's card-line rules have it.
class TShiftJisCodec {
public:
    // The bytes of text, or nothing when a character has none, or has bytes that decode
    // to another character (a one-way mapping, such as U+00A5 to the byte of "\").
    std::optional<QByteArray> Encode(QStringView text);

    // The text of bytes; undecodable is set when some of them have no character.
    QString Decode(std::string_view bytes, bool &undecodable);

private:
    QString DecodeRun(std::string_view bytes, bool &undecodable);

    // A converter's error state cannot be cleared: after an error a fresh one is made.
    std::optional<QStringEncoder> FEncoder;
    std::optional<QStringDecoder> FDecoder;
};
