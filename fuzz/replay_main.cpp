// Runs a fuzz target over the files named on the command line, so every target
// builds with GCC and crash inputs can be replayed under the sanitizers.
// "--write-seeds FOLDER" asks a target that can make its own seed inputs (with
// the engine's writers, over the same fixture it fuzzes) to write them there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        if (VeyraFuzzWriteSeeds == nullptr) {
            std::fprintf(stderr, "this target writes no seeds of its own\n");
            return 2;
        }
        return VeyraFuzzWriteSeeds(argv[2]) ? 0 : 1;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 1;
        }
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Like the fuzzing engine, an empty input still comes with a valid pointer.
        static const std::uint8_t kNothing = 0;
        const std::uint8_t* data =
            bytes.empty() ? &kNothing : reinterpret_cast<const std::uint8_t*>(bytes.data());
        LLVMFuzzerTestOneInput(data, bytes.size());
    }
    return 0;
}
