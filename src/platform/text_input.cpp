#include "platform/text_input.h"

#include <SDL.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::textinput {

namespace {

struct State {
    std::mutex lock;
    bool open = false;
    SComposition composition;
};

State& Shared()
{
    static State state;
    return state;
}

// The host sends typed text only while its text input runs, so it runs
// whether the input method is open or closed.
void KeepTyping()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsTextInputActive() != SDL_TRUE) {
        SDL_StartTextInput();
    }
}

// Switches the desktop's input method on (Japanese entry) or off (direct
// input) for the window that has the keyboard, where the desktop lets a
// program do so: fcitx 5 does through its controller on the session bus;
// IBus has no such call and keeps the mode the player left it in. Only while
// one of our windows has the keyboard, so another program's input is never
// switched; never starts a bus or an input method.
void SwitchDesktopInputMethod(bool on)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetKeyboardFocus() == nullptr ||
        std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        return;
    }
    static GDBusConnection* const bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return;
    }
    // The answer does not matter: without fcitx 5 the call simply fails.
    g_dbus_connection_call(bus, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                           on ? "Activate" : "Deactivate", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           1000, nullptr, nullptr, nullptr);
}

}  // namespace

void Open()
{
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        state.open = true;
    }
    KeepTyping();
    SwitchDesktopInputMethod(true);
}

void Close()
{
    {
        State& state = Shared();
        std::lock_guard guard(state.lock);
        state.open = false;
        state.composition = {};
    }
    KeepTyping();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        // Drops the composition in the input method too, not only here.
        SDL_ClearComposition();
    }
    SwitchDesktopInputMethod(false);
}

bool IsOpen()
{
    State& state = Shared();
    std::lock_guard guard(state.lock);
    return state.open;
}

void SetCompositionArea(int x, int y, int width, int height)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_Rect rect{x, y, std::max(width, 1), std::max(height, 1)};
    SDL_SetTextInputRect(&rect);
}

SComposition GetComposition()
{
    State& state = Shared();
    std::lock_guard guard(state.lock);
    return state.composition;
}

void StoreComposition(SComposition composition)
{
    State& state = Shared();
    std::lock_guard guard(state.lock);
    state.composition = std::move(composition);
}

namespace synthetic {

bool Compose(std::uint64_t windowHandle, std::string_view utf8, int start, int length)
{
    SDL_Event event{};
    if (utf8.size() < sizeof event.edit.text) {
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = static_cast<Uint32>(windowHandle);
        std::memcpy(event.edit.text, utf8.data(), utf8.size());
        event.edit.start = start;
        event.edit.length = length;
    } else {
        // A long composition comes whole, as the host sends it with extended
        // text on.
        event.type = SDL_TEXTEDITING_EXT;
        event.editExt.windowID = static_cast<Uint32>(windowHandle);
        event.editExt.text = static_cast<char*>(SDL_malloc(utf8.size() + 1));
        if (event.editExt.text == nullptr) {
            return false;
        }
        std::memcpy(event.editExt.text, utf8.data(), utf8.size());
        event.editExt.text[utf8.size()] = '\0';
        event.editExt.start = start;
        event.editExt.length = length;
    }
    if (SDL_PushEvent(&event) != 1) {
        if (event.type == SDL_TEXTEDITING_EXT) {
            SDL_free(event.editExt.text);
        }
        return false;
    }
    return true;
}

bool Type(std::uint64_t windowHandle, std::string_view utf8)
{
    if (SDL_IsTextInputActive() != SDL_TRUE) {
        return false;
    }
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = static_cast<Uint32>(windowHandle);
    const std::size_t size = std::min(utf8.size(), sizeof event.text.text - 1);
    std::memcpy(event.text.text, utf8.data(), size);
    return SDL_PushEvent(&event) == 1;
}

}  // namespace synthetic

}  // namespace platform::textinput
