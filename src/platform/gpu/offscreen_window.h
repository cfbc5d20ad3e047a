// A hidden window with OpenGL support, for tests and tools that need a real context without a display.
#pragma once

#include <cstdint>

namespace platform::gpu {

class OffscreenWindow {
public:
    // Starts SDL's video subsystem (once a process; it stays started) (the offscreen driver when
    // SDL_VIDEODRIVER says so) and makes a hidden window of that client size; Handle() is 0 when that failed.
    OffscreenWindow(int width, int height);
    ~OffscreenWindow();
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    // The SDL window ID, which the engine uses as the window's handle.
    uint64_t Handle() const { return handle_; }

private:
    uint64_t handle_ = 0;
};

}  // namespace platform::gpu
