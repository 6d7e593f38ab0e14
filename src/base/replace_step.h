// The replace step: how a run holds its listing, and how its new file takes the old
// one's place without losing a file saved meanwhile.
//
// The new file goes into a temporary file of this run's own, created exclusively in the
// folder of the file it replaces, so that the swap is one step on one file system and two
// runs never share a temporary file. The new file is flushed to the disk first. Where the
// system can, the new file and the old one change places in one step, and then the file
// that came out is compared with what the run read: if it is not the same (an edit was
// saved during the run), they change places again and the saved edit stays. A file system
// that cannot exchange two files gets the check first and a rename after it. A file
// reached through symbolic links is replaced where the links end, and keeps its
// permission bits. Only regular files are stamped or replaced; nothing is written beside
// anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/file_reading.h"

// What a run saw of a file before replacing it: whether it was there, and its size,
// modification time and the hash of its contents.
struct FileStamp {
    bool exists = false;
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds
    uint64_t hash = 0;
    bool odd = false; // there, but no regular file (a FIFO, a device, a folder): never replaced
};

// The advisory locks a run holds on its listing until they go out of scope or the process
// ends. Runs on one listing take turns by its name: the lock file `_tmp.<name>.lock` beside
// it (flock's; on Windows a mutex named after it), which a save over the listing does not
// replace. Where the system locks files, the open listing is locked too (flock's), and the
// run's new listing before it takes the old one's place (`next`): a run that could not
// have the name's lock (no leave to make or open the lock file) still takes turns by
// the file.
struct FileLock {
    intptr_t name = -1;     // the lock on the name
    std::string nameFile;   // its lock file, removed when the lock is let go
    intptr_t handle = -1;   // the open listing
    intptr_t next = -1;     // the new listing
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
};

// This run's own temporary file, open for writing.
struct TemporaryFile {
    std::string name; // as it is reported: the folder as given, then the file's name
    int handle = -1;
    int error = 0; // the system's code (errno) of the last step that failed on it; 0: none
};

// Reads the file whole like readWholeFile, holding an exclusive advisory lock on its name
// and on it first (waiting while another run holds them), and stamps what was read. The
// locks stay with the caller, a missing file's name locked too; a missing file is
// READ_MISSING with a stamp that says so.
ReadResult readLockedFile(const std::string& name, FileBytes& contents, FileStamp& stamp,
                          FileLock& lock);

// Makes the lock on the file go on with the listing once the finished temporary file takes
// its place: the temporary file is locked too, so that a run that opens the new listing
// waits until this one ends, whatever else it still writes. (The lock on the name needs no
// more.)
void extendLockTo(const TemporaryFile& temporary, FileLock& lock);

// Stamps the file as it is now, reading it to hash its contents (a file that cannot be
// read keeps a zero hash; one that is there but no regular file is stamped odd and not
// read).
FileStamp stampFile(const std::string& name);

// Creates a new temporary file in the folder of `target`, never opening one that exists.
// On failure the name says what was tried last.
bool createTemporaryFile(const std::string& target, TemporaryFile& temporary);

// Writes all of `text` to the temporary file, flushes it to the disk and closes it; false
// when any write, the flush or the close fails.
bool writeAndClose(TemporaryFile& temporary, const std::string& text);

// Puts the finished temporary file in place of `target` (a name with no link left to
// follow), unless `target` no longer matches `seen`: no file saved over `target` before
// the swap is lost (where the file system can exchange two files in one step; elsewhere
// the file is checked just before it is renamed over). Where `seen` says there was no
// file, a file made since is never overwritten. The new file gets the permission bits of
// the one it replaces, and the folder is flushed to the disk after. The step removes no
// file but this run's new one and the old one that still matches `seen`: when undoing an
// exchange brings out anything else, that goes back in place, and a file that is none of
// the run's own and cannot go back stays under the temporary name, which the message then
// names. The swap steps of runs in one folder take turns through a lock file there,
// `_tmp.lock`, which needs no leave to read the folder and is removed after; where it
// cannot be had the step goes on alone, as safe but for the wording of its message. On
// failure the target is as it was (or as another program left it), the temporary file is
// removed unless it is so kept, and `failure` holds the messages, a line that says why
// first where the system says so; `reportedName` is the target as the user named it.
bool replaceIfUnchanged(TemporaryFile& temporary, const std::string& target,
                        const FileStamp& seen, const std::string& reportedName,
                        Failure& failure);

// Closes (if still open) and deletes the temporary file.
void removeTemporaryFile(TemporaryFile& temporary);

// Writes all of `text` to the temporary file, which stays open for more; false when a write
// fails.
bool writeToTemporaryFile(TemporaryFile& temporary, const std::string& text);

// The temporary files beside `listing` (in the folder where its links end) that runs no
// longer alive left behind, as `_tmp.<process id>.LST` or `_tmp.<process id>.<n>.LST`:
// their names as the temporary file's are reported, in order. Nothing where the folder
// cannot be read.
std::vector<std::string> leftTemporaryFiles(const std::string& listing);

// The line that says why a step on a file failed, from the system's code for it (errno):
// "Error: no space left on the device\r\n" and the like, a general one for a code
// without a text of its own.
std::string failureReason(int error);

// What a run that cannot read `name` (the image, the listing, a globals file named by the
// user) prints: the line that says why, as failureReason gives it but for a missing file
// ("Error: no such file or directory"), a folder ("Error: rom1 is a folder") and anything
// else that is no regular file, then "Error reading <name>". Without a code, the second
// line alone.
std::string readFailureText(int error, const std::string& name);

// For tests: `atSwap` is called at the moment an edit saved meanwhile is most at risk, just
// before the new file takes the old one's place (`oneStep` false where that follows a
// check, on a file system that cannot exchange two files); `atSwapBack` just before each
// exchange that undoes one; `cannotExchange` makes the run take the check and the rename
// everywhere.
struct ReplaceSeams {
    void (*atSwap)(const std::string& target, bool oneStep) = nullptr;
    void (*atSwapBack)(const std::string& target) = nullptr;
    bool cannotExchange = false;
};
extern ReplaceSeams replaceSeams;
