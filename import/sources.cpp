/*
 * Builds the table of what can be imported and turns the text of each option into a typed value.
 * MakeSources describes a source by its names, its help, its option uses and its functions; the
 * typed options travel inside a TSourceOptions, from which each setter and converter takes its own
 * type back. A caller finds a source with FindSource, starts from its Defaults, applies the values
 * through the uses that TSource::Use finds, and then calls Convert or Stream. Bad values end in
 * Refuse, which throws EImportError. The table is built once and shared, so pointers into it stay
 * valid.
 */
#include "import/sources.h"

#include "import/anki.h"
#include "import/kanjicards.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "import/kvtml.h"
#include "import/review.h"
#include "import/table.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace Vantoro::Import {

namespace {

// As this never returns, the parsers below can end in a call of it without a return value after
// it.
[[noreturn]] void Refuse(const std::string &text)
{
    throw EImportError(text);
}

} // namespace

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// Gives at least one part, and keeps empty ones: "1,,2" gives "1", "" and "2", and an empty text
// gives one empty part. Callers can thus use front() and back() freely, and an empty part reaches
// their own checks. The parts are views into text and must not outlive it.
std::vector<std::string_view> SplitText(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// The whole text has to be the number: from_chars skips no space and takes no plus sign, so " 5",
// "+5", "5x" and an empty text are refused, as is a number too large for an int. Both limits are
// themselves allowed.
int OptionNumber(std::string_view text, std::string_view option, int least, int most)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        Refuse(std::string(option) + ": \"" + std::string(text) + "\" is no number from " +
               std::to_string(least) + " to " + std::to_string(most));
    return value;
}

