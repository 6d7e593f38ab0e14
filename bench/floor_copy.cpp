// The floor of a whole run as a program of its own, for the benchmark: what a run that
// keeps listings safe must do at least, as cheaply as a program can do it. It reads the
// image and the listing, writes a file of the new listing's size beside the output
// through one small buffer, flushes it to the disk, renames it into the output's place
// and flushes the folder.
//   floor_copy <image> <listing> <output> <size>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !readAll(argv[1]) || !readAll(argv[2])) return 2;
    const std::string target = argv[3];
    const std::string temporary = target + ".tmp";
    int output = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (output < 0) return 2;
    std::memset(buffer, 'x', sizeof buffer);
    for (size_t left = std::strtoull(argv[4], nullptr, 10); left > 0;) {
        size_t piece = left < sizeof buffer ? left : sizeof buffer;
        ssize_t written = write(output, buffer, piece);
        if (written <= 0) return 2;
        left -= static_cast<size_t>(written);
    }
    if (fsync(output) != 0 || close(output) != 0) return 2;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return 2;
    int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) return 2;
    return close(folder) == 0 ? 0 : 2;
}
