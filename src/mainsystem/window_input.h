// The main window's input objects in one place: the text-input object, the
// joysticks, the shared mouse cursor and the interfaces through which the game
// reaches them. The window hands each message and tick over.
#pragma once

#include <memory>

#include "base/interface_ptr.h"
#include "mainsystem/composition_drawing.h"
#include "mainsystem/input_string.h"
#include "mainsystem/joystick.h"
#include "mainsystem/mouse_cursor.h"
#include "mainsystem/window_interfaces.h"
#include "platform/window.h"

class ITimer;

namespace mainwindow {

class CWindowInput {
public:
    CWindowInput(platform::Window& window, IDisableScreensaver* screensaver);
    CWindowInput(const CWindowInput&) = delete;
    CWindowInput& operator=(const CWindowInput&) = delete;
    ~CWindowInput();

    // Once the window exists: the joysticks under the "UseJoypad" switch.
    void OnCreate(bool useJoypad);
    // Takes the input engine's cursor object, loads its switches and gives it
    // the clock (and the joysticks).
    void ConnectInput(ITimer* clock);
    // Saves the cursor's switches, ends every hiding and lets the cursor go:
    // before a restart and at shut-down.
    void ReleaseCursor();
    // The window is going: the joysticks close.
    void OnDestroy();

    // Every message the window procedure sees; the cursor shows while the
    // window's menu is open.
    void OnMessage(const platform::Message& message, bool menuOpen);
    // The view's origin in client pixels and its display scale.
    void SetViewPlacement(int x, int y, float scaleX, float scaleY);
    // Null for IDs these objects do not answer; the joystick comes with a
    // reference for the caller.
    void* GetInterface(const common::InterfaceId& id);

    CInputString& GetInputString() { return inputString_; }
    CCompositionDrawing& GetCompositionDrawing() { return composition_; }
    const std::shared_ptr<ozrel::CMouseCursor>& GetMouseCursor() const { return cursor_; }
    ozrel::CJoystick* GetJoystick() { return joystick_.Get(); }
    IMouseCursorConfig& GetCursorConfig() { return config_; }
    IHideMouseCursorByGame& GetHideByGame() { return hideByGame_; }

private:
    class CCursorHost : public ozrel::ICursorHost {
    public:
        explicit CCursorHost(platform::Window& window) : window_(window) {}
        bool GetCursorPos(int& x, int& y) override;
        bool IsOverActiveWindow(int x, int y) override;
        void ShowCursor(bool show) override;

    private:
        platform::Window& window_;
    };
    class CCursorConfig : public IMouseCursorConfig {
    public:
        explicit CCursorConfig(CWindowInput& owner) : owner_(owner) {}
        bool Set(int type, int value) override;
        bool Get(int type, int* value) override;

    private:
        CWindowInput& owner_;
    };
    class CHideByGame : public IHideMouseCursorByGame {
    public:
        explicit CHideByGame(CWindowInput& owner) : owner_(owner) {}
        void Hide(bool hide) override;
        bool IsHidden() override;

    private:
        CWindowInput& owner_;
    };

    platform::Window& window_;
    CInputString inputString_;
    CCompositionDrawing composition_{inputString_};
    common::CInterfacePtr<ozrel::CJoystick> joystick_;
    std::shared_ptr<ozrel::CMouseCursor> cursor_;
    CCursorHost host_{window_};
    CCursorConfig config_{*this};
    CHideByGame hideByGame_{*this};
};

}  // namespace mainwindow
