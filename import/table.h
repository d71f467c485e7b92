#pragma once

// Delimited text, as flash-card programs, spreadsheets and web drills export it: one
// card a record, its fields separated by tabs, commas or semicolons, RFC 4180 quoting.

#include "import/cardsink.h"
#include "import/importcard.h"
#include "import/textdecode.h"

#include <QString>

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
    // A column named by the header row instead; a null name takes Columns.
    std::array<QString, 3> ColumnNames;
    bool ColumnsGiven = false; // --columns chose the columns
    int Header = 0;            // lines at the start (after the "#" lines) that are no cards
    bool FindHeader = true;    // without Header: a first row of column names is a header
    TInputEncoding Encoding = TInputEncoding::Auto;
};

// Lines at the start that begin with "#" are no records; among them "#separator:tab"
// (comma, semicolon) sets the separator unless the options do, and "#html:false" says
// the fields are plain text. Without either, the separator is the one that cuts each of
// the first records into as many fields, at least two, and a note says which; lines
// before the first row that it does not cut are a preamble, skipped with a note. When no
// separator does, EImportError names two records that differ. A later record that the
// guessed separator cuts into another number of fields is left out with a note, but in
// the files of KDE's vocabulary library (known by their two label lines, "Title:" and
// "Author:" in the language of their user, skipped with a note), which never quote a
// field, the surplus fields join the last column. A first row whose fields all name
// columns (HeaderColumn), one of them the kanji, is a header: it maps the columns and
// makes no card. A quoted field may hold separators, doubled quotes and line breaks; text
// after its closing quote is kept. Fields are made plain text from HTML and lose the
// blanks at their ends. Lines in the other encoding (see TSourceLine) are left out and
// named in one note. A zip file (a spreadsheet) or one with NUL bytes that is not UTF-16
// is no text table, and a table whose kanji are all "?" lost them to a character set
// without Japanese: both raise EImportError.
TImportResult ConvertTable(std::string_view bytes, const TTableOptions &options);
// The same with the cards put into sink as they are read; the result holds no cards.
TImportResult ConvertTable(std::string_view bytes, const TTableOptions &options, TCardSink &sink);

QString SeparatorName(char separator);

} // namespace Vantoro::Import
