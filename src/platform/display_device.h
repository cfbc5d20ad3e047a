// The display's modes and the full-screen mode switch.
#pragma once

#include <memory>
#include <vector>

namespace platform {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;

    bool operator==(const DisplayMode&) const = default;
};

// The primary display. A mode set here is the one a full-screen window takes:
// the window layer applies FullScreenMode() when it enters full screen, and the
// desktop's mode comes back by itself when it leaves or the process ends.
class DisplayDevice {
public:
    virtual ~DisplayDevice() = default;
    // Starts whatever the device needs; false when no display can be reached.
    virtual bool Start() = 0;
    // Every mode the display offers, refresh rates included (so sizes repeat).
    virtual bool ListModes(std::vector<DisplayMode>& modes) = 0;
    // The desktop's mode; zeros when unknown.
    virtual DisplayMode DesktopMode() = 0;
    virtual bool SetMode(const DisplayMode& mode) = 0;
    virtual bool RestoreMode() = 0;
};

// The device over SDL's video subsystem.
std::unique_ptr<DisplayDevice> CreateDisplayDevice();

// The mode chosen for full screen, or zeros when the desktop's mode stays.
DisplayMode FullScreenMode();

}  // namespace platform
