// Whole-file reads of regular files, and what names stand for.
#include "base/file_reading.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "base/platform.h"

namespace {

// How many links a name is followed through before it is taken as it is.
const int LINK_HOPS = 40;

} // namespace

// Pairs with the malloc in allocateText; the default delete[] would not match it.
void FreeDeleter::operator()(void* block) const {
    std::free(block);
}

// The capacity must stay below SIZE_MAX, or the extra byte wraps the request to 0. `length` stays
// 0 here; the caller sets it once the bytes are in.
FileBytes allocateText(size_t capacity) {
    FileBytes bytes;
    bytes.data.reset(static_cast<char*>(std::malloc(capacity + 1)));
    if (bytes.data) bytes.data[capacity] = 0;
    return bytes;
}

ReadResult readFileStart(const std::string& name, size_t most, FileBytes& contents,
                         uint64_t& fileSize) {
    int file = openRegular(name);
    if (file < 0) {
        contents.error = errno;
        return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
    }
    ReadResult result = readOpenFile(file, most, contents, fileSize);
    close(file);
    return result;
}

ReadResult readWholeFile(const std::string& name, FileBytes& contents) {
    // The size is dropped: with SIZE_MAX as the limit, a successful read has `length` equal to it.
    uint64_t fileSize;
    return readFileStart(name, SIZE_MAX, contents, fileSize);
}

ReadResult readOpenFile(int file, size_t most, FileBytes& contents, uint64_t& fileSize) {
    FileFacts facts;
    if (!openFileFacts(file, facts) || !facts.isRegular) {
        contents.error = facts.isDirectory ? EISDIR : EINVAL;
        return READ_UNREADABLE;
    }
    fileSize = facts.size;
    if (facts.size > SIZE_MAX - 1) return READ_NO_MEMORY;
    // With `most` 4, a file of 10 bytes gives length 4 and one of 3 gives 3; `fileSize` is still
    // 10 or 3.
    size_t length = facts.size < most ? static_cast<size_t>(facts.size) : most;
    // This replaces the whole struct, so an earlier buffer is freed and an old error cleared.
    contents = allocateText(length);
    if (!contents.data) return READ_NO_MEMORY;
    size_t got = 0;
    while (got < length) {
        auto n = read(file, contents.data.get() + got, ioPiece(length - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) contents.error = errno;
        // Zero means the file ended before the size taken above, as when it shrank meanwhile: the
        // result is READ_UNREADABLE with `error` left at 0.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < length) return READ_UNREADABLE;
    contents.length = length;
    return READ_OK;
}

std::string followLinks(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path path = name;
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path.string();
        fs::path next = fs::read_symlink(path, error);
        if (error) return path.string();
        // A relative link counts from the folder it lies in: `a/b` pointing to `c` gives `a/c`.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return name;
}

// A missing file makes this false even when both names are equal.
bool isSameFile(const std::string& a, const std::string& b) {
    FileFacts first, second;
    return pathFacts(a, first) == FACTS_OK && pathFacts(b, second) == FACTS_OK &&
           first.isRegular && second.isRegular && sameFile(first, second);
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
