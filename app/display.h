#pragma once

#include "studylist/recordset.h"

#include <QString>
#include <string_view>

// Longest part of a record text that is shown; matching always uses the whole record.
inline constexpr qsizetype MaxShownCharacters = 256;

// A record text as one screen line: decoded by the list's encoding, with control bytes
// (LF among them) shown as visible stand-ins, and cut to MaxShownCharacters followed by
// "…" when longer. Only the bytes needed are decoded, so a huge record costs nothing.
QString DisplayText(std::string_view bytes, TListEncoding encoding);

// A byte text of the program's own (UTF-8) as a QString.
QString FromBytes(std::string_view bytes);
