/*
 * Turns SDL events into Windows-style window messages and keeps the keyboard state those messages
 * imply. Translate picks out the events of one window and appends the results to the caller's
 * queue; keys, composition, typed text, wheel and dropped files have their own steps. Key and
 * button state lives in one locked table for the whole process, updated before the message is
 * queued, because message kinds and mouse flags are worked out from it. The translator itself
 * remembers what spans events: an Alt chord, a held AltGr, an open composition, part of a wheel
 * notch and an unfinished drop. Events must therefore arrive in the host's order.
 */
#include "platform/event_translator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/codepage.h"
#include "platform/debug_console.h"
#include "platform/host_fs.h"
#include "platform/text_input.h"
#include "platform/window_messages.h"

namespace platform {

namespace {

// One byte per virtual key, as Windows lays it out: 0x80 while the key is down, 0x01 flipped by
// each new press.
struct KeyTable {
    std::mutex lock;
    std::uint8_t state[256] = {};
};

KeyTable& Keys()
{
    static KeyTable table;
    return table;
}

bool IsKeyDown(int virtualKey)
{
    return (GetKeyState(virtualKey) & 0x80) != 0;
}

// USB usages 0x04-0x1D are the letters in order, 0x1E-0x27 the digits 1-9, 0.
int LetterOrDigit(int usage)
{
    if (usage >= 0x04 && usage <= 0x1D) {
        // Virtual keys of letters and digits equal their ASCII capitals and digits: usage 0x06 is
        // two past 0x04 and gives 'C'. Zero follows 9 in the usages, so it is handled apart.
        return 'A' + (usage - 0x04);
    }
    if (usage >= 0x1E && usage <= 0x26) {
        return '1' + (usage - 0x1E);
    }
    if (usage == 0x27) {
        return '0';
    }
    return 0;
}

// The key of a sign as a US keyboard has it; 0 for others.
int PunctuationKey(int character)
{
    switch (character) {
        case ';':
            return VK_OEM_1;
        case '=':
            return VK_OEM_PLUS;
        case ',':
            return VK_OEM_COMMA;
        case '-':
            return VK_OEM_MINUS;
        case '.':
            return VK_OEM_PERIOD;
        case '/':
            return VK_OEM_2;
        case '`':
            return VK_OEM_3;
        case '[':
            return VK_OEM_4;
        case '\\':
            return VK_OEM_5;
        case ']':
            return VK_OEM_6;
        case '\'':
            return VK_OEM_7;
        default:
            return 0;
    }
}

// The keypad's digits and point: with Num Lock the numbers, without it the
// navigation keys printed beside them.
KeyCodes KeypadKey(int usage, bool numLock)
{
    // In the order of the usages: keypad 1 to 9, then 0, then the point. The usage must lie in
    // 0x59-0x63, or the index leaves the table; the caller checks this.
    static constexpr int kNavigation[11] = {VK_END,  VK_DOWN, VK_NEXT,  VK_LEFT,   VK_CLEAR, VK_RIGHT,
                                            VK_HOME, VK_UP,   VK_PRIOR, VK_INSERT, VK_DELETE};
    const int index = usage - 0x59;  // keypad 1 .. 9, 0, point
    if (numLock) {
        // Usage 0x5B has index 2 and gives VK_NUMPAD0 + 3, the keypad's 3.
        if (index <= 8) {
            return {VK_NUMPAD0 + 1 + index, 0, false};
        }
        return {index == 9 ? VK_NUMPAD0 : VK_DECIMAL, 0, false};
    }
    // Not extended, which is what sets keypad navigation apart from the separate arrow and editing
    // keys with the same codes.
    return {kNavigation[index], 0, false};
}

// Packs the Windows key lParam: a repeat count of 1, bit 24 for an extended key, 29 for Alt, 30
// for "was down before" and 31 for a release. Releasing a plain key gives 0xC0000001. The value is
// built unsigned, so bit 31 does not spread into the upper half of the 64-bit result.
std::int64_t KeyLParam(bool down, bool repeat, bool extended, bool alt)
{
    std::uint32_t value = 1;
    if (extended) {
        value |= 1u << 24;
    }
    if (alt) {
        value |= 1u << 29;
    }
    if (repeat || !down) {
        value |= 1u << 30;
    }
    if (!down) {
        value |= 1u << 31;
    }
    return static_cast<std::int64_t>(value);
}

std::uint64_t MouseKeyFlags(std::uint32_t buttons)
{
    std::uint64_t flags = 0;
    if (buttons & SDL_BUTTON_LMASK) {
        flags |= MK_LBUTTON;
    }
    if (buttons & SDL_BUTTON_RMASK) {
        flags |= MK_RBUTTON;
    }
    if (buttons & SDL_BUTTON_MMASK) {
        flags |= MK_MBUTTON;
    }
    if (IsKeyDown(VK_SHIFT)) {
        flags |= MK_SHIFT;
    }
    if (IsKeyDown(VK_CONTROL)) {
        flags |= MK_CONTROL;
    }
    return flags;
}

// Read from the key table rather than from SDL, so mouse flags agree with the button messages
// queued so far and with a table set through SetKeyboardState.
std::uint32_t ButtonsDown()
{
    std::uint32_t buttons = 0;
    if (IsKeyDown(VK_LBUTTON)) {
        buttons |= SDL_BUTTON_LMASK;
    }
    if (IsKeyDown(VK_RBUTTON)) {
        buttons |= SDL_BUTTON_RMASK;
    }
    if (IsKeyDown(VK_MBUTTON)) {
        buttons |= SDL_BUTTON_MMASK;
    }
    return buttons;
}

void Push(std::deque<Message>& out, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    Message added;
    added.message = message;
    added.wParam = wParam;
    added.lParam = lParam;
    out.push_back(std::move(added));
}

// Bytes of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead)
{
    // The lead byte alone decides: 0xE3 starts three bytes. Nothing checks that the rest is there,
    // so callers must guard the end of their text.
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

}  // namespace

KeyCodes TranslateKey(int usage, int keycode, bool numLock)
{
    // Letters follow the layout: the key that types "a" is A wherever it
    // lies, so Ctrl+A, C, V and X are the keys printed so.
    if ((keycode >= 'a' && keycode <= 'z') || (keycode >= 'A' && keycode <= 'Z')) {
        // Clearing bit 0x20 makes an ASCII letter a capital, which is its virtual key: 'q' (0x71)
        // becomes 0x51.
        return {(keycode & ~0x20), 0, false};
    }
    if (usage >= 0x04 && usage <= 0x1D && keycode > 0 && keycode < 0x80) {
        // A letter's place that types a sign in this layout is that sign's key.
        if (const int key = PunctuationKey(keycode)) {
            return {key, 0, false};
        }
    }
    // Otherwise by place: digits, and letters of layouts that type no Latin
    // letters.
    if (const int key = LetterOrDigit(usage)) {
        return {key, 0, false};
    }
    if (usage >= 0x3A && usage <= 0x45) {
        return {VK_F1 + (usage - 0x3A), 0, false};  // F1-F12
    }
    // The usages of F13-F24 do not follow those of F12, but the virtual keys do, hence the added
    // 12.
    if (usage >= 0x68 && usage <= 0x73) {
        return {VK_F1 + 12 + (usage - 0x68), 0, false};  // F13-F24
    }
    if (usage >= 0x59 && usage <= 0x63) {
        return KeypadKey(usage, numLock);
    }
    // The remaining keys go by place alone. The last value marks an extended key, which tells
    // apart keys that share a code: main Enter (0x28) and keypad Enter (0x58) are both VK_RETURN,
    // and only the second is extended.
    switch (usage) {
        case 0x28:
            return {VK_RETURN, 0, false};
        case 0x29:
            return {VK_ESCAPE, 0, false};
        case 0x2A:
            return {VK_BACK, 0, false};
        case 0x2B:
            return {VK_TAB, 0, false};
        case 0x2C:
            return {VK_SPACE, 0, false};
        case 0x2D:
            return {VK_OEM_MINUS, 0, false};
        case 0x2E:
            return {VK_OEM_PLUS, 0, false};
        case 0x2F:
            return {VK_OEM_4, 0, false};
        case 0x30:
            return {VK_OEM_6, 0, false};
        case 0x31:
            return {VK_OEM_5, 0, false};
        case 0x33:
            return {VK_OEM_1, 0, false};
        case 0x34:
            return {VK_OEM_7, 0, false};
        case 0x35:
            return {VK_OEM_3, 0, false};
        case 0x36:
            return {VK_OEM_COMMA, 0, false};
        case 0x37:
            return {VK_OEM_PERIOD, 0, false};
        case 0x38:
            return {VK_OEM_2, 0, false};
        case 0x39:
            return {VK_CAPITAL, 0, false};
        case 0x46:
            return {VK_SNAPSHOT, 0, true};
        case 0x47:
            return {VK_SCROLL, 0, false};
        case 0x48:
            return {VK_PAUSE, 0, false};
        case 0x49:
            return {VK_INSERT, 0, true};
        case 0x4A:
            return {VK_HOME, 0, true};
        case 0x4B:
            return {VK_PRIOR, 0, true};
        case 0x4C:
            return {VK_DELETE, 0, true};
        case 0x4D:
            return {VK_END, 0, true};
        case 0x4E:
            return {VK_NEXT, 0, true};
        case 0x4F:
            return {VK_RIGHT, 0, true};
        case 0x50:
            return {VK_LEFT, 0, true};
        case 0x51:
            return {VK_DOWN, 0, true};
        case 0x52:
            return {VK_UP, 0, true};
        case 0x53:
            return {VK_NUMLOCK, 0, true};
        case 0x54:
            return {VK_DIVIDE, 0, true};
        case 0x55:
            return {VK_MULTIPLY, 0, false};
        case 0x56:
            return {VK_SUBTRACT, 0, false};
        case 0x57:
            return {VK_ADD, 0, false};
        case 0x58:
            return {VK_RETURN, 0, true};
        case 0x64:
            return {VK_OEM_102, 0, false};
        case 0x65:
            return {VK_APPS, 0, true};
        case 0x87:
            return {VK_OEM_102, 0, false};  // the Japanese "ro" key
        case 0x88:
            return {VK_KANA, 0, false};
        case 0x89:
            return {VK_OEM_5, 0, false};  // yen
        case 0x8A:
            return {VK_CONVERT, 0, false};
        case 0x8B:
            return {VK_NONCONVERT, 0, false};
        // Modifiers give two codes: the shared one goes into the message, the sided one into the
        // key table. Right Shift is not marked extended, unlike right Ctrl and right Alt.
        case 0xE0:
            return {VK_CONTROL, VK_LCONTROL, false};
        case 0xE1:
            return {VK_SHIFT, VK_LSHIFT, false};
        case 0xE2:
            return {VK_MENU, VK_LMENU, false};
        case 0xE3:
            return {VK_LWIN, 0, true};
        case 0xE4:
            return {VK_CONTROL, VK_RCONTROL, true};
        case 0xE5:
            return {VK_SHIFT, VK_RSHIFT, false};
        case 0xE6:
            return {VK_MENU, VK_RMENU, true};
        case 0xE7:
            return {VK_RWIN, 0, true};
        default:
            // A virtual key of 0 means the key is unknown, and no message is made for it.
            return {};
    }
}

std::int16_t GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    KeyTable& table = Keys();
    std::lock_guard guard(table.lock);
    const std::uint8_t value = table.state[virtualKey];
    // A key that is down gives a negative number, so callers may test the sign or bit 0x80: down
    // gives -128, down with the toggle set -127, up with the toggle set 1.
    return static_cast<std::int16_t>(((value & 0x80) ? 0xFF80 : 0) | (value & 0x01));
}

void GetKeyboardState(std::uint8_t state[256])
{
    KeyTable& table = Keys();
    std::lock_guard guard(table.lock);
    // The array parameter is really a pointer, so the size comes from the table; the caller's
    // buffer must hold 256 bytes.
    std::memcpy(state, table.state, sizeof table.state);
}

// Replaces toggles as well as pressed keys; later events go on from the new state.
void SetKeyboardState(const std::uint8_t state[256])
{
    KeyTable& table = Keys();
    std::lock_guard guard(table.lock);
    std::memcpy(table.state, state, sizeof table.state);
}

void RecordKeyState(int virtualKey, bool down)
{
    // Code 0 stands for no key and is not recorded.
    if (virtualKey <= 0 || virtualKey > 255) {
        return;
    }
    KeyTable& table = Keys();
    std::lock_guard guard(table.lock);
    std::uint8_t& value = table.state[virtualKey];
    if (down) {
        // Only a change from up to down flips the toggle, so auto-repeat leaves it alone. Two
        // presses and releases from 0 run through 0x81, 0x01, 0x80 and 0x00, which is how Caps
        // Lock turns on and off again.
        if (!(value & 0x80)) {
            value ^= 0x01;
        }
        value |= 0x80;
    } else {
        value &= static_cast<std::uint8_t>(~0x80);
    }
}

void EventTranslator::Translate(const SDL_Event& event, std::uint32_t windowId, std::deque<Message>& out)
{
    // The host sends a key's text right after the key: any other event between
    // them ends what an Alt chord holds back, so that text the input method
    // commits later still types.
    const bool afterAltChord = altChord_;
    altChord_ = false;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.windowID == windowId) {
                TranslateKey(event.key, out);
            }
            break;
        case SDL_TEXTINPUT:
            if (event.text.windowID == windowId) {
                // Committed text ends a composition even when the input method
                // sends no empty edit after it.
                TranslateEditing("", 0, 0, out);
                // A key pressed with Alt gives a system character, never a
                // typed one (AltGr is no Alt here: it counts as Ctrl+Alt).
                if (!afterAltChord) {
                    TranslateText(event.text.text, out);
                }
            }
            break;
        case SDL_TEXTEDITING:
            if (event.edit.windowID == windowId) {
                // The array has a fixed size, so the length is bounded by it instead of relying on
                // a terminating zero.
                const std::size_t size = ::strnlen(event.edit.text, sizeof event.edit.text);
                TranslateEditing(std::string(event.edit.text, size), event.edit.start, event.edit.length,
                                 out);
            }
            break;
        case SDL_TEXTEDITING_EXT:
            if (event.editExt.text != nullptr) {
                if (event.editExt.windowID == windowId) {
                    TranslateEditing(event.editExt.text, event.editExt.start, event.editExt.length, out);
                }
                // SDL hands this text over to the receiver of the event, so it is freed for other
                // windows too.
                SDL_free(event.editExt.text);
            }
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID == windowId) {
                Push(out, WM_MOUSEMOVE, MouseKeyFlags(ButtonsDown()),
                     MakeLParam(event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.windowID != windowId) {
                break;
            }
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            std::uint32_t message = 0;
            int virtualKey = 0;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT:
                    message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                    virtualKey = VK_LBUTTON;
                    break;
                case SDL_BUTTON_RIGHT:
                    message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                    virtualKey = VK_RBUTTON;
                    break;
                case SDL_BUTTON_MIDDLE:
                    message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                    virtualKey = VK_MBUTTON;
                    break;
                default:
                    // Other buttons have no message here and leave the key table as it was.
                    return;
            }
            // Recorded before the flags are computed, as Windows has it: a press includes its own
            // button in the flags and a release does not. Pressing left alone gives MK_LBUTTON,
            // releasing it gives 0.
            RecordKeyState(virtualKey, down);
            Push(out, message, MouseKeyFlags(ButtonsDown()), MakeLParam(event.button.x, event.button.y));
            break;
        }
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID == windowId) {
                TranslateWheel(event.wheel, out);
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != windowId) {
                break;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    Push(out, WM_ACTIVATE, WA_ACTIVE, 0);
                    Push(out, WM_SETFOCUS, 0, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Push(out, WM_ACTIVATE, WA_INACTIVE, 0);
                    Push(out, WM_KILLFOCUS, 0, 0);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    Push(out, WM_SIZE, SIZE_RESTORED, MakeLParam(event.window.data1, event.window.data2));
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    Push(out, WM_SIZE, SIZE_MINIMIZED, 0);
                    break;
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // The maximise button: the window manager has maximised the
                    // window already; what the engine makes of it is its own.
                    Push(out, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    Push(out, WM_MOVE, 0, MakeLParam(event.window.data1, event.window.data2));
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    Push(out, WM_PAINT, 0, 0);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    Push(out, WM_CLOSE, 0, 0);
                    break;
                default:
                    break;
            }
            break;
        // Files between the begin and complete events gather in dropped_ and leave as one
        // WM_DROPFILES message. Clearing here discards anything left from a drop that was not
        // completed.
        case SDL_DROPBEGIN:
            if (event.drop.windowID == windowId) {
                dropping_ = true;
                dropped_.clear();
            }
            break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                if (event.drop.windowID == windowId) {
                    AddDroppedFile(event.drop.file);
                    if (!dropping_ && !dropped_.empty()) {
                        // A drop without its bracket is a drop of one file.
                        Message drop;
                        drop.message = WM_DROPFILES;
                        drop.files = std::move(dropped_);
                        out.push_back(std::move(drop));
                        // A moved-from vector has no promised contents, so it is emptied before
                        // the next drop.
                        dropped_.clear();
                    }
                }
                // Freed whether or not the window matches, since the event's receiver owns the
                // name.
                SDL_free(event.drop.file);
            }
            break;
        case SDL_DROPTEXT:
            SDL_free(event.drop.file);
            break;
        case SDL_DROPCOMPLETE:
            if (event.drop.windowID == windowId && dropping_) {
                dropping_ = false;
                // When every file of the drop was skipped, no message is sent.
                if (!dropped_.empty()) {
                    Message drop;
                    drop.message = WM_DROPFILES;
                    drop.files = std::move(dropped_);
                    out.push_back(std::move(drop));
                }
                dropped_.clear();
            }
            break;
        default:
            break;
    }
}

