#pragma once

// A small private-profile (INI) layer: read one key, write one key, keep every other
// byte of the file as it was. Qt-free so the fuzz targets and the core can use it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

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
// or cannot be read or held in memory. Never throws.
TProfileBytes ReadProfileFile(const std::string &path) noexcept;

// The value of key in section of the file at path; the empty text when the file, the
// section or the key is missing, or the file cannot be read for whatever reason.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    const std::string &path) noexcept;

// Writes one key in a session of its own. Returns false when the file cannot be written;
// the file is then exactly as it was. A write is whole: the file is either the old one or
// the new one.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string &path) noexcept;

// A run of writes to one file that no other writer can come between. It holds flock on the
// folder that holds the file from before the file is read until the writer is destroyed,
// so two programs closing at once take turns and neither replaces the other's values with
// the ones it read before. The folder is locked rather than the file, because each write
// renames a new file over the old one: a second writer would lock another inode. The file
// is read once; each Write then replaces it whole, as WritePrivateProfileString does. The
// first failure ends the run: that write and every later one return false, so the file
// holds the writes before it and nothing after.
class TProfileWriter {
public:
    explicit TProfileWriter(const std::string &path) noexcept;
    ~TProfileWriter();
    TProfileWriter(const TProfileWriter &) = delete;
    TProfileWriter &operator=(const TProfileWriter &) = delete;

    bool Write(std::string_view section, std::string_view key, std::string_view value) noexcept;

private:
    bool Open(const std::string &path);

    int FFolder = -1;     // the folder that holds the file
    int FLock = -1;       // the same folder, open for reading and locked
    std::string FName;    // the file's name in that folder, links followed
    TProfileBytes FBytes; // the file's bytes as they are on disk
    bool FExists = false;
    bool FUsable = false;
    mode_t FMode = 0;
    uid_t FOwner = 0;
    gid_t FGroup = 0;
};

// Points of a read and of a write where a test can make the layer fail, as a full memory,
// a failing disk or a killed process would. The hook returns false to fail there.
enum class TProfileStep {
    Allocate,     // before memory for the file's bytes is taken: fails as std::bad_alloc
    Read,         // before the file's bytes are read: fails as a read error (EIO)
    UnnamedFile,  // before the new contents get an unnamed file (O_TMPFILE): false acts as a
                  // file system without them, and a named temporary file is made instead
    BeforeWrite,  // the new file is open and empty
    AfterWrite,   // the new contents are written, not yet synced
    BeforeLink,   // the new file is whole and synced; still unnamed when it can be
    BeforeRename, // the new file has its temporary name, about to replace the file
};

// folder is the open folder of the file; tempName the new file's name in it while it has
// one, else nullptr.
using TProfileStepFn = bool (*)(TProfileStep step, int folder, const char *tempName);
void SetProfileStepHook(TProfileStepFn fn);

// The write hook stands in for ::write (nullptr restores it), so a test can make the disk
// full or the writes short.
using TProfileWriteFn = long (*)(int fd, const void *buf, unsigned long count);
void SetProfileWriteHook(TProfileWriteFn fn);
