// The breakpoint file as a tool or an editor may leave it: read, reloaded against
// no source files, and written back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "debugtools/break_point.h"
#include "platform/host_fs.h"

namespace {

struct ScratchFolder {
    // The random number keeps parallel runs apart. "DP" must exist beforehand, since fopen creates
    // no folders.
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-bp-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path / "DP");
        platform::ToEnginePath(path.string(), engine);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
    std::string engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder folder;
    // Opening with "wb" empties the file, so nothing saved for the previous input remains.
    if (std::FILE* file = std::fopen((folder.path / "DP" / "BreakPointFile.txt").c_str(), "wb")) {
        // An empty input may come with a null pointer, so the write is skipped and the file stays
        // empty.
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    dpanalysis::CBreakPointFile points(folder.engine);
    points.Load();
    dpanalysis::CBreakPointList list;
    // Each point read is passed on with its line and condition unfiltered, so the list meets
    // whatever values the file held.
    for (const dpanalysis::CBreakPointFile::SPoint& point : points.GetPoints()) {
        list.Add(0, point.fileName, point.line, 0, point.enabled, point.condition, point.kind);
    }
    list.Test(0, dpanalysis::SEvalContext{});
    points.Save();
    return 0;
}
