// The game's one top-level window: the message pump and its window procedure
// here, placement, size and full screen in main_window_placement.cpp, the menu
// and accelerator commands in main_window_commands.cpp. Its defaults reach
// nothing above the window: the composition root fills the links to the system
// service and the sound engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/display_mode.h"
#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "graphics/surface.h"
#include "mainsystem/disable_screensaver.h"
#include "mainsystem/menu_model.h"
#include "mainsystem/menu_overlay.h"
#include "mainsystem/menu_painter.h"
#include "mainsystem/open_web.h"
#include "mainsystem/window_input.h"
#include "mainsystem/window_interfaces.h"
#include "mainsystem/window_links.h"
#include "mainsystem/window_setting.h"
#include "mainsystem/window_size.h"
#include "platform/file_dialog.h"
#include "platform/host_fs.h"
#include "platform/tool_window.h"
#include "platform/user_message_socket.h"
#include "platform/window.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/vmlib_components.h"

namespace mainwindow {

class CMainWindow : public common::SuicideRefCounter<IMainWindow> {
public:
    static constexpr int kMainTimer = 1;
    static constexpr std::uint32_t kMainTimerPeriod = 200;
    static constexpr int kSlideTimer = 2;
    static constexpr std::uint32_t kSlideTimerPeriod = 10;
    static constexpr std::uint32_t kTopRowDelay = 300;
    // The full-screen menu's caption above its bar.
    static constexpr int kPanelCaptionHeight = 30;
    static constexpr char kUserMessageMapping[] = "VeyraRunUserMessage";
    static constexpr auto& kQuitQuestion =
        "ゲームを終了しますか？\n\n※セーブされていないデータは失われます"_sj;

    struct SLinks {
        // The engine clock by default.
        std::function<std::uint32_t()> clock;
        // Without these two the window queues no system events and tells no
        // sound engine of its focus.
        ISystemEvents* events = nullptr;
        ISoundWindowActive* sound = nullptr;
        IDebugPlugins* plugins = nullptr;
        // A rectangle of the current frame; the view's picture by default.
        std::function<common::CInterfacePtr<ISurface>(int x, int y, int width, int height)> capture;
        // The platform's dialogs by default; the answer is a host path and the type chosen.
        std::function<bool(const platform::FileDialogRequest& request, platform::FileDialogAnswer& answer)>
            fileDialog;
        // The local time now.
        std::function<bool(platform::HostLocalTime& time)> localTime;
        // The display-mode switch; the platform's display by default.
        std::shared_ptr<platform::DisplayDevice> display;
    };
    static constexpr auto& kReturnQuestion =
        "タイトル画面に戻りますか？\n\n※セーブされていないデータは失われます"_sj;
    static constexpr auto& kPlacementFailed =
        "ウィンドウのサイズが画面内に収まりませんでした。\nウィンドウサイズを変更するかフルスクリーンでプレイ"_sj
        "することをおすすめします。"_sj;

    explicit CMainWindow(std::uint64_t instance);
    CMainWindow(std::uint64_t instance, SLinks links);
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;
    ~CMainWindow() override;

    bool Create(IMainSystem* mainSystem) override;
    bool ConnectInput() override;
    void AddDebugMenu() override;
    void LoadDebugPlugins(bool buildMenu, bool startTracing) override;
    bool SetTitle(const char* title) override;
    // Common system data first, then the read-skip marks.
    void SaveSystemData() override { vmlib::SaveSharedStores(); }
    void ReleaseView() override;
    void EndGraphEngine() override;
    void SaveDebugPluginState() override;
    int GetExitCode() override { return exitCode_; }
    void PrepareRestart() override;
    bool PumpMessages() override;
    std::uint64_t GetWindowHandle() override { return window_.Handle(); }
    bool ResetPlacement() override;
    bool IsActive() override;
    bool PresentFrame() override;
    int GetBaseWidth() override { return baseWidth_; }
    int GetBaseHeight() override { return baseHeight_; }
    int GetViewWidth() override { return viewWidth_; }
    int GetViewHeight() override { return viewHeight_; }
    int SetViewSize(int width, int height) override;
    void SetScale(float scale) override;
    float GetScale() override { return setting_.scale; }
    bool MoveTo(int x, int y) override;
    int GetWindowX() override;
    int GetWindowY() override;
    bool GetStartFullScreen() override { return setting_.startFullScreen; }
    bool IsFullScreen() override { return fullScreen_; }
    bool EnterFullScreen() override;
    bool LeaveFullScreen() override;
    void SetViewFollowsClient(bool follows) override;
    bool GetViewFollowsClient() override { return viewFollowsClient_; }
    bool SaveViewImage(const char* path, int x, int y, int width, int height) override;
    bool SetResizable(bool resizable) override;
    bool IsResizable() override { return setting_.resizable; }
    void* GetInterface(const common::InterfaceId& id) override;
    bool DeleteWindowSetting() override { return setting_.Delete(); }

