#pragma once

// Delimited text, as flash-card programs, spreadsheets and web drills export it: one
// card a record, its fields separated by tabs, commas or semicolons, RFC 4180 quoting.

#include "import/importcard.h"
#include "import/textdecode.h"

#include <array>
#include <optional>
#include <string_view>

namespace Vantoro::Import {

inline constexpr int NoColumn = -1;

struct TTableOptions {
    std::optional<char> Separator; // '\t', ',' or ';'; none: from the file, or guessed
    // The field of each record that gives the kanji, the reading and the meaning,
    // counted from 0; NoColumn leaves the card's field empty.
    std::array<int, 3> Columns{0, 1, 2};
    int Header = 0; // lines at the start (after the "#" lines) that are no cards
    TInputEncoding Encoding = TInputEncoding::Auto;
};

// Lines at the start that begin with "#" are no records; among them "#separator:tab"
// (comma, semicolon) sets the separator unless the options do, and "#html:false" says
// the fields are plain text. Without either, the separator is guessed from the first
// records and a note says which; lines before the first row that the separator cuts
// are a preamble, skipped with a note, and a text that no separator cuts raises
// EImportError. The two label lines a KDE vocabulary trainer writes first ("Title:",
// "Author:", a first field ending in ":") are skipped with a note too. A quoted field
// may hold separators, doubled quotes and line breaks; text after its closing quote is
// kept. Fields are made plain text from HTML and lose the blanks at their ends. Lines in
// the other encoding (see TSourceLine) are left out and named in one note.
TImportResult ConvertTable(std::string_view bytes, const TTableOptions &options);

QString SeparatorName(char separator);

} // namespace Vantoro::Import
