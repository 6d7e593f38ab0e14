// File access without line-end translation, the lock on the listing, and the checked swap
// of the output file.
#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace {

// How many names a run tries for its temporary file, how many times it takes the lock
// again after the file was replaced, and how many links it follows.
const int TEMPORARY_NAME_TRIES = 100;
const int LOCK_TRIES = 100;
const int LINK_HOPS = 40;

// 64-bit FNV-1a, carried over the pieces of a file.
const uint64_t HASH_START = 14695981039346656037ull;

uint64_t hashBytes(uint64_t hash, const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

int64_t modifiedTime(const struct stat& status) {
    return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// Reads the open file whole from its start; the caller closes it.
ReadResult readOpenFile(int file, FileBytes& contents) {
    struct stat status;
    if (fstat(file, &status) != 0 || S_ISDIR(status.st_mode)) return READ_UNREADABLE;
    off_t end = lseek(file, 0, SEEK_END);
    if (end < 0 || lseek(file, 0, SEEK_SET) != 0) return READ_UNREADABLE;
    size_t length = static_cast<size_t>(end);
    contents = allocateText(length);
    if (!contents.data) return READ_NO_MEMORY;
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(file, contents.data.get() + got, length - got);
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
    int file = open(name.c_str(), O_RDONLY | O_BINARY);
    if (file < 0) return 0;
    uint64_t hash = HASH_START;
    char piece[65536];
    for (;;) {
        ssize_t n = read(file, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) hash = 0;
        if (n <= 0) break;
        hash = hashBytes(hash, piece, static_cast<size_t>(n));
    }
    close(file);
    return hash;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.size == b.size && a.modified == b.modified &&
           a.hash == b.hash;
}

// The target as it is now, hashed only when its size and time still match `seen`.
bool stillAsSeen(const std::string& target, const FileStamp& seen) {
    struct stat status;
    if (stat(target.c_str(), &status) != 0) return errno == ENOENT && !seen.exists;
    FileStamp now = {true, static_cast<uint64_t>(status.st_size), modifiedTime(status), 0};
    if (!seen.exists || now.size != seen.size || now.modified != seen.modified) return false;
    now.hash = hashFile(target);
    return sameStamp(now, seen);
}

// The permission bits for the new file: the old file's, or for a new one what creating
// it would have given.
mode_t newFileMode(const std::string& target) {
    struct stat status;
    if (stat(target.c_str(), &status) == 0) return status.st_mode & 0777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void FreeDeleter::operator()(void* block) const {
    std::free(block);
}

FileLock::~FileLock() {
    if (handle >= 0) close(handle);
}

FileBytes allocateText(size_t capacity) {
    FileBytes bytes;
    bytes.data.reset(static_cast<char*>(std::malloc(capacity + 1)));
    if (bytes.data) bytes.data[capacity] = 0;
    return bytes;
}

ReadResult readWholeFile(const std::string& name, FileBytes& contents) {
    int file = open(name.c_str(), O_RDONLY | O_BINARY);
    if (file < 0) return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
    ReadResult result = readOpenFile(file, contents);
    close(file);
    return result;
}

ReadResult readLockedFile(const std::string& name, FileBytes& contents, FileStamp& stamp,
                          FileLock& lock) {
    stamp = FileStamp();
    for (int attempt = 0;; ++attempt) {
        int file = open(name.c_str(), O_RDONLY | O_BINARY);
        if (file < 0) return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
        int locked;
        do {
            locked = flock(file, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // Another run may have put a new file in place while this one waited: the lock
        // then belongs to the old file, so take the new one. (A file system without
        // locks still has the check before the swap.)
        struct stat held, current;
        if (locked == 0 && attempt < LOCK_TRIES && fstat(file, &held) == 0 &&
            (stat(name.c_str(), &current) != 0 || current.st_dev != held.st_dev ||
             current.st_ino != held.st_ino)) {
            close(file);
            continue;
        }
        ReadResult result = readOpenFile(file, contents);
        if (result != READ_OK || fstat(file, &held) != 0) {
            close(file);
            return result == READ_OK ? READ_UNREADABLE : result;
        }
        stamp.exists = true;
        stamp.size = contents.length;
        stamp.modified = modifiedTime(held);
        stamp.hash = hashBytes(HASH_START, contents.data.get(), contents.length);
        lock.handle = file;
        return READ_OK;
    }
}

FileStamp stampFile(const std::string& name) {
    FileStamp stamp;
    struct stat status;
    if (stat(name.c_str(), &status) != 0) return stamp;
    stamp.exists = true;
    stamp.size = static_cast<uint64_t>(status.st_size);
    stamp.modified = modifiedTime(status);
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
    std::string stem = folder + "_tmp." + std::to_string(getpid());
    for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
        temporary.name = n == 0 ? stem + ".LST" : stem + "." + std::to_string(n) + ".LST";
        temporary.handle =
            open(temporary.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_BINARY, 0600);
        if (temporary.handle >= 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool writeAndClose(TemporaryFile& temporary, const std::string& text) {
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = write(temporary.handle, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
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
    if (std::rename(temporary.name.c_str(), target.c_str()) != 0) {
        removeTemporaryFile(temporary);
        failure.message = formatText("Error replacing %s\r\n", reportedName.c_str());
        return false;
    }
    failure.status = STATUS_OK;
    return true;
}

void removeTemporaryFile(TemporaryFile& temporary) {
    if (temporary.handle >= 0) close(temporary.handle);
    temporary.handle = -1;
    unlink(temporary.name.c_str());
}
