// Writes the seed corpus of the debug-information fuzz target the way qcfasm -g
// does: each program source given is assembled and its debug information
// written beside the others, plus the same information in the older layouts.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"

namespace {

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: fuzz_debug_info_seeds FOLDER SOURCE.qasm...\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        if (!assembler.Assemble(source, argv[i], writer)) {
            std::fprintf(stderr, "%s does not assemble\n", argv[i]);
            return 1;
        }
        qcfasm::DebugInfo info = qcfasm::MakeDebugInfo(assembler, writer, "source.qasm", source);
        const std::string stem = folder + "/seed" + std::to_string(i - 1);
        Write(stem + ".DebugA", qcfasm::BuildDebugInfo(info));
        // The old layouts keep signatures as argument lists: one argument each.
        for (std::int32_t version : {4, 5, 6}) {
            info.version = version;
            for (qcfasm::DebugFunction& function : info.functions) {
                function.arguments = {{qcfasm::DebugType{79, 1, "", {}}, "list", 1}};
            }
            Write(stem + "_v" + std::to_string(version) + ".DebugA", qcfasm::BuildDebugInfo(info));
        }
    }
    return 0;
}
