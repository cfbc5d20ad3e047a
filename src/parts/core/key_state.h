// The keys and buttons as the parts engine polls them once per frame: edges,
// held keys and key repeat over a fixed table of 80 virtual keys, double
// clicks, and the player's input source they are read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partsengine {

class CEventSubject;

// The main window's text input as the text boxes drive it: typed text is
// collected while captured, the input method composes at a point of the game
// screen with a font of the box's size.
class IPartsTextInput {
public:
    virtual ~IPartsTextInput() = default;
    // Nothing happens when the same values were set last.
    virtual void SetCompositionFont(int32_t height, const std::string& face, int32_t weight) = 0;
    // In game-screen pixels.
    virtual void SetCompositionPoint(int32_t x, int32_t y) = 0;
    // Starting clears what was collected.
    virtual void StartCapture() = 0;
    virtual void StopCapture() = 0;
    virtual void OpenIME() = 0;
    // Cancels the composition under way.
    virtual void CloseIME() = 0;
    virtual std::string GetTypedText() = 0;
    virtual void ClearTypedText() = 0;
    virtual bool IsComposing() = 0;
    virtual bool HasCandidates() = 0;
};

// What the parts engine reads of the player's input, answered by the main
// window's input objects.
class IPartsInput {
public:
    virtual ~IPartsInput() = default;
    // The input component holds the window's input interfaces.
    virtual bool Connect() = 0;
    // The cursor in window pixels; false when no position is available.
    virtual bool GetCursorPos(int32_t& x, int32_t& y) = 0;
    virtual bool IsWindowActive() = 0;
    // The key-state table by virtual-key code (buttons 1, 2 and 4).
    virtual bool IsKeyDown(int32_t virtualKey) = 0;
    // Forward and backward notches counted by the window; false without a wheel.
    virtual bool GetWheel(int32_t& forward, int32_t& backward) = 0;
    virtual void EnableInputMethod() = 0;
    // The text typed so far, in Shift_JIS.
    virtual std::string GetInputText() = 0;
    // Null when the window has no text input.
    virtual IPartsTextInput* GetTextInput() { return nullptr; }
};

// The engine's input source; null reads as no input component.
void SetPartsInput(IPartsInput* input);
IPartsInput* GetPartsInput();
// Null unless the source connects.
IPartsInput* ConnectPartsInput();

// A window pixel in game pixels: divided by the display scale, truncated.
int32_t UnscalePosition(int32_t value);
// Milliseconds added in 64 bits and saturated, so that a long hover or a huge
// elapsed value cannot wrap.
int32_t AddMilliseconds(int32_t time, int32_t elapsed);

inline constexpr int32_t kNoPendingClick = 501;

class CKey {
public:
    static constexpr int32_t kKeyCount = 80;
    static constexpr int32_t kRepeatInterval = 80;
    static constexpr int32_t kFirstRepeatDelay = 500;

    CKey();
    virtual ~CKey() = default;

    // Appends the codes pressed, released, held and due to repeat since the
    // last poll, each in key-table order.
    void Poll(std::vector<int32_t>& pressed, std::vector<int32_t>& released, std::vector<int32_t>& down,
              std::vector<int32_t>& repeat);
    // Every key held at the last poll, which then counts as up.
    void ReleaseHeld(std::vector<int32_t>& released);
    void AdvanceRepeatTime(int32_t elapsed) { repeatTime_ = AddMilliseconds(repeatTime_, elapsed); }
    // Takes a key's current state as already seen, so that it gives no edge.
    void SetPreviousState(int32_t virtualKey, bool down);
    void ClearPreviousStates();
    int32_t GetRepeatTime() const { return repeatTime_; }
    static const int32_t* KeyTable();

private:
    bool previous_[kKeyCount] = {};
    int32_t repeatTime_ = 0;
    int32_t repeatThreshold_ = 0;
};

// Two clicks within 500 ms make a double click; a third starts over.
class CPartsDoubleClickWorker {
public:
    explicit CPartsDoubleClickWorker(CEventSubject& subject) : subject_(subject) {}
    virtual ~CPartsDoubleClickWorker() = default;

    void OnClick(int32_t x, int32_t y);
    // 501 when the sum would be smaller than the counter.
    void Advance(int32_t elapsed);
    void Reset() { counter_ = kNoPendingClick; }
    int32_t GetCounter() const { return counter_; }

private:
    CEventSubject& subject_;
    int32_t counter_ = kNoPendingClick;
};

// For the text boxes: the cursor in game pixels; false without input component
// or position.
bool GetCursorPosInView(int32_t& x, int32_t& y);
void EnableInputMethod();
std::string GetInputText();
// Null without input component or text input.
IPartsTextInput* GetPartsTextInput();

}  // namespace partsengine