    // Sizes and places the window: the saved placement when asked and there is
    // one, else the given size and corner, else the view centred (at the
    // sub-view size on the second try). 0 placed, 1 placed on the second try, 2
    // set although too large for the screen, 3 no window.
    int Place(bool useSaved, bool sizeGiven, int width, int height, int x, int y, bool secondTry);
    int Place(bool useSaved) { return Place(useSaved, false, 0, 0, 0, 0, false); }
    void RememberPlacement();
    int GetClientWidth() const { return clientWidth_; }
    int GetClientHeight() const { return clientHeight_; }
    // The manual's engine path, whether or not it exists; empty without the
    // base folder.
    std::string GetManualPath();

    // The window procedure: every message the pump takes goes through it.
    std::int64_t WindowProc(const platform::Message& message);

    // For a window nobody can close (no display): whether the program has
    // stopped and with which exit code the run then ends.
    using ProgramEndQuery = std::function<bool(int& exitCode)>;
    void SetProgramEndQuery(ProgramEndQuery query) { programEnded_ = std::move(query); }
    // Whether the machine still runs the program; a stopped machine reads no
    // close event, so closing then follows the usual rules.
    using MachineQuery = std::function<bool()>;
    void SetMachineQuery(MachineQuery query) { machineExecuting_ = std::move(query); }
    // Menu and accelerator commands the window does not carry out itself.
    using CommandHandler = std::function<void(int command, bool accelerator)>;
    void SetCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }
    // The debug plug-ins the window forwards to; they must outlive the window.
    void SetDebugPlugins(IDebugPlugins* plugins) { links_.plugins = plugins; }
    void SetView(std::unique_ptr<IWindowView> view) { view_ = std::move(view); }
    void SetJoystick(IInterface* joystick) { joystick_.Reset(joystick); }

    bool IsHeadless() const { return headless_; }
    bool IsPumpEnabled() const { return pumpEnabled_; }
    int GetCaptureCount() const { return captureCount_; }
    platform::Window& GetPlatformWindow() { return window_; }
    CMenuOverlay& GetMenuOverlay() { return overlay_; }
    // The menu's windows: the open pop-up's and the full-screen panel's.
    const platform::ToolWindow& GetPopupWindow() const { return popupWindow_; }
    const platform::ToolWindow& GetPanelWindow() const { return panelWindow_; }
    // Whether the full-screen menu (the panel with caption and bar) is open.
    bool IsFullScreenMenuOpen() const { return fullScreen_ && overlay_.IsOpen(); }
    CWindowInput& GetInput() { return input_; }
    const std::shared_ptr<CMenu>& GetMainMenu() const { return mainMenu_; }
    const std::shared_ptr<CMenu>& GetSystemMenu() const { return systemMenu_; }
    const std::shared_ptr<CMenu>& GetPanelSystemMenu() const { return panelSystemMenu_; }
    // The window's text, which the full-screen panel's caption shows.
    const std::string& GetWindowText() const { return windowText_; }
    SWindowSetting& GetSetting() { return setting_; }
    // Where tools send the user messages; empty outside development mode.
    std::string GetUserMessageSocketPath() const { return userMessages_.Path(); }

private:
    class CWinMsg : public IWinMsg {
    public:
        explicit CWinMsg(CMainWindow& window) : window_(window) {}
        bool PumpMessages() override { return window_.pumpEnabled_ && window_.PumpMessages(); }

    private:
        CMainWindow& window_;
    };
    class CShutdown : public IShutdown {
    public:
        explicit CShutdown(CMainWindow& window) : window_(window) {}
        void Shutdown() override;

