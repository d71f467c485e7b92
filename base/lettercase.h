#pragma once

// Files copied from systems that find names in any letter case often arrive as
// KANJILST.TXT or VANTORO.INI. A program that looks for its own files in a folder finds
// them the same way: a name that is there is taken as it is; otherwise the one name of the
// folder that equals it with the ASCII letters A-Z and a-z folded, and no other byte, is
// taken in its place. With two or more such names none is taken, since neither can be
// told to be the one meant.

#include <string>
#include <string_view>

namespace Vantoro::Base {

// Whether two names are equal when only the ASCII letters are folded: file names as above,
// and the section and key names of a settings file, which are found in any letter case.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

// The path of name in folder as the rule above finds it: folder + "/" + the name found, or
// folder + "/" + name when the name itself is there, nothing matches, several names match,
// or the folder cannot be listed. A folder of "." gives "./name".
std::string PathInAnyLetterCase(const std::string &folder, const std::string &name);

} // namespace Vantoro::Base
