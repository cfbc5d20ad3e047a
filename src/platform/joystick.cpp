/*
 * Reads game controllers and plain joysticks through SDL into one common state of four axes and a
 * word of button bits, and offers virtual devices whose input is set by code. Open takes a
 * snapshot of the connected devices, Update refreshes SDL's values, and Read translates one
 * device's current values. A device SDL knows as a controller gets a fixed button numbering;
 * others keep their own. SDL's joystick subsystem is counted: an opened JoystickDevices holds one
 * start until Close, and each attached virtual device holds one until Detach.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include <map>
#include <vector>

namespace platform {

namespace {

// Controller buttons in the order pads report them as plain joysticks on the
// other platform (A, B, X, Y, shoulders, Back, Start, stick clicks), so a game
// that names buttons by number finds them where its players expect them; the
// rest follow.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
// Triggers count as buttons 11 and 12 once pressed half way.
constexpr int kLeftTriggerButton = 11;
constexpr int kRightTriggerButton = 12;
// SDL reports a trigger as 0 to 32767, so this is the first value of the upper half.
constexpr Sint16 kTriggerHalf = 16384;
constexpr SDL_GameControllerButton kLaterButtons[] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_MISC1,     SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,    SDL_CONTROLLER_BUTTON_PADDLE3,   SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};
// Follows the trigger bits, so the ten buttons above take bits 13 to 22. Adding or moving an entry
// in either table renumbers the buttons after it.
constexpr int kFirstLaterButton = 13;
// The order fixes the axis numbers Read reports. The triggers are missing because they count as
// buttons.
constexpr SDL_GameControllerAxis kControllerAxes[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                      SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};

// Moves SDL's signed range to an unsigned one: -32768 becomes 0, the centre 0 becomes 32768 and
// 32767 becomes 65535. Widening first keeps the sum from overflowing 16 bits.
std::int32_t Shifted(Sint16 value)
{
    return static_cast<std::int32_t>(value) + 32768;
}

// Every start is matched by one SDL_QuitSubSystem: the host counts them.
bool StartJoysticks()
{
    // Devices are read while another program has the focus too.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

}  // namespace

// An opened device. Outside the anonymous namespace because the header's Impl holds a list of them.
struct SJoystickDevice {
    // A listed device has exactly one of these two set, and that decides how Read and Close treat
    // it. The struct has no destructor; the handles are released by Close.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
};

struct JoystickDevices::Impl {
    std::vector<SJoystickDevice> devices;
    // True while this object holds one start of the SDL subsystem that Close still has to give
    // back.
    bool started = false;
};

JoystickDevices::JoystickDevices() : impl_(std::make_unique<Impl>()) {}

JoystickDevices::~JoystickDevices()
{
    Close();
}

// Can be called again to pick up newly connected devices: the old list is closed and rebuilt, so a
// device's index may change. True only means that SDL started; the list may be empty.
bool JoystickDevices::Open()
{
    Close();
    if (!StartJoysticks()) {
        return false;
    }
    impl_->started = true;
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        SJoystickDevice device;
        if (SDL_IsGameController(index)) {
            device.controller = SDL_GameControllerOpen(index);
        }
        // Also catches a controller that failed to open as one, which then gets a second chance as
        // a plain joystick.
        if (device.controller == nullptr) {
            device.joystick = SDL_JoystickOpen(index);
        }
        // A device that cannot be opened is left out, as one that cannot be
        // made at all is.
        if (device.controller != nullptr || device.joystick != nullptr) {
            // Indices for Read are positions in this list, not SDL's: if SDL device 0 cannot be
            // opened, device 1 becomes index 0.
            impl_->devices.push_back(device);
        }
    }
    return true;
}

void JoystickDevices::Close()
{
    // Handles are closed before the subsystem is given back, since they belong to it.
    for (const SJoystickDevice& device : impl_->devices) {
        if (device.controller != nullptr) {
            SDL_GameControllerClose(device.controller);
        }
        if (device.joystick != nullptr) {
            SDL_JoystickClose(device.joystick);
        }
    }
    impl_->devices.clear();
    if (impl_->started) {
        // Cleared so that a second Close, such as the destructor's after an explicit one, does not
        // give back a start it no longer holds.
        impl_->started = false;
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
}

int JoystickDevices::Count() const
{
    return static_cast<int>(impl_->devices.size());
}

void JoystickDevices::Update()
{
    if (impl_->started) {
        SDL_JoystickUpdate();
    }
}

// The state is reset first, so a bad index or an unplugged device yields false with a default
// state. An unplugged device stays in the list, which keeps the other indices steady until the
// next Open.
bool JoystickDevices::Read(int index, JoystickState& state) const
{
    state = JoystickState{};
    if (index < 0 || index >= Count()) {
        return false;
    }
    const SJoystickDevice& device = impl_->devices[static_cast<std::size_t>(index)];
    if (device.controller != nullptr) {
        if (SDL_GameControllerGetAttached(device.controller) != SDL_TRUE) {
            return false;
        }
        for (int axis = 0; axis < 4; ++axis) {
            state.axes[axis] = Shifted(SDL_GameControllerGetAxis(device.controller, kControllerAxes[axis]));
        }
        int bit = 0;
        for (const SDL_GameControllerButton button : kControllerButtons) {
            // The bit advances whether or not the button is down, so a button the pad lacks reads
            // as 0 and does not shift the ones after it.
            state.buttons |= (SDL_GameControllerGetButton(device.controller, button) != 0 ? 1u : 0u) << bit++;
        }
        if (SDL_GameControllerGetAxis(device.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerHalf) {
            state.buttons |= 1u << kLeftTriggerButton;
        }
        if (SDL_GameControllerGetAxis(device.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerHalf) {
            state.buttons |= 1u << kRightTriggerButton;
        }
        bit = kFirstLaterButton;
        for (const SDL_GameControllerButton button : kLaterButtons) {
            state.buttons |= (SDL_GameControllerGetButton(device.controller, button) != 0 ? 1u : 0u) << bit++;
        }
        return true;
    }
    if (SDL_JoystickGetAttached(device.joystick) != SDL_TRUE) {
        return false;
    }
    const int axes = SDL_JoystickNumAxes(device.joystick);
    // Axes the device does not have keep the default of JoystickState.
    for (int axis = 0; axis < 4 && axis < axes; ++axis) {
        state.axes[axis] = Shifted(SDL_JoystickGetAxis(device.joystick, axis));
    }
    const int buttons = SDL_JoystickNumButtons(device.joystick);
    // Buttons past the 32nd are ignored, as shifting a 32-bit value by 32 or more is undefined.
    for (int button = 0; button < 32 && button < buttons; ++button) {
        if (SDL_JoystickGetButton(device.joystick, button) != 0) {
            state.buttons |= 1u << button;
        }
    }
    return true;
}

namespace virtualjoystick {

namespace {

// The open handle of each virtual device by its host index: the host takes
// values only through an open device.
std::map<int, SDL_Joystick*>& Handles()
{
    static std::map<int, SDL_Joystick*> handles;
    return handles;
}

// Gives the host index that the other functions here take as their device, or -1 on failure. The
// final 0 means no hats.
int AttachOf(SDL_JoystickType type, int axes, int buttons)
{
    if (!StartJoysticks()) {
        return -1;
    }
    const int index = SDL_JoystickAttachVirtual(type, axes, buttons, 0);
    if (index < 0) {
        return -1;
    }
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    if (handle == nullptr) {
        // Without a handle the device could never be given values, so it is taken away again.
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    Handles()[index] = handle;
    return index;
}

SDL_Joystick* HandleOf(int device)
{
    const auto found = Handles().find(device);
    return found != Handles().end() ? found->second : nullptr;
}

}  // namespace

int Attach(int axes, int buttons)
{
    return AttachOf(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons);
}

int AttachController()
{
    // Asks for as many axes and buttons as SDL's controller enums define.
    return AttachOf(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
}

// SDL applies the value at its next joystick update, so a reader sees it only after
// JoystickDevices::Update or a similar call. SetButton works the same way.
bool SetAxis(int device, int axis, std::int16_t value)
{
    SDL_Joystick* handle = HandleOf(device);
    return handle != nullptr && SDL_JoystickSetVirtualAxis(handle, axis, value) == 0;
}

bool SetButton(int device, int button, bool down)
{
    SDL_Joystick* handle = HandleOf(device);
    return handle != nullptr &&
           SDL_JoystickSetVirtualButton(handle, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool Detach(int device)
{
    SDL_Joystick* handle = HandleOf(device);
    if (handle == nullptr) {
        return false;
    }
    // The handle goes first, then the device, and the subsystem last, because detaching still
    // needs it running. The result speaks only for the detaching; the handle is gone either way,
    // so a second call for the same index returns false.
    SDL_JoystickClose(handle);
    Handles().erase(device);
    const bool detached = SDL_JoystickDetachVirtual(device) == 0;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    return detached;
}

}  // namespace virtualjoystick

}  // namespace platform
