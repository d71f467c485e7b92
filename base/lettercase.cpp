/*
 * Folds only A-Z, byte by byte, and finds a file by its exact name first, then by one scan of the
 * folder that must yield a single folded match.
 */
#include "base/lettercase.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace Vantoro::Base {

namespace {

char AsciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Joined(const std::string &folder, std::string_view name)
{
    std::string path = folder;
    // A folder already ending in a slash gets no second one: "data/" and "data" both give
    // "data/name".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

std::string PathInAnyLetterCase(const std::string &folder, const std::string &name)
{
    std::string exact = Joined(folder, name);
    struct stat info {};
    // A link of that name counts as there, even one to nowhere: it is what the name means.
    if (::lstat(exact.c_str(), &info) == 0)
        return exact;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                   ::closedir);
    if (!dir)
        return exact;
    std::string found;
    int matches = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view other(entry->d_name);
        if (other != name && EqualIgnoringAsciiCase(other, name)) {
            // A second match ends the scan: readdir promises no order, so taking the first would
            // make the choice arbitrary.
            if (++matches > 1)
                return exact;
            // Copied, since the next readdir may overwrite the entry.
            found = other;
        }
    }
    return matches == 1 ? Joined(folder, found) : exact;
}

} // namespace Vantoro::Base
