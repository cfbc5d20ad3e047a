// cgconv: converts pictures between PNG and the engine's QNT and QJF formats, and writes the container
// CGs "pcf ", "dcf " and "ccr ".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgconv/container_commands.h"
#include "cgconv/container_writers.h"
#include "cgconv/convert.h"

namespace {

// Returns the exit code 2 for a wrong command line; work that was tried and failed gives 1.
int Usage()
{
    std::fputs(
        "usage: cgconv [-q QUALITY] INPUT OUTPUT\n"
        "       cgconv pcf INPUT NAME OUTPUT\n"
        "       cgconv dcf INPUT BASE BASENAME OUTPUT\n"
        "       cgconv ccr X Y WIDTH HEIGHT SCALEX SCALEY SOURCE OUTPUT\n"
        "       cgconv seeds FOLDER\n"
        "INPUT is any picture the engine reads (PNG, QNT, QJF, JPEG, BMP, TGA).\n"
        "OUTPUT's extension picks the format: .png, .qnt or .qjf.\n"
        "QUALITY (1-100, default 90) is the JPEG quality of a QJF colour stream.\n"
        "pcf stores INPUT without its transparent margins under NAME; dcf stores INPUT against\n"
        "the picture BASE, which the engine finds as BASENAME; ccr cuts a rectangle of the CG\n"
        "SOURCE, shown at the scales in percent; seeds writes the picture and container fuzz targets' "
        "seeds.\n",
        stderr);
    return 2;
}

bool ParseInt(const char* text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // The whole text must be a number: "12x" stops at the x and is refused, and the first test
    // catches empty text, where strtol converts nothing. The lower bound is written as a
    // difference because 2147483648 does not fit a 32-bit long.
    if (*text == '\0' || *end != '\0' || parsed < -2147483647L - 1 || parsed > 2147483647L) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

int Finish(bool ok, const std::string& error)
{
    if (!ok) {
        std::fprintf(stderr, "cgconv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// argc counts the program and the command word, so pcf with its three arguments needs 5. A wrong
// count falls through to the usage text.
int Container(int argc, char** argv)
{
    const std::string command = argv[1];
    std::string error;
    if (command == "pcf" && argc == 5) {
        // Finish takes the error by reference and reads it after the command has run, so passing
        // it in the same call is fine.
        return Finish(cgconv::WritePCFFile(argv[2], argv[3], argv[4], error), error);
    }
    if (command == "dcf" && argc == 6) {
        return Finish(cgconv::WriteDCFFile(argv[2], argv[3], argv[4], argv[5], error), error);
    }
    if (command == "ccr" && argc == 10) {
        int values[6];
        for (int i = 0; i < 6; ++i) {
            // The numbers are arguments 2 to 7, which leaves 8 for the source and 9 for the
            // output.
            if (!ParseInt(argv[2 + i], values[i])) {
                return Usage();
            }
        }
        return Finish(cgconv::WriteCCRFile(values[0], values[1], values[2], values[3], values[4], values[5],
                                           argv[8], argv[9], error),
                      error);
    }
    if (command == "seeds" && argc == 3) {
        return Finish(cgconv::WriteContainerSeeds(argv[2], error), error);
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv)
{
    // A command word wins over a file of the same name: an input file called pcf has to be given
    // as ./pcf.
    if (argc >= 2 && (std::strcmp(argv[1], "pcf") == 0 || std::strcmp(argv[1], "dcf") == 0 ||
                      std::strcmp(argv[1], "ccr") == 0 || std::strcmp(argv[1], "seeds") == 0)) {
        return Container(argc, argv);
    }
    int next = 1;
    int quality = cgconv::kDefaultQuality;
    // The option is recognised only ahead of the two file names.
    if (next < argc && std::strcmp(argv[next], "-q") == 0) {
        if (next + 1 >= argc) {
            return Usage();
        }
        char* end = nullptr;
        const long value = std::strtol(argv[next + 1], &end, 10);
        // Empty text gives the value 0 and is refused by the range.
        if (*end != '\0' || value < 1 || value > 100) {
            return Usage();
        }
        quality = static_cast<int>(value);
        next += 2;
    }
    // Exactly the input and the output must remain.
    if (argc - next != 2) {
        return Usage();
    }
    cgconv::Format format;
    // Settled before the input is read, so a wrong extension costs no decoding. It counts as a
    // usage error and returns 2.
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
