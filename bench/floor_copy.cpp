// The floor of a whole run as a program of its own, for the benchmark: it reads the image
// and the listing and writes a file of the new listing's size, through one small buffer,
// as cheaply as a program can do that much.
//   floor_copy <image> <listing> <output> <size>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !readAll(argv[1]) || !readAll(argv[2])) return 2;
    int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (output < 0) return 2;
    std::memset(buffer, 'x', sizeof buffer);
    for (size_t left = std::strtoull(argv[4], nullptr, 10); left > 0;) {
        size_t piece = left < sizeof buffer ? left : sizeof buffer;
        ssize_t written = write(output, buffer, piece);
        if (written <= 0) return 2;
        left -= static_cast<size_t>(written);
    }
    return close(output) == 0 ? 0 : 2;
}
