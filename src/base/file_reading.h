// Reading files whole and looking at what names stand for, without line-end translation.
//
// Only regular files are read: a FIFO, a device or a folder in their place is refused
// without being opened for long (no read waits for a writer, none runs on without end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum ReadResult {
    READ_OK,
    READ_MISSING,    // the file does not exist
    READ_UNREADABLE, // it exists but cannot be opened or read
    READ_NO_MEMORY,  // no memory for its contents
};

struct FreeDeleter {
    void operator()(void* block) const;
};

// A file's whole contents followed by one zero byte (not counted in `length`).
struct FileBytes {
    std::unique_ptr<char[], FreeDeleter> data;
    size_t length = 0;
    int error = 0; // why a read failed, as the system's code (errno); 0: none given
};

// Reads the file whole.
ReadResult readWholeFile(const std::string& name, FileBytes& contents);

// Reads at most `most` bytes from the start of the file, and tells the size of the whole
// file.
ReadResult readFileStart(const std::string& name, size_t most, FileBytes& contents,
                         uint64_t& fileSize);

// The same from a file this process has opened (the caller closes it).
ReadResult readOpenFile(int file, size_t most, FileBytes& contents, uint64_t& fileSize);

// A buffer of `capacity` bytes plus a zero byte, or an empty one when no memory is left.
FileBytes allocateText(size_t capacity);

// The file that `name` stands for once every symbolic link on its last part is followed;
// `name` itself when it is no link (or the links loop).
std::string followLinks(const std::string& name);

// Whether the two names stand for one regular file once links are followed (the same file
// system and the same file on it, as a hard link or a symbolic link makes them); false
// where either cannot be looked at or is no regular file (Windows tells no number for a
// console or a pipe).
bool isSameFile(const std::string& a, const std::string& b);

// Whether something other than a folder exists under the name (a file, a device, a name
// that cannot be looked at).
bool fileExists(const std::string& name);