namespace {

// The options of the sources, each declared once, in the order their values are read.
const TOption Grade{"--grade", TOptionValue::Required, true};
const TOption FrequencyMax{"--frequency-max"};
const TOption Strokes{"--strokes"};
const TOption Jlpt{"--jlpt", TOptionValue::Required, true};
const TOption Readings{"--readings"};
const TOption MaxReadings{"--max-readings"};
const TOption MaxMeanings{"--max-meanings"};
const TOption Lang{"--lang"};
const TOption Deck{"--deck"};
const TOption NoteType{"--note-type"};
const TOption ReadingFromFurigana{"--reading-from-furigana", TOptionValue::None};
const TOption InputEncodingOption{"--input-encoding"};
const TOption SeparatorOption{"--separator"};
const TOption Header{"--header", TOptionValue::OptionalNumber};
const TOption ColumnsOption{"--columns"};
const TOption Days{"--days"};
const TOption MaxCards{"--max"};

// Holds addresses, so a use and this order speak of the same TOption object. The size must match
// the entries: a number larger than the list would leave null pointers at its end, and
// SourceOptions would hand them out. An option added above has to be added here too.
constexpr std::array<const TOption *, 18> OptionOrder{
    &Grade,
    &FrequencyMax,
    &Strokes,
    &OnlyKanjiOption,
    &Jlpt,
    &Readings,
    &MaxReadings,
    &MaxMeanings,
    &Lang,
    &Deck,
    &NoteType,
    &ReadingFromFurigana,
    &InputEncodingOption,
    &SeparatorOption,
    &Header,
    &ColumnsOption,
    &Days,
    &MaxCards,
};

// Takes the names in any letter case. The same four encodings are accepted for each source with
// this option, whichever its help names.
TInputEncoding InputEncoding(std::string_view value)
{
    const std::string name = LowerAscii(value);
    if (name == "utf-8" || name == "utf8")
        return TInputEncoding::Utf8;
    if (name == "utf-16" || name == "utf16")
        return TInputEncoding::Utf16;
    if (name == "shift-jis" || name == "shift_jis" || name == "sjis" || name == "cp932" ||
        name == "windows-31j")
        return TInputEncoding::ShiftJis;
    if (name == "euc-jp" || name == "eucjp")
        return TInputEncoding::EucJp;
    Refuse("--input-encoding: \"" + std::string(value) +
           "\" is none of utf-8, utf-16, shift-jis, euc-jp");
}

// "1,2" gives 1 and 2; order and repeats are kept as typed, and an empty part, as in "1,", is
// refused by OptionNumber.
std::vector<int> Grades(std::string_view value)
{
    std::vector<int> grades;
    for (const std::string_view part : SplitText(value, ',')) {
        const int grade = OptionNumber(part, "--grade", 0, 10);
        // 7 lies inside the range that OptionNumber allows, so it needs a test and a message of
        // its own.
        if (grade == 7)
            Refuse("--grade: there is no grade 7; the grades are 1 to 6, 8, 9, 10 and 0 for "
                   "none");
        grades.push_back(grade);
    }
    return grades;
}

std::vector<int> JlptLevels(std::string_view value)
{
    // The dictionaries hold the four levels from before 2010; a level of today's five is
    // refused with the old one nearest to it.
    if (const QString hint = JlptNewLevelHint(value); !hint.isEmpty())
        Refuse(hint.toStdString());
    std::vector<int> levels;
    for (const std::string_view part : SplitText(value, ','))
        levels.push_back(OptionNumber(part, "--jlpt", 0, 4));
    return levels;
}

void SetStrokes(std::string_view value, TKanjiChoice &choice)
{
    // "6" gives one part, which is both front and back, so the least and the most are 6. "1-6"
    // gives 1 and 6. "-5" gives an empty part and "5", and fails on the empty one.
    const std::vector<std::string_view> range = SplitText(value, '-');
    // The message quotes what was typed, not the part of it that failed: "-5" is no range
    // that starts at nothing.
    try {
        // The empty text is never shown: the throw only leads to the catch below, which words the
        // message.
        if (range.size() > 2)
            Refuse("");
        choice.StrokesMin = OptionNumber(range.front(), "--strokes", 1, 99);
        // The lower end serves as the least value here, so "6-1" is refused while "6-6" is taken.
        // StrokesMin has to be set first.
        choice.StrokesMax = OptionNumber(range.back(), "--strokes", *choice.StrokesMin, 99);
    } catch (const EImportError &) {
        Refuse("--strokes: \"" + std::string(value) +
               "\" is no number of strokes from 1 to 99, nor a range such as 1-6");
    }
}

// The pair is compared as one text, in either order but without spaces: "Kun,On" is taken, "on,
// kun" is refused.
TReadingKinds ReadingKinds(std::string_view value)
{
    const std::string name = LowerAscii(value);
    if (name == "on")
        return TReadingKinds::On;
    if (name == "kun")
        return TReadingKinds::Kun;
    if (name == "on,kun" || name == "kun,on")
        return TReadingKinds::OnAndKun;
    Refuse("--readings: \"" + std::string(value) + "\" is none of on, kun, on,kun");
}

// The code is stored in lower case however it was typed, so "FR" and "fr" give the same language.
QString Language(std::string_view value)
{
    const std::string name = LowerAscii(value);
    if (name != "en" && name != "fr" && name != "es" && name != "pt")
        Refuse("--lang: \"" + std::string(value) + "\" is none of en, fr, es, pt");
    return QString::fromStdString(name);
}

// Takes the separators by name only; a typed "," or ";" is refused like any other unknown value.
char Separator(std::string_view value)
{
    const std::string name = LowerAscii(value);
    if (name == "tab")
        return '\t';
    if (name == "comma")
        return ',';
    if (name == "semicolon")
        return ';';
    Refuse("--separator: \"" + std::string(value) + "\" is none of tab, comma, semicolon");
}

// Columns counted from first (1 for a table, 0 for KVTML identifiers); "-" for none.
// The result counts from 0 for a table, as the identifiers do.
std::array<int, 3> Columns(std::string_view value, int first)
{
    // "-" is tested before the number is parsed, and NoColumn is not shifted by first. With first
    // 1, "1,3,-" gives 0, 2 and NoColumn; with first 0, "0,1,2" stays as it is.
    const std::vector<std::string_view> parts = SplitText(value, ',');
    if (parts.size() != 3)
        Refuse("--columns: three columns, for kanji, reading and meaning, such as 1,2,3");
    std::array<int, 3> columns{};
    for (std::size_t k = 0; k < 3; ++k)
        columns[k] =
            parts[k] == "-" ? NoColumn : OptionNumber(parts[k], "--columns", first, 9999) - first;
    return columns;
}

// A table's columns by number from 1, by the name its header row gives them, or "-" for
// none.
void SetTableColumns(std::string_view value, TTableOptions &options)
{
    const std::vector<std::string_view> parts = SplitText(value, ',');
    if (parts.size() != 3)
        Refuse("--columns: three columns, for kanji, reading and meaning, such as 1,2,3 or "
               "Kanji,Reading,Meaning");
    // Tells the options that the columns were chosen by the user and are not the defaults.
    options.ColumnsGiven = true;
    for (std::size_t k = 0; k < 3; ++k) {
        // The spaces around a name are dropped, so "Kanji, Reading, Meaning" names the same
        // columns as the form without spaces.
        const QString part =
            QString::fromUtf8(parts[k].data(), static_cast<qsizetype>(parts[k].size())).trimmed();
        // Cleared first, so that a column given by number or as "-" keeps no name from before.
        // "2,Reading,-" sets Columns[0] to 1, ColumnNames[1] to "Reading" and Columns[2] to
        // NoColumn.
        options.ColumnNames[k] = QString();
        if (part == u"-") {
            options.Columns[k] = NoColumn;
        } else if (part.isEmpty()) {
            // Must come before the test for digits, which is true of an empty text, as all_of is
            // for an empty range.
            Refuse("--columns: an empty column; - leaves a field empty");
        } else if (std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); })) {
            // A part made of digits alone is always a number, so a column whose header is such a
            // number can only be given by its position. isDigit is also true of full-width digits,
            // which OptionNumber then refuses, so they never pass as a name.
            options.Columns[k] = OptionNumber(part.toStdString(), "--columns", 1, 9999) - 1;
        } else {
            options.ColumnNames[k] = part;
        }
    }
}

