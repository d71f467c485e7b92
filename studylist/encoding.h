#pragma once

// Which encoding a card list is in, decided once for the whole file by the better fit:
// a text that is valid UTF-8 is UTF-8; otherwise each encoding's failing bytes are
// counted, and the one with fewer wins, Shift-JIS on a tie. So one stray Latin-1 line
// does not turn a UTF-8 list into mojibake, and a Windows-era list stays Shift-JIS.

#include "studylist/cardtypes.h"

#include <cstddef>
#include <limits>
#include <string_view>

namespace Vantoro::StudyList {

// The bytes that break Shift-JIS (Windows-31J) structure: a lead byte 81..9F or E0..FC
// not followed by a second byte 40..7E or 80..FC (the lead byte fails, and what follows
// is judged on its own), and a byte 80, A0 or FD..FF anywhere else.
std::size_t CountShiftJisFailures(std::string_view text);

// The bytes that break UTF-8 sequences: a byte that cannot begin one, and the first byte
// of a sequence that is cut short, overlong, a surrogate or above U+10FFFF (what follows
// it is judged on its own). Counting stops once it reaches limit.
std::size_t CountUtf8Failures(std::string_view text,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

TListEncoding DecideEncoding(std::string_view text);

} // namespace Vantoro::StudyList
