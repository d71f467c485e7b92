#pragma once

// The tool's arguments: "vantoro-import [OPTION]... SOURCE [FILE]", or
// "vantoro-import check [FILE]" and "vantoro-import list-folder NAME".

#include "import/anki.h"
#include "import/cardwriter.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "import/kvtml.h"
#include "import/outputfile.h"
#include "import/table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantoro::Import {

enum class TSourceFormat { Kanjidic, Table, Kvtml, Kanjidic2, Anki };

// What the tool is asked to do: make a list from a source, check a list, or name the
// folder of a named list (for the launcher, so both apply one name rule).
enum class TToolCommand { Import, Check, ListFolder };

struct TImportRequest {
    bool Help = false;
    bool Version = false;
    TToolCommand Command = TToolCommand::Import;
    TSourceFormat Format = TSourceFormat::Kanjidic;
    std::string InputPath;  // "-": standard input
    std::string OutputPath; // empty or "-": standard output
    std::string ListName;   // a named list to write or check instead of a file; checked
    bool CountOnly = false; // check: print the number of cards the drill reads, nothing else
    bool Force = false;
    std::uint64_t MaxInput = DefaultMaxInput; // bytes read from a stream at most
    TWriteOptions Write;
    TKanjidicOptions Kanjidic;
    TKanjidic2Options Kanjidic2; // its kanji choice is that of Kanjidic
    std::string OnlyKanjiPath;   // read into the OnlyKanji of both by the program
    TTableOptions Table;
    TKvtmlOptions Kvtml;
    TAnkiOptions Anki;
};

// The request of the arguments after the program's name. An unknown option, an option of
// another source, a value out of range, a missing or unknown source, and an option given
// twice raise EImportError; only --grade and --jlpt may come again, and their lists add up.
TImportRequest ParseCommandLine(const std::vector<std::string> &arguments);

std::string UsageText();
std::string VersionText();

} // namespace Vantoro::Import
