#pragma once

// The tool's arguments: "vantoro-import [OPTION]... SOURCE [FILE]".

#include "import/cardwriter.h"
#include "import/kanjidic.h"
#include "import/kvtml.h"
#include "import/outputfile.h"
#include "import/table.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TSourceFormat { Kanjidic, Table, Kvtml };

struct TImportRequest {
    bool Help = false;
    bool Version = false;
    TSourceFormat Format = TSourceFormat::Kanjidic;
    std::string InputPath;  // "-": standard input
    std::string OutputPath; // empty or "-": standard output
    bool Force = false;
    std::uint64_t MaxInput = DefaultMaxInput; // bytes read from a stream at most
    TWriteOptions Write;
    TKanjidicOptions Kanjidic;
    std::string OnlyKanjiPath; // read into Kanjidic.OnlyKanji by the program
    TTableOptions Table;
    TKvtmlOptions Kvtml;
};

// The request of the arguments after the program's name. An unknown option, an option of
// another source, a value out of range, a missing or unknown source raise EImportError.
TImportRequest ParseCommandLine(const std::vector<std::string> &arguments);

std::string UsageText();
std::string VersionText();
