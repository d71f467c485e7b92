#pragma once

// The sources the importer reads, one row each: its name on the command line, its
// synopsis, its default file and the Debian package that brings it, the options it takes
// with their parsers and help lines, and its converter. The command line, the usage text,
// the run, the fuzz target and the benchmarks take the sources from here, so a new
// source is a converter and one row.

#include "import/importcard.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

class TCardSink;
struct TKanjiChoice;

// How an option takes its value: not at all, always ("--x V" or "--x=V"), or only when
// the next argument is a number ("--header", "--header 2", "--header=2").
enum class TOptionValue { None, Required, OptionalNumber };

struct TOption {
    std::string_view Name;
    TOptionValue Value = TOptionValue::Required;
    // Given again, its lists add up ("--grade 1 --grade 2" is "--grade 1,2"); any other
    // option given twice is refused.
    bool Repeatable = false;
};

// The options one source's converter takes, of the type it takes them in.
class TSourceOptions {
public:
    TSourceOptions() = default;
    template <typename T> static TSourceOptions Of(T options)
    {
        TSourceOptions made;
        made.FValue = std::move(options);
        return made;
    }
    template <typename T> T &As() { return std::any_cast<T &>(FValue); }
    template <typename T> const T &As() const { return std::any_cast<const T &>(FValue); }

private:
    std::any FValue;
};

// A source's use of an option: the line or lines the usage text gives it under the
// source, and what its value does to the source's options. A flag's parser gets an empty
// value; so does "--header" alone. Without a parser the run takes the value: the file of
// OnlyKanjiOption.
struct TOptionUse {
    const TOption *Option = nullptr;
    std::string_view Help;
    std::function<void(std::string_view value, TSourceOptions &options)> Parse;
};

// A file that a source reads itself, and the bytes its converter takes.
struct TSourceFile {
    std::string Path;
    std::string Bytes;
};

// The run's reading of an input file: its input limit, its refusals and its errors.
using TReadInput = std::function<std::string(const std::string &path)>;

struct TSource {
    std::string_view Name;
    std::string_view Synopsis; // after "vantoro-import [OPTION]... "
    // How the usage text's first lines name what the source reads ("from KANJIDIC").
    std::string_view Description;
    // The file read when none is given, the package that brings it and the dictionary's
    // name in the message when it is not there; empty: the file must be given.
    std::string_view DefaultPath{}, Package{}, Dictionary{};
    // The source is described in the usage text together with the one before it, and
    // its options listed once for both: the two files of one dictionary.
    bool JoinsPrevious = false;
    // What the number of a card's place counts in messages: a line of the file, or a note
    // of a deck.
    std::string_view Place = "line";
    std::vector<TOptionUse> Options; // in the order the usage text lists them
    std::function<TSourceOptions()> Defaults{};
    std::function<TImportResult(std::string_view bytes, const TSourceOptions &options)> Convert{};
    // The converter that hands each card to a sink as it reads it, so that the run holds no
    // card of a large source; empty for a source that gives them all at once.
    std::function<TImportResult(std::string_view bytes, const TSourceOptions &options,
                                TCardSink &sink)>
        Stream{};
    // For a source whose argument names no file of its own (a list's name): reads the
    // files it needs by read, keeping in the options what the converter takes beside the
    // bytes, and returns the file that the messages name as the source. Empty: the
    // argument is the file, and the run reads it.
    std::function<TSourceFile(const std::string &argument, const TReadInput &read,
                              TSourceOptions &options)>
        Read{};
    // The kanji choice of a source that chooses kanji, which the run completes with the
    // kanji of --only-kanji's file; empty for the others.
    std::function<TKanjiChoice *(TSourceOptions &options)> KanjiChoice{};
    // Gives the options of a source that inflates its input the input limit, which bounds
    // what it inflates; empty for the others.
    std::function<void(TSourceOptions &options, std::uint64_t maxInput)> InputLimit{};

    const TOptionUse *Use(std::string_view option) const;
};

// Every source, in the order the usage text and the messages name them.
std::span<const TSource> Sources();
const TSource *FindSource(std::string_view name);

// Every option a source may take, each once, in the order their values are read (so that
// of two faulty values the same one is always named).
std::span<const TOption *const> SourceOptions();

// The file of kanji to keep, read by the run, not the command line: a file is read only
// once the output is known to be allowed and the source has been read.
extern const TOption OnlyKanjiOption;

// The first-level parsers that several places need, with the message of a value out of
// range: "--x: "v" is no number from 1 to 9".
int OptionNumber(std::string_view text, std::string_view option, int least, int most);
std::string LowerAscii(std::string_view text);
std::vector<std::string_view> SplitText(std::string_view text, char separator);

} // namespace Vantoro::Import