void EventTranslator::TranslateKey(const SDL_KeyboardEvent& key, std::deque<Message>& out)
{
    const bool down = key.state == SDL_PRESSED;
    const bool repeat = key.repeat != 0;
    const KeyCodes codes =
        platform::TranslateKey(key.keysym.scancode, key.keysym.sym, (key.keysym.mod & KMOD_NUM) != 0);
    if (codes.sideKey == VK_RMENU) {
        if (down && !repeat && !IsKeyDown(VK_RMENU)) {
            // Asked only at the first press and kept until the release, so a layout change while
            // the key is held cannot leave the added Ctrl down. Without a callback the key is a
            // plain right Alt.
            altGrDown_ = rightAltIsAltGr_ && rightAltIsAltGr_();
        }
        if (altGrDown_) {
            // AltGr is the left Ctrl and the right Alt together, as Windows
            // reports it: a key pressed with it is no system key, matches no
            // Alt accelerator and types what the layout gives.
            AddKey({VK_CONTROL, VK_LCONTROL, false}, down, repeat, out);
            AddKey(codes, down, repeat, out);
            altGrDown_ = down;
            // Leaves altChord_ false, so the character typed with AltGr is not held back.
            return;
        }
    }
    if (codes.virtualKey != 0) {
        AddKey(codes, down, repeat, out);
    }
    // Tells Translate to drop the text SDL sends right after this key: Alt+F gives a system key
    // and no typed "f". With Ctrl down as well the text goes through.
    altChord_ = down && IsKeyDown(VK_MENU) && !IsKeyDown(VK_CONTROL);
}

