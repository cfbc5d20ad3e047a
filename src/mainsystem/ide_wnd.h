// The authoring environment's window handle given by the command-line switch "H".
#pragma once

#include <cstdint>

#include "base/debug_output.h"

namespace mainsystem {

class CIDEWnd : public IIDEWnd {
public:
    std::uint64_t GetWindowHandle() override { return window_; }
    void SetWindowHandle(std::uint64_t window) { window_ = window; }

private:
    std::uint64_t window_ = 0;
};

}  // namespace mainsystem
