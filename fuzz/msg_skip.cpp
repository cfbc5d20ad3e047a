// The read-skip loader over arbitrary file contents, into stores of a few sizes,
// each then saved and queried.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "save_folder_harness.h"
#include "vmlib/msgskip/msg_skip.h"
#include "vmlib/savedata/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzharness::ScratchSaveFolder folder("msgskip");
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