// A deck's fields by name or by number from 1; "-" for none.
std::array<QString, 3> FieldColumns(std::string_view value)
{
    // The parts stay text, numbers included: "1,3,2" gives the strings "1", "3" and "2", and no
    // field is looked up here.
    const std::vector<std::string_view> parts = SplitText(value, ',');
    if (parts.size() != 3)
        Refuse("--columns: three fields, for kanji, reading and meaning, such as "
               "Kanji,Reading,Meaning or 1,3,2");
    std::array<QString, 3> columns;
    for (std::size_t k = 0; k < 3; ++k) {
        const QString part =
            QString::fromUtf8(parts[k].data(), static_cast<qsizetype>(parts[k].size())).trimmed();
        // An empty part is refused so that it cannot be mistaken for "-", which is stored as a
        // null string.
        if (part.isEmpty())
            Refuse("--columns: an empty field name; - leaves a field empty");
        columns[k] = part == u"-" ? QString() : part;
    }
    return columns;
}

// A use whose parser sets the options of type T (or a base of them, such as the kanji
// choice that both dictionaries share).
template <typename T, typename F>
TOptionUse Use(const TOption &option, std::string_view help, F set)
{
    // The setter knows its option type, while the table stores it in a form that is the same for
    // each source. The options passed to it must therefore hold a T, as those made by the Defaults
    // of the same source do. The address of option is kept, so option has to live as long as the
    // table.
    return {&option, help, [set](std::string_view value, TSourceOptions &options) {
                set(value, options.As<T>());
            }};
}

// What a source of option type T is made of but its options.
template <typename T>
TSource Source(TSource row, TImportResult (*convert)(std::string_view, const T &))
{
    // Fills in the functions that follow from T alone and gives the row back; Stream and Read,
    // which do not, are set by MakeSources. The options start as a default T, so the defaults are
    // the member initializers of each options type.
    row.Defaults = [] { return TSourceOptions::Of(T{}); };
    row.Convert = [convert](std::string_view bytes, const TSourceOptions &options) {
        return convert(bytes, options.As<T>());
    };
    // Decided when compiled: only option types derived from TKanjiChoice get this function, and
    // for the others the member stays as it came in the row. A caller has to test it before the
    // call.
    if constexpr (std::is_base_of_v<TKanjiChoice, T>)
        row.KanjiChoice = [](TSourceOptions &options) -> TKanjiChoice * {
            return &options.As<T>();
        };
    // Detects a MaxInput member that can be assigned a 64-bit number, so an options type gets the
    // limit by declaring that member, with no change here. InputLimit stays as it came in the row
    // for a type without one.
    if constexpr (requires(T options) { options.MaxInput = std::uint64_t(); })
        row.InputLimit = [](TSourceOptions &options, std::uint64_t maxInput) {
            options.As<T>().MaxInput = maxInput;
        };
    return row;
}

