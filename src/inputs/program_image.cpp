#include "inputs/program_image.h"
uint8_t imageByte(const ProgramImage& image, int64_t offset) {
    if (offset < 0 || offset >= static_cast<int64_t>(image.size) ||
        offset >= static_cast<int64_t>(image.bytes.size()))
        return 0;
    return image.bytes[static_cast<size_t>(offset)];
}
uint16_t imageWord(const ProgramImage& image, int64_t offset) {
    return static_cast<uint16_t>(imageByte(image, offset) | imageByte(image, offset + 1) << 8);
}
bool buildImage(std::vector<uint8_t>, const Options&, ProgramImage&, Failure&) { return true; }
void loadImage(const std::string&, const Options&, ProgramImage&) {}
