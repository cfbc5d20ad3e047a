// cgconv: converts pictures between PNG and the engine's QNT and QJF formats.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgconv/convert.h"

namespace {

int Usage()
{
    std::fputs(
        "usage: cgconv [-q QUALITY] INPUT OUTPUT\n"
        "INPUT is any picture the engine reads (PNG, QNT, QJF, JPEG, BMP, TGA).\n"
        "OUTPUT's extension picks the format: .png, .qnt or .qjf.\n"
        "QUALITY (1-100, default 90) is the JPEG quality of a QJF colour stream.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    int quality = cgconv::kDefaultQuality;
    if (next < argc && std::strcmp(argv[next], "-q") == 0) {
        if (next + 1 >= argc) {
            return Usage();
        }
        char* end = nullptr;
        const long value = std::strtol(argv[next + 1], &end, 10);
        if (*end != '\0' || value < 1 || value > 100) {
            return Usage();
        }
        quality = static_cast<int>(value);
        next += 2;
    }
    if (argc - next != 2) {
        return Usage();
    }
    cgconv::Format format;
    if (!cgconv::FormatFromName(argv[next + 1], format)) {
        std::fprintf(stderr, "cgconv: %s: the output must end in .png, .qnt or .qjf\n", argv[next + 1]);
        return 2;
    }
    std::string error;
    if (!cgconv::ConvertFile(argv[next], argv[next + 1], format, quality, error)) {
        std::fprintf(stderr, "cgconv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
