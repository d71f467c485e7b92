#pragma once

// The command line. The program's own options are answered before the window system is
// touched, so they work where there is no display; Qt's own options are left in place for
// QApplication to take; anything else is refused, so a mistyped option never goes
// unnoticed behind an open window.

#include <iosfwd>
#include <optional>
#include <string>

namespace Vantoro::App {

// Exit statuses of the command line: an answered option, and a refused argument.
inline constexpr int ExitAnswered = 0;
inline constexpr int ExitUsage = 2;

struct TCommandLine {
    enum class TAction { Run, Help, Version, Error };
    TAction Action = TAction::Run;
    std::string Error;   // what is wrong, for TAction::Error
    std::string History; // --history FILE: where each miss and match is appended
};

// One wrong argument anywhere makes the whole line an error; otherwise the first of
// --help and --version is answered; with neither, the program runs.
TCommandLine ParseCommandLine(int argc, const char *const *argv);

std::string HelpText();
std::string UsageText();

// Answers --help and --version on out and a refused command line on err, and returns the
// exit status; returns nothing when the program is to start.
std::optional<int> AnswerCommandLine(int argc, const char *const *argv, std::ostream &out,
                                     std::ostream &err);

} // namespace Vantoro::App
