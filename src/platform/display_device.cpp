/*
 * Lists the first display's modes through SDL and keeps the mode chosen for full screen. Choosing
 * a mode switches nothing: SetMode records it in one process-wide value under a lock, and
 * FullScreenMode reads it back for whoever enters full screen. All-zero dimensions stand for the
 * desktop's own mode.
 */
#include "platform/display_device.h"

#include <SDL.h>

#include <mutex>

namespace platform {

namespace {

// Shared by every device object, and outlives them: destroying a device does not undo its choice.
struct ChosenMode {
    std::mutex lock;
    DisplayMode mode;
};

ChosenMode& Chosen()
{
    static ChosenMode chosen;
    return chosen;
}

void SetChosen(const DisplayMode& mode)
{
    ChosenMode& chosen = Chosen();
    std::lock_guard guard(chosen.lock);
    chosen.mode = mode;
}

// A 32-bit desktop reports 24 bits of colour in 4 bytes; the engine counts 32.
int BitsOf(Uint32 format)
{
    int bits = SDL_BITSPERPIXEL(format);
    if (bits == 24 && SDL_BYTESPERPIXEL(format) == 4) {
        return 32;
    }
    return bits;
}

class SdlDisplayDevice : public DisplayDevice {
public:
    ~SdlDisplayDevice() override
    {
        // SDL counts the starts of a subsystem, so only a start that succeeded is matched by a
        // quit.
        if (started_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    bool Start() override
    {
        // Started at most once per object; a failed start is tried again at the next call.
        if (!started_) {
            started_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        return started_;
    }

    bool ListModes(std::vector<DisplayMode>& modes) override
    {
        modes.clear();
        if (!Start()) {
            return false;
        }
        int count = SDL_GetNumDisplayModes(0);
        if (count < 0) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            // A mode SDL cannot describe is skipped, so the list may be shorter than count.
            if (SDL_GetDisplayMode(0, i, &mode) == 0) {
                modes.push_back(DisplayMode{mode.w, mode.h, BitsOf(mode.format)});
            }
        }
        return true;
    }

    DisplayMode DesktopMode() override
    {
        SDL_DisplayMode mode{};
        if (!Start() || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            return {};
        }
        return DisplayMode{mode.w, mode.h, BitsOf(mode.format)};
    }

    bool SetMode(const DisplayMode& mode) override
    {
        // Sizes must be positive, as zeros mean that no mode is chosen. The mode is not compared
        // with those ListModes gives.
        if (!Start() || mode.width <= 0 || mode.height <= 0) {
            return false;
        }
        SetChosen(mode);
        return true;
    }

    bool RestoreMode() override
    {
        SetChosen(DisplayMode{});
        return true;
    }

private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<DisplayDevice> CreateDisplayDevice()
{
    return std::make_unique<SdlDisplayDevice>();
}

DisplayMode FullScreenMode()
{
    ChosenMode& chosen = Chosen();
    std::lock_guard guard(chosen.lock);
    return chosen.mode;
}

}  // namespace platform
