// The few calls in which POSIX and Windows differ, each a small function here with one
// body in platform_posix.cpp and one in platform_windows.cpp (the build takes the one
// file of its system). Nothing else in the tool asks which system it runs on.
//
// Files are named as the user named them; open files are the C library's numbers, and a
// lock is the system's handle of it as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// ---- Looking at files ----

// What the run needs to know of a file.
struct FileFacts {
    uint64_t size = 0;
    int64_t modified = 0; // in the system's own unit; only ever compared
    uint64_t volume = 0;  // the file system and the file's number on it: which file it is
    uint64_t index = 0;
    unsigned mode = 0; // permission bits
    bool isDirectory = false;
    bool isRegular = false;
};

enum FactsResult { FACTS_OK, FACTS_MISSING, FACTS_FAILED };

// The file the name stands for, or with `followLink` false the name's own entry (a link
// is then no regular file; Windows follows the links of a name itself either way).
FactsResult pathFacts(const std::string& name, FileFacts& facts, bool followLink = true);

bool openFileFacts(int file, FileFacts& facts);

inline bool sameFile(const FileFacts& a, const FileFacts& b) {
    return a.volume == b.volume && a.index == b.index;
}

// Opens a regular file to be read, sharing it with programs that replace it meanwhile;
// anything else is refused (errno EISDIR for a folder, else EINVAL) without waiting, as an
// open of a FIFO would.
int openRegular(const std::string& name, bool followLink = true);

// Creates a new file that only this run may read or write, never opening one that exists
// (errno EEXIST).
int createNewFile(const std::string& name);

// One read or write moves at most this much, whatever the system's count type.
inline unsigned ioPiece(size_t left) {
    const size_t most = size_t(1) << 30;
    return static_cast<unsigned>(left < most ? left : most);
}

bool syncFile(int file);

// The folder's entries to the disk ("" for the current folder), where the system can.
void syncFolder(const std::string& folder);

// The permission bits a new file gets.
unsigned creationMode();

// Removes the file, a read-only one too; whether it went is not looked at.
void removeFile(const std::string& name);

// The characters that separate folders in a name.
extern const char* const NAME_SEPARATORS;

// Whether a file's name may start with '/' (where paths do), so that such an argument is
// not always an option.
bool namesMayStartWithSlash();

// ---- Locks ----

// How many times a lock is taken again after its file was replaced or removed meanwhile.
const int LOCK_TRIES = 100;

// The lock that runs on one listing take turns by for the whole run, keyed on a name
// (the listing's lock file, beside it) rather than on the file that a save replaces:
// waited for and taken; -1 where none can be had. POSIX: flock's on the lock file itself,
// made where it is missing; Windows: a mutex named after the name's full path, with no
// file made. unlockName lets go (and removes the lock file).
intptr_t lockName(const std::string& lockFile);
void unlockName(const std::string& lockFile, intptr_t handle);

// Whether a run also holds flock's lock on the open listing itself, and on its new listing
// before that takes the old one's place (lockOpenFile, lockNewFile): runs that could not
// have the lock on the name still take turns by the file.
extern const bool LOCK_HOLDS_FILE;

// Waits for and takes flock's exclusive lock on the open file (true where there are none
// to take).
bool lockOpenFile(int file);

// The lock on a file of this run's own, which no one else holds yet; -1 where locks are
// not on files, or none can be had.
intptr_t lockNewFile(const std::string& name);

void releaseLockHandle(intptr_t handle);

// The lock file that the swap steps in one folder take turns by, waited for and taken;
// -1 without one. unlockSwapStep removes the file and lets go.
int lockSwapStep(const std::string& lockFile);
void unlockSwapStep(const std::string& lockFile, int handle);

// ---- Putting a file in place ----

// How a step that puts a file in place went.
enum StepResult {
    STEP_DONE,
    STEP_CHANGED,     // the target is not where it was expected (gone, or made meanwhile)
    STEP_UNSUPPORTED, // the file system cannot take this step: take the checked rename
    STEP_BUSY,        // another program holds the target (Windows)
    STEP_FAILED,      // anything else, with the system's code
    STEP_KEPT,        // changed, and what came out stays under the temporary name
};

// Renames `from` over `to`.
StepResult moveOver(const std::string& from, const std::string& to, int& failure);

// The first file at a name, never over one made meanwhile.
StepResult placeNew(const std::string& from, const std::string& to, int& failure);

// The two files change places in one step where the system can.
StepResult swapFiles(const std::string& file, const std::string& target, int& failure);

// Whether the system's code says the disk quota is used up.
bool isQuotaError(int error);

// ---- The process ----

long processId();

// Whether a process with the id is running (one of another user too).
bool processAlive(long id);

// The local time of the moment, through the system's thread-safe call.
void toLocalTime(std::time_t moment, std::tm& local);

// Standard output passes every byte as it is (no CR put in front of LF).
void useBinaryStandardOutput();

// A file size limit makes a write fail (and be reported), and a console closed early (a
// pipe whose reader has gone) a write to it fail, instead of ending the process.
void ignoreWriteSignals();

// After a write to standard output failed (its error flag set): where the reader has gone
// (a closed pipe), the rest of the run's console output goes to the null device, so that
// no more writes are tried on the pipe. Any other failure changes nothing but the flag,
// which is cleared for the next write to set again.
void dropClosedConsole();