// The kanji choice, the same for both dictionaries.
template <typename T> std::vector<TOptionUse> KanjiChoiceUses()
{
    // The setters take TKanjiChoice, to which a reference to either dictionary's options converts,
    // so one list serves both. --only-kanji has no setter: its value names a file, and whoever
    // reads the options must handle it apart and not call the empty function.
    return {
        Use<T>(Grade,
               "      --grade LIST        keep these grades: 1 to 6, 8, 9, 10, 0 for none (e.g. "
               "1,2)\n",
               [](std::string_view v, TKanjiChoice &c) { c.Grades = Grades(v); }),
        Use<T>(Jlpt,
               "      --jlpt LIST         keep these levels of the JLPT before 2010: 1 (hardest) "
               "to 4,\n"
               "                          0 for none\n",
               [](std::string_view v, TKanjiChoice &c) { c.Jlpt = JlptLevels(v); }),
        Use<T>(FrequencyMax,
               "      --frequency-max N   keep the kanji with a frequency rank of at most N\n",
               [](std::string_view v, TKanjiChoice &c) {
                   c.FrequencyMax = OptionNumber(v, "--frequency-max", 1, 1000000);
               }),
        Use<T>(Strokes, "      --strokes N[-M]     keep the kanji of N (to M) strokes\n",
               SetStrokes),
        {&OnlyKanjiOption,
         "      --only-kanji FILE   keep the kanji found in FILE, in their order there\n", nullptr},
        Use<T>(Readings,
               "      --readings KINDS    on, kun or on,kun (the default): the readings shown\n",
               [](std::string_view v, TKanjiChoice &c) { c.Readings = ReadingKinds(v); }),
        Use<T>(MaxReadings, "      --max-readings N    keep the first N readings of each kanji\n",
               [](std::string_view v, TKanjiChoice &c) {
                   c.MaxReadings = OptionNumber(v, "--max-readings", 1, 1000000);
               }),
        Use<T>(MaxMeanings, "      --max-meanings N    keep the first N meanings of each kanji\n",
               [](std::string_view v, TKanjiChoice &c) {
                   c.MaxMeanings = OptionNumber(v, "--max-meanings", 1, 1000000);
               }),
    };
}

