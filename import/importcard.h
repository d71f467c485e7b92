#pragma once

// A card on its way from a source file to the drill's list, and what a converter has to
// say about the source on the way. Converters take bytes and give these; only the
// program itself reads files and prints.

#include "base/errors.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Vantoro::Import {

struct TImportCard {
    std::int64_t Line = 0; // where the card begins in the source, counted from 1
    QString Field[3];      // kanji, reading, meaning: in the order of TColumn
    // Cards of one group that follow one another are numbered in tens: the 1st, 11th,
    // 21st ... card of a group gets the key "<group>-01", "<group>-02" ... in the list.
    // No group, no key.
    QString Group;
    // Whether the source's field for each column held text, markup included, before it
    // became the card's text: an empty field of the card where its source had text is a
    // loss the importer names.
    bool HadText[3] = {false, false, false};
};

struct TImportNote {
    std::int64_t Line = 0; // 0: about the source as a whole
    QString Text;
};

struct TImportResult {
    std::vector<TImportCard> Cards;
    std::vector<TImportNote> Notes;
    // Lines or records of the source that gave no card because they could not be read
    // (undecodable bytes, not an entry of the format). Each has a note.
    std::int64_t LeftOut = 0;
    // Entries of the source that give no card because the options leave them out (the
    // filters of a dictionary). They are what was asked for, so they count in a note but
    // never in the exit status.
    std::int64_t Filtered = 0;
    // The options that chose among the entries, as they are given ("--grade 1 --strokes
    // 20"); empty when none did. A result of no card names them as what left nothing.
    QString Filters;
    // Cards written without a field the drill asks for, as the source gives them (a file
    // with no readings); a note says so. Like LeftOut, they make the exit status 1.
    std::int64_t Incomplete = 0;
};

// A failure that stops the import before anything is written: unusable arguments, an
// unreadable or malformed source, an output that must not be replaced.
class EImportError : public Base::EVantoroError {
public:
    using Base::EVantoroError::EVantoroError;
    explicit EImportError(const QString &text) : Base::EVantoroError(text.toStdString()) {}
};

// A message of one of the C libraries the sources are read with, in UTF-8; none is empty.
inline QString LibraryText(const char *text)
{
    return QString::fromUtf8(text != nullptr ? text : "");
}

} // namespace Vantoro::Import
