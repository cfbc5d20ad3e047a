// A plain tool window beside the main window: it shows a 32-bit picture the
// engine painted in software and hands back its input as simple events. Tool
// windows exist only where a display shows them; headless none is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct ToolEvent {
    enum Kind {
        kKey,         // virtualKey pressed (repeats included)
        kWheel,       // wheel in 1/120 notches, positive away from the user
        kButtonDown,  // button 1 left, 2 middle, 3 right at x, y
        kButtonUp,
        kMotion,   // x, y
        kResized,  // client size x, y
        kMoved,    // position x, y
        kClose,    // the user asked the window to close
        kExposed,  // what it shows was lost and must be presented again
    };
    Kind kind = kKey;
    std::uint32_t virtualKey = 0;
    // Alt was held with the key.
    bool alt = false;
    int x = 0;
    int y = 0;
    int button = 0;
    int wheel = 0;
};

// True when a started video service shows windows (not offscreen or dummy).
bool ToolWindowsShown();

class ToolWindow {
public:
    using Handler = std::function<void(const ToolEvent& event)>;

    ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;
    ~ToolWindow();

    // Makes and shows the window with its client area at x, y; false with
    // `error` set headless or when the host refuses.
    bool Create(const std::string& title, int x, int y, int width, int height, std::string& error);
    // A menu's window: no frame, above every other window, never given the
    // keyboard focus; placed at x, y of the screen.
    bool CreatePopup(int x, int y, int width, int height, std::string& error);
    bool Move(int x, int y);
    // Puts a pop-up back on top of every window of the screen: a window manager
    // restacking the windows it manages (a full-screen window it restores)
    // may have put one of them over it.
    bool RaiseToTop();
    void Destroy();
    bool IsOpen() const;
    // The host's number for the window, 0 while none exists.
    std::uint32_t Handle() const;
    bool GetPlace(int& x, int& y, int& width, int& height) const;

    // Shows `width` x `height` ARGB pixels at the top left; the rest is white.
    bool Present(const std::uint32_t* pixels, int width, int height);
    // What the window shows now, ARGB with opaque alpha, read back from the host.
    bool ReadPresented(std::vector<std::uint32_t>& pixels, int& width, int& height) const;

    void SetHandler(Handler handler);
    // Hands every waiting event of this window to the handler. The handler may
    // destroy the window (or the object holding it): the rest is dropped.
    void Pump();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Pumps every tool window; the main window's message loop calls it.
void PumpToolWindows();

// Synthetic input for tests: host events for a tool window.
namespace synthetic {

// `usage` is the USB keyboard usage of the key.
bool ToolKey(const ToolWindow& window, int usage, bool down, bool alt = false);
bool ToolWheel(const ToolWindow& window, float notches);
bool ToolButton(const ToolWindow& window, int button, bool down, int x, int y);
// The close button of the window's frame.
bool ToolClose(const ToolWindow& window);

}  // namespace synthetic

}  // namespace platform
