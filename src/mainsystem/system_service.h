// The system service: the link between the game's program and the main
// system's interfaces (version, settings, folders, window, cursor, screensaver,
// web opener, system variables, graphics), connected on first use, and the
// system event list the main window fills and the program empties.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "base/interface_ptr.h"
#include "images/graph.h"
#include "mainsystem/window_links.h"

class IMainSystem;
class IGameVersion;
class IDXOption;
class IRyn0Ini;
class IRynxPath;
class IWindowSetting;
class IMouseCursorConfig;
class IDisableScreensaver;
class IMainWindow;
class IOpenWeb;
class ISystemVariable;
class IVMArray;

namespace systemservice {

struct SSystemEvent {
    std::int32_t code = 0;
    std::string text;
};

class CApp {
public:
    virtual ~CApp();

    // Takes every interface from the main system; false (keeping what it got)
    // while any is missing. Once true it stays true.
    bool Connect();

    bool PushEvent(int code);
    bool PushTextEvent(const std::string& text);
    bool HasEvents();
    // False with the output untouched when not connected or the list is empty.
    bool PopEventCode(std::int32_t* code);
    bool PopEventText(std::string& text);

    void SetCloseEvent(bool on) { closeEvent_ = on; }
    bool IsCloseEventOn() const { return closeEvent_; }

    bool ManualExists();

    // Valid once Connect succeeded.
    IMainSystem* MainSystem() const { return mainSystem_; }
    IGameVersion* GameVersion() const { return gameVersion_; }
    IGraph* Graph() const { return graph_.Get(); }
    IDXOption* DXOption() const { return dxOption_; }
    IRyn0Ini* StartIni() const { return startIni_; }
    IRynxPath* Path() const { return path_; }
    IWindowSetting* WindowSetting() const { return windowSetting_; }
    IMouseCursorConfig* MouseCursorConfig() const { return cursorConfig_; }
    IDisableScreensaver* Screensaver() const { return screensaver_; }
    IMainWindow* MainWindow() const { return mainWindow_; }
    IOpenWeb* OpenWeb() const { return openWeb_; }
    ISystemVariable* SystemVariables() const { return systemVariables_; }

private:
    template <class T>
    bool Ask(T*& slot, const common::InterfaceId& id);

    bool connected_ = false;
    IMainSystem* mainSystem_ = nullptr;
    IGameVersion* gameVersion_ = nullptr;
    common::CInterfacePtr<IGraph> graph_;
    IDXOption* dxOption_ = nullptr;
    IRyn0Ini* startIni_ = nullptr;
    IRynxPath* path_ = nullptr;
    IWindowSetting* windowSetting_ = nullptr;
    IMouseCursorConfig* cursorConfig_ = nullptr;
    IDisableScreensaver* screensaver_ = nullptr;
    IMainWindow* mainWindow_ = nullptr;
    IOpenWeb* openWeb_ = nullptr;
    ISystemVariable* systemVariables_ = nullptr;
    std::deque<SSystemEvent> events_;
    bool closeEvent_ = false;
};

// Replaces the process-wide service with a new, unconnected one; always true.
bool CreateSystemService();
void ReleaseSystemService();
// Null while there is none.
CApp* GetSystemService();
// The service when it exists and connects, else null.
CApp* GetConnectedService();

// The window events as the main window pushes them: into the service's list.
mainwindow::ISystemEvents& SystemServiceEvents();

// For the other engines; each answers its default (0, 1.0, the value
// unchanged, "") while the service is unavailable.
int GetScreenWidth();
int GetScreenHeight();
int GetViewWidth();
int GetViewHeight();
float GetScreenScale();
int UnscaleInt(int value);
float UnscaleFloat(float value);
std::string GetGameName();
std::string GetBaseFolder();
std::string GetManualPath();
void OpenManual();

// The view's current frame into the array, one pixel per element (blue in the
// lowest byte), reduced by a power-of-two factor; false, with the array
// untouched, on any failure before the copy.
bool CaptureScreenToArray(IVMArray* array, int factor);

}  // namespace systemservice
