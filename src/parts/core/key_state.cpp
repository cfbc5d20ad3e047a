/*
 * Polls keys, times their repeats, pairs clicks and converts cursor positions. All of it draws on
 * one shared input source, set from outside and reached through ConnectPartsInput, which gives
 * null when there is none or Connect fails. CKey compares each poll with the one before, so a
 * second Poll in the same frame would find no new presses.
 */
#include "parts/core/key_state.h"

#include <algorithm>
#include <limits>

#include "parts/core/draw_transform.h"
#include "parts/core/parts_events.h"

namespace partsengine {

namespace {

IPartsInput* g_input = nullptr;

// An entry's index is also its index in previous_, and Poll reports keys in this order.
constexpr int32_t kKeyTable[CKey::kKeyCount] = {
    1,   2,   4,   8,   9,   13,  16,  17,  27,  32,  33,  34,  35,  36,  37,  38,  39,  40,  45,  46,
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 105, 106, 107, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120};

// F10 and above are the system's: never down for the parts engine.
bool IsUntracked(int32_t code)
{
    return code >= 121 && code <= 135;
}

}  // namespace

void SetPartsInput(IPartsInput* input)
{
    g_input = input;
}

IPartsInput* GetPartsInput()
{
    return g_input;
}

IPartsInput* ConnectPartsInput()
{
    return g_input != nullptr && g_input->Connect() ? g_input : nullptr;
}

int32_t UnscalePosition(int32_t value)
{
    const float scale = GetPartsDisplayScale();
    // The negated comparison also catches NaN, which would pass a plain scale <= 0.
    if (scale == 1.0f || !(scale > 0.0f)) {
        return value;
    }
    // Limits are checked before the cast, which is undefined for values out of range. The cast
    // cuts towards zero: at scale 2, both 7 and -7 lose their half and give 3 and -3.
    const double v = static_cast<double>(static_cast<float>(value) / scale);
    if (v >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

int32_t AddMilliseconds(int32_t time, int32_t elapsed)
{
    const int64_t sum = static_cast<int64_t>(time) + elapsed;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

CKey::CKey() = default;

const int32_t* CKey::KeyTable()
{
    return kKeyTable;
}

void CKey::Poll(std::vector<int32_t>& pressed, std::vector<int32_t>& released, std::vector<int32_t>& down,
                std::vector<int32_t>& repeat)
{
    // One timer serves all keys: kFirstRepeatDelay after a press, then kRepeatInterval between
    // repeats.
    const bool due = repeatThreshold_ < repeatTime_;
    if (due) {
        repeatTime_ = 0;
        repeatThreshold_ = kRepeatInterval;
    }
    IPartsInput* input = ConnectPartsInput();
    const bool active = input != nullptr && input->IsWindowActive();
    bool anyDown = false;
    bool anyPressed = false;
    for (int32_t i = 0; i < kKeyCount; ++i) {
        const int32_t code = kKeyTable[i];
        // In an inactive window every key reads as up, so keys held until then land in released.
        const bool isDown = active && !IsUntracked(code) && input->IsKeyDown(code);
        const bool justPressed = isDown && !previous_[i];
        if (justPressed) {
            pressed.push_back(code);
            anyPressed = true;
        } else if (!isDown && previous_[i]) {
            released.push_back(code);
        }
        previous_[i] = isDown;
        if (isDown) {
            anyDown = true;
            down.push_back(code);
            if (due || justPressed) {
                repeat.push_back(code);
            }
        }
    }
    // A new press restarts the long delay for the keys already held as well.
    if (!anyDown || anyPressed) {
        repeatTime_ = 0;
        repeatThreshold_ = kFirstRepeatDelay;
    }
}

void CKey::ReleaseHeld(std::vector<int32_t>& released)
{
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (previous_[i]) {
            released.push_back(kKeyTable[i]);
        }
        previous_[i] = false;
    }
}

// A key outside the table is ignored.
void CKey::SetPreviousState(int32_t virtualKey, bool down)
{
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (kKeyTable[i] == virtualKey) {
            previous_[i] = down;
        }
    }
}

void CKey::ClearPreviousStates()
{
    std::fill(std::begin(previous_), std::end(previous_), false);
}

void CPartsDoubleClickWorker::OnClick(int32_t x, int32_t y)
{
    // A counter of 0 or more is the time since a first click, and 500 still counts.
    if (counter_ >= 0 && counter_ <= 500) {
        SMouseDoubleClickEventArgs args(x, y, 1);
        // Cleared before the event, so a third click starts a new pair: clicks at 0, 300 and 500
        // give one double click.
        counter_ = kNoPendingClick;
        subject_.Notify(args);
        return;
    }
    counter_ = 0;
}

void CPartsDoubleClickWorker::Advance(int32_t elapsed)
{
    const int64_t sum = static_cast<int64_t>(counter_) + elapsed;
    // True only for a negative elapsed time, which drops the pending click.
    if (sum < counter_) {
        counter_ = kNoPendingClick;
        return;
    }
    counter_ = static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

bool GetCursorPosInView(int32_t& x, int32_t& y)
{
    IPartsInput* input = ConnectPartsInput();
    if (input == nullptr || !input->GetCursorPos(x, y)) {
        // On false x and y must not be used: they have not been converted.
        return false;
    }
    x = UnscalePosition(x);
    y = UnscalePosition(y);
    return true;
}

void EnableInputMethod()
{
    if (IPartsInput* input = ConnectPartsInput()) {
        input->EnableInputMethod();
    }
}

std::string GetInputText()
{
    IPartsInput* input = ConnectPartsInput();
    return input != nullptr ? input->GetInputText() : std::string();
}

IPartsTextInput* GetPartsTextInput()
{
    IPartsInput* input = ConnectPartsInput();
    return input != nullptr ? input->GetTextInput() : nullptr;
}

}  // namespace partsengine
