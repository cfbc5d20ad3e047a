// The "VSFile" reader over arbitrary file contents: the file is begun and read
// value by value, cycling through the four kinds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "save_folder_harness.h"
#include "vmlib/savedata/save_data.h"
#include "vmlib/vsfile/vs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzharness::ScratchSaveFolder folder("vsfile");
    if (!savedata::WriteSaveFile("input.vsf", std::vector<std::uint8_t>(data, data + size))) {
        return 0;
    }
    vsfile::CVSFile file;
    if (!file.BeginRead("input.vsf")) {
        return 0;
    }
    std::int32_t number = 0;
    float real = 0.0f;
    std::string text;
    for (std::size_t i = 0; i <= size; ++i) {
        switch (i % 4) {
            case 0:
                file.ReadBool(number);
                break;
            case 1:
                file.ReadInt(number);
                break;
            case 2:
                file.ReadFloat(real);
                break;
            default:
                file.ReadString(text);
                break;
        }
    }
    return 0;
}
