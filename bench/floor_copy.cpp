// The floors of a whole run as a program of their own, for the benchmark: what a run that
// keeps listings safe must do at least, as cheaply as a program can do it.
//   floor_copy <image> <listing> <output> <size>
// reads the image and the listing, writes a file of the new listing's size beside the
// output through one small buffer, flushes it to the disk, renames it into the output's
// place and flushes the folder.
//   floor_copy --held <image> <listing> <output>
// does what a run that makes the new listing from the one it read does at least besides:
// it reads the listing whole into memory (a run has every annotation before it writes
// the first line, and the comments stay where they were read), keeps a small record of
// where each line stands, writes the lines back from the records, and before the rename
// reads the listing again and compares it with what it read (a listing edited meanwhile
// is not replaced).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

char buffer[65536];

bool readAll(const char* name) {
    int file = open(name, O_RDONLY);
    if (file < 0) return false;
    ssize_t got;
    while ((got = read(file, buffer, sizeof buffer)) > 0) {
    }
    close(file);
    return got == 0;
}

// The folder of a name ("." for a name without one).
std::string folderOf(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : name.substr(0, slash + 1);
}

bool writeWhole(int output, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(output, text, length);
        if (written <= 0) return false;
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Writes a file of `size` bytes.
bool writeSized(int output, size_t size) {
    std::memset(buffer, 'x', sizeof buffer);
    for (size_t left = size; left > 0;) {
        size_t piece = left < sizeof buffer ? left : sizeof buffer;
        if (!writeWhole(output, buffer, piece)) return false;
        left -= piece;
    }
    return true;
}

// A listing held in memory, with where each of its lines stands.
struct Held {
    std::unique_ptr<char[]> text;
    size_t length = 0;
    struct Line {
        uint32_t at;
        uint32_t length;
    };
    std::vector<Line> lines;
};

bool readHeld(const char* name, Held& held) {
    int file = open(name, O_RDONLY);
    struct stat facts;
    if (file < 0 || fstat(file, &facts) != 0) return false;
    held.length = static_cast<size_t>(facts.st_size);
    held.text.reset(new char[held.length + 1]);
    for (size_t have = 0; have < held.length;) {
        ssize_t got = read(file, held.text.get() + have, held.length - have);
        if (got <= 0) return false;
        have += static_cast<size_t>(got);
    }
    close(file);
    const char* text = held.text.get();
    held.lines.reserve(held.length / 32);
    for (size_t at = 0; at < held.length;) {
        const void* found = std::memchr(text + at, '\n', held.length - at);
        size_t end = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : held.length;
        size_t length = end - at;
        if (length > 0 && text[end - 1] == '\r') --length;
        held.lines.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(length)});
        at = end + 1;
    }
    return true;
}

// Writes the held lines, each ended with CR LF, through the small buffer.
bool writeHeld(int output, const Held& held) {
    size_t used = 0;
    for (const Held::Line& line : held.lines) {
        if (used + line.length + 2 > sizeof buffer) {
            if (!writeWhole(output, buffer, used)) return false;
            used = 0;
        }
        if (line.length + 2 > sizeof buffer) {
            if (!writeWhole(output, held.text.get() + line.at, line.length)) return false;
        } else {
            std::memcpy(buffer + used, held.text.get() + line.at, line.length);
            used += line.length;
        }
        buffer[used++] = '\r';
        buffer[used++] = '\n';
    }
    return writeWhole(output, buffer, used);
}

// Whether the file holds just the held text.
bool unchanged(const char* name, const Held& held) {
    int file = open(name, O_RDONLY);
    if (file < 0) return false;
    size_t seen = 0;
    ssize_t got;
    while ((got = read(file, buffer, sizeof buffer)) > 0) {
        size_t piece = static_cast<size_t>(got);
        if (seen + piece > held.length || std::memcmp(buffer, held.text.get() + seen, piece) != 0) break;
        seen += piece;
    }
    close(file);
    return got == 0 && seen == held.length;
}

} // namespace

int main(int argc, char** argv) {
    const bool holds = argc == 5 && std::strcmp(argv[1], "--held") == 0;
    if (!holds && argc != 5) return 2;
    char** names = holds ? argv + 2 : argv + 1;
    const char* image = names[0];
    const char* listing = names[1];
    const std::string target = names[2];
    Held held;
    if (!readAll(image) || !(holds ? readHeld(listing, held) : readAll(listing))) return 2;
    const std::string temporary = target + ".tmp";
    int output = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (output < 0) return 2;
    if (!(holds ? writeHeld(output, held) : writeSized(output, std::strtoull(names[3], nullptr, 10))))
        return 2;
    if (fsync(output) != 0 || close(output) != 0) return 2;
    if (holds && !unchanged(listing, held)) return 3;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return 2;
    int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) return 2;
    return close(folder) == 0 ? 0 : 2;
}
