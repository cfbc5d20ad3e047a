// The read-skip loader over arbitrary file contents, into stores of a few sizes,
// each then saved and queried.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "vmlib/msgskip/msg_skip.h"
#include "vmlib/savedata/save_data.h"

namespace {

struct ScratchSaveFolder {
    ScratchSaveFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-msgskip-" + std::to_string(std::random_device{}())))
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
    for (const std::int32_t messages : {1, 17, 24, 4096}) {
        if (!savedata::WriteSaveFile("MsgSkip.msk", std::vector<std::uint8_t>(data, data + size))) {
            return 0;
        }
        msgskip::CMsgSkip store(savedata::CreateSaveData());
        store.Init(messages, "");
        store.IsRead(messages - 1);
        store.HasReadPosition("a", 0, 0);
        store.Save();
    }
    return 0;
}