// Updates the key table first and then builds the message from the new state, so a Ctrl press
// already counts Ctrl as down. The message carries the shared code, whichever side was pressed.
void EventTranslator::AddKey(const KeyCodes& codes, bool down, bool repeat, std::deque<Message>& out)
{
    RecordKeyState(codes.sideKey != 0 ? codes.sideKey : codes.virtualKey, down);
    if (codes.sideKey != 0) {
        // The shared code is down while either side is.
        const int left = codes.virtualKey == VK_SHIFT     ? VK_LSHIFT
                         : codes.virtualKey == VK_CONTROL ? VK_LCONTROL
                                                          : VK_LMENU;
        // Each right-hand code directly follows its left-hand one. With both Shift keys held,
        // releasing one leaves the other down, so VK_SHIFT stays down until the second is
        // released.
        const bool either = IsKeyDown(left) || IsKeyDown(left + 1);
        if (either != IsKeyDown(codes.virtualKey)) {
            RecordKeyState(codes.virtualKey, either);
        }
    }
    // Keys pressed with Alt (and Alt itself, and F10) are system keys, unless
    // Ctrl is down too, which makes Alt the AltGr of a keyboard layout.
    const bool alt = IsKeyDown(VK_MENU) || codes.virtualKey == VK_MENU;
    const bool system = (alt && !IsKeyDown(VK_CONTROL)) || codes.virtualKey == VK_F10;
    const std::uint32_t message =
        system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    Push(out, message, static_cast<std::uint64_t>(codes.virtualKey),
         KeyLParam(down, repeat, codes.extended, alt && codes.virtualKey != VK_F10));
}

