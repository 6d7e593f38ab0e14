// The system calls as Windows makes them.
#include "base/platform.h"
#include "base/process.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib> // _doserrno
#include <filesystem>

#include "base/hashing.h"

// Files stay the run's own: a process started meanwhile (by a test, say) does not inherit
// them.
const int OPEN_FLAGS = _O_BINARY | _O_NOINHERIT;

namespace {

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

bool busyError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

} // namespace

// Windows follows the links of a name itself either way.
FactsResult pathFacts(const std::string& name, FileFacts& facts, bool) {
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
// refused (errno EINVAL); so is a folder (EISDIR), which CreateFile opens for no one who
// does not ask for it.
int openRegular(const std::string& name, bool) {
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        FileFacts facts;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            errno = ENOENT;
        else if (error == ERROR_FILENAME_EXCED_RANGE)
            errno = ENAMETOOLONG;
        else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            errno = EBUSY;
        else if (pathFacts(name, facts) == FACTS_OK && facts.isDirectory)
            errno = EISDIR;
        else
            errno = EACCES;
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
// open to lock it: the lock is a mutex named after the full name of the listing's lock
// file instead (no file is made), which the system gives up for the run when it ends.
intptr_t lockName(const std::string& lockFile) {
    std::error_code error;
    std::string key = std::filesystem::absolute(lockFile, error).lexically_normal().string();
    for (char& c : key) {
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    char mutexName[64];
    std::snprintf(mutexName, sizeof mutexName, "Local\\korvand-listing-%016llx",
                  static_cast<unsigned long long>(hashBytes(HASH_START, key.data(), key.size())));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName);
    if (mutex == nullptr) return -1; // no lock: the check before the swap still guards
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return -1;
    }
    return reinterpret_cast<intptr_t>(mutex);
}

void unlockName(const std::string&, intptr_t handle) {
    if (handle == -1) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// The name's lock is all: the file a run holds open must stay free to be replaced.
const bool LOCK_HOLDS_FILE = false;

bool lockOpenFile(int) {
    return true;
}

intptr_t lockNewFile(const std::string&) {
    return -1;
}

// No lock is held on a file (lockNewFile gives none).
void releaseLockHandle(intptr_t) {}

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

int createNewFile(const std::string& name) {
    return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, 0600);
}

const char* const NAME_SEPARATORS = "/\\";

// A name that starts with '/' is an option, as on DOS.
bool namesMayStartWithSlash() {
    return false;
}

bool isQuotaError(int) {
    return false;
}

void toLocalTime(std::time_t moment, std::tm& local) {
    localtime_s(&local, &moment);
}

void useBinaryStandardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
}

// Windows has no signal for either: the write fails.
void ignoreWriteSignals() {}

// A pipe whose reader has gone fails WriteFile with ERROR_NO_DATA (Wine's with
// ERROR_PIPE_NOT_CONNECTED, a pipe broken otherwise with ERROR_BROKEN_PIPE); the C library
// keeps the system's code in _doserrno and may give errno no more than EINVAL.
void dropClosedConsole() {
    const unsigned long error = _doserrno;
    const bool closed = errno == EPIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ||
                        error == ERROR_BROKEN_PIPE;
    std::clearerr(stdout);
    if (!closed) return;
    int null = _open("NUL", _O_WRONLY | OPEN_FLAGS);
    if (null < 0) return;
    _dup2(null, _fileno(stdout));
    _close(null);
}

// The allocator keeps its defaults.
void prepareMemory() {}
