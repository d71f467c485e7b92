#pragma once

// The tool's files: the source read whole, and the card list written in one piece.

#include "base/fd.h"
#include "import/importcard.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantoro::Import {

// A file that cannot be read; carries the system's errno.
class EFileError : public EImportError {
public:
    EFileError(const std::string &path, int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// The most bytes read from a file, standard input, a pipe or a device unless --max-input
// says otherwise: a stream may have no end (/dev/zero, a program still writing), and a
// regular file may claim a size far beyond its data (a sparse file).
inline constexpr std::uint64_t DefaultMaxInput = std::uint64_t(1) << 30;

// A size as the limit's message and the help show it: "1 GiB", "64 KiB", "1000 bytes".
std::string SizeText(std::uint64_t bytes);

// The bytes of the file at path, or of standard input for "-", at most maxInput of them:
// past that EImportError names the limit. A regular file is read up to the size it had
// when it was opened, so a file that is still growing is read as it was, and one whose
// size is over the limit then is refused before a byte is read. A directory is refused.
std::string ReadInputFile(const std::string &path, std::uint64_t maxInput = DefaultMaxInput);

// Raises EImportError when path may not be written: it is there and force is not given,
// it is there and no regular file, it is a link to nowhere, its links loop, or it, or a
// folder on the way to it, is a link that another user made in a folder that everyone may
// write to. Checked before any work, so that a refused output costs nothing.
void CheckOutputFile(const std::string &path, bool force);

// Writes bytes to path as a whole: to a new file beside it that has no name while it is
// written, flushed to the disk, then given the name, so path is always either the old file
// or the new one. A replaced file keeps its permissions (and its owner, where the user may
// give it); a link stays a link and the file it points to is replaced, under the link rule
// of CheckOutputFile for the file and every folder on the way. Without force an existing
// file is never replaced, even one made meanwhile. On failure nothing is left behind and
// EImportError is raised; after a write, the new file that a killed write of path left
// beside it is removed.
void WriteOutputFile(const std::string &path, std::string_view bytes, bool force);

// Makes the folder and each missing one on the way to it, as mkdir -p does, under the link
// rule of CheckOutputFile; EImportError names the folder that could not be made or the link
// that was not followed.
void MakeOutputFolders(const std::string &folder);

// The lock of the folder a drill runs in, taken without waiting for the write of its card
// list and settings, so that no drill starts in between (Base::LockFolder). Without make a
// folder with no lock file gives back no lock (an empty descriptor). EImportError, which
// exits 2, when a drill holds it, saying so, or when the lock file cannot be reached.
Base::TFd LockOutputFolder(const std::string &folder, bool make);

// Writes bytes to standard output; EImportError when they cannot all be written.
void WriteStandardOutput(std::string_view bytes);

// Makes SIGINT, SIGTERM and SIGHUP remove the named new file of a write under way (where
// the file system gives no unnamed one), then end the program by the same signal, with
// its default action. A signal the program was started to ignore stays ignored.
void RemoveNewFileOnEndSignals();

} // namespace Vantoro::Import
