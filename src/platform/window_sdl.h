// The host window behind a platform::Window, and SDL's error text, for the platform layer's own
// use (the GPU device makes its context on the window). Never included above the platform.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/window.h"

namespace platform {

// Null while no window exists.
SDL_Window* GetSdlWindow(const Window& window);

// SDL's last error, in the engine's text encoding.
std::string SdlErrorText();

// The calling thread is the one that started the video: the only one that may
// read the host's events.
bool OnVideoThread();

}  // namespace platform
