// The "TextFile" line reader over arbitrary file contents: every line until the
// reader reports its end, then the whole file again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "base/file.h"
#include "platform/host_fs.h"
#include "vmlib/textfile/text_file_library.h"

namespace {

// Writes the input to a file in a scratch folder, points the engine's file layer there, and reads
// the file back through the text file manager, by lines and then whole. The folder is made on the
// first input, shared by later ones and removed when the process ends, while input.txt is
// overwritten each time.
struct ScratchFolder {
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-textfile-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path);
        std::string engine;
        if (platform::ToEnginePath(path.string(), engine)) {
            filesystem::SetBaseFolder(engine + "\\");
        }
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder folder;
    if (std::FILE* file = std::fopen((folder.path / "input.txt").c_str(), "wb")) {
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    textfile::CTextFileManager files;
    const int handle = files.OpenRead("input.txt");
    std::string line;
    // Allows size + 1 reads, as n bytes hold at most n + 1 lines; this stops a reader that never
    // reports its end.
    for (std::size_t i = 0; handle >= 0 && i <= size && !files.IsEnd(handle); ++i) {
        if (!files.ReadLine(handle, line)) {
            break;
        }
    }
    files.ReadAll(handle, line);
    files.Close(handle);
    return 0;
}
