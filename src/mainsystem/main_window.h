// The main window as the main system and the components reach it: its own
// counted interface, held by the main system and answered to components.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface.h"

class IMainSystem;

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
