#include "import/anki.h"

#include "import/ankifield.h"
#include "import/deckarchive.h"
#include "import/deckcollection.h"
#include "import/table.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Vantoro::Import {

namespace {

[[noreturn]] void Fail(const QString &text)
{
    throw EImportError(text);
}

bool NamedLike(const QString &field, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(), [&field](QStringView word) {
        return field.contains(word, Qt::CaseInsensitive);
    });
}

std::array<int, 3> GuessedColumns(const TNoteType &type)
{
    std::array<int, 3> columns{NoColumn, NoColumn, NoColumn};
    const auto size = static_cast<int>(type.Fields.size());
    for (int i = 0; i < size; ++i) {
        const QString &name = type.Fields[i];
        const bool reading =
            NamedLike(name, {u"reading", u"kana", u"furigana", u"pronunciation", u"yomi", u"読み"});
        const bool meaning = !reading && NamedLike(name, {u"meaning", u"english", u"definition",
                                                          u"gloss", u"back", u"意味"});
        if (reading && columns[1] == NoColumn)
            columns[1] = i;
        else if (meaning && columns[2] == NoColumn)
            columns[2] = i;
        else if (!reading && !meaning && columns[0] == NoColumn)
            columns[0] = i;
    }
    if (columns[1] == NoColumn && columns[2] == NoColumn)
        return {0, NoColumn, size > 1 ? 1 : NoColumn};
    return columns;
}

std::array<int, 3> ChosenColumns(const TNoteType &type, const std::array<QString, 3> &chosen)
{
    std::array<int, 3> columns{};
    const auto size = static_cast<int>(type.Fields.size());
    for (std::size_t k = 0; k < 3; ++k) {
        const QString &field = chosen[k];
        if (field.isEmpty()) {
            columns[k] = NoColumn;
            continue;
        }
        bool numbered = false;
        const int number = field.toInt(&numbered);
        if (numbered) {
            if (number < 1 || number > size)
                Fail(QStringLiteral("--columns: note type \"%1\" has %2 fields, so no field %3")
                         .arg(type.Name)
                         .arg(size)
                         .arg(field));
            columns[k] = number - 1;
            continue;
        }
        qsizetype at = type.Fields.indexOf(field);
        for (qsizetype i = 0; at < 0 && i < type.Fields.size(); ++i) {
            if (type.Fields[i].compare(field, Qt::CaseInsensitive) == 0)
                at = i;
        }
        if (at < 0)
            Fail(QStringLiteral("--columns: note type \"%1\" has no field \"%2\" (its fields: "
                                "%3)")
                     .arg(type.Name, field, type.Fields.join(QStringLiteral(", "))));
        columns[k] = static_cast<int>(at);
    }
    return columns;
}

QString Described(const TNoteType &type, int column)
{
    return column == NoColumn
               ? QString()
               : QStringLiteral("\"%1\" (field %2)").arg(type.Fields[column]).arg(column + 1);
}

QString MappingNote(const TNoteType &type, const std::array<int, 3> &columns, std::int64_t notes)
{
    const QString kanji =
        columns[0] == NoColumn
            ? QStringLiteral("no kanji")
            : QStringLiteral("the kanji from %1").arg(Described(type, columns[0]));
    const QString reading =
        columns[1] == NoColumn
            ? QStringLiteral("no reading")
            : QStringLiteral("the reading from %1").arg(Described(type, columns[1]));
    const QString meaning =
        columns[2] == NoColumn
            ? QStringLiteral("no meaning")
            : QStringLiteral("the meaning from %1").arg(Described(type, columns[2]));
    return QStringLiteral("note type \"%1\" (%2 %3): %4, %5, %6 (--columns chooses)")
        .arg(type.Name)
        .arg(notes)
        .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"), kanji, reading,
             meaning);
}

bool InDeck(const QString &deck, const QString &wanted)
{
    return deck.compare(wanted, Qt::CaseInsensitive) == 0 ||
           (deck.size() > wanted.size() + 2 &&
            deck.startsWith(wanted + QStringLiteral("::"), Qt::CaseInsensitive));
}

QString Names(const std::vector<QString> &names)
{
    QStringList list(names.begin(), names.end());
    list.sort(Qt::CaseInsensitive);
    list.removeDuplicates();
    return list.join(QStringLiteral(", "));
}

