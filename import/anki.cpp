/*
 * Turns the bytes of a zipped Anki deck into cards for a sink, and returns messages on what was
 * taken from where and what was left out. The collection is taken from the zip and opened, the
 * deck and note type options are resolved against it, and then one pass over the notes builds each
 * card. On its first note a note type gets a mapping from field numbers to card texts, guessed
 * from the field names or set by --columns, which later notes reuse. Texts travel as views into
 * the note or into buffers the next note overwrites, so they hold for one note only.
 */
#include "import/anki.h"

#include "base/utf8.h"
#include "import/ankifield.h"
#include "import/cardsink.h"
#include "import/collectedcards.h"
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

// Where a note type's cards take their texts from: field numbers from 0, or NoColumn.
struct TMapping {
    int Kanji = NoColumn, Reading = NoColumn, Meaning = NoColumn;
    // Either of these takes precedence over Reading when a card is made.
    int On = NoColumn, Kun = NoColumn; // joined into the reading, on first
    // Without a reading field the meaning field may begin with a reading line.
    bool ReadingLine = false;
    // With this set, a note that gives no reading is still handed on as a card.
    bool Chosen = false; // by --columns: taken as it is
};

enum class TRole { Ignored, Kanji, Reading, On, Kun, Meaning };

// Ranks are compared within one role only, so a 3 for a reading says nothing against a 2 for a
// meaning.
struct TGuess {
    TRole Role = TRole::Ignored;
    int Rank = 0; // the higher the likelier, among the fields of one role
};

