#pragma once

// A small private-profile (INI) layer: read one key, write one key, keep every other
// byte of the file as it was. Qt-free so the fuzz targets and the core can use it.

#include <chrono>
#include <string>
#include <string_view>

namespace Vantoro::Settings {

// Longest value a read returns, in bytes; longer values are cut there.
inline constexpr std::size_t MaxProfileValue = 1023;

// A UTF-8 byte-order mark, as some editors write at the start of a file. It is not part
// of the first line when reading, and a write keeps it where it is.
inline constexpr std::string_view ProfileByteOrderMark = "\xEF\xBB\xBF";

// How long a writer waits for another writer of the same folder to finish; past it the
// write fails as for an unwritable file, so that a close never hangs.
inline constexpr std::chrono::milliseconds ProfileLockWait{2000};

// Pure forms over the file's bytes, used by the file functions below and the tests. Each
// costs time linear in the file and allocates nothing per line.
std::string ProfileReadValue(std::string_view fileBytes, std::string_view section,
                             std::string_view key);
std::string ProfileWriteValue(std::string_view fileBytes, std::string_view section,
                              std::string_view key, std::string_view value);

// Memory for a file's bytes. A large file gets its memory in huge pages where the system
// allows, because taking 10 MB a 4 KiB page at a time costs more than reading the file.
void *AllocateProfileMemory(std::size_t bytes);
void FreeProfileMemory(void *memory, std::size_t bytes) noexcept;

template <class T> struct TProfileAllocator {
    using value_type = T;
    TProfileAllocator() = default;
    template <class U> TProfileAllocator(const TProfileAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) { return static_cast<T *>(AllocateProfileMemory(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { FreeProfileMemory(p, n * sizeof(T)); }
    template <class U> bool operator==(const TProfileAllocator<U> &) const noexcept { return true; }
};

using TProfileBytes = std::basic_string<char, std::char_traits<char>, TProfileAllocator<char>>;

// The bytes of the regular file at path; empty when it is missing, is not a regular file,
// or cannot be read or held in memory. A file that grows while it is read is read to the
// size it had when it was opened. Never throws.
TProfileBytes ReadProfileFile(const std::string &path) noexcept;

// The value of key in section of the file at path; the empty text when the file, the
// section or the key is missing, or the file cannot be read for whatever reason.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    const std::string &path) noexcept;

// Writes one key in a session of its own. Returns false when the file cannot be written;
// the file is then exactly as it was. A write is whole: the file is either the old one or
// the new one, except where it can only be written in place (see TProfileWriter).
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string &path) noexcept;

// Where the last write of a run found its section: the header's first byte, and the line
// end of the file's first line, which new lines copy. The writes of a close all go to one
// section, so each after the first scans from that header rather than the whole file.
struct TProfileSectionHint {
    bool Known = false;
    std::string Section;
    std::size_t Begin = 0;
    std::string Eol;
};

// A run of writes to one file that is one change of it, and that no other writer can come
// between. It holds flock on the folder that holds the file from before the file is read
// until the writer is destroyed, so two programs closing at once take turns and neither
// replaces the other's values with the ones it read before. The folder is locked rather
// than the file, because a write renames a new file over the old one: a second writer
// would lock another inode. The file is read once; each Write changes the bytes in memory,
// and Commit replaces the file once with all of them, so the file holds either none of the
// writes or all of them.
//
// A link is written through, also one to a file not yet made, except a link another user
// made in a folder that all may write to. Where no new file can be made beside the file
// (a folder the user may not write) or a new file could not keep the file's owner (a file
// of another user), the new bytes are written into the file itself: its owner and mode
// stay, but such a write is not whole if the program dies in the middle of it.
class TProfileWriter {
public:
    explicit TProfileWriter(const std::string &path) noexcept;
    ~TProfileWriter();
    TProfileWriter(const TProfileWriter &) = delete;
    TProfileWriter &operator=(const TProfileWriter &) = delete;

    // Takes one value into the change; false when the file cannot be written at all (it
    // could not be read, or the folder's lock was not had in time) or Commit has run.
    bool Write(std::string_view section, std::string_view key, std::string_view value) noexcept;

    // Replaces the file once with every value written; false when it cannot, and the file is
    // then as it was. Ends the run: later writes and commits return false.
    bool Commit() noexcept;

    // True when the run failed because another writer held the folder's lock for the whole
    // ProfileLockWait.
    bool LockWasHeld() const noexcept { return FLockHeld; }

private:
    bool Open(const std::string &path);

    int FFolder = -1;     // the folder that holds the file
    int FLock = -1;       // the same folder, open for reading and locked
    std::string FName;    // the file's name in that folder, links followed
    TProfileBytes FBytes; // the file's bytes with the writes so far
    TProfileSectionHint FHint;
    bool FUsable = false;
    bool FChanged = false;
    bool FLockHeld = false;
};

} // namespace Vantoro::Settings