// The collection of the zip, in the order of preference, and its name there.
std::pair<std::string, QString> Collection(const TZipArchive &zip, std::uint64_t limit)
{
    for (const char *name : {"collection.anki21b", "collection.anki21", "collection.anki2"}) {
        std::optional<std::string> bytes = zip.Entry(name, limit);
        if (!bytes)
            continue;
        const QString entry = QString::fromLatin1(name);
        if (entry.endsWith(u'b'))
            bytes = InflatedZstd(*bytes, entry, limit);
        return {std::move(*bytes), entry};
    }
    Fail(QStringLiteral("no collection in the zip file (collection.anki21b, collection.anki21 "
                        "or collection.anki2): not a deck"));
}

bool IsPlaceholder(const std::vector<TDeckNote> &notes)
{
    return notes.size() == 1 &&
           (notes.front().Fields.contains(u"update to the latest Anki version") ||
            notes.front().Fields.contains(u"requires a newer version of Anki"));
}

} // namespace

TImportResult ConvertAnki(std::string_view bytes, const TAnkiOptions &options)
{
    const TZipArchive zip(bytes);
    auto [database, name] = Collection(zip, options.SizeLimit);
    const TDeckCollection collection(database, name);
    const TDeckData data = collection.NoteTypesAndDecks();
    const std::vector<TDeckNote> notes = collection.Notes();
    if (IsPlaceholder(notes))
        Fail(QStringLiteral("%1 holds only the note that asks to update the deck program: the "
                            "deck was exported for newer versions only; export it again with "
                            "\"Support older versions\" ticked")
                 .arg(name));

    std::set<std::int64_t> inDeck;
    if (options.Deck) {
        const QString wanted = options.Deck->trimmed();
        std::set<std::int64_t> decks;
        std::vector<QString> deckNames;
        for (const auto &[id, deck] : data.Decks) {
            deckNames.push_back(deck);
            if (InDeck(deck, wanted))
                decks.insert(id);
        }
        if (decks.empty())
            Fail(QStringLiteral("--deck: no deck \"%1\" (the decks: %2)")
                     .arg(wanted, Names(deckNames)));
        inDeck = collection.NotesWithCardIn(decks);
    }
    std::optional<std::int64_t> wantedType;
    if (options.NoteType) {
        std::vector<QString> typeNames;
        for (const auto &[id, type] : data.NoteTypes) {
            typeNames.push_back(type.Name);
            if (!wantedType &&
                type.Name.compare(options.NoteType->trimmed(), Qt::CaseInsensitive) == 0)
                wantedType = id;
        }
        if (!wantedType)
            Fail(QStringLiteral("--note-type: no note type \"%1\" (the note types: %2)")
                     .arg(options.NoteType->trimmed(), Names(typeNames)));
    }

    // The note types of the notes read, each mapped once, in the order they first come.
    TImportResult result;
    std::map<std::int64_t, std::array<int, 3>> columnsOf;
    std::map<std::int64_t, std::int64_t> count;
    std::vector<std::int64_t> typeOrder;
    std::vector<std::pair<std::size_t, const TDeckNote *>> kept;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TDeckNote &note = notes[i];
        if ((options.Deck && !inDeck.contains(note.Id)) || (wantedType && note.Type != *wantedType))
            continue;
        const auto type = data.NoteTypes.find(note.Type);
        if (type == data.NoteTypes.end()) {
            result.Notes.push_back({static_cast<std::int64_t>(i) + 1,
                                    QStringLiteral("a note of a note type the collection does "
                                                   "not have; it is left out")});
            ++result.LeftOut;
            continue;
        }
        if (!columnsOf.contains(note.Type)) {
            columnsOf[note.Type] = options.Columns ? ChosenColumns(type->second, *options.Columns)
                                                   : GuessedColumns(type->second);
            typeOrder.push_back(note.Type);
        }
        ++count[note.Type];
        kept.emplace_back(i, &note);
    }
    for (const std::int64_t type : typeOrder)
        result.Notes.push_back(
            {0, MappingNote(data.NoteTypes.at(type), columnsOf[type], count[type])});

    result.Cards.reserve(kept.size());
    for (const auto &[number, note] : kept) {
        const std::array<int, 3> &columns = columnsOf[note->Type];
        const QStringList fields = note->Fields.split(QChar(0x1F));
        TImportCard card;
        card.Line = static_cast<std::int64_t>(number) + 1;
        QString furigana;
        for (std::size_t k = 0; k < 3; ++k) {
            if (columns[k] == NoColumn || columns[k] >= fields.size())
                continue;
            TAnkiFieldText text = AnkiFieldText(fields[columns[k]]);
            card.Field[k] = std::move(text.Text);
            if (k == 0)
                furigana = std::move(text.Reading);
        }
        if (options.ReadingFromFurigana && card.Field[1].isEmpty())
            card.Field[1] = furigana;
        result.Cards.push_back(std::move(card));
    }
    return result;
}

} // namespace Vantoro::Import
