// sfcompile: compiles scenario text files into the scenario archive "SF.qpa".
#include <cstdio>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "qpapack/pack_commands.h"
#include "sfcompile/scenario_writer.h"

int main(int argc, char** argv)
{
    // The program name counts too, so this asks for an output and at least one input.
    if (argc < 3) {
        std::fputs(
            "usage: sfcompile OUTPUT.qpa INPUT...\n"
            "Each INPUT is a scenario text file or a folder of them.\n",
            stderr);
        return 2;
    }
    std::vector<std::string> paths;
    // The output path goes through the same conversion as the inputs and lands at the front of the
    // list.
    for (int i = 1; i < argc; ++i) {
        std::string path;
        if (!qpapack::HostToEnginePath(argv[i], path)) {
            std::fprintf(stderr, "sfcompile: %s has no Shift_JIS form\n", argv[i]);
            return 1;
        }
        paths.push_back(path);
    }
    // Copied, not referenced, because the erase below shifts the inputs into its place.
    const std::string archive = paths.front();
    paths.erase(paths.begin());
    std::vector<sfcompile::SCompiledFunction> functions;
    std::string error;
    // The archive is written only after every source has compiled, so a script error leaves an
    // existing one alone.
    if (!sfcompile::CompileSources(paths, functions, error) ||
        !sfcompile::WriteScenarioArchive(functions, archive, error)) {
        std::string text;
        // Messages are built in Shift_JIS; if one does not convert, its raw bytes are printed
        // instead.
        if (!common::SJISToUTF8(text, error)) {
            text = error;
        }
        std::fprintf(stderr, "sfcompile: %s\n", text.c_str());
        return 1;
    }
    return 0;
}
