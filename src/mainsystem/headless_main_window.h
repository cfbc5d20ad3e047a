// The main window of a run without a display: no picture, no input. Its pump
// answers as a real window's would and reports quit once shut-down was asked for,
// or once the program has nothing left to run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/interface.h"
#include "mainsystem/main_window.h"
#include "vm/main_system_interfaces.h"

namespace mainsystem {

class CHeadlessMainWindow : public common::SuicideRefCounter<IMainWindow> {
public:
    static constexpr int kViewWidth = 1280;
    static constexpr int kViewHeight = 720;

    CHeadlessMainWindow();

    bool Create(IMainSystem* mainSystem) override;
    bool ConnectInput() override { return true; }
    void AddDebugMenu() override {}
    void LoadDebugPlugins(bool, bool) override {}
    bool SetTitle(const char* title) override;
    void SaveSystemData() override {}
    // Nothing is left to show: the window closes, so the pump ends.
    void ReleaseView() override;
    void EndGraphEngine() override {}
    void SaveDebugPluginState() override {}
    int GetExitCode() override { return exitCode_; }
    void PrepareRestart() override {}
    bool PumpMessages() override;
    std::uint64_t GetWindowHandle() override { return created_ ? kWindowHandle : 0; }
    bool ResetPlacement() override { return true; }
    bool IsActive() override { return created_; }
    bool PresentFrame() override { return created_; }
    int GetBaseWidth() override { return kViewWidth; }
    int GetBaseHeight() override { return kViewHeight; }
    int GetViewWidth() override { return kViewWidth; }
    int GetViewHeight() override { return kViewHeight; }
    int SetViewSize(int, int) override { return 0; }
    void SetScale(float) override {}
    float GetScale() override { return 1.0f; }
    bool MoveTo(int, int) override { return created_; }
    int GetWindowX() override { return 0; }
    int GetWindowY() override { return 0; }
    bool GetStartFullScreen() override { return false; }
    bool IsFullScreen() override { return false; }
    bool EnterFullScreen() override { return false; }
    bool LeaveFullScreen() override { return false; }
    void SetViewFollowsClient(bool) override {}
    bool GetViewFollowsClient() override { return false; }
    bool SaveViewImage(const char*, int, int, int, int) override { return false; }
    bool SetResizable(bool) override { return false; }
    bool IsResizable() override { return false; }
    void* GetInterface(const common::InterfaceId& id) override;
    bool DeleteWindowSetting() override { return true; }

    // Nobody can close a window that is not shown: once this answers true, the
    // pump posts quit with the exit code it gave. Unset, the pump waits for
    // shut-down as a shown window waits for the player.
    using ProgramEndQuery = std::function<bool(int& exitCode)>;
    void SetProgramEndQuery(ProgramEndQuery query) { programEnded_ = std::move(query); }

    const std::string& GetTitle() const { return title_; }
    // Posts the quit message with this exit code, as closing the window does.
    void PostQuit(int exitCode);

private:
    static constexpr std::uint64_t kWindowHandle = 1;

    class CWinMsg : public IWinMsg {
    public:
        explicit CWinMsg(CHeadlessMainWindow& window) : window_(window) {}
        bool PumpMessages() override { return window_.pumpEnabled_ && window_.PumpMessages(); }

    private:
        CHeadlessMainWindow& window_;
    };

    class CShutdown : public IShutdown {
    public:
        explicit CShutdown(CHeadlessMainWindow& window) : window_(window) {}
        void Shutdown() override;

    private:
        CHeadlessMainWindow& window_;
    };

    IMainSystem* mainSystem_ = nullptr;
    bool created_ = false;
    bool pumpEnabled_ = true;
    bool quitPosted_ = false;
    bool quitReached_ = false;
    int postedExitCode_ = 0;
    int exitCode_ = 0;
    std::string title_;
    ProgramEndQuery programEnded_;
    CWinMsg winMsg_;
    CShutdown shutdown_;
};

}  // namespace mainsystem
