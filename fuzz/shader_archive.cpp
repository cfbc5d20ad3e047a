// Feeds the shader archive reader from memory and, through a file under a
// base folder of its own, from a file, and reads every id the index could
// name plus a few around them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "graphics/shader_archive.h"

namespace {

void ReadAll(graphengine::CShaderArchive& archive)
{
    std::vector<uint8_t> out;
    for (int32_t id = -2; id < 40; ++id) {
        archive.Read(id, out);
    }
    archive.Read(512, out);
    archive.Read(513, out);
}

// Removed again when the run ends.
struct SFuzzFolder {
    std::filesystem::path host;
    std::string engine;
    ~SFuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(host, ignored);
    }
};

const std::string& FuzzFolder()
{
    static const SFuzzFolder folder = [] {
        std::random_device random;
        const std::filesystem::path host =
            std::filesystem::temp_directory_path() / ("veyra_fuzz_slk_" + std::to_string(random()));
        std::filesystem::create_directories(host);
        std::string engine = host.string();
        for (char& c : engine) {
            if (c == '/') {
                c = '\\';
            }
        }
        return SFuzzFolder{host, engine};
    }();
    return folder.engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    graphengine::CShaderArchive archive;
    archive.OpenMemory(data, size);
    ReadAll(archive);

    filesystem::SetBaseFolder(FuzzFolder());
    if (filesystem::WriteFileFromMemory(filesystem::MakeGamePath("Shader.slk"), data,
                                        static_cast<int32_t>(size))) {
        archive.OpenFile("Shader.slk");
        ReadAll(archive);
    }
    return 0;
}
