#pragma once

// Flash-card decks: an .apkg (one or more decks) or .colpkg (a whole collection), a zip
// file that holds the collection as an SQLite database, zstd-compressed in the newer
// form. Each note gives one card, its fields named by its note type.

#include "import/importcard.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Vantoro::Import {

class TCardSink;

// The most that the collection may take once inflated from the zip, and once more from
// zstd: the whole of it is held in memory.
inline constexpr std::uint64_t AnkiSizeLimit = std::uint64_t(1) << 30;

struct TAnkiOptions {
    // The fields that give the kanji, the reading and the meaning: a field name, a number
    // from 1, or an empty text for none. Without them each note type is mapped by its
    // field names, and a note says how.
    std::optional<std::array<QString, 3>> Columns;
    std::optional<QString> Deck;      // the notes with a card in this deck or its subdecks
    std::optional<QString> NoteType;  // the notes of this note type
    bool ReadingFromFurigana = false; // an empty reading takes the kanji field's furigana
    std::uint64_t SizeLimit = AnkiSizeLimit;
};

// The collection is, by preference, collection.anki21b (zstd; the schema with the tables
// notetypes, fields and decks), else collection.anki21, else collection.anki2 (note types
// and decks as JSON in the col table); the schema is told by its tables. The database
// is read in memory, read-only, by fixed SELECT statements; nothing in it is run, no
// file is written and media files are never inflated. Notes come in the order they were
// made (their id), each once, whatever its number of cards; a card's line is the note's
// number in that order. Field texts are those of AnkiFieldText.
//
// Raises EImportError for a file that is not a zip, holds no collection or only the
// placeholder that newer versions of the deck program write for older ones, a zip entry
// or zstd frame that is corrupt, or larger than SizeLimit or than its header says, a
// database that is cut short or corrupt, note types that are no note types, an unknown
// deck or note type, and a --columns field that a note type lacks.
TImportResult ConvertAnki(std::string_view bytes, const TAnkiOptions &options);

// The same with each card handed to sink as its note is read, and none in the result: the
// notes are read from the database one at a time and their fields cut out as they lie, so
// that beside the inflated collection only the note being read is held.
TImportResult ConvertAnki(std::string_view bytes, const TAnkiOptions &options, TCardSink &sink);

} // namespace Vantoro::Import