    private:
        CMainWindow& window_;
    };
    class CWindowActiveState : public IWindowActiveState {
    public:
        bool IsActive() override { return active; }
        bool active = false;
    };
    class CWindowSettingProxy : public IWindowSetting {
    public:
        explicit CWindowSettingProxy(CMainWindow& window) : window_(window) {}
        bool Set(int kind, int value) override;
        bool Get(int kind, int* value) override;

    private:
        CMainWindow& window_;
    };
    class CInputDevice : public IInputDevice {
    public:
        explicit CInputDevice(CMainWindow& window) : window_(window) {}
        bool GetCursorPos(int* x, int* y) override;

    private:
        CMainWindow& window_;
    };
    class CMouseCursorPos : public IMouseCursorPos {
    public:
        explicit CMouseCursorPos(CMainWindow& window) : window_(window) {}
        bool SetCursorPos(int x, int y) override;

    private:
        CMainWindow& window_;
    };
    class CMouseWheel : public IMouseWheel {
    public:
        void Clear() override { up = down = 0; }
        int GetUp() override { return up; }
        int GetDown() override { return down; }
        int up = 0;
        int down = 0;
    };

    // The main system's interface of that ID; null before Create.
    template <class T>
    T* SystemInterface(const common::InterfaceId& id) const
    {
        return mainSystem_ != nullptr ? static_cast<T*>(mainSystem_->GetInterface(id)) : nullptr;
    }
    bool IsDevelopmentMode();
    bool IsMachineExecuting();
    void Dispatch(const platform::Message& message);
    // The menu bar's share of the input (main_window_menu.cpp): Alt, F10,
    // Alt+Space and Alt+F4 before the accelerators, then the keys, letters and
    // clicks that the active menu takes. True when the menu took the message.
    bool TranslateMenuKeys(const platform::Message& message);
    bool TranslateMenuInput(const platform::Message& message);
    // What the menu took reaches nothing else: the key or button is up again
    // in the key-state table.
    void ForgetKey(int virtualKey);
    void OnBandMouse(const platform::Message& message);
    void OnPopupEvent(const platform::ToolEvent& event);
    void OnPanelEvent(const platform::ToolEvent& event);
    // Puts the full-screen panel and its open pop-up back over the window
    // while the window is shown.
    void KeepMenuWindowsOnTop();
    // A minimised window takes its menu along: the panel goes up (full
    // screen), the bar's pop-up closes (windowed).
    void CloseMenuForMinimize();
    void SendMenuCommand(int command);
    // The bar in the band above the client area (windowed) or gone (full screen).
    void ShowWindowBar();
    void HideWindowBar();
    void OpenFullScreenMenu();
    // The window menu's move and size as the window can have them now.
    void UpdateWindowMenu();
    void CloseMenuWindows();
    // Draws the bar, the panel and the open pop-up as the menu now stands.
    void RefreshMenu();
    void OnCreate();
    void OnDestroy();
    void OnActivate(std::uint64_t wParam);
    void OnTimer(std::uint64_t id);
    void OnClose();
    void OnShutdown();
    void OnCommand(int command, bool accelerator);
    void OnUserMessage(const platform::Message& message);
    void OnDropFiles(const platform::Message& message);
    void OnMouseMove(std::int64_t lParam);
    // The pointer on the top row in full screen, resting there for the delay,
    // brings the panel down; anywhere else it disarms the rule.
    void ApplyTopRowRule(bool onTopRow);
    void OnButton(std::uint32_t message, std::int64_t lParam);
    void OnWheel(std::uint64_t wParam);
    void OnKeyUp(std::uint64_t wParam);
    void OnSize(int width, int height);
    // The maximise button: full screen instead of a maximised window.
    void OnMaximize();
    // After a size change: a window past the screen's edges comes back onto it;
    // after a move (`moveOnly`) only a window larger than the screen does.
    void KeepOnScreen(bool moveOnly = false);
    // Sets the client size, noting it as the engine's own (not the player's).
    void SetOwnClientSize(int width, int height);
    bool SwitchDisplayMode();
    void SetBorderless();
    void SetWindowed();
    void ReleaseForChange(bool& hadDevice);
    bool RebuildAfterChange(bool hadDevice);
    SEdges OuterRect();
    // The dialog opened at an engine path; the chosen engine path and its type.
    bool ChooseFile(platform::FileDialogRequest request, const std::string& enginePath, std::string& chosen,
                    int* filterIndex = nullptr);
    void SaveScreenshot();
    void SaveScreenshotFile();
    // The OK/Cancel box labelled yes/no over the window; true for yes.
    bool AskYesNo(const std::string& question);
    void ReturnToTitle();
    void ShowVersion();
    void Reload();
    void Snapshot(bool save);
    void OpenManual();
    std::string SaveRoot();
    void ReceiveUserMessages();
    void UpdateScreensaver();
    void UpdateInputPlacement();