// What a field holds, told by the words of its name. Sentences, examples, sound, pictures,
// numbers and stories are never a card's text, even beside a name that would be.
TGuess Guessed(const QString &name)
{
    QStringList words;
    QString word;
    // The space added at the end closes the last word, which would otherwise never reach the list.
    for (const QChar c : name.toLower() + u' ') {
        // Kana and kanji lie above U+3000 and end a word, so "Kanji漢字" still gives the word
        // "kanji".
        if (c.isLetterOrNumber() && c.unicode() < 0x3000) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    // Compares whole words: "on" must not be found inside "expression".
    const auto any = [&words](std::initializer_list<QStringView> list) {
        return std::any_of(list.begin(), list.end(),
                           [&words](QStringView w) { return words.contains(w); });
    };
    // Japanese names have no spaces to split at, so these are looked for anywhere in the name.
    const auto holds = [&name](std::initializer_list<QStringView> list) {
        return std::any_of(list.begin(), list.end(),
                           [&name](QStringView w) { return name.contains(w); });
    };
    // Has to come first, since the tests below would take "Kanji Audio" for the kanji, and 音声 for
    // an on reading because of its 音.
    if (any({u"sentence", u"sentences", u"example", u"examples", u"audio",     u"sound",
             u"image",    u"picture",   u"index",   u"frame",    u"number",    u"id",
             u"notes",    u"note",      u"story",   u"stories",  u"pos",       u"tags",
             u"caution",  u"mnemonic",  u"hint",    u"freq",     u"frequency", u"stroke",
             u"strokes",  u"source",    u"comment", u"comments", u"context",   u"radical",
             u"radicals", u"components"}) ||
        holds({u"例", u"音声", u"画像", u"番号", u"備考", u"部首", u"画数"}))
        return {};
    // The kun and on tests stand before the general reading test, whose 読 also occurs in 訓読み and
    // 音読み.
    if (any({u"kunyomi", u"kun"}) || holds({u"訓"}))
        return {TRole::Kun, 1};
    // "on" is an everyday English word, so it counts only beside a word for reading: "On Reading"
    // does, "Based on" does not.
    if (any({u"onyomi"}) || (any({u"on"}) && any({u"yomi", u"reading", u"readings"})) ||
        holds({u"音読", u"音"}))
        return {TRole::On, 1};
    // Tested before the kana names because 振り仮名 contains 仮名. The low rank lets a plain kana or
    // reading field win over one written with furigana.
    if (any({u"furigana"}) || holds({u"ふりがな", u"振り仮名"}))
        return {TRole::Reading, 1};
    if (any({u"kana", u"hiragana", u"katakana"}) || holds({u"かな", u"仮名", u"カナ"}))
        return {TRole::Reading, 3};
    if (any({u"reading", u"readings", u"yomi", u"yomikata", u"pronunciation"}) ||
        holds({u"読", u"よみ"}))
        return {TRole::Reading, 2};
    if (any({u"meaning", u"meanings", u"definition", u"definitions", u"english", u"gloss",
             u"translation"}) ||
        holds({u"意味", u"英語", u"訳"}))
        return {TRole::Meaning, 2};
    if (any({u"keyword", u"back"}))
        return {TRole::Meaning, 1};
    // Comes after the readings and meanings, so that "Kanji Meaning" is a meaning and "Kanji
    // Reading" a reading.
    if (any({u"kanji"}) || holds({u"漢字"}))
        return {TRole::Kanji, 3};
    if (any({u"expression", u"word", u"vocab", u"vocabulary", u"front", u"character", u"term",
             u"japanese"}) ||
        holds({u"単語", u"言葉", u"表現"}))
        return {TRole::Kanji, 2};
    // An unknown name is the weakest candidate for the kanji: it is used only if no field of the
    // type has a better kanji name.
    return {TRole::Kanji, 1};
}

// Gives each role the field with the highest rank in a single pass, then settles what the roles
// mean together: on and kun against a reading, names that tell nothing, and a reading line inside
// the meaning.
TMapping GuessedMapping(const TNoteType &type)
{
    TMapping mapping;
    std::map<TRole, int> rankOf;
    const auto size = static_cast<int>(type.Fields.size());
    for (int i = 0; i < size; ++i) {
        const TGuess guess = Guessed(type.Fields[i]);
        int *column = nullptr;
        switch (guess.Role) {
        case TRole::Ignored:
            // Goes on with the next field, so column is never null where it is dereferenced below.
            continue;
        case TRole::Kanji:
            column = &mapping.Kanji;
            break;
        case TRole::Reading:
            column = &mapping.Reading;
            break;
        case TRole::On:
            column = &mapping.On;
            break;
        case TRole::Kun:
            column = &mapping.Kun;
            break;
        case TRole::Meaning:
            column = &mapping.Meaning;
            break;
        }
        // A tie keeps the earlier field: of "Word" and "Term", both rank 2, the one that comes
        // first stays. With "Reading" (2) followed by "Kana" (3), the second replaces the first.
        if (*column == NoColumn || guess.Rank > rankOf[guess.Role]) {
            *column = i;
            rankOf[guess.Role] = guess.Rank;
        }
    }
    // Dropping the reading field here also keeps Needed from asking notes for a field that no card
    // would use.
    if (mapping.On != NoColumn || mapping.Kun != NoColumn)
        mapping.Reading = NoColumn;
    // Names that tell nothing: the first field is the kanji, the second the meaning.
    if (mapping.Reading == NoColumn && mapping.On == NoColumn && mapping.Kun == NoColumn &&
        mapping.Meaning == NoColumn && size > 0) {
        // Replaces whatever kanji was guessed: "Side A" and "Side B" both guess as kanji of rank
        // 1, and become kanji 0 and meaning 1. A type with a single field gets no meaning.
        mapping.Kanji = 0;
        mapping.Meaning = size > 1 ? 1 : NoColumn;
    }
    // Must follow the fallback above, which may be what sets Meaning; a type of two unnamed sides
    // can then have a reading line too.
    mapping.ReadingLine = mapping.Reading == NoColumn && mapping.On == NoColumn &&
                          mapping.Kun == NoColumn && mapping.Meaning != NoColumn;
    return mapping;
}

// Resolves the three entries of --columns, in the order kanji, reading, meaning, against one note
// type. An empty entry means no such text; an entry that fits no field throws. On, Kun and
// ReadingLine stay unset, so the meaning field is never split for a reading.
TMapping ChosenMapping(const TNoteType &type, const std::array<QString, 3> &chosen)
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
        // A number is tried before a name, so a field whose name is itself a number can be reached
        // only by its position. Digits too large for an int fail to convert and are looked up as a
        // name.
        const int number = field.toInt(&numbered);
        if (numbered) {
            if (number < 1 || number > size)
                throw EImportError(
                    QStringLiteral("--columns: note type \"%1\" has %2 fields, so no field %3")
                        .arg(type.Name)
                        .arg(size)
                        .arg(field));
            // The option counts fields from 1, the mapping from 0.
            columns[k] = number - 1;
            continue;
        }
        // An exact match wins over one that differs in case: with the fields "Word" and "word",
        // the entry "word" picks the second. The loop below does not run once a field is found.
        qsizetype at = type.Fields.indexOf(field);
        for (qsizetype i = 0; at < 0 && i < type.Fields.size(); ++i) {
            if (type.Fields[i].compare(field, Qt::CaseInsensitive) == 0)
                at = i;
        }
        if (at < 0)
            throw EImportError(
                QStringLiteral("--columns: note type \"%1\" has no field \"%2\" (its fields: "
                               "%3)")
                    .arg(type.Name, field, type.Fields.join(QStringLiteral(", "))));
        columns[k] = static_cast<int>(at);
    }
    TMapping mapping;
    mapping.Kanji = columns[0];
    mapping.Reading = columns[1];
    mapping.Meaning = columns[2];
    mapping.Chosen = true;
    return mapping;
}

