#pragma once

// KVTML 2.0, the XML vocabulary files of KDE's vocabulary trainers: entries with one
// translation per language ("identifier"), each with a text and maybe a pronunciation.

#include "import/cardsink.h"
#include "import/importcard.h"

#include <array>
#include <optional>
#include <string_view>

namespace Vantoro::Import {

struct TKvtmlOptions {
    // The identifiers whose texts give the kanji, the reading and the meaning; -1 leaves
    // the field empty. Without them: a file of two translations gives the kanji and its
    // pronunciation from the first and the meaning from the second; a file of more
    // gives the texts of identifiers 0, 1 and 2.
    std::optional<std::array<int, 3>> Columns;
};

// A translation given twice in an entry gives its first; an identifier declared twice is
// noted and its first declaration used. Comments are not read. A text or pronunciation
// that holds markup, escaped (&lt;b&gt;) or as elements, is made plain text as a table's
// HTML field is (HtmlToPlainText). When the reading comes from a translation and no card
// with a kanji gets one, one note says so and the cards are written without, counted in
// TImportResult::Incomplete.
//
// Raises EImportError for a file that is not well-formed XML (with the reader's line and
// column; for a byte that is not UTF-8 in a UTF-8 file, the line and column of that
// byte), elements nested more than 100 deep (with the line), not KVTML, KVTML 1, or
// without the translations asked for.
TImportResult ConvertKvtml(std::string_view bytes, const TKvtmlOptions &options);
// The same with each card put into sink, in the entries' order; the result holds no cards.
// An entry becomes its card as it is read when the identifiers before it fix the
// translations the card takes; entries read before that are held, as compact as the file.
TImportResult ConvertKvtml(std::string_view bytes, const TKvtmlOptions &options, TCardSink &sink);

} // namespace Vantoro::Import
