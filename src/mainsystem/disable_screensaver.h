// Keeps the screensaver and display power saving off for 30 seconds after each
// request.
#pragma once

#include <cstdint>
#include <functional>

#include "mainsystem/window_interfaces.h"

namespace mainwindow {

class CDisableScreensaver : public IDisableScreensaver {
public:
    static constexpr std::uint32_t kHoldTime = 30000;

    explicit CDisableScreensaver(std::function<std::uint32_t()> clock);

    void SetEnabled(bool enabled) override;
    bool IsEnabled() override;

private:
    std::function<std::uint32_t()> clock_;
    bool enabled_ = false;
    std::uint32_t since_;
};

}  // namespace mainwindow
