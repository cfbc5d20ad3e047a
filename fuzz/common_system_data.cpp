// The common system data loader over arbitrary file contents, then a value is
// set and the store saved, as the shut-down does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "save_folder_harness.h"
#include "vmlib/commonsystemdata/common_system_data.h"
#include "vmlib/savedata/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzharness::ScratchSaveFolder folder("csd");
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
