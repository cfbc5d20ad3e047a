// Waiting for another process, by id, to end.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Blocks until the process has ended, calling pump (when given) every few
// milliseconds while it still runs. True once it has ended, and at once when
// there is no such process to watch; false when its state cannot be read.
bool WaitForProcessExit(uint32_t processId, const std::function<void()>& pump);

}  // namespace platform