// Keeps the stored composition and the start, change and end messages in step. The first edit
// sends start and change, further ones change alone, and an empty one sends end. With nothing
// composed, an empty edit sends nothing, which lets Translate call this before any committed text.
void EventTranslator::TranslateEditing(const std::string& utf8, int start, int length,
                                       std::deque<Message>& out)
{
    // A closed input method composes nothing for the program: what it may
    // still compose reaches it as typed text once committed.
    const bool composing = !utf8.empty() && textinput::IsOpen();
    if (composing) {
        textinput::SComposition composition;
        composition.utf8 = utf8;
        int characters = 0;
        // Counts characters, since start and length are in characters while the text is in bytes.
        // A cut last sequence steps past the end, which just ends the loop.
        for (std::size_t at = 0; at < utf8.size(); ++characters) {
            at += SequenceLength(static_cast<unsigned char>(utf8[at]));
        }
        if (length > 0 && start >= 0 && start < characters) {
            // The segment being converted, with the cursor after it.
            composition.segmentStart = start;
            // The segment is cut to the text: with 5 characters, start 4 and length 3 give a
            // segment of 1 and the cursor at 5.
            composition.segmentLength = std::min(length, characters - start);
            composition.cursor = start + composition.segmentLength;
        } else {
            // With no segment start is the cursor; a negative one puts it at the end.
            composition.cursor = start >= 0 ? std::min(start, characters) : characters;
        }
        // Stored before the messages are queued, so whoever handles them finds the composition
        // they announce.
        textinput::StoreComposition(std::move(composition));
    } else if (composing_) {
        textinput::StoreComposition({});
    }
    if (composing != composing_) {
        composing_ = composing;
        // The start must come before the first change message, which is queued below.
        Push(out, composing ? WM_IME_STARTCOMPOSITION : WM_IME_ENDCOMPOSITION, 0, 0);
    }
    if (composing) {
        Push(out, WM_IME_COMPOSITION, 0, 0);
    }
}

