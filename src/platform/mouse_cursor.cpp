/*
 * Sets and reads cursor visibility through SDL_ShowCursor, whose SDL_QUERY argument changes
 * nothing.
 */
#include "platform/mouse_cursor.h"

#include <SDL.h>

namespace platform {

void ShowMouseCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool IsMouseCursorShown()
{
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

}  // namespace platform
