// Hidden OpenGL windows over SDL.
#include "platform/gpu/offscreen_window.h"

#include <SDL.h>

#include "platform/gpu/gl_device.h"

namespace platform::gpu {

OffscreenWindow::OffscreenWindow(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return;
    }
    // SDL unloads the GL driver with the last GL window; one load of our own keeps it for the process, so
    // windows made one after another do not load it again, and reports of the driver's own leftovers name it.
    static const bool kLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)kLoaded;
    RequestWindowBuffers();
    SDL_Window* window = SDL_CreateWindow("VeyraRun", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window != nullptr) {
        handle_ = SDL_GetWindowID(window);
    }
}

OffscreenWindow::~OffscreenWindow()
{
    if (handle_ != 0) {
        if (SDL_Window* window = SDL_GetWindowFromID(static_cast<Uint32>(handle_))) {
            SDL_DestroyWindow(window);
        }
    }
    // The video subsystem stays started for the rest of the process, as the window layer keeps it: stopping
    // it unloads the GL driver, and every window after the first would load it again.
}

}  // namespace platform::gpu
