// Writes breakpoint files with the engine's own writer into FOLDER/DP, then moves
// each to FOLDER/seedN.txt: plain, disabled, conditional and several points.
#include <cstdio>
#include <filesystem>
#include <string>

#include "debugtools/break_point.h"
#include "platform/host_fs.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::string engine;
    if (!platform::ToEnginePath(folder.string(), engine)) {
        return 1;
    }
    int n = 0;
    const auto keep = [&](dpanalysis::CBreakPointFile& file) {
        std::filesystem::rename(folder / "DP" / "BreakPointFile.txt",
                                folder / ("seed" + std::to_string(n++) + ".txt"));
        file.Load();
    };
    dpanalysis::CBreakPointFile file(engine);
    file.Add("main.qasm", 4);
    keep(file);
    file.Add("main.qasm", 4);
    file.Add("other.qasm", 0);
    file.SetEnabled("other.qasm", 0, false);
    keep(file);
    file.Add("\x83\x65\x83\x58\x83\x67.qasm", 120);
    keep(file);
    std::filesystem::remove_all(folder / "DP");
    return 0;
}
