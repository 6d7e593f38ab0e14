// File access without line-end translation, and the checked swap of the output file.
#include "run/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifndef O_BINARY
#define O_BINARY 0
#endif

void FreeDeleter::operator()(void* block) const {
    std::free(block);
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
    struct stat status;
    if (fstat(file, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(file);
        return READ_UNREADABLE;
    }
    off_t end = lseek(file, 0, SEEK_END);
    if (end < 0 || lseek(file, 0, SEEK_SET) != 0) {
        close(file);
        return READ_UNREADABLE;
    }
    size_t length = static_cast<size_t>(end);
    contents = allocateText(length);
    if (!contents.data) {
        close(file);
        return READ_NO_MEMORY;
    }
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(file, contents.data.get() + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(file);
    if (got < length) return READ_UNREADABLE;
    contents.length = length;
    return READ_OK;
}

int createOutputFile(const char* name) {
    return open(name, O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0666);
}

bool writeAndClose(int file, const std::string& text) {
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = write(file, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (close(file) != 0) ok = false;
    return ok;
}

namespace {

// Copies `from` into a new file `to`; false (and `to` removed) when anything fails.
bool copyFile(const char* from, const std::string& to) {
    FileBytes bytes;
    if (readWholeFile(from, bytes) != READ_OK) return false;
    int file = createOutputFile(to.c_str());
    if (file < 0) return false;
    if (!writeAndClose(file, std::string(bytes.data.get(), bytes.length))) {
        unlink(to.c_str());
        return false;
    }
    return true;
}

} // namespace

bool replaceFile(const char* temporary, const std::string& target) {
    if (std::rename(temporary, target.c_str()) == 0) return true;
    // Not on the same file system as the current directory (or the rename failed for
    // another reason): copy beside the target, where a rename can swap it in whole.
    std::string beside = target + ".korvand-new";
    if (!copyFile(temporary, beside)) return false;
    if (std::rename(beside.c_str(), target.c_str()) != 0) {
        unlink(beside.c_str());
        return false;
    }
    unlink(temporary);
    return true;
}

void removeFile(const char* name) {
    unlink(name);
}
