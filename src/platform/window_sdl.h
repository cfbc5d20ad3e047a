// The host window behind a platform::Window, and SDL's error text, for the platform layer's own
// use (the GPU device makes its context on the window). Never included above the platform.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// Null while no window exists.
SDL_Window* GetSdlWindow(const Window& window);

// The band above a window's client area (Window::SetTopBand) and its picture,
// for the GPU device that presents frames on the window. False when the
// window has no band.
struct TopBandPicture {
    int height = 0;
    int width = 0;
    int pictureHeight = 0;
    std::vector<std::uint32_t> pixels;
};
bool GetTopBand(SDL_Window* window, TopBandPicture& band);

// SDL's last error, in the engine's text encoding.
std::string SdlErrorText();

// The calling thread is the one that started the video: the only one that may
// read the host's events.
bool OnVideoThread();

}  // namespace platform
