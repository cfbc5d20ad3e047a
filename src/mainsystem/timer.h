// The engine clock of one run of the game's program.
#pragma once

#include <cstdint>

#include "base/interface.h"

class ITimer {
public:
    // Milliseconds since the timer was last started.
    virtual std::uint32_t GetTime() = 0;
    virtual ~ITimer() = default;
};

inline constexpr common::InterfaceId IID_ITimer = {
    0x9FAE069B, 0x74A3, 0x4931, {0x8C, 0xB1, 0x5B, 0x61, 0xD6, 0x2F, 0xE8, 0x9A}};

namespace mainsystem {

class CTimer : public ITimer {
public:
    CTimer();
    // Any thread: reads only the clock and the start, which changes only while no
    // component exists.
    std::uint32_t GetTime() override;
    // Makes now the zero point; called at every start of the components.
    void Start();

private:
    std::uint32_t start_;
};

}  // namespace mainsystem
