// The "PassRegister" loader over arbitrary file contents: the file is bound to an
// id and its sets are tested, which loads it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "vmlib/passregister/pass_register.h"
#include "vmlib/savedata/save_data.h"

namespace {

struct ScratchSaveFolder {
    ScratchSaveFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-passregister-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path);
        std::string engine;
        if (platform::ToEnginePath(path.string(), engine)) {
            savedata::g_SaveFolderPath = engine + "\\";
        }
    }
    ~ScratchSaveFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchSaveFolder folder;
    if (!savedata::WriteSaveFile("input.psr", std::vector<std::uint8_t>(data, data + size))) {
        return 0;
    }
    passregister::CPassRegisterTable table(nullptr);
    if (table.Bind(0, "input.psr")) {
        table.Get(0).HasInt(0);
        table.Get(0).HasString("a");
    }
    return 0;
}
