/*
 * Turns raw joystick states into button flags and scaled axes that the engine can query. Init
 * opens the host and fixes the number of device entries; Update then refreshes them, and GetButton
 * and GetAxis answer from the last refresh without touching the hardware. One flag gathers input
 * over the devices of an Update, so the screensaver object and the cursor are told once at most.
 */
#include "mainsystem/joystick.h"

#include "mainsystem/mouse_cursor.h"
#include "mainsystem/window_interfaces.h"

namespace ozrel {

bool CJoystickDevice::Poll(const platform::JoystickDevices& devices, int index, bool& inputSeen)
{
    platform::JoystickState state;
    if (!devices.Read(index, state)) {
        Release();
        return false;
    }
    Apply(state, inputSeen);
    return true;
}

void CJoystickDevice::Apply(const platform::JoystickState& state, bool& inputSeen)
{
    const std::int32_t x = state.axes[0];
    const std::int32_t y = state.axes[1];
    // With the edges at thirds of the range, a raw X of 20000 sets button 1, 32768 sets neither
    // and 50000 sets button 2. The same device can hold an X and a Y button together.
    buttons[1] = x < kLowEdge ? 1 : 0;
    buttons[2] = x > kHighEdge ? 1 : 0;
    buttons[3] = y < kLowEdge ? 1 : 0;
    buttons[4] = y > kHighEdge ? 1 : 0;
    for (int i = 0; i < 32; ++i) {
        // Bit 0 lands in slot 5 and bit 31 in slot 36, the last one.
        buttons[5 + i] = (state.buttons >> i & 1u) != 0 ? 1 : 0;
    }
    for (const int button : buttons) {
        if (button == 1) {
            inputSeen = true;
        }
    }
    float* const axes[4] = {&axisX, &axisY, &axisZ, &axisRz};
    for (int i = 0; i < 4; ++i) {
        // The device's 0 to 65535 around 32768 becomes about -1.0 to 1.0.
        *axes[i] = static_cast<float>(state.axes[i] - 32768) * (1.0f / 32768.0f);
        // The dead zone is narrower than the button edges: a raw 40000 gives about 0.22 and counts
        // as input, though no direction button is set below 43691.
        if (*axes[i] < -kInputDeadZone || *axes[i] > kInputDeadZone) {
            inputSeen = true;
        }
    }
}

void CJoystickDevice::Release()
{
    for (int& button : buttons) {
        button = 0;
    }
}

CJoystick::CJoystick(IDisableScreensaver* screensaver) : screensaver_(screensaver) {}

CJoystick::~CJoystick()
{
    Shutdown();
}

bool CJoystick::Init()
{
    if (!enabled_) {
        return true;
    }
    // A repeated Init starts from closed devices and fresh entries, with no button left over from
    // before.
    Shutdown();
    if (!host_.Open()) {
        return false;
    }
    // The entry count stays as it is until the next Init or Shutdown.
    devices_.resize(static_cast<std::size_t>(host_.Count()));
    return true;
}

void CJoystick::Shutdown()
{
    devices_.clear();
    host_.Close();
}

bool CJoystick::Update()
{
    if (!enabled_) {
        return true;
    }
    host_.Update();
    bool inputSeen = false;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        devices_[i].Poll(host_, static_cast<int>(i), inputSeen);
    }
    if (inputSeen) {
        if (screensaver_ != nullptr) {
            screensaver_->SetEnabled(true);
        }
        if (cursor_) {
            cursor_->OnInput();
        }
    }
    return true;
}

int CJoystick::GetCount()
{
    return static_cast<int>(devices_.size());
}

bool CJoystick::GetButton(int device, int button)
{
    // Out-of-range numbers answer false, so a caller may probe devices and buttons that are not
    // there.
    if (device < 0 || device >= GetCount() || button < 0 || button >= CJoystickDevice::kButtons) {
        return false;
    }
    return devices_[static_cast<std::size_t>(device)].buttons[button] != 0;
}

float CJoystick::GetAxis(int device, int axis)
{
    if (device < 0 || device >= GetCount()) {
        return 0.0f;
    }
    const CJoystickDevice& entry = devices_[static_cast<std::size_t>(device)];
    switch (axis) {
        case 0:
            return entry.axisX;
        case 1:
            return entry.axisY;
        case 2:
            return entry.axisZ;
        case 5:
            return entry.axisRz;
        default:
            return 0.0f;
    }
}

}  // namespace ozrel
