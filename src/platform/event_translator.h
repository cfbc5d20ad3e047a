// Host events to the engine's window messages: keys by a scancode table, typed
// text as Shift_JIS bytes, buttons, moves, wheel notches, focus, size, close and
// dropped files. The translator also keeps the key-state table.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// The virtual key of a key (by USB usage) as its press reports it, and the
// side-specific key the key-state table also records (0 when none). The keypad
// digits depend on Num Lock. 0 for keys the engine does not know.
struct KeyCodes {
    int virtualKey = 0;
    int sideKey = 0;
    bool extended = false;
};
KeyCodes TranslateScancode(int usage, bool numLock);

class EventTranslator {
public:
    // Appends the messages of one host event for the window `windowId`; events of
    // other windows add nothing.
    void Translate(const SDL_Event& event, std::uint32_t windowId, std::deque<Message>& out);

private:
    void TranslateKey(const SDL_KeyboardEvent& key, std::deque<Message>& out);
    void TranslateText(const char* utf8, std::deque<Message>& out);
    void TranslateEditing(const char* utf8, std::deque<Message>& out);
    void TranslateWheel(const SDL_MouseWheelEvent& wheel, std::deque<Message>& out);
    void AddDroppedFile(const char* hostPath);

    // Wheel movement (in 1/120 notch) not yet reported.
    double wheelRemainder_ = 0.0;
    bool dropping_ = false;
    // The input method is composing: its text is not typed yet.
    bool composing_ = false;
    std::vector<std::string> dropped_;
};

// Key-state table updates, shared by the translator and its tests.
void RecordKeyState(int virtualKey, bool down);

}  // namespace platform
