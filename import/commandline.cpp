#include "import/commandline.h"

#include "vantoro/version.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>

namespace {

enum TFormatMask : unsigned { Kanjidic = 1, Table = 2, Kvtml = 4, All = 7 };

struct TOption {
    std::string_view Name;
    bool TakesValue;
    unsigned Formats;
};

constexpr std::array<TOption, 14> Options{{
    {"--output", true, All},
    {"--force", false, All},
    {"--encoding", true, All},
    {"--replace", false, All},
    {"--grade", true, Kanjidic},
    {"--frequency-max", true, Kanjidic},
    {"--strokes", true, Kanjidic},
    {"--only-kanji", true, Kanjidic},
    {"--input-encoding", true, Kanjidic | Table},
    {"--separator", true, Table},
    {"--columns", true, Table | Kvtml},
    {"--header", false, Table},
    {"--help", false, All},
    {"--version", false, All},
}};

const TOption *FindOption(std::string_view name)
{
    const auto found = std::find_if(Options.begin(), Options.end(),
                                    [name](const TOption &option) { return option.Name == name; });
    return found == Options.end() ? nullptr : &*found;
}

[[noreturn]] void Refuse(const std::string &text)
{
    throw EImportError(text);
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

int Number(std::string_view text, std::string_view option, int least, int most)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        Refuse(std::string(option) + ": \"" + std::string(text) + "\" is no number from " +
               std::to_string(least) + " to " + std::to_string(most));
    return value;
}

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

std::vector<int> Grades(std::string_view value)
{
    std::vector<int> grades;
    for (const std::string_view part : Split(value, ',')) {
        const int grade = Number(part, "--grade", 0, 10);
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
    for (std::size_t k = 0; k < 3; ++k)
        columns[k] =
            parts[k] == "-" ? NoColumn : Number(parts[k], "--columns", first, 9999) - first;
    return columns;
}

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

} // namespace

TImportRequest ParseCommandLine(const std::vector<std::string> &arguments)
{
    TImportRequest request;
    std::map<std::string_view, std::string> given;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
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
        if (option->TakesValue && !value) {
            if (i + 1 == arguments.size())
                Refuse(std::string(option->Name) + " needs a value");
            value = arguments[++i];
        } else if (!option->TakesValue && value) {
            Refuse(std::string(option->Name) + " takes no value");
        }
        given[option->Name] = value.value_or(std::string());
    }
    if (given.contains("--help")) {
        request.Help = true;
        return request;
    }
    if (given.contains("--version")) {
        request.Version = true;
        return request;
    }

    if (positional.empty())
        Refuse("which source: kanjidic, table or kvtml?");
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
    } else {
        Refuse("unknown source \"" + positional[0] + "\"; the sources are kanjidic, table, kvtml");
    }
    if (positional.size() > 2)
        Refuse("one input file only: \"" + positional[2] + "\" is one too many");
    if (positional.size() == 2)
        request.InputPath = positional[1];
    else if (request.Format == TSourceFormat::Kanjidic)
        request.InputPath = KanjidicDefaultPath;
    else
        Refuse(positional[0] + " needs the file to read");

    for (const auto &[name, value] : given) {
        const TOption *option = FindOption(name);
        if ((option->Formats & format) == 0)
            Refuse(std::string(name) + " is no option of " + positional[0]);
    }
    const auto has = [&given](std::string_view name) { return given.contains(name); };
    const auto valueOf = [&given](std::string_view name) -> const std::string & {
        return given.at(name);
    };

    if (has("--output"))
        request.OutputPath = valueOf("--output") == "-" ? std::string() : valueOf("--output");
    if (request.OutputPath.empty() && has("--output") && valueOf("--output").empty())
        Refuse("--output needs a file name");
    request.Force = has("--force");
    request.Write.Replace = has("--replace");
    if (has("--encoding"))
        request.Write.Encoding = OutputEncoding(valueOf("--encoding"));

    if (has("--grade"))
        request.Kanjidic.Grades = Grades(valueOf("--grade"));
    if (has("--frequency-max"))
        request.Kanjidic.FrequencyMax =
            Number(valueOf("--frequency-max"), "--frequency-max", 1, 1000000);
    if (has("--strokes")) {
        const std::vector<std::string_view> range = Split(valueOf("--strokes"), '-');
        if (range.size() > 2)
            Refuse("--strokes: a number of strokes, or a range such as 1-6");
        request.Kanjidic.StrokesMin = Number(range.front(), "--strokes", 1, 99);
        request.Kanjidic.StrokesMax =
            Number(range.back(), "--strokes", *request.Kanjidic.StrokesMin, 99);
    }
    if (has("--only-kanji"))
        request.OnlyKanjiPath = valueOf("--only-kanji");
    if (has("--input-encoding")) {
        request.Kanjidic.Encoding = InputEncoding(valueOf("--input-encoding"));
        request.Table.Encoding = request.Kanjidic.Encoding;
    }

    if (has("--separator"))
        request.Table.Separator = Separator(valueOf("--separator"));
    request.Table.Header = has("--header");
    if (has("--columns")) {
        if (request.Format == TSourceFormat::Table)
            request.Table.Columns = Columns(valueOf("--columns"), 1);
        else
            request.Kvtml.Columns = Columns(valueOf("--columns"), 0);
    }
    return request;
}

std::string UsageText()
{
    return R"(Usage: vantoro-import [OPTION]... kanjidic [FILE]
       vantoro-import [OPTION]... table FILE
       vantoro-import [OPTION]... kvtml FILE
Makes a card list for the Vantoro kanji drill, one "kanji|reading|meaning" a line,
from KANJIDIC, from tab-, comma- or semicolon-separated text, or from KVTML 2.0.

Output:
  -o, --output FILE       write the list to FILE, not to standard output
      --force             replace FILE if it is there (the old or the new, never half)
      --encoding ENC      utf-8 (LF line ends; the default) or shift-jis (CR LF)
      --replace           write a card the list cannot hold as it is with ｜ for "|",
                          ＝ for "=", a space for a line break, 〓 for a character
                          Shift-JIS lacks; without it the card is left out

kanjidic (FILE: /usr/share/edict/kanjidic, of the Debian package kanjidic):
      --grade LIST        keep these grades: 1 to 6, 8, 9, 10, 0 for none (e.g. 1,2)
      --frequency-max N   keep the kanji with a frequency rank of at most N
      --strokes N[-M]     keep the kanji of N (to M) strokes
      --only-kanji FILE   keep the kanji found in FILE, in their order there
      --input-encoding ENC  euc-jp (the default) or utf-8

table:
      --separator SEP     tab, comma or semicolon (default: guessed, and said)
      --columns K,R,M     the columns of kanji, reading and meaning, from 1 (1,2,3);
                          - leaves a field empty
      --header            the first row names the columns; it is no card
      --input-encoding ENC  utf-8, utf-16, shift-jis (default: found from the text)

kvtml:
      --columns K,R,M     the identifiers of kanji, reading and meaning (0,1,2); a file
                          of two takes kanji and reading from the first, the meaning
                          from the second

  -h, --help              show this help
      --version           show the version

Exit status: 0 when every card was written, 1 when cards or lines were left out (each
is reported), 2 when nothing was written (an error).
)";
}

std::string VersionText()
{
    return std::string("vantoro-import ") + VantoroVersion + "\n";
}
