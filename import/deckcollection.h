#pragma once

// The collection of a flash-card deck: an SQLite database read in memory, read-only, by
// fixed SELECT statements, in either of its two schemas. Nothing in it is run and no
// file is written: every table the statements name must be an ordinary table whose
// columns are all stored, so that no view, virtual table or generated column of the
// file's schema is ever compiled or computed.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

struct TNoteType {
    QString Name;
    QStringList Fields;
};

// A note as the database holds it, valid while it is handed on only.
struct TDeckNote {
    std::int64_t Id = 0, Type = 0;
    std::string_view Fields; // the note's fields in UTF-8 as stored, apart by 0x1F
};

struct TDeckData {
    std::map<std::int64_t, TNoteType> NoteTypes;
    std::map<std::int64_t, QString> Decks; // levels joined by "::"
    std::set<std::int64_t> FilteredDecks;  // decks that only borrow cards from others
};

class TDeckCollection {
public:
    // bytes must outlive the collection: the database is read where it lies, once a
    // database in write-ahead-log mode is marked a plain one. name is the collection's
    // name in the messages. No value, statement or table the database is read with may
    // be larger than the database itself or than limit. Raises EImportError for bytes that
    // are no SQLite database, one cut short or corrupt; each query below for a database
    // that is corrupt or holds no such tables, and for a table it reads that is a view, a
    // virtual table or one with generated or hidden columns.
    TDeckCollection(char *bytes, std::size_t size, const QString &name, std::uint64_t limit);
    ~TDeckCollection();

    const QString &Name() const;

    // The note types with their fields in order, and the decks. The schema is told by
    // its tables: notetypes, fields and decks in the newer one, JSON in the col table in
    // the older. Raises EImportError for note types that are no note types.
    TDeckData NoteTypesAndDecks() const;

    // Every note, in the order they were made (their id), one at a time: none is held
    // past its call.
    void ForEachNote(const std::function<void(const TDeckNote &)> &onNote) const;

    // The fields of the collection's one note, or none when it has more or none.
    std::optional<QString> SoleNoteFields() const;

    // The notes with a card in one of decks, in the order of their ids, each once. A
    // card in a filtered deck counts in the deck it came from.
    std::vector<std::int64_t> NotesWithCardIn(const std::set<std::int64_t> &decks) const;

private:
    class TDatabase;
    std::unique_ptr<TDatabase> FDb;
};

} // namespace Vantoro::Import
