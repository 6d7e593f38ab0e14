// File access without line-end translation, the lock on the listing, and the checked swap
// of the output file. What POSIX and Windows do differently stays in the first part.
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

// Files stay the run's own: a process started meanwhile (by a test, say) does not inherit
// them, nor with them the lock on the listing.
#ifdef _WIN32
const int OPEN_FLAGS = O_BINARY | _O_NOINHERIT;
#else
const int OPEN_FLAGS = O_BINARY | O_CLOEXEC;
#endif

namespace {

// A 64-bit hash of a file's bytes: four running hashes over 32 bytes at a time (multiply
// and rotate, eight bytes each), so that the processor works on them side by side, then
// merged, with the rest eight and then one byte at a time. It only has to notice a
// change, not resist one made on purpose. A file read in pieces is hashed piece by piece:
// every piece but the last is a whole HASH_PIECE.
const uint64_t HASH_START = 14695981039346656037ull;
const size_t HASH_PIECE = 65536;
const uint64_t HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;

uint64_t mixValue(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * HASH_MULTIPLIER;
    return hash << 29 | hash >> 35;
}

uint64_t mixWord(uint64_t hash, const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return mixValue(hash, word);
}

uint64_t hashBytes(uint64_t hash, const char* bytes, size_t length) {
    size_t i = 0;
    if (length >= 32) {
        uint64_t a = hash, b = hash + 1, c = hash + 2, d = hash + 3;
        for (; i + 32 <= length; i += 32) {
            a = mixWord(a, bytes + i);
            b = mixWord(b, bytes + i + 8);
            c = mixWord(c, bytes + i + 16);
            d = mixWord(d, bytes + i + 24);
        }
        hash = mixValue(mixValue(mixValue(a, b), c), d);
    }
    for (; i + 8 <= length; i += 8) hash = mixWord(hash, bytes + i);
    for (; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * HASH_MULTIPLIER;
    return hash;
}

// The hash of a whole buffer, as a file read in pieces gets it.
uint64_t hashText(const char* bytes, size_t length) {
    uint64_t hash = HASH_START;
    for (size_t at = 0; at < length; at += HASH_PIECE)
        hash = hashBytes(hash, bytes + at, length - at < HASH_PIECE ? length - at : HASH_PIECE);
    return hash;
}

// ---- The system's part ----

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

bool sameFile(const FileFacts& a, const FileFacts& b) {
    return a.volume == b.volume && a.index == b.index;
}

// How many names a run tries for its temporary file, how many times it takes a lock again
// after its file was replaced or removed, and how many links it follows.
const int TEMPORARY_NAME_TRIES = 100;
const int LOCK_TRIES = 100;
const int LINK_HOPS = 40;

// The names of a run's temporary files: TEMPORARY_PREFIX, the process id, for all but the
// first name a number, then TEMPORARY_SUFFIX. The lock of the swap step is beside them.
const char* const TEMPORARY_PREFIX = "_tmp.";
const char* const TEMPORARY_SUFFIX = ".LST";
const char* const SWAP_LOCK_NAME = "_tmp.lock";

// How a step that puts a file in place went.
enum StepResult {
    STEP_DONE,
    STEP_CHANGED,     // the target is not where it was expected (gone, or made meanwhile)
    STEP_UNSUPPORTED, // the file system cannot take this step: take the checked rename
    STEP_BUSY,        // another program holds the target (Windows)
    STEP_FAILED,      // anything else, with the system's code
    STEP_KEPT,        // changed, and what came out stays under the temporary name
};

#ifdef _WIN32

// Windows: a replace waits this long for a program that holds the target, a few times.
const int MOVE_TRIES = 5;
const DWORD MOVE_RETRY_MILLISECONDS = 200;

// The few system codes a message has a text for, as the C library's codes.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return 0;
    }
}

