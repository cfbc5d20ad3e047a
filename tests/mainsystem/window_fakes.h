// Fakes of what the main window asks of the rest of the system: the debug-mode
// switch and the script's event queue, which records every event pushed.
#pragma once

#include <string>
#include <vector>

#include "base/main_system_services.h"
#include "mainsystem/window_links.h"

namespace mainsystemtest {

class FakeDebugMode : public IDebugMode {
public:
    bool IsDebugMode() override { return on; }
    bool on = false;
};

// An event as the window pushed it: a number, or a text with number 0.
struct Event {
    int number;
    std::string text;
    bool operator==(const Event&) const = default;
};

class FakeEvents : public mainwindow::ISystemEvents {
public:
    bool IsCloseEventEnabled() override { return closeEvent; }
    bool PushEvent(int number) override
    {
        events.push_back({number, ""});
        return true;
    }
    bool PushTextEvent(const std::string& text) override
    {
        events.push_back({0, text});
        return true;
    }
    bool closeEvent = false;
    std::vector<Event> events;
};

}  // namespace mainsystemtest
