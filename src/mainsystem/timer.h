// The engine clock of one run of the game's program.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "vm/main_system_interfaces.h"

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
