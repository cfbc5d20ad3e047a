// The main window as the main system and the components reach it, and the small
// interfaces it answers for components: each of those lives inside the window,
// counts no references and stays valid while the window lives.
#pragma once

#include <cstdint>

#include "base/interface.h"

class IMainSystem;

// The window's own counted interface, held by the main system and answered to
// components.
class IMainWindow : public IInterface {
public:
    // Creates and shows the window.
    virtual bool Create(IMainSystem* mainSystem) = 0;
    // Binds the input engine's mouse cursor; always true.
    virtual bool ConnectInput() = 0;
    virtual void AddDebugMenu() = 0;
    virtual void LoadDebugPlugins(bool buildMenu, bool startTracing) = 0;
    virtual bool SetTitle(const char* title) = 0;
    virtual void SaveSystemData() = 0;
    virtual void ReleaseView() = 0;
    virtual void EndGraphEngine() = 0;
    virtual void SaveDebugPluginState() = 0;
    // The value carried by the quit message.
    virtual int GetExitCode() = 0;
    virtual void PrepareRestart() = 0;
    // True while the game may go on; false once the window has closed or a
    // restart is pending.
    virtual bool PumpMessages() = 0;
    // 0 before Create.
    virtual std::uint64_t GetWindowHandle() = 0;
    virtual bool ResetPlacement() = 0;
    virtual bool IsActive() = 0;
    virtual bool PresentFrame() = 0;
    virtual int GetBaseWidth() = 0;
    virtual int GetBaseHeight() = 0;
    virtual int GetViewWidth() = 0;
    virtual int GetViewHeight() = 0;
    virtual int SetViewSize(int width, int height) = 0;
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() = 0;
    virtual bool MoveTo(int x, int y) = 0;
    virtual int GetWindowX() = 0;
    virtual int GetWindowY() = 0;
    virtual bool GetStartFullScreen() = 0;
    virtual bool IsFullScreen() = 0;
    virtual bool EnterFullScreen() = 0;
    virtual bool LeaveFullScreen() = 0;
    virtual void SetViewFollowsClient(bool follows) = 0;
    virtual bool GetViewFollowsClient() = 0;
    virtual bool SaveViewImage(const char* path, int x, int y, int width, int height) = 0;
    virtual bool SetResizable(bool resizable) = 0;
    virtual bool IsResizable() = 0;
    // The window's own small interfaces; null for IDs it does not know.
    virtual void* GetInterface(const common::InterfaceId& id) = 0;
    virtual bool DeleteWindowSetting() = 0;

protected:
    ~IMainWindow() = default;
};

inline constexpr common::InterfaceId IID_IMainWindow = {
    0x860DCAD5, 0xDE1F, 0x4B97, {0xA2, 0x7A, 0x14, 0xFF, 0xF7, 0x4A, 0x0C, 0xF5}};

class IWindowSetting {
public:
    // Kinds: 0 keep the desktop's mode in full screen, 1 scaling filter, 2
    // minimise on deactivation, 3 confirm the return to the title, 4 confirm quit.
    virtual bool Set(int kind, int value) = 0;
    virtual bool Get(int kind, int* value) = 0;
    virtual ~IWindowSetting() = default;
};

class IWindowActiveState {
public:
    virtual bool IsActive() = 0;
    virtual ~IWindowActiveState() = default;
};

class IInputDevice {
public:
    // The cursor in view coordinates; whether it lies on the shown picture.
    virtual bool GetCursorPos(int* x, int* y) = 0;
    virtual ~IInputDevice() = default;
};

class IMouseCursorPos {
public:
    // Moves the cursor to a point in view coordinates.
    virtual bool SetCursorPos(int x, int y) = 0;
    virtual ~IMouseCursorPos() = default;
};

class IMouseWheel {
public:
    virtual void Clear() = 0;
    // Notches away from, resp. towards, the user since the last Clear.
    virtual int GetUp() = 0;
    virtual int GetDown() = 0;
    virtual ~IMouseWheel() = default;
};

class IMouseCursorConfig {
public:
    // Types: 0 hide when resting, 1 hide on input, 2 hide when the program says.
    virtual bool Set(int type, int value) = 0;
    virtual bool Get(int type, int* value) = 0;
    virtual ~IMouseCursorConfig() = default;
};

class IHideMouseCursorByGame {
public:
    virtual void Hide(bool hide) = 0;
    virtual bool IsHidden() = 0;
    virtual ~IHideMouseCursorByGame() = default;
};

class IDisableScreensaver {
public:
    // True holds the screensaver off for the next 30 seconds.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    virtual ~IDisableScreensaver() = default;
};

inline constexpr common::InterfaceId IID_IWindowSetting = {
    0xF66E7994, 0xA2E7, 0x4CA4, {0x80, 0xE2, 0xB9, 0x6D, 0x70, 0x93, 0x64, 0xDF}};
inline constexpr common::InterfaceId IID_IWindowActiveState = {
    0xE8799FC1, 0x0D83, 0x4611, {0xAC, 0x6F, 0xB9, 0x47, 0x33, 0x7C, 0x6E, 0xA6}};
inline constexpr common::InterfaceId IID_IOpenWeb = {
    0xA35D64B3, 0xE0B7, 0x4A7F, {0xBA, 0xF8, 0x3A, 0xFC, 0x7B, 0x2E, 0xA0, 0x00}};
inline constexpr common::InterfaceId IID_IInputDevice = {
    0xBB684490, 0xCB5A, 0x4F65, {0x87, 0xC1, 0x75, 0x94, 0x95, 0x15, 0x52, 0x05}};
inline constexpr common::InterfaceId IID_IMouseWheel = {
    0xA7DA89EA, 0xC1BB, 0x48C9, {0xBD, 0x0D, 0x7F, 0x1E, 0xBD, 0x5A, 0x04, 0x2A}};
inline constexpr common::InterfaceId IID_IJoystick = {
    0x6693000C, 0xEFA5, 0x43F5, {0x9E, 0x77, 0xDE, 0xD9, 0x39, 0x8F, 0x14, 0x22}};
inline constexpr common::InterfaceId IID_IMouseCursorPos = {
    0x4C59A2AD, 0x2752, 0x4E0B, {0x86, 0xDD, 0xC2, 0x74, 0x00, 0xD3, 0x29, 0x63}};
inline constexpr common::InterfaceId IID_IMouseCursorConfig = {
    0xD0B5F8ED, 0x8B8C, 0x4992, {0xA3, 0x36, 0x1E, 0x18, 0xE2, 0x01, 0x34, 0x75}};
inline constexpr common::InterfaceId IID_IHideMouseCursorByGame = {
    0xCA7B00C8, 0xDBF5, 0x4419, {0x86, 0x86, 0x86, 0x04, 0x93, 0xEF, 0xC5, 0xC4}};
inline constexpr common::InterfaceId IID_IDisableScreensaver = {
    0xCD76455F, 0x53E4, 0x4589, {0xB9, 0x4E, 0x6B, 0x87, 0x17, 0x2F, 0xCD, 0x76}};
inline constexpr common::InterfaceId IID_IInputString = {
    0x6DD02307, 0xC02F, 0x4259, {0x90, 0xE9, 0x09, 0x2F, 0x59, 0x7B, 0x23, 0x3D}};
