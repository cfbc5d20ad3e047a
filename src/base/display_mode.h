// Full-screen display modes: pick the smallest mode that holds the game's view,
// switch to it, and put the desktop's mode back.
#pragma once

#include <memory>
#include <vector>

#include "platform/display_device.h"

namespace win32only {

// The mode list and switch of the display device (what the original design did
// through DirectDraw).
class CDisplayModeDD {
public:
    // Without a device, the platform's display is used.
    explicit CDisplayModeDD(std::shared_ptr<platform::DisplayDevice> device = nullptr);
    CDisplayModeDD(const CDisplayModeDD&) = delete;
    CDisplayModeDD& operator=(const CDisplayModeDD&) = delete;
    virtual ~CDisplayModeDD();

    // Starts the device and lists its modes; true at once once started.
    // Failures show their notice.
    bool Initialize();
    // Lists a mode unless it is below 640 by 480 (while small modes are skipped)
    // or already listed with the same size and depth.
    void AddMode(const platform::DisplayMode& mode);
    // The index of the smallest listed mode that holds the request in width,
    // height and depth; -1 when none does.
    int FindMode(int width, int height, int bitsPerPixel) const;
    // Switches to the smallest mode holding the request at the desktop's depth
    // and gives the size set.
    bool SetMode(int width, int height, int& setWidth, int& setHeight);
    // True at once when no mode was set; a failure leaves the mode changed.
    bool RestoreMode();

    const std::vector<platform::DisplayMode>& GetModes() const;
    platform::DisplayDevice& GetDevice() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> impl;
};

// The switcher the main window owns.
class CDisplaySetting {
public:
    enum Method { kMethodDevice = 0, kMethodSettings = 1, kMethodKeepDesktop = 2 };

    explicit CDisplaySetting(std::shared_ptr<platform::DisplayDevice> device = nullptr);
    CDisplaySetting(const CDisplaySetting&) = delete;
    CDisplaySetting& operator=(const CDisplaySetting&) = delete;
    // Restores a changed mode as the last safeguard.
    virtual ~CDisplaySetting();

    // Chooses the method before the first change.
    void SetMethod(int method);
    bool ChangeMode(int width, int height, int& setWidth, int& setHeight);
    bool ChangeModeBySettings(int width, int height, int& setWidth, int& setHeight);
    bool RestoreMode();

    bool IsChanged() const;
    int GetMethod() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> impl;
};

}  // namespace win32only
