// The main system a test gives the real main window and what runs under it: the
// start-up settings, a clock standing at 5000 ms, and every other interface the
// window supplies once the test has set `window` (none before).
#pragma once

#include <cstdint>

#include "base/main_system_services.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/main_window.h"

namespace testsupport {

class CWindowMainSystem : public IMainSystem, public ITimer {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        if (id == IID_IRyn0Ini2 || id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini2*>(&ini);
        }
        if (id == IID_ITimer) {
            return static_cast<ITimer*>(this);
        }
        return window != nullptr ? window->GetInterface(id) : nullptr;
    }
    const char* GetVersionString() override { return "1.00"; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }
    std::uint32_t GetTime() override { return 5000; }

    startup::CIniFile ini;
    mainwindow::CMainWindow* window = nullptr;
};

}  // namespace testsupport
