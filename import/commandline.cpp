/*
 * Turns the arguments of vantoro-import into a TImportRequest, or raises EImportError with a
 * message that quotes what was typed. ParseCommandLine first sorts the arguments into option
 * values, kept as text in a map, and positional words. The first positional word then picks a
 * source or a command, and only after that are the options checked against it and their values
 * converted by the small functions in the unnamed namespace. The Options table decides which
 * options exist, which take a value and where each is allowed, so parsing and checking both rest
 * on it. No state is kept between calls.
 */
#include "import/commandline.h"

#include "import/listname.h"
#include "vantoro/version.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

namespace Vantoro::Import {

namespace {

// One bit for each source, and one for the check command, so that an option's allowed places fit
// in one number. All is the five sources together (1 + 2 + 4 + 8 + 16 = 31) and leaves out Check;
// a new source needs a free bit and must be added to All as well.
enum TFormatMask : unsigned {
    Kanjidic = 1,
    Table = 2,
    Kvtml = 4,
    Kanjidic2 = 8,
    Anki = 16,
    Dictionaries = Kanjidic | Kanjidic2,
    All = 31,
    Check = 32
};

// Formats is a mask of TFormatMask bits: an option is accepted when its mask shares a bit with the
// chosen source or command.
struct TOption {
    std::string_view Name;
    bool TakesValue;
    unsigned Formats;
};

// The names here also serve as keys of the map of given options, which holds views of them; they
// are literals, so the views stay valid for the whole run. An option added here is accepted by the
// parser at once, but has no effect until ParseCommandLine or ParseListCommand reads it.
constexpr std::array<TOption, 27> Options{{
    {"--output", true, All},
    {"--list", true, All | Check},
    {"--count", false, Check},
    {"--force", false, All},
    {"--max-input", true, All},
    {"--encoding", true, All},
    {"--replace", false, All},
    {"--grade", true, Dictionaries},
    {"--jlpt", true, Dictionaries},
    {"--frequency-max", true, Dictionaries},
    {"--strokes", true, Dictionaries},
    {"--only-kanji", true, Dictionaries},
    {"--readings", true, Dictionaries},
    {"--max-readings", true, Dictionaries},
    {"--max-meanings", true, Dictionaries},
    {"--lang", true, Kanjidic2},
    {"--input-encoding", true, Kanjidic | Table},
    {"--separator", true, Table},
    {"--columns", true, Table | Kvtml | Anki},
    {"--deck", true, Anki},
    {"--note-type", true, Anki},
    {"--reading-from-furigana", false, Anki},
    {"--header", false, Table},
    {"--help", false, All | Check},
    {"--version", false, All | Check},
}};

// "--header" takes a number of lines, "--header=N" or "--header N", or stands alone for
// one line, as it did before it took one.
constexpr std::string_view OptionalNumberOption = "--header";

// Decides only whether the word after "--header" belongs to it. The range is left to Number, so a
// number too large is still taken as the value and then refused, not mistaken for a file name.
bool IsDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Matches the full name exactly, so a shortened option such as "--out" is unknown. The pointer is
// into the constant table and never goes stale; it is null for an unknown name.
const TOption *FindOption(std::string_view name)
{
    const auto found = std::find_if(Options.begin(), Options.end(),
                                    [name](const TOption &option) { return option.Name == name; });
    return found == Options.end() ? nullptr : &*found;
}

// Being [[noreturn]], it may stand as the last statement of a function that returns a value, as in
// OutputEncoding, and code after a call may rely on the refused case being gone.
[[noreturn]] void Refuse(const std::string &text)
{
    throw EImportError(text);
}

// Changes only the ASCII letters A to Z, whatever the locale; the bytes of a UTF-8 character pass
// through as they are.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// The whole text must be one decimal number from least to most, both included. An empty text, a
// leading blank or "+", trailing characters such as "5x" and a value too large for int all end in
// Refuse.
int Number(std::string_view text, std::string_view option, int least, int most)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        Refuse(std::string(option) + ": \"" + std::string(text) + "\" is no number from " +
               std::to_string(least) + " to " + std::to_string(most));
    return value;
}

// A size in bytes: digits, then K, M or G (KiB, MiB, GiB; the letter in either case) for
// that many times 1024, 1024² or 1024³.
std::uint64_t Size(std::string_view text, std::string_view option)
{
    const auto refuse = [&] {
        Refuse(std::string(option) + ": \"" + std::string(text) +
               "\" is no size such as 65536, 64K, 100M or 2G");
    };
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a missing or overflowing number is refused at this point; what follows the digits is
    // judged as the unit below. Since value is unsigned, from_chars takes no minus sign, so "-1"
    // fails here too.
    if (error != std::errc() || end == text.data())
        refuse();
    // A text of digits alone leaves the unit empty and the shift 0, which means bytes.
    std::string unit = Lower(std::string_view(end, text.data() + text.size() - end));
    int shift = 0;
    if (unit == "k" || unit == "kib")
        shift = 10;
    else if (unit == "m" || unit == "mib")
        shift = 20;
    else if (unit == "g" || unit == "gib")
        shift = 30;
    else if (!unit.empty())
        refuse();
    // The limit is shifted down instead of the value up, so the test itself cannot overflow. "64K"
    // is 64 << 10 = 65536; for G the largest number let through is 17179869183, as one more would
    // need a 65th bit. Zero is refused as well.
    if (value == 0 || value > (UINT64_MAX >> shift))
        refuse();
    return value << shift;
}

// Returns one part more than there are separators, empty ones included: "1,,2" gives "1", "" and
// "2", and an empty text gives one empty part. So the result is never empty, and callers may use
// front() and back(). The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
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

// Compares a lowered copy but quotes the value as typed. The names for Shift-JIS are listed again
// in InputEncoding, so a new one belongs in both.
TOutputEncoding OutputEncoding(std::string_view value)
{
    const std::string name = Lower(value);
    if (name == "utf-8" || name == "utf8")
        return TOutputEncoding::Utf8;
    if (name == "shift-jis" || name == "shift_jis" || name == "sjis" || name == "cp932" ||
        name == "windows-31j")
        return TOutputEncoding::ShiftJis;
    Refuse("--encoding: \"" + std::string(value) + "\" is neither utf-8 nor shift-jis");
}

// Serves both kanjidic and table, and does not know which of them asked.
TInputEncoding InputEncoding(std::string_view value)
{
    const std::string name = Lower(value);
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

// Keeps the order and any repeats. An empty part, as in "1,2,", is refused by Number.
std::vector<int> Grades(std::string_view value)
{
    std::vector<int> grades;
    for (const std::string_view part : Split(value, ',')) {
        const int grade = Number(part, "--grade", 0, 10);
        // Number checks only the ends of the range, so the gap at 7 needs a test of its own.
        if (grade == 7)
            Refuse("--grade: there is no grade 7; the grades are 1 to 6, 8, 9, 10 and 0 for "
                   "none");
        grades.push_back(grade);
    }
    return grades;
}

// Columns counted from first (1 for a table, 0 for KVTML identifiers); "-" for none.
// The result counts from 0 for a table, as the identifiers do.
std::array<int, 3> Columns(std::string_view value, int first)
{
    const std::vector<std::string_view> parts = Split(value, ',');
    if (parts.size() != 3)
        Refuse("--columns: three columns, for kanji, reading and meaning, such as 1,2,3");
    std::array<int, 3> columns{};
    // Subtracting first brings both ways of counting to 0: with first 1, "3,-,1" becomes 2,
    // NoColumn, 0; with first 0 the numbers stay as typed. "-" has to be tested before Number,
    // which would refuse it.
    for (std::size_t k = 0; k < 3; ++k)
        columns[k] =
            parts[k] == "-" ? NoColumn : Number(parts[k], "--columns", first, 9999) - first;
    return columns;
}

// 0 is a level of its own here and stands for kanji without one, as the usage text says.
std::vector<int> JlptLevels(std::string_view value)
{
    std::vector<int> levels;
    for (const std::string_view part : Split(value, ','))
        levels.push_back(Number(part, "--jlpt", 0, 4));
    return levels;
}

// Compares the value whole instead of splitting it, so both orders of the pair are listed, and
// "on, kun" with a blank is refused.
TReadingKinds ReadingKinds(std::string_view value)
{
    const std::string name = Lower(value);
    if (name == "on")
        return TReadingKinds::On;
    if (name == "kun")
        return TReadingKinds::Kun;
    if (name == "on,kun" || name == "kun,on")
        return TReadingKinds::OnAndKun;
    Refuse("--readings: \"" + std::string(value) + "\" is none of on, kun, on,kun");
}

// Returns the lowered name, so "FR" is handed on as "fr".
QString Language(std::string_view value)
{
    const std::string name = Lower(value);
    if (name != "en" && name != "fr" && name != "es" && name != "pt")
        Refuse("--lang: \"" + std::string(value) + "\" is none of en, fr, es, pt");
    return QString::fromStdString(name);
}

// A deck's fields by name or by number from 1; "-" for none.
std::array<QString, 3> FieldColumns(std::string_view value)
{
    const std::vector<std::string_view> parts = Split(value, ',');
    if (parts.size() != 3)
        Refuse("--columns: three fields, for kanji, reading and meaning, such as "
               "Kanji,Reading,Meaning or 1,3,2");
    std::array<QString, 3> columns;
    for (std::size_t k = 0; k < 3; ++k) {
        const QString part =
            QString::fromUtf8(parts[k].data(), static_cast<qsizetype>(parts[k].size())).trimmed();
        // This test comes after trimming, so a field of blanks counts as empty too. A forgotten
        // name is thus an error, while "-" is the deliberate way to leave a field out.
        if (part.isEmpty())
            Refuse("--columns: an empty field name; - leaves a field empty");
        // A number is kept as text and not checked here, since the deck's fields are not known
        // yet. A null string marks a field left empty; no typed name can give one, because empty
        // names were refused above.
        columns[k] = part == u"-" ? QString() : part;
    }
    return columns;
}

// Takes the names only; a literal "," or ";" is refused.
char Separator(std::string_view value)
{
    const std::string name = Lower(value);
    if (name == "tab")
        return '\t';
    if (name == "comma")
        return ',';
    if (name == "semicolon")
        return ';';
    Refuse("--separator: \"" + std::string(value) + "\" is none of tab, comma, semicolon");
}

// "check [FILE]" and "list-folder NAME", whose options are their own.
TImportRequest ParseListCommand(const std::vector<std::string> &positional,
                                const std::map<std::string_view, std::string> &given)
{
    TImportRequest request;
    const std::string &command = positional[0];
    // For list-folder the first test alone refuses whatever option was given; for check the
    // option's mask must have the Check bit. FindOption cannot return null here, because the keys
    // of given come from the table.
    for (const auto &[name, value] : given)
        if (command != "check" || (FindOption(name)->Formats & Check) == 0)
            Refuse(std::string(name) + " is no option of " + command);
    // Exactly two words are needed, the command itself and the name.
    if (command == "list-folder") {
        if (positional.size() != 2)
            Refuse("list-folder needs one list name");
        request.Command = TToolCommand::ListFolder;
        request.ListName = positional[1];
        CheckListName(request.ListName);
        return request;
    }
    request.Command = TToolCommand::Check;
    request.CountOnly = given.contains("--count");
    if (positional.size() > 2)
        Refuse("one list only: \"" + positional[2] + "\" is one too many");
    // From here on either ListName or InputPath is set, never both.
    if (const auto list = given.find("--list"); list != given.end()) {
        if (positional.size() == 2)
            Refuse("check: a FILE or --list, not both");
        request.ListName = list->second;
        CheckListName(request.ListName);
    } else {
        request.InputPath = positional.size() == 2 ? positional[1] : std::string("kanjilst.txt");
    }
    return request;
}

} // namespace

// The arguments must not include the program's name, since the first positional word is taken as
// the source or command. Options may stand before, between or after the positional words, because
// values are converted only after all arguments have been read. A setting whose option is not
// given keeps the default of TImportRequest.
TImportRequest ParseCommandLine(const std::vector<std::string> &arguments)
{
    TImportRequest request;
    // A flag is stored with an empty text, so whether an option was given is asked with contains,
    // not by looking at its value.
    std::map<std::string_view, std::string> given;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // A lone "-" is a positional word, not an option, and after "--" everything is, even
        // "--force".
        if (optionsEnd || argument == "-" || !argument.starts_with('-')) {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // The short forms match only as whole arguments: "-o FILE" works, while "-oFILE" and
        // "-o=FILE" are unknown options. Only the first "=" splits a long option, so a value may
        // itself contain "=".
        if (argument == "-o")
            name = "--output";
        else if (argument == "-h")
            name = "--help";
        else if (const std::size_t equals = argument.find('=');
                 argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const TOption *option = FindOption(name);
        if (option == nullptr)
            Refuse("unknown option " + argument);
        if (option->Name == OptionalNumberOption) {
            // "--header 2 words.txt" takes the 2, while "--header words.txt" leaves the file name
            // as a positional word. A file whose name is all digits must therefore not follow a
            // bare "--header" directly.
            if (!value && i + 1 < arguments.size() && IsDigits(arguments[i + 1]))
                value = arguments[++i];
        } else if (option->TakesValue && !value) {
            // The next argument is taken whatever it looks like, which lets "--output -" and
            // "--columns -,1,2" work; it also means that "--output --force" names a file
            // "--force".
            if (i + 1 == arguments.size())
                Refuse(std::string(option->Name) + " needs a value");
            value = arguments[++i];
        } else if (!option->TakesValue && value) {
            Refuse(std::string(option->Name) + " takes no value");
        }
        // Two lists of grades or levels are one list; any other option given twice is
        // a mistake that must not be settled by silently taking one of the two.
        const auto known = given.find(option->Name);
        // The key must be option->Name, which lives in the table; a view of the local name would
        // dangle after this round of the loop. A repeated list is joined with a comma: "--grade
        // 1,2 --grade 3" becomes "1,2,3", which Grades splits later.
        if (known == given.end())
            given[option->Name] = value.value_or(std::string());
        else if (option->Name == "--grade" || option->Name == "--jlpt")
            known->second += "," + value.value_or(std::string());
        else
            Refuse(std::string(option->Name) + " is given twice");
    }
    // Help and then version are answered before the source is looked at, so "--help" works without
    // one and next to options that do not fit it. Unknown or doubled options have already been
    // refused in the loop.
    if (given.contains("--help")) {
        request.Help = true;
        return request;
    }
    if (given.contains("--version")) {
        request.Version = true;
        return request;
    }

    if (positional.empty())
        Refuse("which source: kanjidic, kanjidic2, table, kvtml or anki?");
    if (positional[0] == "check" || positional[0] == "list-folder")
        return ParseListCommand(positional, given);
    // Needs no first value, as each branch below either sets it or ends in Refuse.
    unsigned format;
    if (positional[0] == "kanjidic") {
        request.Format = TSourceFormat::Kanjidic;
        format = Kanjidic;
    } else if (positional[0] == "table") {
        request.Format = TSourceFormat::Table;
        format = Table;
    } else if (positional[0] == "kvtml") {
        request.Format = TSourceFormat::Kvtml;
        format = Kvtml;
    } else if (positional[0] == "kanjidic2") {
        request.Format = TSourceFormat::Kanjidic2;
        format = Kanjidic2;
    } else if (positional[0] == "anki") {
        request.Format = TSourceFormat::Anki;
        format = Anki;
    } else {
        Refuse("unknown source \"" + positional[0] +
               "\"; the sources are kanjidic, kanjidic2, table, kvtml, anki");
    }
    if (positional.size() > 2)
        Refuse("one input file only: \"" + positional[2] + "\" is one too many");
    // Only the two dictionaries have a default path; for the other sources a missing file is an
    // error.
    if (positional.size() == 2)
        request.InputPath = positional[1];
    else if (request.Format == TSourceFormat::Kanjidic)
        request.InputPath = KanjidicDefaultPath;
    else if (request.Format == TSourceFormat::Kanjidic2)
        request.InputPath = Kanjidic2DefaultPath;
    else
        Refuse(positional[0] + " needs the file to read");

    // Must run before any value is read: the code below converts whatever was given without asking
    // again whether it suits the source. For instance "--columns" has the mask 2 + 4 + 16 = 22,
    // which shares no bit with Kanjidic (1) and is refused there.
    for (const auto &[name, value] : given) {
        const TOption *option = FindOption(name);
        if ((option->Formats & format) == 0)
            Refuse(std::string(name) + " is no option of " + positional[0]);
    }
    const auto has = [&given](std::string_view name) { return given.contains(name); };
    const auto valueOf = [&given](std::string_view name) -> const std::string & {
        return given.at(name);
    };

    if (has("--list")) {
        if (has("--output"))
            Refuse("--list and --output: the list goes to one place, not two");
        request.ListName = valueOf("--list");
        CheckListName(request.ListName);
    }
    // An empty OutputPath is how "-" is passed on, so an empty value typed by the user would look
    // the same; the next test looks at the typed text to tell them apart.
    if (has("--output"))
        request.OutputPath = valueOf("--output") == "-" ? std::string() : valueOf("--output");
    if (request.OutputPath.empty() && has("--output") && valueOf("--output").empty())
        Refuse("--output needs a file name");
    request.Force = has("--force");
    if (has("--max-input"))
        request.MaxInput = Size(valueOf("--max-input"), "--max-input");
    request.Write.Replace = has("--replace");
    if (has("--encoding"))
        request.Write.Encoding = OutputEncoding(valueOf("--encoding"));

    if (has("--grade"))
        request.Kanjidic.Grades = Grades(valueOf("--grade"));
    if (has("--frequency-max"))
        request.Kanjidic.FrequencyMax =
            Number(valueOf("--frequency-max"), "--frequency-max", 1, 1000000);
    if (has("--strokes")) {
        const std::string &strokes = valueOf("--strokes");
        // "1-6" gives two parts and "5" gives one, which is then both front and back, so the least
        // and the most are both 5.
        const std::vector<std::string_view> range = Split(strokes, '-');
        // The message quotes what was typed, not the part of it that failed: "-5" is
        // no range that starts at nothing.
        try {
            if (range.size() > 2)
                Refuse("");
            // The minimum has to be set first, as it is the lower limit for the second number:
            // "6-1" fails because 1 is less than 6.
            request.Kanjidic.StrokesMin = Number(range.front(), "--strokes", 1, 99);
            request.Kanjidic.StrokesMax =
                Number(range.back(), "--strokes", *request.Kanjidic.StrokesMin, 99);
        } catch (const EImportError &) {
            Refuse("--strokes: \"" + strokes +
                   "\" is no number of strokes from 1 to 99, nor a range such as 1-6");
        }
    }
    if (has("--only-kanji"))
        request.OnlyKanjiPath = valueOf("--only-kanji");
    if (has("--jlpt"))
        request.Kanjidic.Jlpt = JlptLevels(valueOf("--jlpt"));
    if (has("--readings"))
        request.Kanjidic.Readings = ReadingKinds(valueOf("--readings"));
    if (has("--max-readings"))
        request.Kanjidic.MaxReadings =
            Number(valueOf("--max-readings"), "--max-readings", 1, 1000000);
    if (has("--max-meanings"))
        request.Kanjidic.MaxMeanings =
            Number(valueOf("--max-meanings"), "--max-meanings", 1, 1000000);
    // Copies the choices both dictionaries share, so each needs parsing only once. An option for
    // both that is stored in request.Kanjidic after this line would not reach kanjidic2.
    static_cast<TKanjiChoice &>(request.Kanjidic2) = request.Kanjidic;
    if (has("--lang"))
        request.Kanjidic2.Language = Language(valueOf("--lang"));

    if (has("--deck"))
        request.Anki.Deck = QString::fromStdString(valueOf("--deck"));
    if (has("--note-type"))
        request.Anki.NoteType = QString::fromStdString(valueOf("--note-type"));
    request.Anki.ReadingFromFurigana = has("--reading-from-furigana");
    if (has("--input-encoding")) {
        // Set for both sources without asking which was chosen, since only the chosen one is of
        // use; kanjidic2 does not accept this option.
        request.Kanjidic.Encoding = InputEncoding(valueOf("--input-encoding"));
        request.Table.Encoding = request.Kanjidic.Encoding;
    }

    if (has("--separator"))
        request.Table.Separator = Separator(valueOf("--separator"));
    // An empty value means that "--header" stood alone and gives 1, as does "--header=".
    // "--header=0" is a valid way to say that there are no such lines.
    if (has("--header"))
        request.Table.Header =
            valueOf("--header").empty() ? 1 : Number(valueOf("--header"), "--header", 0, 1000000);
    // The last branch can only be kvtml, because the mask of "--columns" has let no other source
    // get this far.
    if (has("--columns")) {
        if (request.Format == TSourceFormat::Table)
            request.Table.Columns = Columns(valueOf("--columns"), 1);
        else if (request.Format == TSourceFormat::Anki)
            request.Anki.Columns = FieldColumns(valueOf("--columns"));
        else
            request.Kvtml.Columns = Columns(valueOf("--columns"), 0);
    }
    return request;
}

// Written by hand, not built from Options: a changed option, default path or range has to be
// changed here too. The raw string starts right after its opening bracket and ends after a line
// feed, so it prints without a blank line in front and needs none added.
std::string UsageText()
{
    return R"(Usage: vantoro-import [OPTION]... kanjidic [FILE]
       vantoro-import [OPTION]... kanjidic2 [FILE]
       vantoro-import [OPTION]... table FILE
       vantoro-import [OPTION]... kvtml FILE
       vantoro-import [OPTION]... anki FILE
       vantoro-import check [--count] [FILE | --list NAME]
       vantoro-import list-folder NAME
Makes a card list for the Vantoro kanji drill, one "kanji|reading|meaning" a line,
from KANJIDIC or KANJIDIC2, from tab-, comma- or semicolon-separated text, from KVTML
2.0, or from a flash-card deck (.apkg, .colpkg).

Output:
  -o, --output FILE       write the list to FILE, not to standard output
      --list NAME         write the named list NAME, in the folder of its own
                          ~/.local/share/vantoro/lists/NAME (made when missing); a
                          replaced list starts again at card 1
      --force             replace FILE if it is there (the old or the new, never half)

Input:
      --max-input SIZE    read at most SIZE bytes from standard input, a pipe or a device
                          (such as 64K, 100M; default 1G); a longer input is an error.
                          A regular file is read to the size it has when it is opened
      --encoding ENC      utf-8 (LF line ends; the default) or shift-jis (CR LF)
      --replace           write a card the list cannot hold as it is with ｜ for "|",
                          ＝ for "=", a space for a line break, 〓 for a character
                          Shift-JIS lacks; without it the card is left out

kanjidic (FILE: /usr/share/edict/kanjidic, of the Debian package kanjidic) and
kanjidic2 (FILE: /usr/share/edict/kanjidic2.xml.gz, of the Debian package kanjidic-xml):
      --grade LIST        keep these grades: 1 to 6, 8, 9, 10, 0 for none (e.g. 1,2)
      --jlpt LIST         keep these levels of the JLPT before 2010: 1 (hardest) to 4,
                          0 for none
      --frequency-max N   keep the kanji with a frequency rank of at most N
      --strokes N[-M]     keep the kanji of N (to M) strokes
      --only-kanji FILE   keep the kanji found in FILE, in their order there
      --readings KINDS    on, kun or on,kun (the default): the readings shown
      --max-readings N    keep the first N readings of each kanji
      --max-meanings N    keep the first N meanings of each kanji
      --input-encoding ENC  kanjidic: euc-jp (the default) or utf-8
      --lang LANG         kanjidic2: the meanings in en (the default), fr, es or pt
  --grade and --jlpt may be given more than once; their lists add up.

table:
      --separator SEP     tab, comma or semicolon (default: guessed, and said)
      --columns K,R,M     the columns of kanji, reading and meaning, from 1 (1,2,3);
                          - leaves a field empty
      --header [N]        the first N lines (1 without N) name the columns or the
                          deck; they are no cards
      --input-encoding ENC  utf-8, utf-16, shift-jis (default: found from the text)

kvtml:
      --columns K,R,M     the identifiers of kanji, reading and meaning (0,1,2); a file
                          of two takes kanji and reading from the first, the meaning
                          from the second

anki:
      --columns K,R,M     the fields of kanji, reading and meaning, by name or number
                          from 1 (Kanji,Reading,Meaning or 1,3,2); - leaves one empty;
                          default: found from the field names, and said
      --deck NAME         the notes with a card in deck NAME or its subdecks (A::B)
      --note-type NAME    the notes of that note type
      --reading-from-furigana  an empty reading takes the furigana of the kanji field,
                          食[た]べる giving たべる

check (FILE: ./kanjilst.txt):
                          reads the list with the drill's own loader and says, one
                          "FILE:LINE: message" a line, what the drill would read
                          otherwise than meant; it never writes
      --list NAME         check the named list NAME
      --count             print only the number of cards the drill reads

list-folder NAME          print the folder of the named list NAME

  -h, --help              show this help
      --version           show the version

Exit status: 0 when every card was written, 1 when cards or lines were left out (each
is reported), 2 when nothing was written (an error). check: 0 when nothing was found,
1 when something was, 2 when the list cannot be read. A list name has letters, digits,
"-", "_" and "." and does not start with "."; any other exits 2.
)";
}

// Ends with a line feed like UsageText, so both can be printed as they are.
std::string VersionText()
{
    return std::string("vantoro-import ") + VantoroVersion + "\n";
}

} // namespace Vantoro::Import
