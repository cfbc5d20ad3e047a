// The window's three small save-folder files over arbitrary contents: the first
// byte picks the reader, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mainsystem/screenshot.h"
#include "mainsystem/window_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::vector<std::uint8_t> image(data + 1, data + size);
    switch (data[0] % 3) {
        case 0: {
            mainwindow::SWindowSetting setting{common::CInterfacePtr<ISaveData>()};
            mainwindow::ParseWindowSetting(image, setting);
            break;
        }
        case 1: {
            std::string folder;
            mainwindow::ParseScreenshotFolderImage(image, folder);
            break;
        }
        default: {
            std::int32_t type = 0;
            mainwindow::ParseScreenshotTypeImage(image, type);
            break;
        }
    }
    return 0;
}
