// The file system as the run sees it: whole-file reads and the swap of the new file.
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
};

// Reads the file whole, without line-end translation.
ReadResult readWholeFile(const std::string& name, FileBytes& contents);

// A buffer of `capacity` bytes plus a zero byte, or an empty one when no memory is left.
FileBytes allocateText(size_t capacity);

// Creates (or truncates) the file for writing; -1 on failure.
int createOutputFile(const char* name);

// Writes all of `text` to the open file and closes it; false when any write or the close fails.
bool writeAndClose(int file, const std::string& text);

// Puts the finished temporary file in place of `target`: a rename over it, or where that
// fails (another file system, say) a copy beside the target renamed over it. On success the
// temporary file is gone; on failure the target is as it was and the temporary file stays.
bool replaceFile(const char* temporary, const std::string& target);

void removeFile(const char* name);
