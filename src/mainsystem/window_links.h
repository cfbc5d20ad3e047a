// What the main window tells other components and what draws into it, each of
// which may be absent: the system service's event list, the sound engine's
// window-active flag, the debug plug-ins and the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface.h"

namespace mainwindow {

// System events the window queues for the program.
inline constexpr int kEventReload = 4;
// Followed by a text event with the chosen file's name.
inline constexpr int kEventSnapshotSave = 5;
inline constexpr int kEventSnapshotLoad = 6;
inline constexpr int kEventClose = 7;
inline constexpr int kEventUserMessage = 8;
inline constexpr int kEventDropFiles = 9;

class ISystemEvents {
public:
    // The system service exists, is connected and the program switched the
    // close event on.
    virtual bool IsCloseEventEnabled() = 0;
    // False, queuing nothing, while the service does not exist.
    virtual bool PushEvent(int number) = 0;
    virtual bool PushTextEvent(const std::string& text) = 0;
    virtual ~ISystemEvents() = default;
};

class ISoundWindowActive {
public:
    // False while no sound engine exists.
    virtual bool GetWindowActive(bool& active) = 0;
    // Sets the flag and has every channel's volume applied again.
    virtual void SetWindowActive(bool active) = 0;
    virtual ~ISoundWindowActive() = default;
};

class IDebugPlugins {
public:
    // Every plug-in's message hook, in slot order.
    virtual void ForwardMessage(std::uint64_t window, std::uint32_t message, std::uint64_t wParam,
                                std::int64_t lParam) = 0;
    // The first plug-in's answer, or null.
    virtual void* QueryInterface(const common::InterfaceId& id) = 0;
    virtual std::vector<std::string> GetMenuTexts() = 0;
    virtual void UnloadAll() = 0;
    // Reads what the debug tools sent since the last pump.
    virtual void Pump() {}
    virtual ~IDebugPlugins() = default;
};

// The view that draws the game's frames into the window. Without one the window
// shows nothing and every presented frame counts as shown.
class IWindowView {
public:
    virtual void SetSize(int width, int height) = 0;
    virtual bool Present(std::uint64_t window, int scalingFilter, bool development) = 0;
    // Drops the device and the graph engine (the window's ReleaseView).
    virtual void Reset() = 0;
    virtual void EndGraphEngine() = 0;
    // The drawers of the run that ends are dropped.
    virtual void ClearPlugins() = 0;
    // A new reference to the graph engine, made on first use; null when none.
    virtual void* GetGraphEngine(std::uint64_t window, bool development) = 0;
    // The view's option object (not counted).
    virtual void* GetOption() = 0;
    // Client pixels to view coordinates; whether the point lies on the picture.
    virtual bool ClientToView(int& x, int& y) = 0;
    virtual void ViewToClient(int& x, int& y) = 0;
    // The client size the picture is stretched onto.
    virtual void SetClientSize(int, int) {}
    // Around a change of size or screen mode the device is released and rebuilt
    // while the view draws nothing.
    virtual void SetRebuilding(bool) {}
    virtual bool HasDevice() { return false; }
    virtual bool ReleaseDevice() { return true; }
    virtual bool RestoreDevice() { return true; }
    // Whether the view has a device whose back buffer was made for this client
    // size: a size the host reports after the engine applied it itself needs
    // no second rebuild.
    virtual bool DeviceFits(int, int) { return false; }
    virtual ~IWindowView() = default;
};

}  // namespace mainwindow
