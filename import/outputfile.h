#pragma once

// The tool's files: the source read whole, and the card list written in one piece.

#include "import/importcard.h"

#include <string>
#include <string_view>

// A file that cannot be read; carries the system's errno.
class EFileError : public EImportError {
public:
    EFileError(const std::string &path, int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// The bytes of the file at path, or of standard input for "-". A directory is refused.
std::string ReadInputFile(const std::string &path);

// Raises EImportError when path may not be written: it is there and force is not given,
// or it is there and no regular file. Checked before any work, so that a refused
// output costs nothing.
void CheckOutputFile(const std::string &path, bool force);

// Writes bytes to path as a whole: to a new file beside it, flushed to the disk, then
// renamed over it, so path is always either the old file or the new one. A replaced
// file keeps its permissions (and its owner, where the user may give it); a link stays
// a link and the file it points to is replaced. Without force an existing file is never
// replaced, even one made meanwhile. On failure nothing is left behind and EImportError
// is raised.
void WriteOutputFile(const std::string &path, std::string_view bytes, bool force);

// Writes bytes to standard output; EImportError when they cannot all be written.
void WriteStandardOutput(std::string_view bytes);
