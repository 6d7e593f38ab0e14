// The replace step: the lock on the listing, the stamp of what was read, the temporary
// file, the exchange with its check and the exchange back.
#include "base/replace_step.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/hashing.h"
#include "base/platform.h"

namespace {

// How many names a run tries for its temporary file.
const int TEMPORARY_NAME_TRIES = 100;

// The names of a run's temporary files: TEMPORARY_PREFIX, the process id, for all but the
// first name a number, then TEMPORARY_SUFFIX. The lock of the swap step is beside them, and
// so is each listing's lock file: TEMPORARY_PREFIX, the listing's name, NAME_LOCK_SUFFIX.
const char* const TEMPORARY_PREFIX = "_tmp.";
const char* const TEMPORARY_SUFFIX = ".LST";
const char* const SWAP_LOCK_NAME = "_tmp.lock";
const char* const NAME_LOCK_SUFFIX = ".lock";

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
    size_t separator = name.find_last_of(NAME_SEPARATORS);
    return separator == std::string::npos ? "" : name.substr(0, separator + 1);
}

// The lock file of a listing (a name with no link left to follow), beside it.
std::string nameLockFile(const std::string& listing) {
    const std::string folder = folderOf(listing);
    return folder + TEMPORARY_PREFIX + listing.substr(folder.size()) + NAME_LOCK_SUFFIX;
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
// it is never removed, whoever may have meant to replace it. Where the exchange back
// fails, the file that came out is renamed back over the run's own new file, or where that
// is no longer in place, put back only where no file stands.
StepResult undoSwap(const std::string& file, const std::string& target, const FileFacts& mine,
                    int& failure) {
    StepResult swapped;
    if (swapBack(file, target, mine, failure, swapped)) return STEP_CHANGED;
    if (swapped != STEP_DONE) {
        FileFacts inPlace;
        bool mineInPlace = pathFacts(target, inPlace, false) == FACTS_OK && sameFile(inPlace, mine);
        StepResult back = mineInPlace ? moveOver(file, target, failure) : placeNew(file, target, failure);
        return back == STEP_DONE ? STEP_CHANGED : STEP_KEPT;
    }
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

FileLock::~FileLock() {
    releaseLockHandle(handle);
    releaseLockHandle(next);
    unlockName(nameFile, name);
}

ReadResult readLockedFile(const std::string& name, FileBytes& contents, FileStamp& stamp,
                          FileLock& lock) {
    stamp = FileStamp();
    // Runs on one listing take turns by its name first: a file saved over the listing is a
    // new file, whose lock a run that starts meanwhile could take while this one works.
    lock.nameFile = nameLockFile(followLinks(name));
    lock.name = lockName(lock.nameFile);
    for (int attempt = 0;; ++attempt) {
        int file = openRegular(name);
        if (file < 0) {
            contents.error = errno;
            return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
        }
        // A new file may have been put in place while this one waited for the file's lock
        // (by a save, or by a run that could not have the name's lock): the lock then
        // belongs to the old file, so take the new one. (A file system without locks still
        // has the check before the swap.)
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
            if (result == READ_OK) contents.error = errno;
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
    if (!LOCK_HOLDS_FILE) return;
    intptr_t next = lockNewFile(temporary.name);
    if (next == -1) return;
    releaseLockHandle(lock.next);
    lock.next = next;
}

bool createTemporaryFile(const std::string& target, TemporaryFile& temporary) {
    std::string stem = folderOf(target) + TEMPORARY_PREFIX + std::to_string(processId());
    for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
        temporary.name = n == 0 ? stem + TEMPORARY_SUFFIX : stem + "." + std::to_string(n) + TEMPORARY_SUFFIX;
        temporary.handle = createNewFile(temporary.name);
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
    const std::string swapLockFile = folderOf(target) + SWAP_LOCK_NAME;
    int swapLock = lockSwapStep(swapLockFile);
    StepResult result = seen.exists ? swapIn(temporary.name, target, seen, error)
                                    : placeFirst(temporary.name, target, error);
    if (result == STEP_UNSUPPORTED) result = checkThenMove(temporary.name, target, seen, error);
    unlockSwapStep(swapLockFile, swapLock);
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

std::string failureReason(int error) {
    if (isQuotaError(error)) return "Error: the disk quota is used up\r\n";
    const char* why;
    switch (error) {
    case ENOSPC: why = "no space left on the device"; break;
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

std::string readFailureText(int error, const std::string& name) {
    std::string reason;
    switch (error) {
    case 0: break; // the system named no cause (the file grew shorter while it was read)
    case ENOENT: reason = "Error: no such file or directory\r\n"; break;
    case EISDIR: reason = formatText("Error: %s is a folder\r\n", name.c_str()); break;
    case EINVAL: reason = formatText("Error: %s is not a regular file\r\n", name.c_str()); break;
    default: reason = failureReason(error); break;
    }
    return reason + formatText("Error reading %s\r\n", name.c_str());
}