    platform::Window window_;
    std::uint64_t instance_;
    SLinks links_;
    int exitCode_ = 0;
    // The exit code the quit message carries once the window is destroyed.
    int quitCode_ = 0;
    bool quitReached_ = true;
    // A frame is being presented.
    bool presenting_ = false;
    bool pumpEnabled_ = true;
    bool headless_ = false;
    bool closing_ = false;
    // The game's name: the question boxes' caption and the screenshots' names.
    std::string title_;
    // The window's text as SetTitle last gave it: the full-screen panel's caption.
    std::string windowText_;
    int baseWidth_ = 0;
    int baseHeight_ = 0;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    bool viewFollowsClient_ = false;
    bool fullScreen_ = false;
    SWindowSetting setting_;
    int subViewWidth_ = 0;
    int subViewHeight_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    // Off while a change of scale or screen mode rebuilds the device itself.
    bool resizeRebuild_ = true;
    // The outer rectangle last set or seen, to tell which edge a resize dragged.
    SEdges lastRect_;
    bool sizing_ = false;
    // The client rectangle last asked for to bring the window back onto the screen.
    SEdges pullBackAsked_;
    // The client size the engine last gave the window; a size change to any
    // other is the player's (a drag of the frame, maximize).
    int ownWidth_ = 0;
    int ownHeight_ = 0;
    // Where the window's size came from: only the player's is remembered for
    // the next start, a saved one stays as saved, and one the engine chose
    // itself (the view's size, a reset) leaves no size to remember.
    enum class SizeSource { Engine, Saved, Player };
    SizeSource sizeSource_ = SizeSource::Engine;
    // A dialog of ours took the focus since the window last had it.
    bool ownDialogShown_ = false;
    win32only::CDisplaySetting displaySetting_;
    int captureCount_ = 0;
    int wheelRemainder_ = 0;
    bool topRowArmed_ = false;
    std::uint32_t topRowSince_ = 0;
    // Alt went down and nothing else was pressed before it came up.
    bool altAlone_ = false;
    bool minimizePending_ = false;
    std::shared_ptr<CMenu> mainMenu_;
    std::shared_ptr<CMenu> systemMenu_;
    std::shared_ptr<CMenu> panelSystemMenu_;
    CAccelerator accelerator_;
    CMenuOverlay overlay_;
    std::unique_ptr<CMenuPainter> menuPainter_;
    platform::ToolWindow popupWindow_;
    platform::ToolWindow panelWindow_;
    ECaptionButton hotCaptionButton_ = ECaptionButton::None;
    // The menu took the last key press: the characters it types go nowhere.
    bool menuAteKey_ = false;
    IMainSystem* mainSystem_ = nullptr;
    std::unique_ptr<IWindowView> view_;
    common::CInterfacePtr<IInterface> joystick_;
    platform::UserMessageSocket userMessages_;
    ProgramEndQuery programEnded_;
    MachineQuery machineExecuting_;
    CommandHandler commandHandler_;
    bool screensaverHeld_ = false;

    CWinMsg winMsg_{*this};
    CShutdown shutdown_{*this};
    CWindowActiveState activeState_;
    CWindowSettingProxy settingProxy_{*this};
    CInputDevice inputDevice_{*this};
    CMouseCursorPos cursorPos_{*this};
    CMouseWheel mouseWheel_;
    CDisableScreensaver disableScreensaver_;
    CWindowInput input_{window_, &disableScreensaver_};
    IMouseCursorConfig& cursorConfig_ = input_.GetCursorConfig();
    IHideMouseCursorByGame& hideCursorByGame_ = input_.GetHideByGame();
    COpenWeb openWeb_{*this};
};

}  // namespace mainwindow
