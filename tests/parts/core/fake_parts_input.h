// A scripted input source: the test sets the cursor, keys, wheel and window
// activity that the parts engine polls.
#pragma once

#include <set>
#include <string>

#include "parts/core/key_state.h"

namespace partsengine::testing {

// Registers itself as the input source when constructed and sets the source back to null when
// destroyed, so it must live as long as anything polls it. The polling methods answer from the
// public fields, which a test changes between polls. Most answers repeat until then, but wheel
// turns are used up by reading.
class CFakePartsInput : public IPartsInput {
public:
    CFakePartsInput() { SetPartsInput(this); }
    ~CFakePartsInput() override { SetPartsInput(nullptr); }

    bool Connect() override { return connected; }
    bool GetCursorPos(int32_t& px, int32_t& py) override
    {
        if (!cursorAvailable) {
            return false;
        }
        px = x;
        py = y;
        return true;
    }
    bool IsWindowActive() override { return active; }
    bool IsKeyDown(int32_t key) override { return keys.count(key) != 0; }
    bool GetWheel(int32_t& f, int32_t& b) override
    {
        // With forward at 3, one call gives 3 and the next gives 0.
        f = forward;
        b = backward;
        forward = backward = 0;
        return true;
    }
    void EnableInputMethod() override { inputMethodOn = true; }
    std::string GetInputText() override { return text; }

    bool connected = true;
    bool active = true;
    bool cursorAvailable = true;
    int32_t x = 0;
    int32_t y = 0;
    std::set<int32_t> keys;
    int32_t forward = 0;
    int32_t backward = 0;
    bool inputMethodOn = false;
    std::string text;
};

}  // namespace partsengine::testing
