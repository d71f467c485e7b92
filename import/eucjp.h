#pragma once

// EUC-JP by table: the fast form of Qt's EUC-JP decoder for the text it reads cleanly.
// The table is learnt from that decoder itself the first time it is needed, so the two
// agree on every character whatever the library behind the decoder maps; what the table
// does not hold is left to the decoder.

#include <QString>

#include <optional>
#include <string_view>

namespace Vantoro::Import {

// The text of bytes in EUC-JP, the same as QStringDecoder("EUC-JP") gives without an
// error; nothing when a byte sequence in them is broken, cut short, or has no character
// in the table, so that the caller decodes those bytes the general way and gets its
// errors.
std::optional<QString> DecodeEucJpByTable(std::string_view bytes);

// Bytes that DecodeEucJpByTable decodes, where each byte below 0x80 is its own character
// and no code of two or three bytes gives such a character: the ASCII characters of their
// text are their ASCII bytes, so a reader can cut the bytes into words before it decodes
// them, and decode only the words it keeps.
bool IsPlainEucJp(std::string_view bytes);

// The text of a piece of plain bytes (IsPlainEucJp), one UTF-16 unit a character, written
// from out on, which has room for one unit a byte; where it ends.
char16_t *DecodePlainEucJp(std::string_view bytes, char16_t *out);

} // namespace Vantoro::Import
