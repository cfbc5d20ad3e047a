// The input engine: the window's mouse, wheel, keys and joysticks as the game's
// program and other components read them, connected on first use.
#pragma once

#include <memory>

#include "base/interface_ptr.h"

class IInputDevice;
class IJoystick;
class IMouseWheel;
class IMouseCursorPos;
class IHideMouseCursorByGame;
class IWindowActiveState;

namespace ozrel {

class CMouseCursor;

class CInputEngine {
public:
    CInputEngine() = default;
    CInputEngine(const CInputEngine&) = delete;
    CInputEngine& operator=(const CInputEngine&) = delete;
    ~CInputEngine() { Disconnect(); }

    // Asks the interface provider for the window's input interfaces once; false
    // while the input device or the active state cannot be had.
    bool Connect();
    void Disconnect();
    bool IsConnected() const { return connected; }
    std::shared_ptr<CMouseCursor> GetMouseCursor();
    // The joysticks are polled at the first query after the program reset the
    // flag (once per frame).
    void PollJoysticksOnce();

    bool connected = false;
    common::CInterfacePtr<IJoystick> joystick;
    IInputDevice* inputDevice = nullptr;
    IMouseWheel* mouseWheel = nullptr;
    IMouseCursorPos* cursorPos = nullptr;
    IHideMouseCursorByGame* hideCursorByGame = nullptr;
    IWindowActiveState* windowActiveState = nullptr;
    std::shared_ptr<CMouseCursor> mouseCursor;
    bool joystickPolled = false;
};

// The component's one input engine; null while the components are not made.
CInputEngine* GetInputEngine();
// Connects the input engine; false when there is none or it cannot connect.
bool ConnectInterfaces();
// A share of the input engine's cursor object, made on first request; empty
// when there is no input engine.
std::shared_ptr<CMouseCursor> GetMouseCursor();

}  // namespace ozrel