// Converts one character at a time, so one that cannot be converted drops out alone and the rest
// of the text is still typed.
void EventTranslator::TranslateText(const char* utf8, std::deque<Message>& out)
{
    const std::size_t length = ::strnlen(utf8, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    std::size_t at = 0;
    while (at < length) {
        // Limited to the bytes left, so a sequence cut off at the end is not read past the text.
        const std::size_t size = std::min(SequenceLength(static_cast<unsigned char>(utf8[at])), length - at);
        std::string sjis;
        // A character Shift_JIS cannot hold is not typed at all rather than
        // typed as a stand-in.
        if (TypedUtf8ToSjis(std::string(utf8 + at, size), sjis)) {
            for (const char byte : sjis) {
                // One message per byte: a two-byte character such as 0x82 0xA0 arrives as two
                // WM_CHAR messages, lead byte first. Without the cast, a signed char would turn
                // 0x82 into a huge wParam.
                Push(out, WM_CHAR, static_cast<std::uint8_t>(byte), 1);
            }
        }
        at += size;
    }
}

void EventTranslator::TranslateWheel(const SDL_MouseWheelEvent& wheel, std::deque<Message>& out)
{
    double notches = wheel.preciseY;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        // SDL reports flipped scrolling with the sign reversed; this turns it back.
        notches = -notches;
    }
    // Fractions of a notch are kept until they add up to a whole delta unit, so
    // three thirds of a notch make one notch.
    wheelRemainder_ += notches * WHEEL_DELTA;
    // The small nudge away from zero counts a sum such as 39.9999999 as 40 despite rounding.
    // Truncation treats both directions alike: steps of 0.004 notch add 0.48 each, so the third
    // reaches 1.44, sends 1 and keeps 0.44.
    const double whole = std::trunc(wheelRemainder_ + (wheelRemainder_ > 0 ? 1e-6 : -1e-6));
    if (whole == 0.0) {
        return;
    }
    wheelRemainder_ -= whole;
    // The delta has to fit a signed 16-bit word. What is cut off here is not carried over, since
    // the full amount has already been taken from the remainder.
    const int delta = static_cast<int>(std::clamp(whole, -32768.0, 32767.0));
    int x = 0;
    int y = 0;
    // Wheel messages carry screen coordinates, unlike the other mouse messages, which use the
    // window's.
    SDL_GetGlobalMouseState(&x, &y);
    Push(out, WM_MOUSEWHEEL,
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(delta)) << 16) | MouseKeyFlags(ButtonsDown()),
         MakeLParam(x, y));
}

// Adds the file to the current drop under its engine path. One that cannot be converted is
// reported and left out, and the other files of the drop still go through.
void EventTranslator::AddDroppedFile(const char* hostPath)
{
    std::string enginePath;
    if (!ToEnginePath(hostPath, enginePath)) {
        // Queued altered, the name would point at another file or none.
        WriteDebuggerText("dropped file skipped: its name has no Shift_JIS form\n");
        return;
    }
    dropped_.push_back(std::move(enginePath));
}

}  // namespace platform
