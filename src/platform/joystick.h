// Game controllers and joysticks attached to the machine, read as the engine's
// joystick expects them: four axes 0 to 65535 (X, Y, Z, Rz; 32768 at rest) and
// 32 buttons.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

struct JoystickState {
    // X, Y, Z and Rz.
    std::int32_t axes[4] = {32768, 32768, 32768, 32768};
    // Bit i: button i is held.
    std::uint32_t buttons = 0;
};

class JoystickDevices {
public:
    JoystickDevices();
    JoystickDevices(const JoystickDevices&) = delete;
    JoystickDevices& operator=(const JoystickDevices&) = delete;
    ~JoystickDevices();

    // Closes what was open, then opens every device attached now, in the host's
    // order: as a game controller when the host knows its layout, else as a
    // plain joystick. False when the joystick service cannot start.
    bool Open();
    void Close();
    int Count() const;
    // Brings every device's state up to date; once per poll of all devices.
    void Update();
    // False (state at rest) for an index outside the list or a device that has
    // gone.
    bool Read(int index, JoystickState& state) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Virtual devices the host lists like real ones, for tests and automation.
namespace virtualjoystick {

// A plain joystick (no controller layout) with the given counts; the device
// index it gets, -1 on failure. The device stays open until Detach.
int Attach(int axes, int buttons);
// A device with a game controller's layout.
int AttachController();
// Raw host values: axes -32768 to 32767.
bool SetAxis(int device, int axis, std::int16_t value);
bool SetButton(int device, int button, bool down);
bool Detach(int device);

}  // namespace virtualjoystick

}  // namespace platform
