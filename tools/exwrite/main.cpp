// exwrite OUTPUT.ex INPUT...: definition text files and folders to one binary file.
// exwrite --text OUTPUT INPUT...: text files, folders and binary files to one text file.
#include <cstdio>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "exwrite/ex_write_command.h"
#include "platform/host_fs.h"

// Exit codes are 0 on success, 1 when a path or the writing fails, and 2 for wrong usage.
int main(int argc, char** argv)
{
    const bool text = argc > 1 && std::string(argv[1]) == "--text";
    const int first = text ? 2 : 1;
    // At least one output and one input must follow the optional flag, so argc has to be 3 or more
    // without --text and 4 or more with it.
    if (argc < first + 2) {
        std::fprintf(stderr,
                     "usage: exwrite OUTPUT.ex INPUT...\n"
                     "       exwrite --text OUTPUT INPUT...\n"
                     "  INPUT: a definition text file (.txt, .txtex) or a folder of them;\n"
                     "         with --text also a binary definition file\n");
        return 2;
    }
    std::vector<std::string> paths;
    // The output goes through the same path conversion as the inputs, so it sits first in paths
    // until it is split off below.
    for (int i = first; i < argc; ++i) {
        std::string engine;
        if (!platform::ToEnginePath(argv[i], engine)) {
            std::fprintf(stderr, "exwrite: %s has no Shift_JIS form\n", argv[i]);
            return 1;
        }
        paths.push_back(engine);
    }
    const std::string output = paths.front();
    paths.erase(paths.begin());
    std::string log;
    const bool written = text ? exwrite::WriteDefinitionsAsText(paths, output, log)
                              : exwrite::WriteDefinitions(paths, output, log);
    if (!written) {
        std::string message;
        // The log is treated as Shift_JIS and converted for printing; if that fails, its raw bytes
        // are printed so the message is not lost.
        if (!common::SJISToUTF8(message, log)) {
            message = log;
        }
        std::fprintf(stderr, "exwrite: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
