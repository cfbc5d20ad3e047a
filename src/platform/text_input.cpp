#include "platform/text_input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform::textinput {

void Open()
{
    SDL_StartTextInput();
}

void Close()
{
    SDL_StopTextInput();
}

bool IsOpen()
{
    return SDL_IsTextInputActive() == SDL_TRUE;
}

void SetCompositionPoint(int x, int y)
{
    // A point: the host places the composition window at the rectangle's
    // corner.
    SDL_Rect rect{x, y, 1, 1};
    SDL_SetTextInputRect(&rect);
}

namespace synthetic {

bool Compose(std::uint64_t windowHandle, std::string_view utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = static_cast<Uint32>(windowHandle);
    const std::size_t size = std::min(utf8.size(), sizeof event.edit.text - 1);
    std::memcpy(event.edit.text, utf8.data(), size);
    event.edit.length = static_cast<Sint32>(size);
    return SDL_PushEvent(&event) == 1;
}

}  // namespace synthetic

}  // namespace platform::textinput
