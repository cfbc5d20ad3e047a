// flatpack: writes a ".flat" animation from a text description (see
// flat_description.h); files it names are read beside the description.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flatpack/flat_description.h"

// Returns 2 for a wrong argument count and 1 when reading, building or writing fails. The output
// is opened only after the whole animation has been built in memory, so a bad description leaves
// an existing output file untouched.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: flatpack DESC OUT.flat\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "flatpack: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> flat;
    std::string error;
    // A bare name such as "a.txt" has an empty parent path; the call below then passes ".", so the
    // files it names are looked up in the current folder.
    const std::string folder = std::filesystem::path(argv[1]).parent_path().string();
    if (!flatpack::WriteFlatFromDescription(text, folder.empty() ? "." : folder, flat, error)) {
        std::fprintf(stderr, "flatpack: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(flat.data()), static_cast<std::streamsize>(flat.size()));
    if (!out) {
        std::fprintf(stderr, "flatpack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