FactsResult handleFacts(HANDLE handle, FileFacts& facts) {
    facts = FileFacts();
    // A console, a pipe or a printer port: none of it is read or replaced.
    if (GetFileType(handle) != FILE_TYPE_DISK) return FACTS_OK;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return FACTS_FAILED;
    facts.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    facts.modified = static_cast<int64_t>(
        static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
        info.ftLastWriteTime.dwLowDateTime);
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    facts.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.isRegular = !facts.isDirectory;
    return FACTS_OK;
}

// The file the name stands for; Windows follows the links of a name itself either way.
FactsResult pathFacts(const std::string& name, FileFacts& facts, bool = true) {
    // Asking for the attributes only never meets another program's sharing mode.
    HANDLE handle = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? FACTS_MISSING : FACTS_FAILED;
    }
    FactsResult result = handleFacts(handle, facts);
    CloseHandle(handle);
    return result;
}

bool openFileFacts(int file, FileFacts& facts) {
    return handleFacts(reinterpret_cast<HANDLE>(_get_osfhandle(file)), facts) == FACTS_OK;
}

// Opened to be read, sharing everything: an editor may still save over the file (by
// replacing it, as many do) while the run reads it. Anything but a file on a disk is
// refused (errno EINVAL); so is a folder, which CreateFile opens for no one who does not
// ask for it.
int openRegular(const std::string& name, bool = true) {
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = EINVAL;
        return -1;
    }
    int file = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (file < 0) CloseHandle(handle);
    return file;
}

// Windows replaces no file that a process holds open, so a run cannot keep the listing
// open to lock it: the lock is a mutex named after the listing's full name instead, which
// the system gives up for the run when it ends.
const bool LOCK_HOLDS_FILE = false;

void lockByName(const std::string& name, FileLock& lock) {
    std::error_code error;
    std::string key = std::filesystem::absolute(name, error).lexically_normal().string();
    for (char& c : key) {
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    char mutexName[64];
    std::snprintf(mutexName, sizeof mutexName, "Local\\korvand-listing-%016llx",
                  static_cast<unsigned long long>(hashBytes(HASH_START, key.data(), key.size())));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName);
    if (mutex == nullptr) return; // no lock: the check before the swap still guards
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    lock.handle = reinterpret_cast<intptr_t>(mutex);
}

bool lockOpenFile(int) {
    return true;
}

// The name stays locked whatever file it holds.
void lockNewFile(const std::string&, FileLock&) {}

void releaseLock(FileLock& lock) {
    if (lock.handle == -1) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(lock.handle);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    lock.handle = -1;
}

unsigned creationMode() {
    return 0666;
}

bool syncFile(int file) {
    return _commit(file) == 0;
}

// The folder's entries go to the disk with the files they name (the moves write through).
void syncFolder(const std::string&) {}

// Runs on one listing already take turns by its name (the mutex above), swap step and all.
int lockSwapStep(const std::string&) {
    return -1;
}

void unlockSwapStep(const std::string&, int) {}

// A read-only file is deleted too.
void removeFile(const std::string& name) {
    SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(name.c_str());
}

