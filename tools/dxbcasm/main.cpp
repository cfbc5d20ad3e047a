// dxbcasm check FILE...: checks each file as the engine checks a DXBC entry of a shader archive, and prints
// what it found (type and model, signatures, bindings) or the reason it is refused. Exit status 1 when any
// file is refused or cannot be read.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/dxbc_container.h"

namespace {

namespace dx = graphengine::dxbc;

// Bit 0 stands for x and bit 3 for w, so the letters come out in xyzw order: 0x5 gives "xz", and 0
// gives an empty string. Bits above the low four are ignored.
std::string MaskText(uint8_t mask)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if ((mask >> i & 1) != 0) {
            text += "xyzw"[i];
        }
    }
    return text;
}

void PrintSignature(const char* title, const std::vector<dx::SSignatureElement>& elements)
{
    for (const dx::SSignatureElement& e : elements) {
        std::printf("  %s %s%u register %d .%s system value %u component type %u\n", title,
                    e.semantic.c_str(), e.semanticIndex, static_cast<int>(e.registerIndex),
                    MaskText(e.mask).c_str(), e.systemValue, e.componentType);
    }
}

// Returns false both for a file that cannot be opened and for one ReadDxbc refuses. The view is
// printed only after ReadDxbc succeeds; on refusal only the reason is used.
bool Check(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("%s: cannot be read\n", path);
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dx::SShaderView view;
    std::string reason;
    if (!dx::ReadDxbc(bytes, view, reason)) {
        std::printf("%s: refused: %s\n", path, reason.c_str());
        return false;
    }
    std::printf("%s: %s_%u_%u, %u instructions\n", path, view.IsVertex() ? "vs" : "ps", view.major,
                view.minor, view.instructionCount);
    PrintSignature("input", view.inputs);
    PrintSignature("output", view.outputs);
    // Indexed by the binding's type number, so the order of the strings matters: type 2 at slot 5
    // prints "texture t5".
    const char* kinds[] = {"cbuffer b", "tbuffer t", "texture t", "sampler s"};
    for (const dx::SBinding& binding : view.bindings) {
        std::printf("  %s%u %s\n", kinds[binding.type], binding.slot, binding.name.c_str());
    }
    for (const dx::SConstantBufferInfo& buffer : view.constantBuffers) {
        std::printf("  constant buffer %s, %u bytes\n", buffer.name.c_str(), buffer.size);
        for (const dx::SVariable& variable : buffer.variables) {
            std::printf("    %s at %u, %u bytes\n", variable.name.c_str(), variable.offset, variable.size);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] exists when it is compared. Status 2 keeps wrong usage
    // apart from status 1 for a refused file.
    if (argc < 3 || std::strcmp(argv[1], "check") != 0) {
        std::fputs("usage: dxbcasm check FILE...\n", stderr);
        return 2;
    }
    bool all = true;
    for (int i = 2; i < argc; ++i) {
        // Check stands to the left of && so that it runs for every file; the other way round, the
        // first refusal would skip the rest.
        all = Check(argv[i]) && all;
    }
    return all ? 0 : 1;
}
