#!/usr/bin/env python3
"""Writes import/tablelabels.h: the "Title:" and "Author:" labels that KDE's vocabulary
library puts on the first two lines of the delimited files it exports, in every language it
is translated into.

The labels come from the translations of Debian's package libkeduvocdocument-data. The
table was made so, and is made again the same way when the library gains a language:

    cd /tmp && apt-get download libkeduvocdocument-data
    dpkg-deb -x libkeduvocdocument-data_*.deb kvoc
    scripts/kvtml-labels.py kvoc/usr/share/locale > import/tablelabels.h
    clang-format -i import/tablelabels.h

Nothing of the package is installed, built against or needed at run time: the script reads
the compiled message catalogues (.mo) itself.
"""

import pathlib
import struct
import sys

# The messages as the library's writer of delimited files asks for them: a context, then
# the English text.
MESSAGES = {
    "title": ("@item:intable the title of the document will be written here", "Title:"),
    "author": ("@item:intable the author will be written here", "Author:"),
}


def catalogue(path):
    """The messages of one .mo file: "context\\x04text" or "text" to the translation."""
    data = path.read_bytes()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, originals, translations = struct.unpack(order + "4I", data[4:20])
    messages = {}
    for i in range(count):
        length, at = struct.unpack(order + "2I", data[originals + 8 * i : originals + 8 * i + 8])
        key = data[at : at + length].decode("utf-8")
        length, at = struct.unpack(
            order + "2I", data[translations + 8 * i : translations + 8 * i + 8]
        )
        messages[key] = data[at : at + length].decode("utf-8").split("\0")[0]
    return messages


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kvtml-labels.py LOCALE_FOLDER")
    labels = {name: {english} for name, (_, english) in MESSAGES.items()}
    languages = []
    for mo in sorted(pathlib.Path(sys.argv[1]).glob("*/LC_MESSAGES/libkeduvocdocument.mo")):
        messages = catalogue(mo)
        languages.append(mo.parent.parent.name)
        for name, (context, english) in MESSAGES.items():
            translated = messages.get(context + "\x04" + english, "").strip()
            if translated:
                labels[name].add(translated)

    def rows(name):
        return "\n".join(f'    u"{label}",' for label in sorted(labels[name]))

    print(
        f"""#pragma once

// The labels of the two lines at the head of a delimited file that KDE's vocabulary library
// exports, "Title:" and "Author:" in English and in each of the {len(languages)} languages of
// its translations ({", ".join(languages)}).
// Written by scripts/kvtml-labels.py from Debian's libkeduvocdocument-data: do not edit.

#include <array>

namespace Vantoro::Import {{

inline constexpr std::array<const char16_t *, {len(labels["title"])}> TitleLabels{{
{rows("title")}
}};

inline constexpr std::array<const char16_t *, {len(labels["author"])}> AuthorLabels{{
{rows("author")}
}};

}} // namespace Vantoro::Import"""
    )


if __name__ == "__main__":
    main()
