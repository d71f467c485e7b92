/*
 * Decides from the arguments whether the program runs or only prints something. ParseCommandLine
 * sorts them into a TCommandLine, and AnswerCommandLine turns that into text and an exit status,
 * or into an empty optional that lets the program start. The parser leaves argv unchanged and
 * merely steps over Qt's options, so the tables of names must agree with what QApplication takes.
 */
#include "app/commandline.h"

#include "vantoro/version.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>
#include <utility>

namespace Vantoro::App {

namespace {

// Qt's own options, without their leading "-" (Qt takes "--style" as "-style" too). The
// ones that take a value take it as the next argument; -style and -stylesheet also as
// "-style=NAME". The X11 ones are taken by the X11 platform only and are harmless
// elsewhere.
constexpr std::array<std::string_view, 5> QtFlags{"reverse", "testability", "widgetcount", "nograb",
                                                  "dograb"};
// A name listed here makes the parser skip the argument after it. Were it among the flags instead,
// its value would be refused as an unexpected argument.
constexpr std::array<std::string_view, 16> QtOptionsWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "style", "stylesheet",
    // X11
    "display", "geometry", "title", "icon", "name", "visual"};
// The "=" belongs to the prefix, so "-style=NAME" is accepted while "-styles" is refused as
// unknown.
constexpr std::array<std::string_view, 2> QtOptionsJoined{"style=", "stylesheet="};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N> &names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

template <std::size_t N>
bool StartsWithOne(const std::array<std::string_view, N> &prefixes, std::string_view name)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// Starts from a new result, so a history file read earlier on the line is dropped with the rest.
TCommandLine Refused(std::string error)
{
    return {TCommandLine::TAction::Error, std::move(error), {}};
}

} // namespace

TCommandLine ParseCommandLine(int argc, const char *const *argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto answer = TCommandLine::TAction::Run;
        if (arg == "-h" || arg == "--help")
            answer = TCommandLine::TAction::Help;
        else if (arg == "-v" || arg == "--version")
            answer = TCommandLine::TAction::Version;
        else if (arg == "--history" || arg.starts_with("--history=")) {
            // An empty value is refused below, so a History that is not empty means the option was
            // already given.
            if (!line.History.empty())
                return Refused("option '--history' given twice");
            // Steps on to the value, which is taken whatever it looks like: "--history --help"
            // names a file called "--help". At the end of the line the step reaches argc and argv
            // is not read there.
            if (arg == "--history" && ++i == argc)
                return Refused("option '--history' needs a value");
            // "--history=" is 10 characters long, so "--history=log.txt" leaves "log.txt".
            line.History = arg == "--history" ? argv[i] : arg.substr(10);
            if (line.History.empty())
                return Refused("option '--history' needs a file");
        } else if (arg.size() < 2 || arg[0] != '-')
            return Refused("unexpected argument '" + std::string(arg) + "'");
        else {
            // One or two dashes are removed, so "-style" and "--style" both become "style". The
            // size check above guarantees that arg[1] exists. A bare "--" leaves an empty name,
            // which no table holds, and is refused.
            const std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
            if (Contains(QtOptionsWithValue, name)) {
                if (++i == argc)
                    return Refused("option '" + std::string(arg) + "' needs a value");
            } else if (!Contains(QtFlags, name) && !StartsWithOne(QtOptionsJoined, name)) {
                return Refused("unknown option '" + std::string(arg) + "'");
            }
        }
        // The first answer stays: "-v --help" gives Version. Parsing still goes on to the end, so
        // "--help --bogus" is an error rather than help.
        if (line.Action == TCommandLine::TAction::Run)
            line.Action = answer;
    }
    return line;
}

// Printed both within the help and after a refused argument. An option added to the parser has to
// be added here by hand.
std::string UsageText()
{
    return "Usage: vantoro [-h | --help] [-v | --version] [--history FILE] [QT-OPTION]...\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "  --history FILE append a line to FILE for each miss and match\n"
           "  QT-OPTION      one of Qt's own options, such as -platform NAME,\n"
           "                 -style NAME or -reverse, passed on to Qt\n";
}

std::string HelpText()
{
    return "vantoro: a drill for learning kanji. Pick the kanji, the pronunciation and\n"
           "the meaning that belong to one card, and you score a point.\n"
           "\n" +
           UsageText() +
           "\n"
           "The cards are read from kanjilst.txt in the current folder (one card a line:\n"
           "kanji|pronunciation|meaning, in UTF-8 or Shift-JIS), and the settings are\n"
           "written to Vantoro.ini there. The menu entry, vantoro-launcher, starts the\n"
           "drill in ~/.local/share/vantoro. See vantoro(1) for more.\n";
}

std::optional<int> AnswerCommandLine(int argc, const char *const *argv, std::ostream &out,
                                     std::ostream &err)
{
    const TCommandLine line = ParseCommandLine(argc, argv);
    switch (line.Action) {
    case TCommandLine::TAction::Run:
        return std::nullopt;
    case TCommandLine::TAction::Help:
        out << HelpText() << std::flush;
        return ExitAnswered;
    case TCommandLine::TAction::Version:
        out << "vantoro " << VantoroVersion << '\n' << std::flush;
        return ExitAnswered;
    // Leaves the switch for the lines below it, which are reached by errors alone.
    case TCommandLine::TAction::Error:
        break;
    }
    err << "vantoro: " << line.Error << '\n' << UsageText() << std::flush;
    return ExitUsage;
}

} // namespace Vantoro::App
