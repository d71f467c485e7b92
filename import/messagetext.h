#pragma once

// Text that goes to the terminal: file names and messages with no control character in
// them, since a line break in a name could forge a line of the summary and an escape
// sequence could rewrite the screen.

#include <QString>

#include <string_view>

namespace Vantoro::Import {

// A file name as messages show it: as it is when it holds only printable UTF-8;
// otherwise in double quotes, with control characters as C escapes ("\n", "\x1b",
// "\u009b" for the C1 controls), a byte that is not UTF-8 as "\xff", and "\"" and "\\"
// escaped.
QString ShownName(std::string_view name);

// The text with every control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) as a
// C escape, as in ShownName; everything else as it is.
QString WithoutControls(const QString &text);

} // namespace Vantoro::Import
