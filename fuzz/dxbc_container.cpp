// Feeds the DXBC container check (graphics/dxbc_container.h) with an archive entry: the bytes as they are,
// and once more with the checksum made good, so that the fuzzer's edits reach past it (a changed byte
// almost never keeps the checksum). An entry the check takes must keep the view's promises, which are
// checked here: whatever reads the entry after the check (the translation) relies on them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/dxbc_container.h"

namespace {

namespace dx = graphengine::dxbc;

void Expect(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// One entry through everything that reads an archive entry of byte code. Extend here: the translation of
// an entry the check took.
void ReadEntry(const std::vector<uint8_t>& entry)
{
    dx::SShaderView view;
    std::string reason;
    if (!dx::ReadDxbc(entry, view, reason)) {
        Expect(!reason.empty());
        return;
    }
    Expect(reason.empty());
    Expect(view.programOffset >= dx::kHeaderSize && view.programSize >= 8 &&
           view.programOffset + view.programSize <= entry.size());
    Expect(view.major == 4 || view.major == 5);
    for (const dx::SSignatureElement& element : view.inputs) {
        Expect(view.InputAtRegister(element.registerIndex) != nullptr);
        Expect(view.FindInput(element.semantic, element.semanticIndex) != nullptr);
    }
    for (const dx::SDeclaredRegister& input : view.declaredInputs) {
        Expect(view.InputAtRegister(input.registerIndex) != nullptr);
    }
    for (const dx::SConstantBufferInfo& buffer : view.constantBuffers) {
        for (const dx::SVariable& variable : buffer.variables) {
            Expect(variable.offset + variable.size <= buffer.size);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> entry(data, data + size);
    ReadEntry(entry);
    if (entry.size() >= dx::kChecksumStart) {
        uint32_t checksum[4];
        dx::ComputeDxbcChecksum(entry.data(), entry.size(), checksum);
        for (size_t i = 0; i < 4; ++i) {
            for (size_t b = 0; b < 4; ++b) {
                entry[dx::kChecksumOffset + 4 * i + b] = static_cast<uint8_t>(checksum[i] >> (8 * b));
            }
        }
        ReadEntry(entry);
    }
    return 0;
}
