// The frame-rate counter the program reads: frames counted over intervals of at least one second.
#pragma once

#include <cstdint>

class ITimer;

namespace vosket {

class CFPS {
public:
    // Without a timer the engine clock is read.
    void Start(ITimer* timer);
    void Count();
    // 0.0 until the first interval of a second has passed.
    float GetFPS() const { return fps_; }

private:
    uint32_t Now() const;

    int32_t count_ = 0;
    uint32_t start_ = 0;
    float fps_ = 0.0f;
    ITimer* timer_ = nullptr;
};

}  // namespace vosket
