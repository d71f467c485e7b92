#pragma once

// Opening the card list in an editor: the folder the program started in, finding the
// editor on PATH, and starting it detached. Plain POSIX; no window.

#include <string>
#include <string_view>

namespace Vantoro::App {

// The process's current directory, of any length, ending in "/" (a single "/" at the
// root). EInOutError when it cannot be read.
std::string CurrentDirectory();

// The path of an executable file of this name in a folder of PATH, as bytes; empty when
// there is none. An empty entry of PATH stands for the current folder.
std::string FindProgram(std::string_view name);

// Starts a program with one argument, detached, without a shell and in the current
// folder, so the argument's bytes reach it exactly as they are, whatever a folder name
// holds. The program runs as a grandchild in a session of its own: the child that
// starts it ends at once and is reaped here, so no zombie stays and nothing waits for
// the program.
void StartDetached(const std::string &program, const std::string &argument);

// Opens a file in "notepad" where a program of that name is on PATH, otherwise in the
// desktop's default opener; nothing happens when neither is there. The path is one
// argument of the exact bytes of its name: no shell, so nothing in the name can run, and
// no text conversion, which would lose a name that is not UTF-8.
void EditFile(const std::string &path);

} // namespace Vantoro::App
