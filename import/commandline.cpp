/*
 * Turns the program's arguments into one TImportRequest, or throws EImportError at the first
 * mistake found, and builds the help and version texts. ParseCommandLine sorts the arguments in
 * one pass into positional words and a map of options under their full names. It then answers
 * --help or --version, or hands both collections to the parser of a command or to ParseImport for
 * a source. Those parsers rely on that order: positional[0] is the name that selected them, and
 * the options in the map are known to exist. The table of sources supplies both the options
 * accepted and much of the help.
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
#include <span>

namespace Vantoro::Import {

namespace {

// The options of every source, and of the commands.
const TOption Output{"--output"};
const TOption List{"--list"};
const TOption Count{"--count", TOptionValue::None};
const TOption Force{"--force", TOptionValue::None};
const TOption MaxInput{"--max-input"};
const TOption Encoding{"--encoding"};
const TOption Replace{"--replace", TOptionValue::None};
const TOption Near{"--near"};
const TOption Help{"--help", TOptionValue::None};
const TOption Version{"--version", TOptionValue::None};

// Membership is tested by address, not by name, so the entries must be the very objects that
// FindOption returns. --count and --near are left out, which is how a source comes to refuse them
// in ParseImport.
constexpr std::array<const TOption *, 8> EverySource{&Output,   &List,    &Force, &MaxInput,
                                                     &Encoding, &Replace, &Help,  &Version};

// The commands beside the sources, with the options each takes.
struct TCommand {
    std::string_view Name;
    // Holds addresses of the option objects above, compared with what FindOption returns. An empty
    // list makes the command refuse every option that gets as far as this check.
    std::vector<const TOption *> Options;
    // Called with the command's own name in positional[0] and with nothing in given that is
    // missing from Options, so a parser checks only the number of words and the values.
    TImportRequest (*Parse)(const std::vector<std::string> &positional,
                            const std::map<std::string_view, std::string> &given);
};

// False for an empty text and for a sign, so "-5" or "" after an option with an optional number is
// not taken as that number.
bool IsDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The address returned serves as the option's identity in the membership tests, so an option must
// exist as one object only. The options shared by sources are searched first, then the two that
// belong to commands, then those of particular sources. An unknown name gives nullptr, which
// ParseCommandLine refuses before anything is stored.
const TOption *FindOption(std::string_view name)
{
    for (const TOption *option : EverySource)
        if (option->Name == name)
            return option;
    if (name == Count.Name)
        return &Count;
    if (name == Near.Name)
        return &Near;
    for (const TOption *option : SourceOptions())
        if (option->Name == name)
            return option;
    return nullptr;
}

// Being noreturn, it can end a function that must return a value, as in OutputEncoding, and the
// code after a call may rely on the refused case being gone.
[[noreturn]] void Refuse(const std::string &text)
{
    throw EImportError(text);
}

// A size in bytes: digits, then K, M or G (KiB, MiB, GiB; the letter in either case) for
// that many times 1024, 1024² or 1024³.
std::uint64_t Size(std::string_view text, std::string_view option)
{
    const auto refuse = [&] {
        Refuse(std::string(option) + ": \"" + std::string(text) +
               "\" is no size such as 65536, 64K, 100M or 2G");
    };
    // from_chars skips no spaces and takes no sign for an unsigned value. It reports an error both
    // when there are no digits and when the number exceeds 64 bits.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        refuse();
    // What follows the digits must be exactly a unit or nothing: "64K" leaves "k", while "64 K"
    // leaves " k" and is refused.
    std::string unit = LowerAscii(std::string_view(end, text.data() + text.size() - end));
    int shift = 0;
    if (unit == "k" || unit == "kib")
        shift = 10;
    else if (unit == "m" || unit == "mib")
        shift = 20;
    else if (unit == "g" || unit == "gib")
        shift = 30;
    else if (!unit.empty())
        refuse();
    // The comparison comes before the shift because the shift would silently drop high bits. For G
    // the largest number accepted is 2^34 - 1, since 2^34 times 2^30 is 2^64 and no longer fits.
    // Zero is refused as well.
    if (value == 0 || value > (UINT64_MAX >> shift))
        refuse();
    // "100M" arrives here as 100 with a shift of 20 and gives 104857600.
    return value << shift;
}

TOutputEncoding OutputEncoding(std::string_view value)
{
    // Case is folded for the comparison only; the refusal quotes the value as it was typed.
    const std::string name = LowerAscii(value);
    if (name == "utf-8" || name == "utf8")
        return TOutputEncoding::Utf8;
    if (name == "shift-jis" || name == "shift_jis" || name == "sjis" || name == "cp932" ||
        name == "windows-31j")
        return TOutputEncoding::ShiftJis;
    Refuse("--encoding: \"" + std::string(value) + "\" is neither utf-8 nor shift-jis");
}

// "check [FILE]", which reads ./kanjilst.txt without one.
TImportRequest ParseCheck(const std::vector<std::string> &positional,
                          const std::map<std::string_view, std::string> &given)
{
    TImportRequest request;
    request.Command = TToolCommand::Check;
    request.CountOnly = given.contains(Count.Name);
    // The first word is "check" itself, so a FILE is the second and a third is already too many.
    if (positional.size() > 2)
        Refuse("one list only: \"" + positional[2] + "\" is one too many");
    // The list comes either from a name or from a path, and only one of the two fields is filled.
    // The default path is used only when neither was given.
    if (const auto list = given.find(List.Name); list != given.end()) {
        if (positional.size() == 2)
            Refuse("check: a FILE or --list, not both");
        request.ListName = list->second;
        CheckListName(request.ListName);
    } else {
        request.InputPath = positional.size() == 2 ? positional[1] : std::string("kanjilst.txt");
    }
    return request;
}

// "list-folder NAME".
TImportRequest ParseListFolder(const std::vector<std::string> &positional,
                               const std::map<std::string_view, std::string> &)
{
    if (positional.size() != 2)
        Refuse("list-folder needs one list name");
    TImportRequest request;
    request.Command = TToolCommand::ListFolder;
    request.ListName = positional[1];
    CheckListName(request.ListName);
    return request;
}

// "lists [--near NAME]".
TImportRequest ParseLists(const std::vector<std::string> &positional,
                          const std::map<std::string_view, std::string> &given)
{
    // ParseCommandLine has refused an empty command line, so any size other than 1 means that
    // positional[1] exists for the message.
    if (positional.size() != 1)
        Refuse("lists takes no argument: \"" + positional[1] + "\" is one too many");
    TImportRequest request;
    request.Command = TToolCommand::Lists;
    if (const auto near = given.find(Near.Name); near != given.end()) {
        request.NearName = near->second;
        CheckListName(request.NearName);
    }
    return request;
}

// "lock FOLDER PROGRAM [ARGUMENT]...", given after "--" so that the program's arguments are
// not read as options.
TImportRequest ParseLock(const std::vector<std::string> &positional,
                         const std::map<std::string_view, std::string> &)
{
    // The three words are "lock", the folder and the program; the program may come without
    // arguments.
    if (positional.size() < 3)
        Refuse("lock needs a folder and the program to run in it");
    TImportRequest request;
    request.Command = TToolCommand::Lock;
    request.InputPath = positional[1];
    // The program and its arguments keep their order. "lock -- dir make -j4" gives the folder
    // "dir" and the program words "make" and "-j4"; without the "--", "-j4" would be refused as an
    // unknown option.
    request.Program.assign(positional.begin() + 2, positional.end());
    return request;
}

// "remove NAME".
TImportRequest ParseRemove(const std::vector<std::string> &positional,
                           const std::map<std::string_view, std::string> &)
{
    if (positional.size() != 2)
        Refuse("remove needs one list name");
    TImportRequest request;
    request.Command = TToolCommand::Remove;
    request.ListName = positional[1];
    CheckListName(request.ListName);
    return request;
}

// ParseCommandLine searches this table before the sources, so a source with the same name as a
// command could not be reached. The table is built on the first call and then kept.
const std::array<TCommand, 5> &Commands()
{
    static const std::array<TCommand, 5> commands{{
        {"check", {&List, &Count, &Help, &Version}, ParseCheck},
        {"list-folder", {}, ParseListFolder},
        {"lists", {&Near}, ParseLists},
        {"lock", {}, ParseLock},
        {"remove", {}, ParseRemove},
    }};
    return commands;
}

// The source names joined as a sentence shows them: "a, b or c", or "a, b, c".
std::string SourceNames(std::string_view last)
{
    std::string names;
    const std::span<const TSource> sources = Sources();
    // The separator goes before a name, and the one before the final name is the caller's: " or "
    // for a question, ", " for a plain list. A single name gets none.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0)
            names += i + 1 == sources.size() ? last : std::string_view(", ");
        names += sources[i].Name;
    }
    return names;
}

// The request of a source and its file, with the options given, which are known to exist.
TImportRequest ParseImport(const TSource &source, const std::vector<std::string> &positional,
                           const std::map<std::string_view, std::string> &given)
{
    TImportRequest request;
    request.Source = &source;
    // The source's defaults must be in place before the loop at the end, whose parsers change only
    // what their own option concerns.
    request.Options = source.Defaults();
    if (positional.size() > 2)
        Refuse("one input file only: \"" + positional[2] + "\" is one too many");
    // A source without a default path cannot be run without a file; with one, the word given on
    // the command line takes its place.
    if (positional.size() == 2)
        request.InputPath = positional[1];
    else if (!source.DefaultPath.empty())
        request.InputPath = source.DefaultPath;
    else
        Refuse(positional[0] + " needs the file to read");

    // An option passes if every source takes it or if this source has a use for it. Running this
    // before any value is read means that a misplaced option is reported as such, not as a bad
    // value, and that the last loop can rely on finding a use.
    for (const auto &[name, value] : given) {
        const TOption *option = FindOption(name);
        if (std::find(EverySource.begin(), EverySource.end(), option) == EverySource.end() &&
            source.Use(name) == nullptr)
            Refuse(std::string(name) + " is no option of " + positional[0]);
    }
    const auto has = [&given](const TOption &option) { return given.contains(option.Name); };
    const auto valueOf = [&given](const TOption &option) -> const std::string & {
        return given.at(option.Name);
    };

    if (has(List)) {
        if (has(Output))
            Refuse("--list and --output: the list goes to one place, not two");
        request.ListName = valueOf(List);
        CheckListName(request.ListName);
    }
    // An empty name is refused because "-" is stored as an empty path below; otherwise the two
    // could not be told apart.
    if (has(Output)) {
        if (valueOf(Output).empty())
            Refuse("--output needs a file name");
        request.OutputPath = valueOf(Output) == "-" ? std::string() : valueOf(Output);
    }
    request.Force = has(Force);
    if (has(MaxInput))
        request.MaxInput = Size(valueOf(MaxInput), MaxInput.Name);
    request.Write.Replace = has(Replace);
    if (has(Encoding))
        request.Write.Encoding = OutputEncoding(valueOf(Encoding));

    // The options are applied in the order of the table, not in the order typed, so the order on
    // the command line does not change the result.
    for (const TOption *option : SourceOptions()) {
        if (!has(*option))
            continue;
        // Not null here: the loop over the given options has already refused an option that this
        // source does not use.
        const TOptionUse *use = source.Use(option->Name);
        // A use without a parser marks the option whose value is a path, which is kept as it is
        // for OnlyKanjiPath.
        if (use->Parse)
            use->Parse(valueOf(*option), request.Options);
        else
            request.OnlyKanjiPath = valueOf(*option);
    }
    return request;
}

} // namespace

TImportRequest ParseCommandLine(const std::vector<std::string> &arguments)
{
    // Filled only for --help and --version; a command or a source builds a request of its own.
    TImportRequest request;
    // The keys are views, so they must come from the option object's name, which outlives the
    // loop, and not from the local copy of the argument. Using that name also puts "-o" and
    // "--output" under one key.
    std::map<std::string_view, std::string> given;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // A lone "-" counts as a word, not as an option. After "--" everything does, including a
        // second "--".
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
        // The short forms stand alone: "-oFILE" matches neither of them and is refused as unknown,
        // since only arguments starting with "--" are split at "=".
        if (argument == "-o")
            name = Output.Name;
        else if (argument == "-h")
            name = Help.Name;
        else if (const std::size_t equals = argument.find('=');
                 argument.starts_with("--") && equals != std::string::npos) {
            // The split is at the first "=", so "--list=a=b" has the value "a=b". "--list=" has an
            // empty value, which still counts as given and keeps the next argument from being
            // taken.
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const TOption *option = FindOption(name);
        if (option == nullptr)
            Refuse("unknown option " + argument);
        // The next argument is taken only if it is all digits, so a file name after the option
        // stays a positional word. A value joined with "=" is passed on unchecked for the option's
        // own parser to judge.
        if (option->Value == TOptionValue::OptionalNumber) {
            if (!value && i + 1 < arguments.size() && IsDigits(arguments[i + 1]))
                value = arguments[++i];
        } else if (option->Value == TOptionValue::Required && !value) {
            // The next argument is taken whatever it looks like. That lets "-o -" work, but it
            // also means that "--output --force" names a file "--force".
            if (i + 1 == arguments.size())
                Refuse(std::string(option->Name) + " needs a value");
            value = arguments[++i];
        } else if (option->Value == TOptionValue::None && value) {
            Refuse(std::string(option->Name) + " takes no value");
        }
        // Two lists of grades or levels are one list; any other option given twice is
        // a mistake that must not be settled by silently taking one of the two.
        const auto known = given.find(option->Name);
        // An option without a value is stored with an empty one, so its presence in the map is
        // what counts. A repeatable option given as 1 and then as 2 ends up as "1,2", the same as
        // when it is given once with both.
        if (known == given.end())
            given[option->Name] = value.value_or(std::string());
        else if (option->Repeatable)
            known->second += "," + value.value_or(std::string());
        else
            Refuse(std::string(option->Name) + " is given twice");
    }
    // Answered after the whole pass, so an unknown or malformed option is refused even beside
    // --help, yet before a source is required. With both --help and --version, help wins.
    if (given.contains(Help.Name)) {
        request.Help = true;
        return request;
    }
    if (given.contains(Version.Name)) {
        request.Version = true;
        return request;
    }

    if (positional.empty())
        Refuse("which source: " + SourceNames(" or ") + "?");
    for (const TCommand &command : Commands()) {
        if (positional[0] != command.Name)
            continue;
        // The names in the map came from known options, so FindOption gives an address here, and
        // the search compares that address with the command's list.
        for (const auto &[name, value] : given)
            if (std::find(command.Options.begin(), command.Options.end(), FindOption(name)) ==
                command.Options.end())
                Refuse(std::string(name) + " is no option of " + positional[0]);
        return command.Parse(positional, given);
    }
    // Reached only when no command has that name.
    const TSource *source = FindSource(positional[0]);
    if (source == nullptr)
        Refuse("unknown source \"" + positional[0] + "\"; the sources are " + SourceNames(", "));
    return ParseImport(*source, positional, given);
}

namespace {

// The words of text filled into lines of at most width characters.
std::string Filled(std::string_view text, std::size_t width)
{
    std::string filled, line;
    // A word joins the line if the line, one space and the word still fit. With a width of 10,
    // "aaa bbb" (7) and "cccc" would make 12, so "cccc" starts a new line. A word longer than the
    // width is not cut but gets a line of its own. Sizes are counted in bytes.
    for (const std::string_view word : SplitText(text, ' ')) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            filled += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    // The last line is still pending when the loop ends, so it is added here; the result always
    // ends with a line break.
    return filled + line + "\n";
}

// The names of the options as a sentence: "--a", "--a and --b", "--a, --b and --c".
std::string OptionNames(const std::vector<std::string_view> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last separator replaces the comma, so two names are joined by " and " alone.
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// A source, or two that share their options: the heading with the default files, the
// options, each once, and which of them may come again.
std::string SourceHelp(std::span<const TSource> group)
{
    std::string text;
    for (std::size_t i = 0; i < group.size(); ++i) {
        text += std::string(group[i].Name);
        if (!group[i].DefaultPath.empty())
            text += " (FILE: " + std::string(group[i].DefaultPath) + ", of the Debian package " +
                    std::string(group[i].Package) + ")";
        // Each heading line but the last ends in "and", so two sources read as one heading above
        // their shared options.
        text += i + 1 == group.size() ? ":\n" : " and\n";
    }
    std::vector<std::string_view> listed;
    std::vector<std::string_view> repeatable;
    for (const TSource &source : group) {
        for (const TOptionUse &use : source.Options) {
            // Duplicates are found by the help text, not by the option's name: two sources that
            // describe one option in the same words show it once, while different wordings are
            // both shown.
            if (std::find(listed.begin(), listed.end(), use.Help) != listed.end())
                continue;
            listed.push_back(use.Help);
            text += use.Help;
            // Compared by name here, so an option described in two wordings is still named once in
            // the closing sentence.
            if (use.Option->Repeatable && std::find(repeatable.begin(), repeatable.end(),
                                                    use.Option->Name) == repeatable.end())
                repeatable.push_back(use.Option->Name);
        }
    }
    if (repeatable.size() == 1)
        text +=
            "  " + OptionNames(repeatable) + " may be given more than once; its lists add up.\n";
    else if (!repeatable.empty())
        text +=
            "  " + OptionNames(repeatable) + " may be given more than once; their lists add up.\n";
    return text + "\n";
}

} // namespace

std::string UsageText()
{
    const std::span<const TSource> sources = Sources();
    std::string text = "Usage: ";
    // "Usage: " has 7 characters, so the size is 7 only before the first source. Later lines are
    // indented by 7 spaces to stand under it; changing the heading means changing both.
    for (const TSource &source : sources)
        text += std::string(text.size() == 7 ? "" : "       ") + "vantoro-import [OPTION]... " +
                std::string(source.Synopsis) + "\n";
    text += "       vantoro-import check [--count] [FILE | --list NAME]\n"
            "       vantoro-import list-folder NAME\n"
            "       vantoro-import lists [--near NAME]\n"
            "       vantoro-import lock -- FOLDER PROGRAM [ARGUMENT]...\n"
            "       vantoro-import remove NAME\n";

    // "from A or B, from C, or from D": the sources described together are joined by "or".
    std::string from;
    // The number of groups has to be known beforehand, because the last one is joined by ", or
    // from ".
    std::size_t groups = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        groups += sources[i].JoinsPrevious ? 0 : 1;
    std::size_t group = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].JoinsPrevious) {
            from += " or ";
        } else {
            ++group;
            // With sources A, B, C and D, where B joins A, there are three groups: "from A", " or
            // B", ", from C", ", or from D". The test for the first group comes first, so that a
            // single group reads "from A" and not ", or from A".
            from += group == 1 ? "from " : group == groups ? ", or from " : ", from ";
        }
        from += sources[i].Description;
    }
    text += Filled("Makes a card list for the Vantoro kanji drill, one \"kanji|reading|meaning\" "
                   "a line, " +
                       from + ".",
                   85);

    text +=
        "\n"
        "Output:\n"
        "  -o, --output FILE       write the list to FILE, not to standard output\n"
        "      --list NAME         write the named list NAME, in the folder of its own\n"
        "                          ~/.local/share/vantoro/lists/NAME (made when missing); a\n"
        "                          replaced list starts again at card 1\n"
        "      --force             replace FILE if it is there (the old or the new, never half)\n"
        "\n"
        "Input:\n"
        "      --max-input SIZE    read at most SIZE bytes from standard input, a pipe or a "
        "device\n"
        "                          (such as 64K, 100M; default 1G); a longer input is an error.\n"
        "                          A regular file is read to the size it has when it is opened\n"
        "      --encoding ENC      utf-8 (LF line ends; the default) or shift-jis (CR LF)\n"
        "      --replace           write a card the list cannot hold as it is with ｜ for \"|\",\n"
        "                          ＝ for \"=\", a space for a line break, 〓 for a character\n"
        "                          Shift-JIS lacks; without it the card is left out\n"
        "\n";
    for (std::size_t begin = 0; begin < sources.size();) {
        // Takes one source and those after it that join it, so begin always stands at the start of
        // a group. Moving begin to end shows each source once and ends the loop.
        std::size_t end = begin + 1;
        while (end < sources.size() && sources[end].JoinsPrevious)
            ++end;
        text += SourceHelp(sources.subspan(begin, end - begin));
        begin = end;
    }
    return text + R"(check (FILE: ./kanjilst.txt):
                          reads the list with the drill's own loader and says, one
                          "FILE:LINE: message" a line, what the drill would read
                          otherwise than meant; it never writes
      --list NAME         check the named list NAME
      --count             print only the number of cards the drill reads

list-folder NAME          print the folder of the named list NAME
lists                     print each named list's name and number of cards, one a line
      --near NAME         print only the names of the lists, those nearest to NAME first
lock -- FOLDER PROGRAM    run PROGRAM in FOLDER holding the folder's lock (.vantoro.lock)
                          until it ends; exits 2 when a drill holds it, else as PROGRAM
remove NAME               remove the named list NAME, its folder and the files Vantoro
                          makes there; exits 2 when it is open or holds other files

  -h, --help              show this help
      --version           show the version

Exit status: 0 when every card was written, 1 when cards or lines were left out (each
is reported), 2 when nothing was written (an error). check: 0 when nothing was found,
1 when something was, 2 when the list cannot be read. lists: 0 when every list was
counted, 1 when one was not (each is reported), 2 when the lists folder cannot be read.
A list name has letters, digits, "-", "_" and "." and does not start with "."; any
other exits 2.
)";
}

std::string VersionText()
{
    return std::string("vantoro-import ") + VantoroVersion + "\n";
}

} // namespace Vantoro::Import
