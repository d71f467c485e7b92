#pragma once

// The tool's arguments: "vantoro-import [OPTION]... SOURCE [FILE]", or
// "vantoro-import check [FILE]", "vantoro-import list-folder NAME", "vantoro-import lists
// [--near NAME]", "vantoro-import lock -- FOLDER PROGRAM [ARGUMENT]..." and
// "vantoro-import remove NAME".

#include "import/cardwriter.h"
#include "import/outputfile.h"
#include "import/sources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantoro::Import {

// What the tool is asked to do: make a list from a source, check a list, name the folder
// of a named list, count the cards of every named list or name the lists nearest to a
// name, run a program in a folder while holding the folder's lock, or remove a named list
// (the last four for the launcher, so that all apply one name rule, one lock and show
// names one way).
enum class TToolCommand { Import, Check, ListFolder, Lists, Lock, Remove };

struct TImportRequest {
    bool Help = false;
    bool Version = false;
    TToolCommand Command = TToolCommand::Import;
    const TSource *Source = nullptr;  // for Import
    std::string InputPath;            // "-": standard input; lock: the folder
    std::vector<std::string> Program; // lock: the program and its arguments
    std::string NearName;             // lists: name only the lists, the nearest to it first
    std::string OutputPath;           // empty or "-": standard output
    std::string ListName;             // a named list to write or check instead of a file; checked
    bool CountOnly = false; // check: print the number of cards the drill reads, nothing else
    bool Force = false;
    std::uint64_t MaxInput = DefaultMaxInput; // bytes read from a stream at most
    TWriteOptions Write;
    TSourceOptions Options;    // of the source's converter
    std::string OnlyKanjiPath; // read into the source's kanji choice by the run

    template <typename T> const T &OptionsAs() const { return Options.As<T>(); }
    template <typename T> T &OptionsAs() { return Options.As<T>(); }
};

// The request of the arguments after the program's name. An unknown option, an option of
// another source, a value out of range, a missing or unknown source, and an option given
// twice raise EImportError; only --grade and --jlpt may come again, and their lists add up.
TImportRequest ParseCommandLine(const std::vector<std::string> &arguments);

std::string UsageText();
std::string VersionText();

} // namespace Vantoro::Import
