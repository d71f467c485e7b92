#include "app/editor.h"

#include "base/errors.h"
#include "base/fileio.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <vector>

using namespace Vantoro::Base;

namespace Vantoro::App {

std::string CurrentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    // ERANGE means that the buffer is too small, so it doubles and tries again; another errno is a
    // real failure and is thrown.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw EInOutError(errno);
        buffer.resize(buffer.size() * 2);
    }
    std::string dir(buffer.data());
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string FindProgram(std::string_view name)
{
    const char *const path = std::getenv("PATH");
    // An unset PATH gets the usual folders, but one set to an empty text is a single empty entry,
    // which means the current folder.
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = folders.find(':');
        std::string candidate(folders.substr(0, colon));
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + std::string(name);
        // A folder can pass the X_OK test too, so the file type is checked as well.
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

void StartDetached(const std::string &program, const std::string &argument)
{
    // All the children use is made before the fork: a child of a threaded process may
    // only call functions that are safe in a signal handler.
    char *const argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(argument.c_str()),
                          nullptr};
    sigset_t none;
    sigemptyset(&none);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            ::setsid();
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(0);
    }
    // The child only forks and exits at once; signals that keep interrupting the wait leave
    // it unreaped until the program ends, rather than hang the window.
    for (int interrupted = 0; child > 0 && interrupted <= MaxInterruptions; ++interrupted)
        if (::waitpid(child, nullptr, 0) >= 0 || errno != EINTR)
            break;
}

void EditFile(const std::string &path)
{
    std::string editor = FindProgram("notepad");
    if (editor.empty())
        editor = FindProgram("xdg-open");
    if (!editor.empty())
        StartDetached(editor, path);
}

} // namespace Vantoro::App
