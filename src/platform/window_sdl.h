// The host window behind a platform::Window, for the platform layer's own use
// (the GPU device makes its context on it). Never included above the platform.
#pragma once

#include <SDL.h>

#include "platform/window.h"

namespace platform {

// Null while no window exists.
SDL_Window* GetSdlWindow(const Window& window);

}  // namespace platform
