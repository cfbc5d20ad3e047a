// exwrite OUTPUT.ex INPUT...: definition text files and folders to one binary file.
#include <cstdio>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "exwrite/ex_write_command.h"
#include "platform/host_fs.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: exwrite OUTPUT.ex INPUT...\n"
                     "  INPUT: a definition text file (.txt, .txtex) or a folder of them\n");
        return 2;
    }
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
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
    if (!exwrite::WriteDefinitions(paths, output, log)) {
        std::string text;
        if (!common::SJISToUTF8(text, log)) {
            text = log;
        }
        std::fprintf(stderr, "exwrite: %s\n", text.c_str());
        return 1;
    }
    return 0;
}
