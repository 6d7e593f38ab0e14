// The system calls as POSIX (Linux) makes them.
#include "base/platform.h"
#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib> // also what tells whether this is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

// Files stay the run's own: a process started meanwhile (by a test, say) does not inherit
// them, nor with them the lock on the listing.
const int OPEN_FLAGS = O_CLOEXEC;

// Where the C library names no flags for renameat2, the kernel's values.
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace {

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

} // namespace

FactsResult pathFacts(const std::string& name, FileFacts& facts, bool followLink) {
    struct stat status;
    int got = followLink ? stat(name.c_str(), &status) : lstat(name.c_str(), &status);
    if (got != 0) return errno == ENOENT ? FACTS_MISSING : FACTS_FAILED;
    return statFacts(status, facts);
}

bool openFileFacts(int file, FileFacts& facts) {
    struct stat status;
    return fstat(file, &status) == 0 && statFacts(status, facts) == FACTS_OK;
}

// Opens a regular file to be read (errno EISDIR for a folder, EINVAL for anything else
// but a regular file). The type is looked at before the file is opened, and again on the
// open file in case the name changed hands between; the open does not wait, as it would
// for a FIFO without a writer.
int openRegular(const std::string& name, bool followLink) {
    FileFacts facts;
    switch (pathFacts(name, facts, followLink)) {
    case FACTS_OK: break;
    case FACTS_MISSING: errno = ENOENT; return -1;
    case FACTS_FAILED: return -1;
    }
    if (!facts.isRegular) {
        errno = facts.isDirectory ? EISDIR : EINVAL;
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

namespace {

// A lock file: flock's lock on a file of its own, which a run may make where it may not
// read the folder (mode 333). Whoever holds it removes it when done (releaseLockFile), so
// a run that waited for it looks whether it still has the name, else takes the new one.
// -1 where none can be had (no leave to make it, a file system without flock).
int takeLockFile(const std::string& name) {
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

// The name goes while the lock is still held, so that no run takes the file as it goes.
void releaseLockFile(const std::string& name, int file) {
    if (file < 0) return;
    unlink(name.c_str());
    close(file);
}

} // namespace

// The lock on the listing's name is its lock file: a save puts a new file in the listing's
// place, but never in the lock file's.
intptr_t lockName(const std::string& lockFile) {
    return takeLockFile(lockFile);
}

void unlockName(const std::string& lockFile, intptr_t handle) {
    releaseLockFile(lockFile, static_cast<int>(handle));
}

// The run holds flock's lock on the listing itself too, which it keeps open until it ends.
const bool LOCK_HOLDS_FILE = true;

intptr_t lockNewFile(const std::string& name) {
    int file = open(name.c_str(), O_RDONLY | O_NOFOLLOW | OPEN_FLAGS);
    if (file < 0) return -1;
    if (flock(file, LOCK_EX | LOCK_NB) == 0) return file;
    close(file);
    return -1;
}

void releaseLockHandle(intptr_t handle) {
    if (handle >= 0) close(static_cast<int>(handle));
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

// The swap step of one run at a time in the folder, a lock file there: runs on one listing
// already take turns by its name, but a run that could not have that lock holds only the
// listing's file, and a file saved over it meanwhile is a new one, which a second run can
// lock while the first still works; their exchanges, compares and exchanges back should
// not interleave. Without a lock (a file system without flock) the step goes on alone.
int lockSwapStep(const std::string& name) {
    return takeLockFile(name);
}

void unlockSwapStep(const std::string& name, int file) {
    releaseLockFile(name, file);
}

void removeFile(const std::string& name) {
    unlink(name.c_str());
}

StepResult moveOver(const std::string& from, const std::string& to, int& failure) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return STEP_DONE;
    failure = errno;
    return STEP_FAILED;
}

namespace {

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

} // namespace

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

int createNewFile(const std::string& name) {
    return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, 0600);
}

const char* const NAME_SEPARATORS = "/";

bool namesMayStartWithSlash() {
    return true;
}

#ifdef EDQUOT
bool isQuotaError(int error) {
    return error == EDQUOT;
}
#else
bool isQuotaError(int) {
    return false;
}
#endif

void toLocalTime(std::time_t moment, std::tm& local) {
    localtime_r(&moment, &local);
}

// Nothing to do: POSIX passes every byte.
void useBinaryStandardOutput() {}

void ignoreWriteSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Where the null device cannot be opened, every later write fails on the pipe as this one
// did, which changes nothing either.
void dropClosedConsole() {
    const bool closed = errno == EPIPE;
    std::clearerr(stdout);
    if (!closed) return;
    int null = open("/dev/null", O_WRONLY | OPEN_FLAGS);
    if (null < 0) return;
    dup2(null, STDOUT_FILENO);
    close(null);
}

// ---- The allocator's settings for a whole run (glibc's; other C libraries keep their
// defaults) ----


namespace {

#if defined(__GLIBC__) && defined(__linux__)
constexpr uintptr_t LARGE_PAGE = uintptr_t(2) << 20;
// The heap grows by this much address space at a time; pages become memory only when used.
constexpr size_t HEAP_STEP = size_t(64) << 20;
constexpr size_t PROBE_SIZE = size_t(30) << 20; // below the largest heap block

// The start of the large page at or after the address.
uintptr_t largePageAbove(uintptr_t address) { return (address + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1); }

// The block that fills the heap below its first large-page boundary; kept for the whole
// process (and so not a leak).
void* volatile belowBoundary = nullptr;

// From the first large-page boundary of the heap on, the system may back the heap with
// large pages: a run that touches some megabytes then takes a handful of page faults
// instead of thousands. The part of the heap below that boundary is taken by a block that
// is never used, so that the run's own blocks all lie above it.
void useLargePagesForHeap() {
    mallopt(M_TOP_PAD, static_cast<int>(HEAP_STEP));
    // A block this large comes from the heap's free top (growing it by a step): its address
    // is where the top begins. Given back, it joins the top again. Only the first page of
    // the block and the page at its end are written, so the block is far larger than a run
    // of usual size needs, which leaves the pages it will use untouched until the system
    // has been told about them.
    void* volatile probe = std::malloc(PROBE_SIZE);
    if (probe == nullptr) return;
    const uintptr_t top = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    const uintptr_t boundary = largePageAbove(top);
    constexpr uintptr_t BLOCK_OVERHEAD = 64;
    if (boundary - top > BLOCK_OVERHEAD) {
        belowBoundary = std::malloc(boundary - top - BLOCK_OVERHEAD);
        if (belowBoundary == nullptr) return;
    }
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(LARGE_PAGE - 1);
    if (end > boundary) madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
}
#endif

} // namespace

void prepareMemory() {
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most glibc takes here) come from the heap and go back to
    // it, and the heap is not trimmed: a run's largest buffers are then served from pages
    // it already has.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#if defined(__linux__)
    useLargePagesForHeap();
#endif
#endif
}
