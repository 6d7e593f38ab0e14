// A pass over the body that only collects what its lines refer to.
#include "disasm/body_pass.h"

#include "disasm/line_decoder.h"

namespace {

constexpr int64_t HIGHEST_ADDRESS = 0xFFFF;

} // namespace

bool bodyContinues(const ProgramImage& image, const DisasmState& state) {
    if (static_cast<int64_t>(image.base) + state.itemOffset > HIGHEST_ADDRESS) return false;
    return (state.position >> 16) - image.base < image.size;
}

void collectReferences(DecodeInputs& inputs, uint32_t start, LineReferences& references) {
    references.references.clear();
    references.lineStarts.clear();
    const bool wasQuiet = references.quiet;
    references.quiet = true;
    decodeBody(inputs, start, &references, [](const DisasmState&) {});
    references.quiet = wasQuiet;
}

BodyTargets findBodyTargets(const LineReferences& references, uint32_t start, uint32_t end) {
    constexpr size_t ADDRESSES = 0x10000;
    std::vector<bool> lineStart(ADDRESSES, false);
    for (uint16_t address : references.lineStarts) lineStart[address] = true;
    std::vector<bool> wanted(ADDRESSES, false);
    for (const LineReference& reference : references.references) {
        if (wantsLabel(reference) && reference.target >= start && reference.target < end) wanted[reference.target] = true;
    }
    BodyTargets targets;
    for (size_t address = 0; address < ADDRESSES; ++address) {
        if (!wanted[address]) continue;
        if (lineStart[address])
            targets.atLineStart.push_back(static_cast<uint16_t>(address));
        else
            ++targets.insideLine;
    }
    return targets;
}
