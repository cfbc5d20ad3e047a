#include "platform/clipboard.h"

#include <SDL.h>

#include <mutex>

#include "platform/codepage.h"

namespace platform {

namespace {

struct LocalClipboard {
    std::mutex lock;
    std::string text;
};

LocalClipboard& Local()
{
    static LocalClipboard clipboard;
    return clipboard;
}

bool DesktopClipboard()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

void SetClipboardText(const std::string& text)
{
    std::string sjis = text.substr(0, text.find('\0'));
    if (DesktopClipboard()) {
        std::string utf8;
        SjisToUtf8(sjis, utf8);
        SDL_SetClipboardText(utf8.c_str());
    }
    // Kept as well: an empty desktop clipboard reads back the process's copy,
    // which must then be what was set last, not an older text.
    LocalClipboard& local = Local();
    std::lock_guard guard(local.lock);
    local.text = std::move(sjis);
}

std::string GetClipboardText()
{
    if (DesktopClipboard() && SDL_HasClipboardText()) {
        char* utf8 = SDL_GetClipboardText();
        if (utf8 != nullptr) {
            std::string sjis;
            TypedUtf8ToSjis(utf8, sjis);
            SDL_free(utf8);
            return sjis;
        }
    }
    LocalClipboard& local = Local();
    std::lock_guard guard(local.lock);
    return local.text;
}

}  // namespace platform