// The column must be a real field, not NoColumn, since it indexes the fields directly. It is shown
// counted from 1, as --columns takes it.
QString Described(const TNoteType &type, int column)
{
    return QStringLiteral("\"%1\" (field %2)").arg(type.Fields[column]).arg(column + 1);
}

// Tests the sources in the same order as ConvertAnki does when it makes the reading. The two have
// to change together, or the message would name a field that was not used.
QString ReadingDescribed(const TNoteType &type, const TMapping &mapping)
{
    if (mapping.On != NoColumn && mapping.Kun != NoColumn)
        return QStringLiteral("the reading from %1 and %2")
            .arg(Described(type, mapping.On), Described(type, mapping.Kun));
    if (mapping.On != NoColumn || mapping.Kun != NoColumn)
        return QStringLiteral("the reading from %1")
            .arg(Described(type, mapping.On != NoColumn ? mapping.On : mapping.Kun));
    if (mapping.Reading != NoColumn)
        return QStringLiteral("the reading from %1").arg(Described(type, mapping.Reading));
    if (mapping.ReadingLine)
        return QStringLiteral("the reading from the first line of %1 where it is kana")
            .arg(Described(type, mapping.Meaning));
    return QStringLiteral("no reading");
}

QString MappingNote(const TNoteType &type, const TMapping &mapping, std::int64_t notes)
{
    const QString kanji =
        mapping.Kanji == NoColumn
            ? QStringLiteral("no kanji")
            : QStringLiteral("the kanji from %1").arg(Described(type, mapping.Kanji));
    const QString meaning =
        mapping.Meaning == NoColumn
            ? QStringLiteral("no meaning")
            : QStringLiteral("the meaning from %1").arg(Described(type, mapping.Meaning));
    return QStringLiteral("note type \"%1\" (%2 %3): %4, %5, %6 (--columns chooses)")
        .arg(type.Name)
        .arg(notes)
        .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"), kanji,
             ReadingDescribed(type, mapping), meaning);
}

