/*
 * Puts a one- or two-button box in front of a person and returns the answer. ShowMessageBox first
 * asks an installed responder, then checks for a display, then uses GTK, or SDL where GTK is not
 * ready. The request's Shift_JIS strings become UTF-8 before either toolkit sees them. Access key
 * marks in the labels are then rewritten for GTK or stripped for SDL, and both paths end in the
 * same answer constants.
 */
#include "platform/message_box.h"

#include <SDL.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/codepage.h"
#include "platform/debug_console.h"
#include "platform/gtk_host.h"
#include "platform/host_info.h"

namespace platform {

namespace {

// Function-local statics are built at first use, so a responder can be set even while other files'
// globals are still being initialised.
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

// The box's strings in UTF-8, as both toolkits take them; the default labels stay unless the
// request brings its own.
struct SBoxTexts {
    std::string caption;
    std::string text;
    std::string okLabel = "OK";
    std::string cancelLabel = reinterpret_cast<const char*>(u8"キャンセル");
};

// A box of GTK's: its text is drawn with the desktop's fonts (Japanese
// included), wherever the X server has no core fonts.
int ShowGtkBox(const MessageBoxRequest& request, const SBoxTexts& texts)
{
    GtkWidget* box = NewMessageBox(nullptr, texts.caption, texts.text, request.icon);
    if (box == nullptr) {
        return kMessageBoxNotShown;
    }
    gtk_window_set_keep_above(GTK_WINDOW(box), request.topmost ? TRUE : FALSE);
    if (request.buttons != MessageBoxButtons::Cancel) {
        // The response id is the answer constant itself, so the dialog's result needs no
        // translation. GTK's own ids, such as the one for a closed window, are negative and cannot
        // collide with it.
        gtk_dialog_add_button(GTK_DIALOG(box), ToMnemonicLabel(texts.okLabel).c_str(), kMessageBoxOk);
    }
    if (request.buttons != MessageBoxButtons::Ok) {
        gtk_dialog_add_button(GTK_DIALOG(box), ToMnemonicLabel(texts.cancelLabel).c_str(), kMessageBoxCancel);
    }
    // The default must name a button that was added: a Cancel box has no OK button, whatever
    // cancelIsDefault says.
    const bool cancelDefault = request.cancelIsDefault || request.buttons == MessageBoxButtons::Cancel;
    gtk_dialog_set_default_response(GTK_DIALOG(box), cancelDefault ? kMessageBoxCancel : kMessageBoxOk);
    const int answer = RunGtkDialog(GTK_DIALOG(box), request.owner);
    if (answer == kMessageBoxOk || answer == kMessageBoxCancel) {
        return answer;
    }
    // Closed without a button (Escape, the window's close): the escape answer.
    return request.buttons == MessageBoxButtons::Ok ? kMessageBoxOk : kMessageBoxCancel;
}

// SDL's boxes know no question; it asks with the information mark.
Uint32 SdlIconFlag(MessageBoxIcon icon)
{
    switch (icon) {
        case MessageBoxIcon::Warning:
            return SDL_MESSAGEBOX_WARNING;
        case MessageBoxIcon::Error:
            return SDL_MESSAGEBOX_ERROR;
        case MessageBoxIcon::Question:
        case MessageBoxIcon::Information:
            return SDL_MESSAGEBOX_INFORMATION;
        case MessageBoxIcon::NoIcon:
            break;
    }
    return 0;
}

}  // namespace

const std::string& QuestionYesLabel()
{
    // Converted once, at the first call; the static keeps the returned reference valid afterwards.
    static const std::string label = [] {
        std::string sjis;
        Utf8ToSjis(reinterpret_cast<const char*>(u8"はい(&Y)"), sjis);
        return sjis;
    }();
    return label;
}

const std::string& QuestionNoLabel()
{
    static const std::string label = [] {
        std::string sjis;
        Utf8ToSjis(reinterpret_cast<const char*>(u8"いいえ(&N)"), sjis);
        return sjis;
    }();
    return label;
}

// Works byte by byte, which UTF-8 allows because its multi-byte characters contain no ASCII bytes;
// in Shift_JIS a second byte can equal "_", so convert first. "A&&B_C" gives "A&B__C", "(&Y)"
// gives "(_Y)", and a lone "&" at the end is dropped.
std::string ToMnemonicLabel(const std::string& label)
{
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        if (c == '&') {
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out += '&';
                ++i;
            } else if (i + 1 < label.size()) {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

std::string WithoutMnemonic(const std::string& label)
{
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        // "はい(&Y)" becomes "はい": the skip of three plus the loop's own step passes the closing
        // bracket. "(&&)" is a plain "&" in brackets, so it is excluded here and comes out as
        // "(&)".
        if (c == '(' && i + 3 < label.size() && label[i + 1] == '&' && label[i + 2] != '&' &&
            label[i + 3] == ')') {
            i += 3;
        } else if (c == '&') {
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out += '&';
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

bool IsMessageBoxToolkitStarted()
{
    return IsGtkStarted();
}

bool HasDisplay()
{
    // Tested before the display variables, since a headless driver rules out a box even where
    // DISPLAY is set.
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            return false;
        }
    }
    return IsEnvironmentSet("DISPLAY") || IsEnvironmentSet("WAYLAND_DISPLAY");
}

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    std::lock_guard guard(ResponderLock());
    Responder() = std::move(responder);
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    // Copied under the lock but called after its release: a responder may then set another
    // responder or show a box itself without deadlock, and its copy outlives a replacement made
    // meanwhile.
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
    SBoxTexts texts;
    SjisToUtf8(request.caption, texts.caption);
    SjisToUtf8(request.text, texts.text);
    if (!request.okLabel.empty()) {
        SjisToUtf8(request.okLabel, texts.okLabel);
    }
    if (!request.cancelLabel.empty()) {
        SjisToUtf8(request.cancelLabel, texts.cancelLabel);
    }
    // An error box (a failed start among them) also goes to standard error,
    // once, for a person who started the game from a terminal or a tool that
    // keeps its output. Without a box the caller writes it itself.
    const bool error = request.topmost && request.buttons == MessageBoxButtons::Ok;
    if (GtkReady()) {
        if (error) {
            WriteDebuggerText(request.caption + ": " + request.text + "\n");
        }
        return ShowGtkBox(request, texts);
    }
    const std::string& caption = texts.caption;
    const std::string& text = texts.text;
    // SDL's button data holds bare pointers into these strings, so they must live until
    // SDL_ShowMessageBox returns.
    const std::string okLabel = WithoutMnemonic(texts.okLabel);
    const std::string cancelLabel = WithoutMnemonic(texts.cancelLabel);

    SDL_MessageBoxButtonData buttons[2] = {};
    int count = 0;
    if (request.buttons != MessageBoxButtons::Cancel) {
        // Exactly one button of a pair takes the return key: with cancelIsDefault OK gets no flag
        // and Cancel gets both return and escape.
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
        // A box with OK alone has it at index 0, and escape must answer it as there is no Cancel.
        buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data{};
    data.flags = SdlIconFlag(request.icon);
    data.window = nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    // Waits for the answer; a failure is reported before anything is written, leaving the text to
    // the caller.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        return kMessageBoxNotShown;
    }
    if (error) {
        WriteDebuggerText(request.caption + ": " + request.text + "\n");
    }
    // Closing the box without a button counts as its escape answer.
    if (pressed != kMessageBoxOk && pressed != kMessageBoxCancel) {
        return request.buttons == MessageBoxButtons::Ok ? kMessageBoxOk : kMessageBoxCancel;
    }
    return pressed;
}

}  // namespace platform
