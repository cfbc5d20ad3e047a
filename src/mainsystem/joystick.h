// The joysticks as the input engine reads them: per device 37 buttons (0 never
// set; 1 to 4 the X and Y axes pushed left, right, up and down; 5 to 36 the
// device's buttons 0 to 31) and the X, Y, Z and Rz axes from about -1.0 to 1.0.
#pragma once

#include <memory>
#include <vector>

#include "base/interface.h"
#include "platform/joystick.h"

class IDisableScreensaver;

class IJoystick : public IInterface {
public:
    // Polls every device; true unless polling itself is impossible.
    virtual bool Update() = 0;
    virtual int GetCount() = 0;
    virtual bool GetButton(int device, int button) = 0;
    // Axis 0 X, 1 Y, 2 Z, 5 Rz; any other 0.0.
    virtual float GetAxis(int device, int axis) = 0;

protected:
    ~IJoystick() = default;
};

namespace ozrel {

class CMouseCursor;

class CJoystickDevice {
public:
    static constexpr int kButtons = 37;
    // Raw axis values (0 to 65535) beyond these push the stick as a button.
    static constexpr int kLowEdge = 21845;
    static constexpr int kHighEdge = 43690;
    static constexpr float kInputDeadZone = 0.2f;

    // Takes the device's state; false (every button released) when it cannot
    // be read. `inputSeen` is set when a button is held or an axis leaves the
    // dead zone.
    bool Poll(const platform::JoystickDevices& devices, int index, bool& inputSeen);
    // The same from a state already read.
    void Apply(const platform::JoystickState& state, bool& inputSeen);
    void Release();

    int buttons[kButtons] = {};
    float axisX = 0.0f;
    float axisY = 0.0f;
    float axisZ = 0.0f;
    float axisRz = 0.0f;
};

class CJoystick : public common::SuicideRefCounter<IJoystick> {
public:
    explicit CJoystick(IDisableScreensaver* screensaver);
    ~CJoystick() override;

    // The "UseJoypad" switch, set before Init: off, the engine sees no device.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    // Opens the devices attached now; false when the joystick service cannot
    // start (the game goes on without joysticks).
    bool Init();
    void Shutdown();
    // Devices are read in the background too: nothing to hand over.
    void SetActive(bool) {}
    void SetMouseCursor(std::shared_ptr<CMouseCursor> cursor) { cursor_ = std::move(cursor); }

    bool Update() override;
    int GetCount() override;
    bool GetButton(int device, int button) override;
    float GetAxis(int device, int axis) override;

private:
    bool enabled_ = true;
    IDisableScreensaver* screensaver_;
    std::shared_ptr<CMouseCursor> cursor_;
    platform::JoystickDevices host_;
    std::vector<CJoystickDevice> devices_;
};

}  // namespace ozrel
