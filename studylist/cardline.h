#pragma once

// The rules that cut a card list into cards, in their plain form: the text into lines,
// each line's key off, the rest into three fields. The loader's fast scan must give
// exactly what these give; the tests and the loader's fuzz target hold it to them.

#include "studylist/cardtypes.h"

#include <string_view>
#include <vector>

namespace Vantoro::StudyList {

// The line convention of a list: a text without a CR byte and with at least one LF is a
// Unix file, in which each LF ends a line. In every other text a line ends at a CR, a CR
// directly followed by an LF is one line end, and a lone LF is part of the line.
bool UsesUnixLines(std::string_view text);

// The lines of a text. A line end as the last bytes makes no extra line; every other
// line, an empty one included, is a line.
std::vector<std::string_view> SplitLines(std::string_view text, bool unixLines);

// Cuts every line after its first "=": the part before it is a key the drill ignores.
void StripKeyPrefixes(std::vector<std::string_view> &lines);

// The first three "|"-separated fields of a line; missing fields are empty and fields
// after the third are ignored. In a Shift-JIS list a "|" byte that is the second byte of
// a double-byte character (a lead byte 81..9F or E0..FC takes the byte after it) is part
// of that character, not a separator.
struct TCardFields {
    std::string_view Field[3];
};
TCardFields SplitCardLine(std::string_view line, TListEncoding encoding);

// The three rules one after the other: the place of every card of the text.
std::vector<TCardPlace> CardPlaces(std::string_view text, bool unixLines, TListEncoding encoding);

} // namespace Vantoro::StudyList