bool busyError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// MoveFileEx puts the new file in place in one step, also over a read-only one (whose
// attribute the new file has by then); a program that holds the target gets a few short
// waits to let go.
StepResult moveOver(const std::string& from, const std::string& to, int& failure) {
    for (int attempt = 1;; ++attempt) {
        DWORD attributes = GetFileAttributesA(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            failure = EISDIR;
            return STEP_FAILED;
        }
        bool readOnly =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (readOnly) SetFileAttributesA(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (MoveFileExA(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return STEP_DONE;
        DWORD error = GetLastError();
        if (readOnly) SetFileAttributesA(to.c_str(), attributes);
        failure = errnoOf(error);
        if (!busyError(error)) return STEP_FAILED;
        if (attempt == MOVE_TRIES) return STEP_BUSY;
        Sleep(MOVE_RETRY_MILLISECONDS);
    }
}

// The first file at a name: MoveFileEx without leave to replace fails where a file is.
StepResult placeNew(const std::string& from, const std::string& to, int& failure) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return STEP_DONE;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return STEP_CHANGED;
    failure = errnoOf(error);
    return STEP_FAILED;
}

// ReplaceFile puts `file` in place of `target` and the old target under a backup name,
// which it then leaves for the name `file` had. Each file keeps its own read-only
// attribute (ReplaceFile would give the new file the old one's, and takes no read-only
// file). A program that holds the target gets a few short waits, as with MoveFileEx.
StepResult swapFiles(const std::string& file, const std::string& target, int& failure) {
    DWORD fileAttributes = GetFileAttributesA(file.c_str());
    DWORD targetAttributes = GetFileAttributesA(target.c_str());
    if (targetAttributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return STEP_CHANGED;
        failure = errnoOf(error);
        return STEP_FAILED;
    }
    std::string backup = file + ".old";
    const DWORD READ_ONLY = FILE_ATTRIBUTE_READONLY;
    SetFileAttributesA(file.c_str(), fileAttributes & ~READ_ONLY);
    SetFileAttributesA(target.c_str(), targetAttributes & ~READ_ONLY);
    auto keepAttributes = [&](DWORD atTarget, DWORD atFile) {
        SetFileAttributesA(target.c_str(), atTarget);
        SetFileAttributesA(file.c_str(), atFile);
    };
    for (int attempt = 1;; ++attempt) {
        if (ReplaceFileA(target.c_str(), file.c_str(), backup.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            if (!MoveFileExA(backup.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) {
                // Both back where they were: the new file under its name, the old in place.
                failure = errnoOf(GetLastError());
                ReplaceFileA(target.c_str(), backup.c_str(), file.c_str(),
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
                keepAttributes(targetAttributes, fileAttributes);
                return STEP_FAILED;
            }
            keepAttributes(fileAttributes, targetAttributes);
            return STEP_DONE;
        }
        DWORD error = GetLastError();
        failure = errnoOf(error);
        switch (error) {
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            // The old file is under the backup name. When it cannot go back, a file was
            // saved in its place meanwhile, which replaces it as the save meant to.
            if (MoveFileExA(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) break;
            removeFile(backup);
            keepAttributes(targetAttributes, fileAttributes);
            return STEP_CHANGED;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            keepAttributes(targetAttributes, fileAttributes);
            return STEP_CHANGED;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_CALL_NOT_IMPLEMENTED:
            keepAttributes(targetAttributes, fileAttributes);
            return STEP_UNSUPPORTED;
        default:
            if (busyError(error) && attempt < MOVE_TRIES) {
                Sleep(MOVE_RETRY_MILLISECONDS);
                continue;
            }
        }
        keepAttributes(targetAttributes, fileAttributes);
        return busyError(error) ? STEP_BUSY : STEP_FAILED;
    }
}

long processId() {
    return _getpid();
}

// A process that cannot be opened for lack of rights is still there.
bool processAlive(long id) {
    if (id <= 0 || static_cast<unsigned long>(id) > 0xFFFFFFFFul) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

#else

// Where the C library names no flags for renameat2, the kernel's values.
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

FactsResult statFacts(const struct stat& status, FileFacts& facts) {
    facts.size = static_cast<uint64_t>(status.st_size);
    facts.modified =
        static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    facts.volume = static_cast<uint64_t>(status.st_dev);
    facts.index = static_cast<uint64_t>(status.st_ino);
    facts.mode = status.st_mode & 0777;
    facts.isDirectory = S_ISDIR(status.st_mode);
    facts.isRegular = S_ISREG(status.st_mode);
    return FACTS_OK;
}

// The file the name stands for, or with `followLink` false the name's own entry (a link
// is then no regular file).
FactsResult pathFacts(const std::string& name, FileFacts& facts, bool followLink = true) {
    struct stat status;
    int got = followLink ? stat(name.c_str(), &status) : lstat(name.c_str(), &status);
    if (got != 0) return errno == ENOENT ? FACTS_MISSING : FACTS_FAILED;
    return statFacts(status, facts);
}

bool openFileFacts(int file, FileFacts& facts) {
    struct stat status;
    return fstat(file, &status) == 0 && statFacts(status, facts) == FACTS_OK;
}

// Opens a regular file to be read (errno EINVAL for anything else). The type is looked at
// before the file is opened, and again on the open file in case the name changed hands
// between; the open does not wait, as it would for a FIFO without a writer.
int openRegular(const std::string& name, bool followLink = true) {
    FileFacts facts;
    switch (pathFacts(name, facts, followLink)) {
    case FACTS_OK: break;
    case FACTS_MISSING: errno = ENOENT; return -1;
    case FACTS_FAILED: return -1;
    }
    if (!facts.isRegular) {
        errno = EINVAL;
        return -1;
    }
    int file = open(name.c_str(), O_RDONLY | O_NONBLOCK | OPEN_FLAGS | (followLink ? 0 : O_NOFOLLOW));
    if (file < 0) return -1;
    int flags = fcntl(file, F_GETFL);
    if (!openFileFacts(file, facts) || !facts.isRegular || flags < 0 ||
        fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(file);
        errno = EINVAL;
        return -1;
    }
    return file;
}

bool lockOpenFile(int file) {
    int locked;
    do {
        locked = flock(file, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

// The lock is flock's on the listing itself, which the run keeps open until it ends.
const bool LOCK_HOLDS_FILE = true;

void lockByName(const std::string&, FileLock&) {}

// The new listing is this run's own file, which no one else holds yet.
void lockNewFile(const std::string& name, FileLock& lock) {
    int file = open(name.c_str(), O_RDONLY | O_NOFOLLOW | OPEN_FLAGS);
    if (file < 0) return;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        close(file);
        return;
    }
    if (lock.next >= 0) close(static_cast<int>(lock.next));
    lock.next = file;
}

void releaseLock(FileLock& lock) {
    if (lock.handle >= 0) close(static_cast<int>(lock.handle));
    if (lock.next >= 0) close(static_cast<int>(lock.next));
    lock.handle = -1;
    lock.next = -1;
}

unsigned creationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool syncFile(int file) {
    int synced;
    do {
        synced = fsync(file);
    } while (synced != 0 && errno == EINTR);
    return synced == 0;
}

// The folder's entries to the disk: the new name, the old file's gone. A file system that
// cannot flush a folder has nothing more to do.
void syncFolder(const std::string& folder) {
    int file = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | OPEN_FLAGS);
    if (file < 0) return;
    fsync(file);
    close(file);
}

// The swap step of one run at a time in the folder: the lock on the listing is on the
// file, and a file saved over it meanwhile is a new one, which a second run can lock
// while the first still works; their exchanges, compares and exchanges back should not
// interleave. The lock is flock's on a file of its own in the folder, which a run may
// make where it may not read the folder (mode 333). Whoever holds it removes it when done,
// so a run that waited for it looks whether it still has the name, else takes the new
// one. Without a lock (a file system without flock) the step goes on alone.
int lockSwapStep(const std::string& folder) {
    const std::string name = folder + SWAP_LOCK_NAME;
    for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
        int file = open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | OPEN_FLAGS, 0666);
        if (file < 0) return -1;
        FileFacts held, current;
        if (!openFileFacts(file, held) || !held.isRegular || !lockOpenFile(file)) {
            close(file);
            return -1;
        }
        if (pathFacts(name, current, false) == FACTS_OK && sameFile(held, current)) return file;
        close(file);
    }
    return -1;
}

void unlockSwapStep(const std::string& folder, int file) {
    if (file < 0) return;
    unlink((folder + SWAP_LOCK_NAME).c_str());
    close(file);
}

void removeFile(const std::string& name) {
    unlink(name.c_str());
}

StepResult moveOver(const std::string& from, const std::string& to, int& failure) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return STEP_DONE;
    failure = errno;
    return STEP_FAILED;
}

// renameat2 through the system call, which the C library may not wrap; ENOSYS where the
// system has none.
int renameWithFlags(const std::string& from, const std::string& to, unsigned flags) {
#ifdef SYS_renameat2
    return static_cast<int>(
        syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
#else
    (void)from, (void)to, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

// What a file system that lacks a renameat2 flag (or the call) answers.
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// The first file at a name, never over one made meanwhile: a rename that refuses to
// replace, or else a second name made for the file (which fails where one is) and the
// first one removed.
StepResult placeNew(const std::string& from, const std::string& to, int& failure) {
    if (renameWithFlags(from, to, RENAME_NOREPLACE) == 0) return STEP_DONE;
    if (errno == EEXIST) return STEP_CHANGED;
    if (unsupported(errno)) {
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            return STEP_DONE;
        }
        if (errno == EEXIST) return STEP_CHANGED;
        // Some file systems make no second names (EPERM).
        if (unsupported(errno) || errno == EPERM) return STEP_UNSUPPORTED;
    }
    failure = errno;
    return STEP_FAILED;
}

StepResult swapFiles(const std::string& file, const std::string& target, int& failure) {
    if (renameWithFlags(file, target, RENAME_EXCHANGE) == 0) return STEP_DONE;
    if (errno == ENOENT) return STEP_CHANGED;
    if (unsupported(errno)) return STEP_UNSUPPORTED;
    failure = errno;
    return STEP_FAILED;
}

long processId() {
    return static_cast<long>(getpid());
}

// A process of another user is there all the same (EPERM).
bool processAlive(long id) {
    if (id <= 0 || id != static_cast<long>(static_cast<pid_t>(id))) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

#endif

// ---- The same on every system ----

// One read or write moves at most this much, whatever the system's count type.
unsigned ioPiece(size_t left) {
    const size_t most = size_t(1) << 30;
    return static_cast<unsigned>(left < most ? left : most);
}

// Reads up to `most` bytes of the open file from its start; the caller closes it.
ReadResult readOpenFile(int file, size_t most, FileBytes& contents, uint64_t& fileSize) {
    FileFacts facts;
    if (!openFileFacts(file, facts) || !facts.isRegular) return READ_UNREADABLE;
    fileSize = facts.size;
    if (facts.size > SIZE_MAX - 1) return READ_NO_MEMORY;
    size_t length = facts.size < most ? static_cast<size_t>(facts.size) : most;
    contents = allocateText(length);
    if (!contents.data) return READ_NO_MEMORY;
    size_t got = 0;
    while (got < length) {
        auto n = read(file, contents.data.get() + got, ioPiece(length - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < length) return READ_UNREADABLE;
    contents.length = length;
    return READ_OK;
}

// The hash of what the open file holds from where it stands, read piece by piece; 0 when
// it cannot be read.
uint64_t hashOpenFile(int file) {
    uint64_t hash = HASH_START;
    std::unique_ptr<char[]> piece(new char[HASH_PIECE]);
    for (bool more = true; more;) {
        size_t got = 0;
        while (got < HASH_PIECE) {
            auto n = read(file, piece.get() + got, ioPiece(HASH_PIECE - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return 0;
            if (n == 0) {
                more = false;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (got > 0) hash = hashBytes(hash, piece.get(), got);
    }
    return hash;
}

uint64_t hashFile(const std::string& name, bool followLink) {
    int file = openRegular(name, followLink);
    if (file < 0) return 0;
    uint64_t hash = hashOpenFile(file);
    close(file);
    return hash;
}

// Whether the name holds just what `seen` stamped: no file where there was none; else a
// regular file (no link to one) with its size and time, and then its contents, which are
// hashed only when the rest matches.
bool matchesStamp(const std::string& name, const FileStamp& seen) {
    FileFacts facts;
    switch (pathFacts(name, facts, false)) {
    case FACTS_OK: break;
    case FACTS_MISSING: return !seen.exists;
    case FACTS_FAILED: return false;
    }
    if (!seen.exists || seen.odd || !facts.isRegular || facts.size != seen.size ||
        facts.modified != seen.modified)
        return false;
    return hashFile(name, false) == seen.hash;
}

// The permission bits for the new file: the old file's, or for a new one what creating
// it would have given.
unsigned newFileMode(const std::string& target) {
    FileFacts facts;
    return pathFacts(target, facts) == FACTS_OK ? facts.mode : creationMode();
}

// The folder part of a name, with its separator ("" for a name without one).
std::string folderOf(const std::string& name) {
#ifdef _WIN32
    size_t separator = name.find_last_of("/\\");
#else
    size_t separator = name.find_last_of('/');
#endif
    return separator == std::string::npos ? "" : name.substr(0, separator + 1);
}

// The process id in a name made as a temporary file's, `_tmp.<id>.LST` or
// `_tmp.<id>.<n>.LST`; 0 for any other name.
long temporaryFileOwner(const std::string& name) {
    const size_t prefix = std::strlen(TEMPORARY_PREFIX), suffix = std::strlen(TEMPORARY_SUFFIX);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, TEMPORARY_PREFIX) != 0 ||
        name.compare(name.size() - suffix, suffix, TEMPORARY_SUFFIX) != 0)
        return 0;
    const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    const size_t dot = middle.find('.');
    const std::string id = middle.substr(0, dot);
    const std::string number = dot == std::string::npos ? "1" : middle.substr(dot + 1);
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(id) || !digits(number)) return 0;
    unsigned long long value = std::strtoull(id.c_str(), nullptr, 10);
    return value <= LONG_MAX ? static_cast<long>(value) : 0;
}

void atSwap(const std::string& target, bool oneStep) {
    if (replaceSeams.atSwap) replaceSeams.atSwap(target, oneStep);
}

// Exchanges the two back, and tells whether what came out of the target's place is this
// run's new file (`mine`).
bool swapBack(const std::string& file, const std::string& target, const FileFacts& mine,
              int& failure, StepResult& swapped) {
    if (replaceSeams.atSwapBack) replaceSeams.atSwapBack(target);
    swapped = swapFiles(file, target, failure);
    FileFacts now;
    return swapped == STEP_DONE && pathFacts(file, now, false) == FACTS_OK && sameFile(now, mine);
}

// After an exchange that brought out a file other than the one the run read: puts that
// file back in place and leaves this run's new file under its temporary name, to be
// removed (STEP_CHANGED). What the exchange back takes out of the target's place is
// compared with what the run put there: anything else (a file saved meanwhile, or another
// run's new file where runs do not take turns) goes back in place by one more exchange.
// The file under the temporary name is then none of this run's and is kept (STEP_KEPT):
// it is never removed, whoever may have meant to replace it. Where the target is gone (or
// cannot be exchanged), the file that came out goes back only where no file stands.
StepResult undoSwap(const std::string& file, const std::string& target, const FileFacts& mine,
                    int& failure) {
    StepResult swapped;
    if (swapBack(file, target, mine, failure, swapped)) return STEP_CHANGED;
    if (swapped != STEP_DONE) return placeNew(file, target, failure) == STEP_DONE ? STEP_CHANGED : STEP_KEPT;
    if (swapBack(file, target, mine, failure, swapped)) return STEP_CHANGED;
    return STEP_KEPT;
}

// Swaps the new file in for the old one and then looks at what came out.
StepResult swapIn(const std::string& file, const std::string& target, const FileStamp& seen,
                  int& failure) {
    FileFacts mine;
    if (replaceSeams.cannotExchange || pathFacts(file, mine, false) != FACTS_OK)
        return STEP_UNSUPPORTED;
    atSwap(target, true);
    StepResult swapped = swapFiles(file, target, failure);
    if (swapped != STEP_DONE) return swapped;
    if (!matchesStamp(file, seen)) return undoSwap(file, target, mine, failure);
    removeFile(file);
    return STEP_DONE;
}

// Where no file stood when the run began: the first file at the name.
StepResult placeFirst(const std::string& file, const std::string& target, int& failure) {
    if (replaceSeams.cannotExchange) return STEP_UNSUPPORTED;
    atSwap(target, true);
    return placeNew(file, target, failure);
}

// A file system that can neither exchange two files nor refuse to replace one: the check,
// then the rename. An edit saved between the two is lost.
StepResult checkThenMove(const std::string& file, const std::string& target,
                         const FileStamp& seen, int& failure) {
    if (!matchesStamp(target, seen)) return STEP_CHANGED;
    atSwap(target, false);
    return moveOver(file, target, failure);
}

} // namespace

ReplaceSeams replaceSeams;

void FreeDeleter::operator()(void* block) const {
    std::free(block);
}

FileLock::~FileLock() {
    releaseLock(*this);
}

FileBytes allocateText(size_t capacity) {
    FileBytes bytes;
    bytes.data.reset(static_cast<char*>(std::malloc(capacity + 1)));
    if (bytes.data) bytes.data[capacity] = 0;
    return bytes;
}

ReadResult readFileStart(const std::string& name, size_t most, FileBytes& contents,
                         uint64_t& fileSize) {
    int file = openRegular(name);
    if (file < 0) return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
    ReadResult result = readOpenFile(file, most, contents, fileSize);
    close(file);
    return result;
}

ReadResult readWholeFile(const std::string& name, FileBytes& contents) {
    uint64_t fileSize;
    return readFileStart(name, SIZE_MAX, contents, fileSize);
}

ReadResult readLockedFile(const std::string& name, FileBytes& contents, FileStamp& stamp,
                          FileLock& lock) {
    stamp = FileStamp();
    if (!LOCK_HOLDS_FILE) lockByName(followLinks(name), lock);
    for (int attempt = 0;; ++attempt) {
        int file = openRegular(name);
        if (file < 0) return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
        // Another run may have put a new file in place while this one waited: the lock
        // then belongs to the old file, so take the new one. (A file system without
        // locks still has the check before the swap.)
        FileFacts held, current;
        if (LOCK_HOLDS_FILE && lockOpenFile(file) && attempt < LOCK_TRIES &&
            openFileFacts(file, held) &&
            (pathFacts(name, current) != FACTS_OK || !sameFile(held, current))) {
            close(file);
            continue;
        }
        uint64_t fileSize;
        ReadResult result = readOpenFile(file, SIZE_MAX, contents, fileSize);
        if (result != READ_OK || !openFileFacts(file, held)) {
            close(file);
            return result == READ_OK ? READ_UNREADABLE : result;
        }
        stamp.exists = true;
        stamp.size = contents.length;
        stamp.modified = held.modified;
        stamp.hash = hashText(contents.data.get(), contents.length);
        if (LOCK_HOLDS_FILE)
            lock.handle = file;
        else
            close(file);
        return READ_OK;
    }
}

FileStamp stampFile(const std::string& name) {
    FileStamp stamp;
    FileFacts facts;
    if (pathFacts(name, facts) != FACTS_OK) return stamp;
    stamp.exists = true;
    if (!facts.isRegular) {
        stamp.odd = true;
        return stamp;
    }
    stamp.size = facts.size;
    stamp.modified = facts.modified;
    stamp.hash = hashFile(name, true);
    return stamp;
}

void extendLockTo(const TemporaryFile& temporary, FileLock& lock) {
    if (LOCK_HOLDS_FILE) lockNewFile(temporary.name, lock);
}

std::string followLinks(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path path = name;
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path.string();
        fs::path next = fs::read_symlink(path, error);
        if (error) return path.string();
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return name;
}

bool createTemporaryFile(const std::string& target, TemporaryFile& temporary) {
    std::string stem = folderOf(target) + TEMPORARY_PREFIX + std::to_string(processId());
    for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
        temporary.name = n == 0 ? stem + TEMPORARY_SUFFIX : stem + "." + std::to_string(n) + TEMPORARY_SUFFIX;
        temporary.handle =
            open(temporary.name.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, 0600);
        if (temporary.handle >= 0) return true;
        temporary.error = errno;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool writeAndClose(TemporaryFile& temporary, const std::string& text) {
    bool ok = writeToTemporaryFile(temporary, text);
    if (ok && !syncFile(temporary.handle)) {
        temporary.error = errno;
        ok = false;
    }
    if (close(temporary.handle) != 0 && ok) {
        temporary.error = errno;
        ok = false;
    }
    temporary.handle = -1;
    return ok;
}

bool replaceIfUnchanged(TemporaryFile& temporary, const std::string& target,
                        const FileStamp& seen, const std::string& reportedName,
                        Failure& failure) {
    failure.status = STATUS_OUTPUT;
    std::string replacing = formatText("Error replacing %s\r\n", reportedName.c_str());
    if (seen.odd) {
        removeTemporaryFile(temporary);
        failure.message = replacing;
        return false;
    }
    chmod(temporary.name.c_str(), newFileMode(target));
    int error = 0;
    int swapLock = lockSwapStep(folderOf(target));
    StepResult result = seen.exists ? swapIn(temporary.name, target, seen, error)
                                    : placeFirst(temporary.name, target, error);
    if (result == STEP_UNSUPPORTED) result = checkThenMove(temporary.name, target, seen, error);
    unlockSwapStep(folderOf(target), swapLock);
    switch (result) {
    case STEP_DONE:
        syncFolder(folderOf(target));
        failure.status = STATUS_OK;
        return true;
    case STEP_CHANGED:
        failure.message =
            formatText("Error: %s changed during this run, so it is left as it is\r\n",
                       reportedName.c_str()) +
            replacing;
        break;
    case STEP_KEPT:
        // The temporary name holds what another program saved: it stays there.
        failure.message =
            formatText("Error: %s changed during this run; the changed file is kept as %s\r\n",
                       reportedName.c_str(), temporary.name.c_str()) +
            replacing;
        return false;
    case STEP_BUSY:
        failure.message =
            formatText("Error: %s is held open by another program\r\n", reportedName.c_str()) +
            replacing;
        break;
    case STEP_UNSUPPORTED:
    case STEP_FAILED: failure.message = failureReason(error) + replacing; break;
    }
    removeTemporaryFile(temporary);
    return false;
}

void removeTemporaryFile(TemporaryFile& temporary) {
    if (temporary.handle >= 0) close(temporary.handle);
    temporary.handle = -1;
    removeFile(temporary.name);
}

bool writeToTemporaryFile(TemporaryFile& temporary, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        auto n = write(temporary.handle, text.data() + done, ioPiece(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            temporary.error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool isSameFile(const std::string& a, const std::string& b) {
    FileFacts first, second;
    return pathFacts(a, first) == FACTS_OK && pathFacts(b, second) == FACTS_OK &&
           sameFile(first, second);
}

std::vector<std::string> leftTemporaryFiles(const std::string& listing) {
    namespace fs = std::filesystem;
    const std::string folder = folderOf(followLinks(listing));
    std::vector<std::string> left;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        long owner = temporaryFileOwner(name);
        if (owner > 0 && !processAlive(owner)) left.push_back(folder + name);
    }
    std::sort(left.begin(), left.end());
    return left;
}

bool fileExists(const std::string& name) {
    FileFacts facts;
    switch (pathFacts(name, facts)) {
    case FACTS_OK: return !facts.isDirectory;
    case FACTS_MISSING: return false;
    case FACTS_FAILED: return true;
    }
    return false;
}

std::string failureReason(int error) {
    const char* why;
    switch (error) {
    case ENOSPC: why = "no space left on the device"; break;
#ifdef EDQUOT
    case EDQUOT: why = "the disk quota is used up"; break;
#endif
    case EACCES:
    case EPERM: why = "permission denied"; break;
    case EROFS: why = "the file system is read-only"; break;
    case EFBIG: why = "the file would be larger than the system allows"; break;
    case EIO: why = "the device failed to read or write"; break;
    case ENOENT: why = "the folder does not exist"; break;
    case ENOTDIR: why = "a part of the name is not a folder"; break;
    case EISDIR: why = "it is a folder"; break;
    case ENAMETOOLONG: why = "the name is too long"; break;
    case ELOOP: why = "too many symbolic links"; break;
    case EMFILE:
    case ENFILE: why = "too many files are open"; break;
    case EBUSY: why = "the file is in use"; break;
    default: why = "the system did not allow it"; break;
    }
    return formatText("Error: %s\r\n", why);
}
