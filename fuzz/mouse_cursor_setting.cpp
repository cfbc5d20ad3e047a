// The mouse cursor's settings file over arbitrary contents, loaded and saved
// again as a run and its shut-down do.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mainsystem/mouse_cursor.h"
#include "platform/message_box.h"
#include "save_folder_harness.h"
#include "vmlib/savedata/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzharness::ScratchSaveFolder folder("cursor");
    // A file that cannot be read is told to the player: nobody answers here.
    static const bool quiet = [] {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        return true;
    }();
    (void)quiet;
    if (!savedata::WriteSaveFile(ozrel::CMouseCursor::kFileName,
                                 std::vector<std::uint8_t>(data, data + size))) {
        return 0;
    }
    ozrel::CMouseCursor cursor(savedata::CreateSaveData());
    cursor.Load();
    cursor.Save();
    return 0;
}
