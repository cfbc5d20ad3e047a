// Host events to the engine's window messages: keys by place and layout, typed
// text as Shift_JIS bytes, buttons, moves, wheel notches, focus, size, close and
// dropped files. The translator also keeps the key-state table.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// The virtual key of a key as its press reports it, and the side-specific key
// the key-state table also records (0 when none). `usage` is the key's place
// (USB usage), `keycode` what the layout makes of it (the host's key code, a
// character for character keys). Letters go by the layout, as do the letter
// places that type a sign; every other key goes by its place. The keypad
// digits depend on Num Lock. 0 for keys the engine does not know.
struct KeyCodes {
    int virtualKey = 0;
    int sideKey = 0;
    bool extended = false;
};
KeyCodes TranslateKey(int usage, int keycode, bool numLock);

class EventTranslator {
public:
    // Appends the messages of one host event for the window `windowId`; events of
    // other windows add nothing.
    void Translate(const SDL_Event& event, std::uint32_t windowId, std::deque<Message>& out);
    // Asked as the right Alt goes down: whether the keyboard's layout makes it
    // AltGr (a level shift that types characters) rather than an Alt.
    void SetAltGrQuery(std::function<bool()> rightAltIsAltGr)
    {
        rightAltIsAltGr_ = std::move(rightAltIsAltGr);
    }

private:
    void TranslateKey(const SDL_KeyboardEvent& key, std::deque<Message>& out);
    // Records a key in the key-state table (with the shared code of a
    // side-specific key) and adds its message.
    void AddKey(const KeyCodes& codes, bool down, bool repeat, std::deque<Message>& out);
    void TranslateText(const char* utf8, std::deque<Message>& out);
    // The input method's composition; empty text ends it. `start` and
    // `length` as the host gives them: a segment being converted, or with no
    // length the cursor (none: at the end).
    void TranslateEditing(const std::string& utf8, int start, int length, std::deque<Message>& out);
    void TranslateWheel(const SDL_MouseWheelEvent& wheel, std::deque<Message>& out);
    void AddDroppedFile(const char* hostPath);

    // Wheel movement (in 1/120 notch) not yet reported.
    double wheelRemainder_ = 0.0;
    bool dropping_ = false;
    // The input method is composing: its text is not typed yet.
    bool composing_ = false;
    // The last event was a key pressed with Alt (not AltGr): the text the
    // host sends right after it is that key's, and an Alt chord types nothing.
    bool altChord_ = false;
    // The right Alt went down as AltGr: it counts as Ctrl and Alt together, as
    // Windows has it, until it comes up.
    bool altGrDown_ = false;
    std::function<bool()> rightAltIsAltGr_;
    std::vector<std::string> dropped_;
};

// Key-state table updates, shared by the translator and its tests.
void RecordKeyState(int virtualKey, bool down);

}  // namespace platform
