// The root object of VeyraRun: start-up, the run and restart loop around the
// bytecode machine, and shut-down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/system_objects.h"
#include "debugtools/debug_file.h"
#include "mainsystem/component_manager.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/debug_plugin_links.h"
#include "mainsystem/game_version.h"
#include "mainsystem/ide_wnd.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/load_dll.h"
#include "mainsystem/main_window.h"
#include "mainsystem/rynx_path.h"
#include "mainsystem/set_callback.h"
#include "mainsystem/system_library_host.h"
#include "mainsystem/system_variable.h"
#include "mainsystem/timer.h"
#include "vm/main_system_interfaces.h"
#include "vm/vm.h"

namespace mainsystem {

// The machine, answered while the main system holds one.
inline constexpr common::InterfaceId IID_IVM = {
    0xF40C5955, 0xDB84, 0x4024, {0x8A, 0x98, 0xDF, 0xC3, 0x01, 0xD7, 0x5C, 0x89}};

// The main definition file's reader list; the answer is a new reference.
inline constexpr common::InterfaceId IID_IMainEXReaderList = {
    0x7383F8C7, 0x04E0, 0x4AA3, {0xAC, 0xB7, 0x2A, 0x6F, 0x8B, 0xF4, 0x19, 0x52}};

}  // namespace mainsystem

namespace mainsystem {

// The main window's links to the engine's own services, filled where the given
// ones leave them empty: the system service's event list and the process-wide
// sound engine.
mainwindow::CMainWindow::SLinks WithEngineLinks(mainwindow::CMainWindow::SLinks links);

// An empty member kept for the layout of the main system; it holds nothing.
class CEXFile {
public:
    virtual ~CEXFile() = default;
};

class CMainSystem : public IMainSystem, public IInitMainSystem {
public:
    // A new window with a count of 1 that the main system adopts.
    using WindowFactory = std::function<IMainWindow*(std::uint64_t instance)>;
    // Puts a new machine into the machine holder; the main system takes a share.
    // The default binds the program's script libraries while it loads.
    using MachineFactory = std::function<bool(std::uint64_t instance)>;

    struct SParts {
        std::vector<CComponentManager::SStep> components = CComponentManager::MakeEngineSteps();
        WindowFactory window;
        MachineFactory machine;
    };

    // The engine's components, the headless window and the bytecode machine.
    CMainSystem();
    explicit CMainSystem(SParts parts);
    CMainSystem(const CMainSystem&) = delete;
    CMainSystem& operator=(const CMainSystem&) = delete;
    ~CMainSystem() override;

    // False at the first step that fails, after its message where it has one;
    // the caller then calls Terminate.
    bool Init(std::uint64_t instance, const std::string& commandLine);
    // Runs the machine, restarting it as asked; the exit code: the window's, or
    // kStartupFailedExitCode when a restart cannot start the components again.
    int Run();
    void Terminate();
    bool StartComponents(bool firstStart);
    bool CreateComponents();
    void ReleaseComponents();
    void ParseCommandLine(const std::string& commandLine);
    bool LoadStartIni();
    // "Version.txt" of the base folder, else the game version as "%d.%02d".
    std::string MakeVersionString();

    void* GetInterface(const common::InterfaceId& id) override;
    const char* GetVersionString() override { return versionString_.c_str(); }
    void ClearCallbacks() override { callbacks_.Clear(); }
    void RequestRestart() override;
    bool IsRestartRequested() override { return restartRequested_; }
    void SetRestarted(bool restarted) override { restarted_ = restarted; }
    bool IsRestarted() override { return restarted_; }

    bool InitSubsystems() override;

    startup::CIniFile& GetStartIni() { return startIni_; }
    const std::string& GetDLLFolderSwitch() const { return dllFolder_; }
    bool IsTraceAtStart() const { return traceAtStart_; }
    std::uint64_t GetIDEWindow() { return ideWindow_.GetWindowHandle(); }
    IMainWindow* GetMainWindow() const { return mainWindow_.Get(); }
    CRynxPath& GetPaths() { return paths_; }
    CGameVersion& GetGameVersion() { return gameVersion_; }
    CLoadDLL& GetLoadDLL() { return loadDll_; }

private:
    bool SetUpFolders();
    bool CreateVM();
    void ReleaseVM();
    bool IsDevelopmentMode() { return debugFile_.IsDebugMode(); }
    // For a window nobody can close: whether the running program has stopped, and
    // with which exit code the run then ends.
    bool HasProgramEnded(int& exitCode);

    win32only::CDualBoot mutex_;
    std::uint64_t instance_ = 0;
    startup::CIniFile startIni_;
    debugfile::CDebugFile debugFile_;
    // Outlives the main window, which forwards to it.
    CDebugPluginLinks debugPlugins_;
    common::CInterfacePtr<IMainWindow> mainWindow_;
    CTimer timer_;
    CRynxPath paths_;
    CIDEWnd ideWindow_;
    std::string versionString_;
    CLoadDLL loadDll_;
    std::string dllFolder_;
    CEXFile exFile_;
    CComponentManager componentManager_;
    common::CInterfacePtr<IComponentSupplier> supplier_;
    common::CInterfacePtr<IVM> vm_;
    // The machine of vm_ when it is the engine's own (null for any other).
    ryn3vm::CTesselVM* machine_ = nullptr;
    CSystemLibraryHost systemHost_{*this};
    bool running_ = false;
    CSetCallback callbacks_;
    CGameVersion gameVersion_;
    bool restartRequested_ = false;
    bool restarted_ = false;
    CSystemVariable systemVariables_;
    bool traceAtStart_ = false;

    WindowFactory windowFactory_;
    MachineFactory machineFactory_;
};

}  // namespace mainsystem