// Both lists are taken by value and the second is moved from. The result keeps the order, the
// shared options before the source's own.
std::vector<TOptionUse> Joined(std::vector<TOptionUse> uses, std::vector<TOptionUse> more)
{
    uses.insert(uses.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
    return uses;
}

std::vector<TSource> MakeSources()
{
    std::vector<TSource> sources;
    // The option type is written out because ConvertKanjidic has two forms, one that returns the
    // result and one that takes a sink; the type picks the first. The same holds for the sources
    // below that also set Stream.
    sources.push_back(Source<TKanjidicOptions>(
        {.Name = "kanjidic",
         .Synopsis = "kanjidic [FILE]",
         .Description = "KANJIDIC",
         .DefaultPath = KanjidicDefaultPath,
         .Package = KanjidicPackage,
         .Dictionary = "KANJIDIC",
         .Options = Joined(
             KanjiChoiceUses<TKanjidicOptions>(),
             {Use<TKanjidicOptions>(
                 InputEncodingOption,
                 "      --input-encoding ENC  kanjidic: euc-jp (the default) or "
                 "utf-8\n",
                 [](std::string_view v, TKanjidicOptions &o) { o.Encoding = InputEncoding(v); })})},
        ConvertKanjidic));
    // back() is the source pushed just above, so this has to stay before the next push_back. The
    // lambda gives the sink form of the converter the common signature and takes the typed options
    // out for it.
    sources.back().Stream = [](std::string_view bytes, const TSourceOptions &options,
                               TCardSink &sink) {
        return ConvertKanjidic(bytes, options.As<TKanjidicOptions>(), sink);
    };
    sources.push_back(Source<TKanjidic2Options>(
        {.Name = "kanjidic2",
         .Synopsis = "kanjidic2 [FILE]",
         .Description = "KANJIDIC2",
         .DefaultPath = Kanjidic2DefaultPath,
         .Package = Kanjidic2Package,
         .Dictionary = "KANJIDIC2",
         .JoinsPrevious = true,
         .Options = Joined(
             KanjiChoiceUses<TKanjidic2Options>(),
             {Use<TKanjidic2Options>(
                 Lang,
                 "      --lang LANG         kanjidic2: the meanings in en (the default), fr, es "
                 "or pt\n",
                 [](std::string_view v, TKanjidic2Options &o) { o.Language = Language(v); })})},
        ConvertKanjidic2));
    sources.back().Stream = [](std::string_view bytes, const TSourceOptions &options,
                               TCardSink &sink) {
        return ConvertKanjidic2(bytes, options.As<TKanjidic2Options>(), sink);
    };
    // No DefaultPath is given, and so for the sources after it: the user has to name the file.
    sources.push_back(Source<TTableOptions>(
        {.Name = "table",
         .Synopsis = "table FILE",
         .Description = "tab-, comma- or semicolon-separated text",
         .Options =
             {
                 Use<TTableOptions>(
                     SeparatorOption,
                     "      --separator SEP     tab, comma or semicolon (default: guessed, and "
                     "said)\n",
                     [](std::string_view v, TTableOptions &o) { o.Separator = Separator(v); }),
                 Use<TTableOptions>(
                     ColumnsOption,
                     "      --columns K,R,M     the columns of kanji, reading and meaning, from 1 "
                     "(1,2,3),\n"
                     "                          or by the names of the header row; - leaves a "
                     "field empty\n",
                     SetTableColumns),
                 Use<TTableOptions>(
                     Header,
                     "      --header [N]        the first N lines (1 without N) name the columns "
                     "or the\n"
                     "                          deck; they are no cards; 0: a first row of "
                     "column names\n"
                     "                          is a card too\n",
                     [](std::string_view v, TTableOptions &o) {
                         // --header may come without a number, which arrives as an empty value and
                         // means 1. "--header 3" gives 3.
                         o.Header = v.empty() ? 1 : OptionNumber(v, "--header", 0, 1000000);
                         // Any --header ends the search for a header row, also "--header 0", which
                         // is why 0 differs from leaving the option out.
                         o.FindHeader = false;
                     }),
                 Use<TTableOptions>(
                     InputEncodingOption,
                     "      --input-encoding ENC  utf-8, utf-16, shift-jis (default: found from "
                     "the text)\n",
                     [](std::string_view v, TTableOptions &o) { o.Encoding = InputEncoding(v); }),
             }},
        ConvertTable));
    sources.back().Stream = [](std::string_view bytes, const TSourceOptions &options,
                               TCardSink &sink) {
        return ConvertTable(bytes, options.As<TTableOptions>(), sink);
    };
    // KVTML identifiers count from 0, so Columns gets 0 as the first and changes no number,
    // whereas SetTableColumns takes 1 off each.
    sources.push_back(Source<TKvtmlOptions>(
        {.Name = "kvtml",
         .Synopsis = "kvtml FILE",
         .Description = "KVTML 2.0",
         .Options = {Use<TKvtmlOptions>(
             ColumnsOption,
             "      --columns K,R,M     the identifiers of kanji, reading and meaning (0,1,2); a "
             "file\n"
             "                          of two takes kanji and reading from the first, the "
             "meaning\n"
             "                          from the second\n",
             [](std::string_view v, TKvtmlOptions &o) { o.Columns = Columns(v, 0); })}},
        ConvertKvtml));
    sources.back().Stream = [](std::string_view bytes, const TSourceOptions &options,
                               TCardSink &sink) {
        return ConvertKvtml(bytes, options.As<TKvtmlOptions>(), sink);
    };
    // Here --columns is read by FieldColumns, so names and numbers both reach the converter as
    // text. The setter of --reading-from-furigana ignores its argument, as that option takes no
    // value: being given is enough.
    sources.push_back(Source<TAnkiOptions>(
        {.Name = "anki",
         .Synopsis = "anki FILE",
         .Description = "a flash-card deck (.apkg, .colpkg)",
         .Place = "note",
         .Options =
             {
                 Use<TAnkiOptions>(
                     ColumnsOption,
                     "      --columns K,R,M     the fields of kanji, reading and meaning, by name "
                     "or number\n"
                     "                          from 1 (Kanji,Reading,Meaning or 1,3,2); - leaves "
                     "one empty;\n"
                     "                          default: found from the field names, and said\n",
                     [](std::string_view v, TAnkiOptions &o) { o.Columns = FieldColumns(v); }),
                 Use<TAnkiOptions>(
                     Deck,
                     "      --deck NAME         the notes with a card in deck NAME or its "
                     "subdecks (A::B)\n",
                     [](std::string_view v, TAnkiOptions &o) {
                         // The name is kept as typed, letter case and spaces included, and read as
                         // UTF-8.
                         o.Deck = QString::fromStdString(std::string(v));
                     }),
                 Use<TAnkiOptions>(NoteType,
                                   "      --note-type NAME    the notes of that note type\n",
                                   [](std::string_view v, TAnkiOptions &o) {
                                       o.NoteType = QString::fromStdString(std::string(v));
                                   }),
                 Use<TAnkiOptions>(
                     ReadingFromFurigana,
                     "      --reading-from-furigana  an empty reading takes the furigana of the "
                     "kanji field,\n"
                     "                          食[た]べる giving たべる\n",
                     [](std::string_view, TAnkiOptions &o) { o.ReadingFromFurigana = true; }),
             }},
        ConvertAnki));
    sources.back().Stream = [](std::string_view bytes, const TSourceOptions &options,
                               TCardSink &sink) {
        return ConvertAnki(bytes, options.As<TAnkiOptions>(), sink);
    };
    // Held in a variable because Read has to be set before it joins the list. It gets no Stream:
    // the order of the cards depends on the whole history, so none can be given out before the
    // last line is read.
    TSource review = Source<TReviewOptions>(
        {.Name = "review",
         .Synopsis = "review NAME [--days N] [--max N]",
         .Description = "the cards that the history of the named list NAME, or of the folder "
                        "NAME when it holds a \"/\", says were missed",
         .Options =
             {
                 Use<TReviewOptions>(
                     Days,
                     "      --days N            the misses of the last N days count (default "
                     "30)\n",
                     [](std::string_view v, TReviewOptions &o) {
                         // At least one day, so that the time counted is never empty.
                         o.Days = OptionNumber(v, "--days", 1, 36500);
                     }),
                 Use<TReviewOptions>(MaxCards,
                                     "      --max N             at most N cards (default 50)\n",
                                     [](std::string_view v, TReviewOptions &o) {
                                         // The least of 1 matters to ConvertReview, which casts
                                         // max to an unsigned size and cuts the cards to it.
                                         o.Max = OptionNumber(v, "--max", 1, 1000000);
                                     }),
             }},
        ConvertReviewNow);
    // This source needs two files. Read returns the history as the source and stores the card list
    // in the options, so it has to run before Convert and on the same options object; otherwise
    // the history would be compared with an empty list.
    review.Read = [](const std::string &name, const TReadInput &read, TSourceOptions &options) {
        return ReadReviewFiles(name, read, options.As<TReviewOptions>());
    };
    sources.push_back(std::move(review));
    return sources;
}

} // namespace