QString NotesText(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

// A field as --columns names it: by name, or by number where the name would not survive
// the option's commas.
QString ColumnName(const TNoteType &type, int column)
{
    // The dash stands for a text that no field gives.
    if (column == NoColumn)
        return QStringLiteral("-");
    const QString &name = type.Fields[column];
    bool numbered = false;
    name.toInt(&numbered);
    // Falls back to the number wherever ChosenMapping could not find the name again: a fifth field
    // called "2" is given as 5, because "2" would select the second field, and a third field
    // called "On, Kun" as 3, because the comma would split it.
    return numbered || name.isEmpty() || name.contains(u',') || name != name.trimmed() ||
                   name == u"-"
               ? QString::number(column + 1)
               : name;
}

// Builds a message holding a --columns value that can be used as it stands: for the fields Front
// and Back it proposes "Front,-,Back". The count is at least 1, and first is the position of the
// first such note.
QString NoReadingNote(const TNoteType &type, const TMapping &mapping, std::int64_t count,
                      std::int64_t first)
{
    const QString which =
        count == 1 ? QStringLiteral("note %1 gives no reading and is left out").arg(first)
                   : QStringLiteral("%1 notes (the first is note %2) give no reading and are "
                                    "left out")
                         .arg(count)
                         .arg(first);
    return QStringLiteral("note type \"%1\": %2; its fields are %3: --columns %4,-,%5 takes %6 "
                          "without a reading, or name the field that holds it in place of the -")
        .arg(type.Name, which, type.Fields.join(QStringLiteral(", ")),
             ColumnName(type, mapping.Kanji), ColumnName(type, mapping.Meaning),
             count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// The fields of a note that a mapping takes, found without splitting the others out, so
// a note of many fields costs no more than its text.
struct TNoteFields {
    // Views into the text given to FieldsOf. A text whose field is not mapped, or is beyond the
    // note's last field, stays empty.
    std::array<std::string_view, 5> Text; // kanji, reading, meaning, on, kun
    int Count = 0;                        // the fields the note has
};

// Walks the note once, counting every field but keeping only the mapped ones. Even an empty text
// counts as one field, and a separator at the end adds an empty field after it.
TNoteFields FieldsOf(std::string_view fields, const TMapping &mapping)
{
    // The order has to match that of TNoteFields::Text, which ConvertAnki reads by index.
    const std::array<int, 5> wanted{mapping.Kanji, mapping.Reading, mapping.Meaning, mapping.On,
                                    mapping.Kun};
    TNoteFields note;
    for (;;) {
        // Fields are separated by the byte 0x1F. Without another one, end is npos and substr takes
        // all the rest as the last field.
        const std::size_t end = fields.find('\x1F');
        const std::string_view field = fields.substr(0, end);
        // Does not stop at the first match, because two texts may come from the same field, as
        // with --columns 1,1,2. NoColumn must never equal a field number for this comparison to
        // hold.
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (wanted[k] == note.Count)
                note.Text[k] = field;
        }
        ++note.Count;
        if (end == std::string_view::npos)
            return note;
        fields.remove_prefix(end + 1);
    }
}

// The least number of fields a note must have for this mapping: with the kanji in field 0 and the
// meaning in field 3 it is 4.
int Needed(const TMapping &mapping)
{
    return std::max({mapping.Kanji, mapping.Reading, mapping.Meaning, mapping.On, mapping.Kun}) + 1;
}

// True for the deck itself and for decks below it, ignoring case: "Japanese" takes "Japanese::N5"
// but not "Japanese2". The size test asks for a name after the "::".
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
    // Only equal names next to each other or elsewhere are merged; two that differ in case both
    // stay in the list.
    list.removeDuplicates();
    return list.join(QStringLiteral(", "));
}

// The collection of the zip, in the order of preference, and its name there.
std::pair<Base::TByteBuffer, QString> Collection(const TZipArchive &zip, std::uint64_t limit)
{
    // The first entry present wins. collection.anki2 comes last because a deck exported for newer
    // versions may carry one that holds only the placeholder note.
    for (const char *name : {"collection.anki21b", "collection.anki21", "collection.anki2"}) {
        std::optional<Base::TByteBuffer> bytes = zip.Entry(name, limit);
        if (!bytes)
            continue;
        const QString entry = QString::fromLatin1(name);
        // Only the anki21b entry is compressed again inside the zip, so the limit is applied once
        // more to the inflated size. The old buffer is replaced only after its view has been read.
        if (entry.endsWith(u'b'))
            bytes = InflatedZstd(bytes->View(), entry, limit);
        return {std::move(*bytes), entry};
    }
    throw EImportError(
        QStringLiteral("no collection in the zip file (collection.anki21b, collection.anki21 "
                       "or collection.anki2): not a deck"));
}

// Recognizes the placeholder by the English wording of its text; no value means no placeholder.
bool IsPlaceholder(const std::optional<QString> &fields)
{
    return fields && (fields->contains(u"update to the latest Anki version") ||
                      fields->contains(u"requires a newer version of Anki"));
}

// The view returned points into the string passed in and is good until that string changes, so
// texts needed at the same time need separate strings.
std::string_view Utf8(std::string &to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    to.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return to;
}

QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// What the texts of one note are made in, kept from note to note so that a note of plain
// fields allocates nothing.
struct TNoteBuffers {
    // One reader for each text, because the results of all three are in use together until the
    // card is handed on.
    TAnkiFieldReader Kanji, Reading, Meaning;
    std::string Readings, LineReading, LineMeaning;
    std::string Fields; // the note's fields as text where their bytes are not quite
};

// The note's fields as the text they stand for: as they are when they are valid UTF-8, as
// the text QString reads from them otherwise (an invalid sequence as U+FFFD, a byte-order
// mark at their start dropped).
std::string_view NoteText(std::string_view fields, std::string &buffer)
{
    if (Base::IsValidUtf8(fields) && !fields.starts_with("\xEF\xBB\xBF"))
        return fields;
    return Utf8(buffer, Text(fields));
}

} // namespace

