// slkpack: packs text files into an "SLK" shader archive, each under its id.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "slkpack/shader_sets.h"
#include "slkpack/slk_writer.h"

namespace {

// Returns the exit code for bad arguments, so callers can return the call itself; failures while
// packing give 1.
int Usage()
{
    std::fputs(
        "usage: slkpack [-0] ARCHIVE.slk ID=FILE...\n"
        "       slkpack --set 0|1 ARCHIVE.slk\n"
        "Entries are packed with zlib unless -0 stores them as they are.\n"
        "--set writes the engine's sprite (0) or transformed-sprite (1) shader set.\n",
        stderr);
    return 2;
}

int PackSet(int argc, char** argv)
{
    // The whole argument must be "0" or "1", which makes the subtraction below yield exactly 0 or
    // 1.
    if (argc != 4 || (std::strcmp(argv[2], "0") != 0 && std::strcmp(argv[2], "1") != 0)) {
        return Usage();
    }
    const std::vector<uint8_t> image = slkpack::PackShaderSet(argv[2][0] - '0');
    // The target is opened only when there is an image, so a failed build does not truncate an
    // existing file.
    std::FILE* out = image.empty() ? nullptr : std::fopen(argv[3], "wb");
    const bool written = out != nullptr && std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // The file is closed even after a short write, and a failing close counts as an error because
    // buffered bytes may only reach the disk then.
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "slkpack: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--set") == 0) {
        return PackSet(argc, argv);
    }
    int next = 1;
    uint32_t kind = 1;
    if (next < argc && std::strcmp(argv[next], "-0") == 0) {
        kind = 0;
        ++next;
    }
    // What remains must be the archive and at least one ID=FILE pair.
    if (argc - next < 2) {
        return Usage();
    }
    const std::string archive = argv[next++];
    std::vector<std::pair<int32_t, std::string>> files;
    for (; next < argc; ++next) {
        const char* equals = std::strchr(argv[next], '=');
        char* end = nullptr;
        const long id = std::strtol(argv[next], &end, 10);
        // The number must end exactly at the first equals sign: "12=a=b" is id 12 with path "a=b",
        // while "=a" and "12x=a" are refused. The range test matters where long is wider than 32
        // bits.
        if (equals == nullptr || end != equals || end == argv[next] || id < INT32_MIN || id > INT32_MAX) {
            std::fprintf(stderr, "slkpack: %s is not ID=FILE\n", argv[next]);
            return 2;
        }
        files.emplace_back(static_cast<int32_t>(id), std::string(equals + 1));
    }
    std::string error;
    if (!slkpack::PackFiles(files, archive, kind, error)) {
        std::fprintf(stderr, "slkpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
