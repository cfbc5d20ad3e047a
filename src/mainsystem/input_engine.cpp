/*
 * Holds the one input engine and links it to the window's input interfaces. Connect asks the
 * provider for them and, until it succeeds, asks again at each call; Disconnect, also run by the
 * destructor, drops them. The free functions reach the engine through Global and cope with there
 * being none.
 */
#include "mainsystem/input_engine.h"

#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/joystick.h"
#include "mainsystem/mouse_cursor.h"
#include "mainsystem/window_interfaces.h"
#include "vm/main_system_interfaces.h"

namespace ozrel {

namespace {

std::unique_ptr<CInputEngine>& Global()
{
    static std::unique_ptr<CInputEngine> engine;
    return engine;
}

template <class I>
I* Ask(IMainSystem* provider, const common::InterfaceId& id)
{
    return static_cast<I*>(provider->GetInterface(id));
}

}  // namespace

bool CInputEngine::Connect()
{
    if (connected) {
        return true;
    }
    IMainSystem* provider = mainsystem::GetInterfaceProvider();
    if (provider == nullptr) {
        return false;
    }
    inputDevice = Ask<IInputDevice>(provider, IID_IInputDevice);
    if (inputDevice == nullptr) {
        return false;
    }
    // The window hands the joystick over with a reference of ours.
    joystick = common::CInterfacePtr<IJoystick>(Ask<IJoystick>(provider, IID_IJoystick));
    // The wheel, both cursor interfaces and the joystick may be null after a successful connect;
    // only the device and the active state are required.
    mouseWheel = Ask<IMouseWheel>(provider, IID_IMouseWheel);
    cursorPos = Ask<IMouseCursorPos>(provider, IID_IMouseCursorPos);
    hideCursorByGame = Ask<IHideMouseCursorByGame>(provider, IID_IHideMouseCursorByGame);
    windowActiveState = Ask<IWindowActiveState>(provider, IID_IWindowActiveState);
    if (windowActiveState == nullptr) {
        return false;
    }
    joystickPolled = false;
    connected = true;
    return true;
}

void CInputEngine::Disconnect()
{
    // Gives up the engine's share only; a cursor object still held elsewhere lives on.
    mouseCursor.reset();
    joystick.Reset();
    inputDevice = nullptr;
    mouseWheel = nullptr;
    cursorPos = nullptr;
    hideCursorByGame = nullptr;
    windowActiveState = nullptr;
    joystickPolled = false;
    connected = false;
}

std::shared_ptr<CMouseCursor> CInputEngine::GetMouseCursor()
{
    if (!mouseCursor) {
        mouseCursor = std::make_shared<CMouseCursor>();
    }
    return mouseCursor;
}

void CInputEngine::PollJoysticksOnce()
{
    // A failed update leaves the flag clear, so the next query polls again.
    if (!joystickPolled && joystick && joystick->Update()) {
        joystickPolled = true;
    }
}

CInputEngine* GetInputEngine()
{
    return Global().get();
}

bool ConnectInterfaces()
{
    CInputEngine* engine = GetInputEngine();
    return engine != nullptr && engine->Connect();
}

std::shared_ptr<CMouseCursor> GetMouseCursor()
{
    CInputEngine* engine = GetInputEngine();
    return engine != nullptr ? engine->GetMouseCursor() : nullptr;
}

bool CreateInputEngine()
{
    // The old engine disconnects before the new one is built, and pointers from GetInputEngine to
    // it end here.
    Global().reset();
    Global() = std::make_unique<CInputEngine>();
    return true;
}

void ReleaseInputEngine()
{
    Global().reset();
}

}  // namespace ozrel
