#pragma once

// Points of the file module where a test, a fuzz target or a benchmark looks in: it can
// make a read or a replacement fail as a full memory, a failing disk or a killed process
// would, see the calls that change names on the disk, and stand in for the system's read
// and write.

namespace Vantoro::Base {

// Points of a read and of a replacement where a hook can make it fail; it returns false
// to fail there.
enum class TFileStep {
    Allocate,     // before memory for a file's bytes is taken: fails as std::bad_alloc
    Read,         // before a file's bytes are read: fails as a read error (EIO)
    UnnamedFile,  // before the new contents get an unnamed file (O_TMPFILE): false acts as a
                  // file system without them, and a named new file is made instead
    BeforeWrite,  // the new file is open and empty
    AfterWrite,   // the new contents are written, not yet synced
    BeforeLink,   // the new file is whole and synced; still unnamed when it can be
    BeforeRename, // a named new file (made named, not linked) is about to replace the file
    Replaced,     // the new bytes are in place; the folder is not yet synced
    InPlace,      // before the new bytes are written into the file itself
};

// The calls of a replacement that change names on the disk, reported just after each is
// made, so a test can see their order and count them. It cannot fail or stop a call.
enum class TFileCall {
    LinkTemp,     // the unnamed new file got a temporary name
    LinkNew,      // the unnamed new file got the file's name, where no file was
    Rename,       // the new file was renamed over the file (or to its name)
    Unlink,       // a named new file was removed after a failure
    WriteInPlace, // the new bytes were written into the file itself
    SyncFolder,   // the folder was fsync'ed
    UnlinkStray,  // the new file that a killed write left beside the file was removed
};

// folder is the open folder of the file; tempName the new file's name in it while it has
// one, else nullptr.
using TFileStepFn = bool (*)(TFileStep step, int folder, const char *tempName);
using TFileCallFn = void (*)(TFileCall call);
// Stand in for ::write and ::read, so a test can make the disk full, the writes short, or
// a file change between two reads.
using TFileWriteFn = long (*)(int fd, const void *buffer, unsigned long count);
using TFileReadFn = long (*)(int fd, void *buffer, unsigned long count);

// A member left nullptr is no hook: the step goes on, the call is not reported, the
// system's own read or write is made.
struct TFileHooks {
    TFileStepFn Step = nullptr;
    TFileCallFn Call = nullptr;
    TFileWriteFn Write = nullptr;
    TFileReadFn Read = nullptr;
};

// Puts all four hooks in place at once; SetFileHooks({}) takes them all away.
void SetFileHooks(const TFileHooks &hooks);

} // namespace Vantoro::Base
