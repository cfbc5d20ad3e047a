// The "PassRegister" loader over arbitrary file contents: the file is bound to an
// id and its sets are tested, which loads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "save_folder_harness.h"
#include "vmlib/passregister/pass_register.h"
#include "vmlib/savedata/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzharness::ScratchSaveFolder folder("passregister");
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
