// slkpack: packs text files into an "SLK" shader archive, each under its id.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "slkpack/slk_writer.h"

namespace {

int Usage()
{
    std::fputs(
        "usage: slkpack [-0] ARCHIVE.slk ID=FILE...\n"
        "Entries are packed with zlib unless -0 stores them as they are.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    uint32_t kind = 1;
    if (next < argc && std::strcmp(argv[next], "-0") == 0) {
        kind = 0;
        ++next;
    }
    if (argc - next < 2) {
        return Usage();
    }
    const std::string archive = argv[next++];
    std::vector<std::pair<int32_t, std::string>> files;
    for (; next < argc; ++next) {
        const char* equals = std::strchr(argv[next], '=');
        char* end = nullptr;
        const long id = std::strtol(argv[next], &end, 10);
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
