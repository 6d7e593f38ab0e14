// The hash by which a run tells whether a file is still what it read: 64 bits over the
// file's bytes. It only has to notice a change, not resist one made on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file read in pieces is hashed piece by piece, from HASH_START on: every piece but the
// last is a whole HASH_PIECE.
const uint64_t HASH_START = 14695981039346656037ull;
const size_t HASH_PIECE = 65536;

// Goes on with `hash` over the bytes.
uint64_t hashBytes(uint64_t hash, const char* bytes, size_t length);

// The hash of a whole buffer, as a file read in pieces gets it.
uint64_t hashText(const char* bytes, size_t length);

// The hash of what the open file holds from where it stands, read piece by piece; 0 when
// it cannot be read.
uint64_t hashOpenFile(int file);

// The hash of the regular file under the name (with `followLink` false, not through a
// link); 0 when it cannot be read.
uint64_t hashFile(const std::string& name, bool followLink);