TImportResult ConvertAnki(std::string_view bytes, const TAnkiOptions &options)
{
    return Collected([&](TCardSink &sink) { return ConvertAnki(bytes, options, sink); });
}

TImportResult ConvertAnki(std::string_view bytes, const TAnkiOptions &options, TCardSink &sink)
{
    const TZipArchive zip(bytes);
    // Declared before the collection, which works on this memory, and so destroyed after it.
    auto [database, name] = Collection(zip, options.SizeLimit);
    // The buffer is this function's own: the collection may mark it a plain database.
    const TDeckCollection collection(const_cast<char *>(database.Data()), database.Size(), name,
                                     options.SizeLimit);
    const TDeckData data = collection.NoteTypesAndDecks();
    // Checked before the options, which would otherwise complain of a deck or note type missing
    // from a collection that holds only the placeholder.
    if (IsPlaceholder(collection.SoleNoteFields()))
        throw EImportError(
            QStringLiteral("%1 holds only the note that asks to update the deck program: the "
                           "deck was exported for newer versions only; export it again with "
                           "\"Support older versions\" ticked")
                .arg(name));

    // Has to be in ascending order, since each note is looked up in it by binary search.
    std::vector<std::int64_t> inDeck;
    if (options.Deck) {
        const QString wanted = options.Deck->trimmed();
        std::set<std::int64_t> decks;
        std::vector<QString> deckNames, matched;
        for (const auto &[id, deck] : data.Decks) {
            deckNames.push_back(deck);
            if (!InDeck(deck, wanted))
                continue;
            matched.push_back(deck);
            // A filtered deck still counts as matched by name but adds no notes, so the error
            // below can say that it is filtered instead of unknown.
            if (!data.FilteredDecks.contains(id))
                decks.insert(id);
        }
        if (matched.empty())
            throw EImportError(QStringLiteral("--deck: no deck \"%1\" (the decks: %2)")
                                   .arg(wanted, Names(deckNames)));
        inDeck = collection.NotesWithCardIn(decks);
        if (inDeck.empty()) {
            QStringList kinds;
            for (const auto &[id, deck] : data.Decks) {
                if (InDeck(deck, wanted))
                    kinds << deck + (data.FilteredDecks.contains(id)
                                         ? QStringLiteral(" is filtered")
                                         : QStringLiteral(" holds no card"));
            }
            throw EImportError(
                QStringLiteral("--deck: \"%1\" has no card of its own (%2); a card in a filtered "
                               "deck counts in the deck it came from")
                    .arg(wanted, kinds.join(QStringLiteral(", "))));
        }
    }
    // Resolved before the notes are read, so that an unknown name fails before a card has reached
    // the sink.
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
            throw EImportError(
                QStringLiteral("--note-type: no note type \"%1\" (the note types: %2)")
                    .arg(options.NoteType->trimmed(), Names(typeNames)));
    }

    // One note at a time, its card handed on at once: the collection is all this holds.
    // The note types of the notes read are each mapped once, in the order they first come.
    TImportResult result;
    std::map<std::int64_t, TMapping> mappingOf;
    // Notes of each type that passed the filters, including those left out afterwards.
    std::map<std::int64_t, std::int64_t> count;
    // Keeps the order in which the types first appear, which the maps, sorted by id, would lose.
    std::vector<std::int64_t> typeOrder;
    std::int64_t filtered = 0;
    // Gathered apart from result.Notes so that the messages can be put in a fixed order at the
    // end.
    std::vector<TImportNote> unknownTypes, shortNotes;
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> noReading; // count, first
    TNoteBuffers buffers;
    std::int64_t line = 0;
    collection.ForEachNote([&](const TDeckNote &note) {
        // Counts filtered notes too, so a note's number is its position in the whole collection
        // whatever the options.
        ++line;
        if ((options.Deck && !std::binary_search(inDeck.begin(), inDeck.end(), note.Id)) ||
            (wantedType && note.Type != *wantedType)) {
            // Filtered notes are reported in a message of their own and do not add to LeftOut.
            ++filtered;
            return;
        }
        const auto found = data.NoteTypes.find(note.Type);
        if (found == data.NoteTypes.end()) {
            unknownTypes.push_back({line, QStringLiteral("a note of a note type the collection "
                                                         "does not have; it is left out")});
            ++result.LeftOut;
            return;
        }
        const TNoteType &type = found->second;
        auto mapped = mappingOf.find(note.Type);
        // A type is mapped only when a note of it passes the filters, so --columns need not fit
        // the types that are filtered out. ChosenMapping may throw here, after notes of other
        // types have already given cards.
        if (mapped == mappingOf.end()) {
            mapped = mappingOf
                         .emplace(note.Type, options.Columns ? ChosenMapping(type, *options.Columns)
                                                             : GuessedMapping(type))
                         .first;
            typeOrder.push_back(note.Type);
        }
        const TMapping &mapping = mapped->second;
        ++count[note.Type];
        // Nothing is recorded for the single note: the summary of the type reports all of them at
        // once.
        if (type.Fields.isEmpty()) {
            ++result.LeftOut;
            return;
        }
        // The views may point into buffers.Fields, so that buffer must stay untouched until the
        // card is handed on.
        const TNoteFields fields = FieldsOf(NoteText(note.Fields, buffers.Fields), mapping);
        // Compares with what the mapping needs, not with the size of the type: if fields 0 and 2
        // are mapped, a note with 3 of 8 fields is still taken.
        if (fields.Count < Needed(mapping)) {
            shortNotes.push_back(
                {line, QStringLiteral("the note has %1 of the %2 fields of its note type \"%3\"; "
                                      "it is left out")
                           .arg(fields.Count)
                           .arg(type.Fields.size())
                           .arg(type.Name)});
            ++result.LeftOut;
            return;
        }
        const TAnkiFieldReader::TText kanji = buffers.Kanji.Read(fields.Text[0]);
        std::string_view meaning = buffers.Meaning.Read(fields.Text[2]).Text;
        std::string_view reading;
        if (mapping.On != NoColumn || mapping.Kun != NoColumn) {
            QStringList readings;
            // Index 3 is the on text and 4 the kun text. Empty lists are skipped so that no stray
            // separator appears: the lists ニチ and ひ join to ニチ・ひ, and ひ alone stays ひ.
            for (const std::size_t k : {std::size_t(3), std::size_t(4)}) {
                const QString list = ReadingList(AnkiFieldText(Text(fields.Text[k])).Text);
                if (!list.isEmpty())
                    readings << list;
            }
            reading = Utf8(buffers.Readings, readings.join(u'・'));
        } else if (mapping.Reading != NoColumn) {
            // A reading written with furigana is read as its kana.
            const TAnkiFieldReader::TText written = buffers.Reading.Read(fields.Text[1]);
            // Plain kana carries no furigana, so its text is the reading itself.
            reading = written.Reading.empty() ? written.Text : written.Reading;
        } else if (mapping.ReadingLine) {
            // Splits the field as stored, not the text read from it above. Without a split the
            // whole field remains the meaning and the reading stays empty.
            if (std::optional<TAnkiReadingLine> split = ReadingLine(fields.Text[2])) {
                reading = Utf8(buffers.LineReading, split->Reading);
                meaning = Utf8(buffers.LineMeaning, split->Meaning);
            }
        }
        // Fills in only where the mapped fields gave no reading, and must come before the check
        // below, which would leave the note out.
        if (options.ReadingFromFurigana && reading.empty())
            reading = kanji.Reading;
        // Looks at the field as stored, so a field with nothing but markup counts as holding
        // something even if its text comes out empty.
        const auto holdsText = [&](std::size_t k) { return !TrimmedUtf8(fields.Text[k]).empty(); };
        // A note type that names no reading gives cards without one only when asked to.
        if (!mapping.Chosen && mapping.Reading == NoColumn && mapping.On == NoColumn &&
            mapping.Kun == NoColumn && reading.empty()) {
            // A new entry starts at 0 and 0, so the first note of the type is the one that sets
            // first.
            auto &[missing, first] = noReading[note.Type];
            if (missing++ == 0)
                first = line;
            ++result.LeftOut;
            return;
        }
        // The texts are views into buffers that the next note overwrites, so a sink must copy what
        // it keeps. The middle flag is set if the reading, on or kun field holds anything.
        sink.Add(line, kanji.Text, reading, meaning,
                 {holdsText(0), holdsText(1) || holdsText(3) || holdsText(4), holdsText(2)});
    });

    result.Notes = std::move(unknownTypes);
    if (filtered > 0) {
        QStringList by;
        if (options.Deck)
            by << QStringLiteral("--deck \"%1\"").arg(options.Deck->trimmed());
        if (options.NoteType)
            by << QStringLiteral("--note-type \"%1\"").arg(options.NoteType->trimmed());
        result.Notes.push_back(
            {0, QStringLiteral("%1 left out by %2")
                    .arg(NotesText(filtered), by.join(QStringLiteral(" and ")))});
    }
    // Only types found in the collection were put in typeOrder, and each was mapped at that
    // moment, so both lookups succeed.
    for (const std::int64_t type : typeOrder) {
        const TNoteType &noteType = data.NoteTypes.at(type);
        result.Notes.push_back(
            {0, noteType.Fields.isEmpty()
                    ? QStringLiteral("note type \"%1\" has no fields: its %2 left out")
                          .arg(noteType.Name, count[type] == 1
                                                  ? QStringLiteral("note is")
                                                  : NotesText(count[type]) + QStringLiteral(" are"))
                    : MappingNote(noteType, mappingOf[type], count[type])});
    }
    result.Notes.insert(result.Notes.end(), shortNotes.begin(), shortNotes.end());
    // These come in the order of the type ids, one message for each type however many notes it
    // lost.
    for (const auto &[type, what] : noReading)
        result.Notes.push_back(
            {0, NoReadingNote(data.NoteTypes.at(type), mappingOf[type], what.first, what.second)});
    return result;
}

} // namespace Vantoro::Import
