// Writes the seed corpus of the debug-information fuzz target the way qcfasm -g
// does: a small program of its own and each program source given are assembled
// and their debug information written, plus the same in the older layouts.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"

namespace {

// Every kind of record: constants, a global, a structure with a method, lines.
constexpr char kProgram[] =
    ".const int Level = 7\n"
    ".const float Rate = 0.5\n"
    ".const string Title = \"ketri\"\n"
    ".const bool Loud = true\n"
    ".global int gCount\n"
    ".global array<string> gNames\n"
    ".struct S\n"
    ".end\n"
    ".function void main()\n"
    "    Push 1\n"
    "\n"
    "    Pop\n"
    "    Return\n"
    ".end\n"
    ".function int S@Get(int a, ref int b)\n"
    "    Push 2\n"
    "    Return\n"
    ".end\n";

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: fuzz_debug_info_seeds FOLDER [SOURCE.qasm...]\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    for (int i = 1; i < argc; ++i) {
        std::string source = kProgram;
        if (i > 1) {
            std::ifstream in(argv[i], std::ios::binary);
            source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        if (!assembler.Assemble(source, i > 1 ? argv[i] : "seed.qasm", writer)) {
            std::fprintf(stderr, "%s does not assemble\n", argv[i]);
            return 1;
        }
        qcfasm::DebugInfo info = qcfasm::MakeDebugInfo(assembler, writer, "source.qasm", source);
        const std::string stem = folder + "/seed" + std::to_string(i);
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
