#include "platform/message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/codepage.h"

namespace platform {

namespace {

std::mutex& ResponderLock()
{
    static std::mutex lock;
    return lock;
}

MessageBoxResponder& Responder()
{
    static MessageBoxResponder responder;
    return responder;
}

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool HasDisplay()
{
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            return false;
        }
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    std::lock_guard guard(ResponderLock());
    Responder() = std::move(responder);
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    MessageBoxResponder responder;
    {
        std::lock_guard guard(ResponderLock());
        responder = Responder();
    }
    if (responder) {
        return responder(request);
    }
    if (!HasDisplay()) {
        return kMessageBoxNotShown;
    }
    std::string caption;
    std::string text;
    std::string okLabel = "OK";
    std::string cancelLabel = reinterpret_cast<const char*>(u8"キャンセル");
    SjisToUtf8(request.caption, caption);
    SjisToUtf8(request.text, text);
    if (!request.okLabel.empty()) {
        SjisToUtf8(request.okLabel, okLabel);
    }
    if (!request.cancelLabel.empty()) {
        SjisToUtf8(request.cancelLabel, cancelLabel);
    }

    SDL_MessageBoxButtonData buttons[2] = {};
    int count = 0;
    if (request.buttons != MessageBoxButtons::Cancel) {
        buttons[count].flags = request.cancelIsDefault ? 0 : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        buttons[count].buttonid = kMessageBoxOk;
        buttons[count].text = okLabel.c_str();
        ++count;
    }
    if (request.buttons != MessageBoxButtons::Ok) {
        buttons[count].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        if (request.cancelIsDefault || request.buttons == MessageBoxButtons::Cancel) {
            buttons[count].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        buttons[count].buttonid = kMessageBoxCancel;
        buttons[count].text = cancelLabel.c_str();
        ++count;
    } else {
        buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data{};
    data.flags = 0;
    data.window = nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        return kMessageBoxNotShown;
    }
    // Closing the box without a button counts as its escape answer.
    if (pressed != kMessageBoxOk && pressed != kMessageBoxCancel) {
        return request.buttons == MessageBoxButtons::Ok ? kMessageBoxOk : kMessageBoxCancel;
    }
    return pressed;
}

}  // namespace platform
