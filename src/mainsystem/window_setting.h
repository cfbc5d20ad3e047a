// The window's own settings and their file "WindowSetting.sav" in the save folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "vmlib/savedata/save_data.h"

namespace mainwindow {

struct SWindowSetting {
    static constexpr char kFileName[] = "WindowSetting.sav";
    static constexpr std::int32_t kVersion = 8;
    static constexpr std::size_t kImageSize = 47;

    // The save folder's files by default.
    SWindowSetting();
    explicit SWindowSetting(common::CInterfacePtr<ISaveData> saveData);

    // A missing file keeps the defaults and is no failure. A file that cannot be
    // read tells the player; one that cannot be parsed keeps what was read before
    // the fault, silently.
    bool Load();
    bool Save();
    // Gone afterwards (also when it never existed).
    bool Delete();

    common::CInterfacePtr<ISaveData> saveData;
    bool keepDesktopMode = true;
    int scalingFilter = 1;
    bool minimizeOnDeactivate = true;
    bool confirmReturnToTitle = true;
    bool confirmQuit = true;
    bool startFullScreen = false;
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    float scale = 1.0f;
    bool resizable = true;
    std::string fileName = kFileName;
};

// The scale range of the screen; anything that is not a number becomes 1.0.
float ClampScale(float scale);

// The current image (version 8, 47 bytes).
std::vector<std::uint8_t> MakeWindowSettingImage(const SWindowSetting& setting);
// Reads any version up to the current one into `setting`; false at the first
// fault, with the fields before it taken.
bool ParseWindowSetting(const std::vector<std::uint8_t>& image, SWindowSetting& setting);

}  // namespace mainwindow
