// File access without line-end translation, the lock on the listing, and the checked swap
// of the output file. What POSIX and Windows do differently stays in the first part.
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
#include <sys/file.h>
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
};

enum FactsResult { FACTS_OK, FACTS_MISSING, FACTS_FAILED };

enum MoveResult {
    MOVE_OK,
    MOVE_BUSY,   // another program holds the target (Windows)
    MOVE_FAILED, // anything else
};

#ifdef _WIN32

// Windows: a replace waits this long for a program that holds the target, a few times.
const int MOVE_TRIES = 5;
const DWORD MOVE_RETRY_MILLISECONDS = 200;
FactsResult handleFacts(HANDLE handle, FileFacts& facts) {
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
    return FACTS_OK;
}

FactsResult pathFacts(const std::string& name, FileFacts& facts) {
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
// replacing it, as many do) while the run reads it.
int openForReading(const std::string& name) {
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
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

// MoveFileEx puts the new file in place in one step, also over a read-only one (whose
// attribute the new file has by then); a program that holds the target gets a few short
// waits to let go.
MoveResult moveOver(const std::string& from, const std::string& to) {
    for (int attempt = 1;; ++attempt) {
        DWORD attributes = GetFileAttributesA(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return MOVE_FAILED;
        bool readOnly =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (readOnly) SetFileAttributesA(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (MoveFileExA(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return MOVE_OK;
        DWORD error = GetLastError();
        if (readOnly) SetFileAttributesA(to.c_str(), attributes);
        bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                    error == ERROR_ACCESS_DENIED;
        if (!busy) return MOVE_FAILED;
        if (attempt == MOVE_TRIES) return MOVE_BUSY;
        Sleep(MOVE_RETRY_MILLISECONDS);
    }
}

long processId() {
    return _getpid();
}

#else

FactsResult statFacts(const struct stat& status, FileFacts& facts) {
    facts.size = static_cast<uint64_t>(status.st_size);
    facts.modified =
        static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    facts.volume = static_cast<uint64_t>(status.st_dev);
    facts.index = static_cast<uint64_t>(status.st_ino);
    facts.mode = status.st_mode & 0777;
    facts.isDirectory = S_ISDIR(status.st_mode);
    return FACTS_OK;
}

FactsResult pathFacts(const std::string& name, FileFacts& facts) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0) return errno == ENOENT ? FACTS_MISSING : FACTS_FAILED;
    return statFacts(status, facts);
}

bool openFileFacts(int file, FileFacts& facts) {
    struct stat status;
    return fstat(file, &status) == 0 && statFacts(status, facts) == FACTS_OK;
}

int openForReading(const std::string& name) {
    return open(name.c_str(), O_RDONLY | OPEN_FLAGS);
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

void releaseLock(FileLock& lock) {
    if (lock.handle >= 0) close(static_cast<int>(lock.handle));
    lock.handle = -1;
}

unsigned creationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

MoveResult moveOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? MOVE_OK : MOVE_FAILED;
}

long processId() {
    return static_cast<long>(getpid());
}

#endif

// ---- The same on every system ----

// How many names a run tries for its temporary file, how many times it takes the lock
// again after the file was replaced, and how many links it follows.
const int TEMPORARY_NAME_TRIES = 100;
const int LOCK_TRIES = 100;
const int LINK_HOPS = 40;


// One read or write moves at most this much, whatever the system's count type.
unsigned ioPiece(size_t left) {
    const size_t most = size_t(1) << 30;
    return static_cast<unsigned>(left < most ? left : most);
}

// Reads the open file whole from its start; the caller closes it.
ReadResult readOpenFile(int file, FileBytes& contents) {
    FileFacts facts;
    if (!openFileFacts(file, facts) || facts.isDirectory) return READ_UNREADABLE;
    off_t end = lseek(file, 0, SEEK_END);
    if (end < 0 || lseek(file, 0, SEEK_SET) != 0) return READ_UNREADABLE;
    size_t length = static_cast<size_t>(end);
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

// The hash of what the file holds now, read piece by piece; 0 when it cannot be read.
uint64_t hashFile(const std::string& name) {
    int file = openForReading(name);
    if (file < 0) return 0;
    uint64_t hash = HASH_START;
    std::unique_ptr<char[]> piece(new char[HASH_PIECE]);
    for (bool more = true; more;) {
        size_t got = 0;
        while (got < HASH_PIECE) {
            auto n = read(file, piece.get() + got, ioPiece(HASH_PIECE - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) hash = 0;
            if (n <= 0) {
                more = false;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (hash == 0) break;
        if (got > 0) hash = hashBytes(hash, piece.get(), got);
    }
    close(file);
    return hash;
}

bool sameFile(const FileFacts& a, const FileFacts& b) {
    return a.volume == b.volume && a.index == b.index;
}

// The target as it is now, hashed only when its size and time still match `seen`.
bool stillAsSeen(const std::string& target, const FileStamp& seen) {
    FileFacts facts;
    switch (pathFacts(target, facts)) {
    case FACTS_OK: break;
    case FACTS_MISSING: return !seen.exists;
    case FACTS_FAILED: return false;
    }
    if (!seen.exists || facts.size != seen.size || facts.modified != seen.modified) return false;
    return hashFile(target) == seen.hash;
}

// The permission bits for the new file: the old file's, or for a new one what creating
// it would have given.
unsigned newFileMode(const std::string& target) {
    FileFacts facts;
    return pathFacts(target, facts) == FACTS_OK ? facts.mode : creationMode();
}

} // namespace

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

ReadResult readWholeFile(const std::string& name, FileBytes& contents) {
    int file = openForReading(name);
    if (file < 0) return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
    ReadResult result = readOpenFile(file, contents);
    close(file);
    return result;
}

ReadResult readLockedFile(const std::string& name, FileBytes& contents, FileStamp& stamp,
                          FileLock& lock) {
    stamp = FileStamp();
    if (!LOCK_HOLDS_FILE) lockByName(followLinks(name), lock);
    for (int attempt = 0;; ++attempt) {
        int file = openForReading(name);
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
        ReadResult result = readOpenFile(file, contents);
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
    stamp.size = facts.size;
    stamp.modified = facts.modified;
    stamp.hash = hashFile(name);
    return stamp;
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
#ifdef _WIN32
    size_t separator = target.find_last_of("/\\");
#else
    size_t separator = target.find_last_of('/');
#endif
    std::string folder = separator == std::string::npos ? "" : target.substr(0, separator + 1);
    std::string stem = folder + "_tmp." + std::to_string(processId());
    for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
        temporary.name = n == 0 ? stem + ".LST" : stem + "." + std::to_string(n) + ".LST";
        temporary.handle =
            open(temporary.name.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, 0600);
        if (temporary.handle >= 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool writeAndClose(TemporaryFile& temporary, const std::string& text) {
    bool ok = writeToTemporaryFile(temporary, text);
    if (close(temporary.handle) != 0) ok = false;
    temporary.handle = -1;
    return ok;
}

bool replaceIfUnchanged(TemporaryFile& temporary, const std::string& target,
                        const FileStamp& seen, const std::string& reportedName,
                        Failure& failure) {
    failure.status = STATUS_OUTPUT;
    if (!stillAsSeen(target, seen)) {
        removeTemporaryFile(temporary);
        failure.message =
            formatText("Error: %s changed during this run, so it is left as it is\r\n",
                       reportedName.c_str()) +
            formatText("Error replacing %s\r\n", reportedName.c_str());
        return false;
    }
    chmod(temporary.name.c_str(), newFileMode(target));
    switch (moveOver(temporary.name, target)) {
    case MOVE_OK:
        failure.status = STATUS_OK;
        return true;
    case MOVE_BUSY:
        removeTemporaryFile(temporary);
        failure.message =
            formatText("Error: %s is held open by another program\r\n", reportedName.c_str()) +
            formatText("Error replacing %s\r\n", reportedName.c_str());
        return false;
    case MOVE_FAILED:
        removeTemporaryFile(temporary);
        failure.message = formatText("Error replacing %s\r\n", reportedName.c_str());
        return false;
    }
    return false;
}

void removeTemporaryFile(TemporaryFile& temporary) {
    if (temporary.handle >= 0) close(temporary.handle);
    temporary.handle = -1;
    unlink(temporary.name.c_str());
}

bool writeToTemporaryFile(TemporaryFile& temporary, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        auto n = write(temporary.handle, text.data() + done, ioPiece(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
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