// Defined outside the unnamed namespace so that other files can use the same object. The tables
// above take only its address, so it may stand after them.
const TOption OnlyKanjiOption{"--only-kanji"};

// The name must match in full and in letter case, dashes included. Null means that this source
// does not take the option. The pointer leads into Options and is valid as long as the source is.
const TOptionUse *TSource::Use(std::string_view option) const
{
    const auto found =
        std::find_if(Options.begin(), Options.end(),
                     [option](const TOptionUse &use) { return use.Option->Name == option; });
    return found == Options.end() ? nullptr : &*found;
}

std::span<const TSource> Sources()
{
    // Built at the first call and once only, even when threads call together. The vector never
    // changes afterwards, which is what keeps the span and the pointers from FindSource valid.
    static const std::vector<TSource> sources = MakeSources();
    return sources;
}

// The comparison is exact: "Anki" finds nothing and gives null, which the caller has to test.
const TSource *FindSource(std::string_view name)
{
    const std::span<const TSource> sources = Sources();
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [name](const TSource &source) { return source.Name == name; });
    return found == sources.end() ? nullptr : &*found;
}

// Gives the options of all the sources together; whether one source takes an option is for
// TSource::Use to say.
std::span<const TOption *const> SourceOptions()
{
    return OptionOrder;
}

} // namespace Vantoro::Import
