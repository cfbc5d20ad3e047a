// The 60-frame limiter and the frame skipper: the limiter stretches each presented frame to 1/60 second,
// carrying the part of a millisecond it could not sleep into the next frame; while skipping, only every
// tenth update builds a picture and the limiter stands aside.
#pragma once

#include <cstdint>
#include <functional>

class ITimer;

namespace vosket {

// One frame at 60 frames per second, in milliseconds.
inline constexpr float kFrameMilliseconds = 16.666666f;

class CFrameSkipper {
public:
    using SleepFunction = std::function<void(uint32_t milliseconds)>;

    // Without a timer the engine clock is read; without a sleep the thread sleeps.
    void Start(ITimer* timer, SleepFunction sleep);
    // The limiter; true when it slept.
    bool Wait();
    // One update of the program; false when this one builds nothing.
    bool NextUpdateBuilds();
    bool IsSkipping() const { return skipOn_ && skipAllowed_ && !skipHeld_; }
    void Sleep(uint32_t milliseconds);

    // Switching the limiter on restarts its timing.
    void SetLimiter(bool on);
    bool GetLimiter() const { return limiter_; }
    void SetInactiveSleep(bool on) { inactiveSleep_ = on; }
    bool GetInactiveSleep() const { return inactiveSleep_; }
    void SetSkipOn(bool on) { skipOn_ = on; }
    bool GetSkipOn() const { return skipOn_; }
    void SetSkipAllowed(bool on) { skipAllowed_ = on; }
    bool GetSkipAllowed() const { return skipAllowed_; }
    void SetSkipHeld(bool on) { skipHeld_ = on; }
    bool GetSkipHeld() const { return skipHeld_; }

    float GetCarriedTime() const { return carried_; }
    int32_t GetSkipCounter() const { return skipCounter_; }

private:
    uint32_t Now() const;
    void Restart();

    ITimer* timer_ = nullptr;
    SleepFunction sleep_;
    uint32_t last_ = 0;
    float carried_ = 0.0f;
    bool inactiveSleep_ = false;
    bool limiter_ = true;
    bool skipOn_ = false;
    bool skipAllowed_ = true;
    bool skipHeld_ = false;
    int32_t skipCounter_ = 0;
    int32_t skipInterval_ = 10;
};

}  // namespace vosket
