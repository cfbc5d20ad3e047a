// The common system data loader over arbitrary file contents, then a value is
// set and the store saved, as the shut-down does.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "vmlib/commonsystemdata/common_system_data.h"
#include "vmlib/savedata/save_data.h"

namespace {

struct ScratchSaveFolder {
    ScratchSaveFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-csd-" + std::to_string(std::random_device{}())))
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
    for (const bool load : {true, false}) {
        if (!savedata::WriteSaveFile(commonsystemdata::kFileName,
                                     std::vector<std::uint8_t>(data, data + size))) {
            return 0;
        }
        commonsystemdata::CCommonSystemData store(savedata::CreateSaveData());
        if (load) {
            store.Load();
        }
        store.SetInt("a", 1);
        store.Save();
    }
    return 0;
}
