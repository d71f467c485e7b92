#pragma once

// The tool's run: the arguments made a request, the request carried out (a list made from
// a source, a list checked, a list's folder named) and the exit status, with every message
// the tool gives. The program itself only hands it argv and sets up the end signals.

#include "import/commandline.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

// Where the tool writes: its standard output and standard error, or what stands in for
// them.
class TToolOutput {
public:
    virtual ~TToolOutput() = default;
    // A card list; EImportError when it cannot all be written.
    virtual void WriteList(std::string_view bytes) = 0;
    // The findings, a count, a folder or the help; false when they cannot all be written.
    virtual bool WriteText(std::string_view text) = 0;
    // One message line, its end included.
    virtual void WriteMessage(std::string_view line) = 0;
};

// The process's standard output and standard error.
class TStandardStreams : public TToolOutput {
public:
    void WriteList(std::string_view bytes) override;
    bool WriteText(std::string_view text) override;
    void WriteMessage(std::string_view line) override;
};

// The request of the arguments, or nothing when they are refused: then the reason and a
// pointer to --help have been said, and the exit status is 2.
std::optional<TImportRequest> ParseToolArguments(const std::vector<std::string> &arguments,
                                                 TToolOutput &output);

// Carries out the request and returns the exit status. A list: 0 when every card was
// written, 1 when cards or lines were left out or the list's settings could not be set
// back, 2 when nothing was written. A check: 0 when nothing was found, 1 when something
// was, 2 when the list cannot be read. Every error is said, never thrown.
int RunRequest(const TImportRequest &request, TToolOutput &output);

} // namespace Vantoro::Import
