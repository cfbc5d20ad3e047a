#include "mainsystem/main_window.h"

#include <algorithm>

#include "base/clock.h"
#include "base/debug_output.h"
#include "base/file.h"
#include "base/float_math.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/thread.h"
#include "base/user_notice.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/screenshot.h"
#include "mainsystem/window_icon.h"
#include "platform/gtk_host.h"
#include "platform/local_clock.h"
#include "platform/message_box.h"
#include "platform/shared_memory.h"
#include "platform/tool_window.h"
#include "platform/window_messages.h"

namespace mainwindow {

namespace {

using namespace platform;

// The view answers these two; their interfaces belong to the graph engine.
constexpr common::InterfaceId kGraphEngineId = {
    0x0C03E68B, 0x24CE, 0x459D, {0x96, 0xF1, 0xEE, 0x30, 0x7D, 0x3B, 0x9D, 0xFF}};
constexpr common::InterfaceId kDXOptionId = {
    0x7D53FB48, 0xB44D, 0x4D8A, {0xAA, 0xD7, 0x30, 0x7E, 0xB0, 0x83, 0x75, 0x01}};

constexpr auto& kWindowFailed = "ウィンドウの作成に失敗しました（ビデオドライバ【 %s 】）\n%s"_sj;

CMainWindow::SLinks WithDefaults(CMainWindow::SLinks links)
{
    if (!links.clock) {
        links.clock = thread::GetMilliseconds;
    }
    if (!links.fileDialog) {
        links.fileDialog = [](const platform::FileDialogRequest& request,
                              platform::FileDialogAnswer& answer) {
            return platform::ShowFileDialog(request, answer);
        };
    }
    if (!links.localTime) {
        links.localTime = platform::GetLocalTimeNow;
    }
    return links;
}

bool IsKeyEdge(std::uint32_t message)
{
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return true;
        default:
            return false;
    }
}

}  // namespace

CMainWindow::CMainWindow(std::uint64_t instance) : CMainWindow(instance, SLinks{}) {}

CMainWindow::CMainWindow(std::uint64_t instance, SLinks links)
    : instance_(instance),
      links_(WithDefaults(std::move(links))),
      displaySetting_(links_.display),
      overlay_(links_.clock),
      disableScreensaver_(links_.clock)
{
}

CMainWindow::~CMainWindow()
{
    platform::SetOwnerRepaint({});
    joystick_.Reset();
    if (links_.plugins != nullptr) {
        links_.plugins->UnloadAll();
    }
    window_.KillTimer(kMainTimer);
    window_.KillTimer(kSlideTimer);
    overlay_.Close();
    popupWindow_.Destroy();
    panelWindow_.Destroy();
    if (screensaverHeld_) {
        AllowScreenSaver(true);
    }
    userMessages_.Close();
    view_.reset();
    window_.Destroy();
}

bool CMainWindow::IsDevelopmentMode()
{
    auto* debugMode = SystemInterface<IDebugMode>(IID_IDebugMode);
    return debugMode != nullptr && debugMode->IsDebugMode();
}

bool CMainWindow::IsMachineExecuting()
{
    return !machineExecuting_ || machineExecuting_();
}

bool CMainWindow::Create(IMainSystem* mainSystem)
{
    quitReached_ = false;
    mainSystem_ = mainSystem;
    auto* ini = SystemInterface<IRyn0Ini2>(IID_IRyn0Ini2);
    if (ini == nullptr) {
        return false;
    }
    const VideoStart video = StartVideo();
    if (!video.note.empty()) {
        common::DebugOutputLine(video.note);
    }
    if (!video.started) {
        return usernotice::Error(common::Format(kWindowFailed, video.driver.c_str(), video.error.c_str()));
    }
    headless_ = video.headless;
    title_ = ini->GetGameName();
    windowText_ = title_;
    // A broken file has kept what it could; the window opens either way.
    setting_.Load();
    setting_.scale = ClampScale(setting_.scale);
    baseWidth_ = static_cast<int>(math::Floorf(static_cast<float>(ini->GetViewWidth()) * setting_.scale));
    baseHeight_ = static_cast<int>(math::Floorf(static_cast<float>(ini->GetViewHeight()) * setting_.scale));
    subViewWidth_ = ini->GetSubViewWidth();
    subViewHeight_ = ini->GetSubViewHeight();
    viewWidth_ = baseWidth_;
    viewHeight_ = baseHeight_;
    // The first placement is planned at the game's own size where its settings
    // name one: at the fixed start-up size a game that fits a small screen
    // would not, and would take the screen over in full screen unasked. The
    // program sets its size before its first frame either way.
    if (const auto* file = dynamic_cast<const startup::CIniFile*>(ini);
        file != nullptr && file->viewWidth > 0 && file->viewHeight > 0) {
        const auto scaled = [this](int size) {
            return std::max(1, static_cast<int>(math::Floorf(static_cast<float>(size) * setting_.scale)));
        };
        viewWidth_ = scaled(file->viewWidth);
        viewHeight_ = scaled(file->viewHeight);
    }
    clientWidth_ = viewWidth_;
    clientHeight_ = viewHeight_;
    if (view_) {
        view_->SetSize(viewWidth_, viewHeight_);
    }
    WindowDescription description;
    description.title = title_;
    description.width = viewWidth_ > 0 ? viewWidth_ : 1;
    description.height = viewHeight_ > 0 ? viewHeight_ : 1;
    description.resizable = setting_.resizable;
    std::string error;
    if (!window_.Create(description, error)) {
        return usernotice::Error(common::Format(kWindowFailed, video.driver.c_str(), error.c_str()));
    }
    OnCreate();
    const std::vector<std::uint32_t>& icon = WindowIcon();
    window_.SetIcon(icon.data(), kWindowIconSize, kWindowIconSize);
    ShowWindowBar();
    input_.OnCreate(ini->UseJoypad());
    usernotice::SetOwnerWindow(window_.Handle());
    // Under a box or dialog of the engine, the window shows its last frame
    // again wherever it is uncovered.
    platform::SetOwnerRepaint([this](std::uint64_t owner) {
        if (owner == window_.Handle()) {
            PresentFrame();
        }
    });
    window_.KillTimer(kMainTimer);
    window_.SetTimer(kMainTimer, kMainTimerPeriod);
    accelerator_.LoadMainTable();
    if (IsDevelopmentMode()) {
        window_.EnableDropFiles(true);
        // Tools that cannot reach the socket simply go unheard.
        userMessages_.Open(UserMessageSocketName());
    }
    window_.Show();
    activeState_.active = true;
    const int placed = Place(true);
    // Nobody sees a headless window, so it never takes over a screen.
    if ((placed == 1 || placed == 2) && !headless_) {
        EnterFullScreen();
    }
    return true;
}

bool CMainWindow::SetTitle(const char* title)
{
    windowText_ = title != nullptr ? title : "";
    if (IsFullScreenMenuOpen()) {
        RefreshMenu();
    }
    return window_.SetTitle(windowText_);
}

void CMainWindow::ReleaseView()
{
    if (view_) {
        view_->Reset();
    }
}

void CMainWindow::EndGraphEngine()
{
    if (view_) {
        view_->EndGraphEngine();
    }
}

void CMainWindow::SaveDebugPluginState()
{
    if (links_.plugins != nullptr) {
        links_.plugins->UnloadAll();
    }
}

bool CMainWindow::ConnectInput()
{
    auto* clock = SystemInterface<ITimer>(IID_ITimer);
    input_.ConnectInput(clock);
    return true;
}

void CMainWindow::UpdateInputPlacement()
{
    // The input method's window follows the picture as it is scaled and moved.
    int originX = 0;
    int originY = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (view_ && viewWidth_ > 0 && viewHeight_ > 0) {
        view_->ViewToClient(originX, originY);
        int right = viewWidth_;
        int bottom = viewHeight_;
        view_->ViewToClient(right, bottom);
        scaleX = static_cast<float>(right - originX) / static_cast<float>(viewWidth_);
        scaleY = static_cast<float>(bottom - originY) / static_cast<float>(viewHeight_);
    }
    input_.SetViewPlacement(originX, originY, scaleX, scaleY);
}

void CMainWindow::PrepareRestart()
{
    input_.ReleaseCursor();
    SetViewFollowsClient(false);
    if (view_) {
        view_->ClearPlugins();
    }
    SaveSystemData();
}

bool CMainWindow::IsActive()
{
    // A box of the engine's own in front of the window leaves the game active;
    // the boxes here are modal and return before the game runs on.
    return activeState_.active;
}

bool CMainWindow::PresentFrame()
{
    // A box shown while a frame is drawn does not draw it again inside itself.
    if (!view_ || presenting_) {
        return true;
    }
    presenting_ = true;
    const bool presented = view_->Present(window_.Handle(), setting_.scalingFilter, IsDevelopmentMode());
    presenting_ = false;
    return presented;
}

void* CMainWindow::GetInterface(const common::InterfaceId& id)
{
    if (id == IID_IWinMsg) {
        return static_cast<IWinMsg*>(&winMsg_);
    }
    if (id == IID_IShutdown) {
        return static_cast<IShutdown*>(&shutdown_);
    }
    if (id == IID_IWindowSetting) {
        return static_cast<IWindowSetting*>(&settingProxy_);
    }
    if (id == IID_IWindowActiveState) {
        return static_cast<IWindowActiveState*>(&activeState_);
    }
    if (id == kGraphEngineId) {
        return view_ ? view_->GetGraphEngine(window_.Handle(), IsDevelopmentMode()) : nullptr;
    }
    if (id == kDXOptionId) {
        return view_ ? view_->GetOption() : nullptr;
    }
    if (id == IID_IInputDevice) {
        return static_cast<IInputDevice*>(&inputDevice_);
    }
    if (id == IID_IMouseWheel) {
        return static_cast<IMouseWheel*>(&mouseWheel_);
    }
    if (id == IID_IJoystick && joystick_) {
        IInterface* joystick = joystick_.Get();
        joystick->AddRef();
        return joystick;
    }
    if (id == IID_IMouseCursorPos) {
        return static_cast<IMouseCursorPos*>(&cursorPos_);
    }
    if (void* answer = input_.GetInterface(id)) {
        return answer;
    }
    if (id == IID_IDisableScreensaver) {
        return static_cast<IDisableScreensaver*>(&disableScreensaver_);
    }
    if (id == IID_IOpenWeb) {
        return static_cast<IOpenWeb*>(&openWeb_);
    }
    return links_.plugins != nullptr ? links_.plugins->QueryInterface(id) : nullptr;
}

void CMainWindow::CShutdown::Shutdown()
{
    window_.pumpEnabled_ = false;
    window_.window_.PostMessage(WM_APP_SHUTDOWN, 0, 0);
}

bool CMainWindow::PumpMessages()
{
    if (quitReached_) {
        return false;
    }
    if (mainSystem_ != nullptr && mainSystem_->IsRestartRequested()) {
        return false;
    }
    ReceiveUserMessages();
    if (links_.plugins != nullptr) {
        links_.plugins->Pump();
    }
    int endCode = 0;
    if (headless_ && !closing_ && programEnded_ && programEnded_(endCode)) {
        // Nobody can close a window that is not shown: it closes once the
        // program has stopped, with the run's exit code.
        quitCode_ = endCode;
        shutdown_.Shutdown();
        closing_ = true;
    }
    // Tool windows (the log viewer) take their input from the same host queue.
    platform::PumpToolWindows();
    Message message;
    while (window_.PeekMessage(message)) {
        if (message.message == WM_QUIT) {
            exitCode_ = static_cast<int>(static_cast<std::int32_t>(message.wParam));
            quitReached_ = true;
            return false;
        }
        int command = 0;
        if (TranslateMenuKeys(message)) {
            // The menu bar's own keys.
        } else if (accelerator_.IsLoaded() && overlay_.GetOpenPopup() < 0 &&
                   accelerator_.Translate(message, command)) {
            // While only the bar has the keyboard the accelerators still work.
            platform::Message accelerator;
            accelerator.message = WM_COMMAND;
            accelerator.wParam = (1u << 16) | static_cast<std::uint32_t>(command);
            Dispatch(accelerator);
        } else if (!TranslateMenuInput(message)) {
            Dispatch(message);
        }
        if (IsKeyEdge(message.message)) {
            break;
        }
    }
    int x = 0;
    int y = 0;
    if (IsFullScreenMenuOpen() && window_.GetCursorPos(x, y)) {
        overlay_.CheckCursorLeft(y);
        if (!overlay_.IsOpen()) {
            CloseMenuWindows();
        }
    }
    return true;
}

void CMainWindow::ReceiveUserMessages()
{
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    while (userMessages_.Receive(message, wParam, lParam)) {
        // Only the user messages come this way: a datagram can never post a
        // quit or a shut-down.
        if (message >= WM_USER_MESSAGE_FIRST && message <= WM_USER_MESSAGE_LAST) {
            window_.PostMessage(message, wParam, lParam);
        }
    }
}

void CMainWindow::Dispatch(const platform::Message& message)
{
    if (message.message >= WM_USER && message.message != WM_APP_SHUTDOWN) {
        if (links_.plugins != nullptr) {
            links_.plugins->ForwardMessage(window_.Handle(), message.message, message.wParam, message.lParam);
        }
        if (message.message >= WM_USER_MESSAGE_FIRST && message.message <= WM_USER_MESSAGE_LAST) {
            OnUserMessage(message);
        }
        return;
    }
    WindowProc(message);
}

std::int64_t CMainWindow::WindowProc(const platform::Message& message)
{
    input_.OnMessage(message, overlay_.IsActive());
    switch (message.message) {
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_ACTIVATE:
            OnActivate(message.wParam);
            return 0;
        case WM_SETFOCUS: {
            const std::uint8_t cleared[256] = {};
            SetKeyboardState(cleared);
            return 0;
        }
        case WM_PAINT:
            PresentFrame();
            return 0;
        case WM_SIZE:
            if (message.wParam == SIZE_MINIMIZED) {
                CloseMenuForMinimize();
            } else {
                OnSize(LowWord(static_cast<std::uint64_t>(message.lParam)),
                       HighWord(static_cast<std::uint64_t>(message.lParam)));
                KeepOnScreen();
                if (!fullScreen_ && overlay_.IsOpen()) {
                    overlay_.SetWidth(LowWord(static_cast<std::uint64_t>(message.lParam)));
                    RefreshMenu();
                }
            }
            return 0;
        case WM_MOVE:
            KeepOnScreen(true);
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_KEYDOWN:
            return 0;
        case WM_KEYUP:
            OnKeyUp(message.wParam);
            return 0;
        case WM_COMMAND:
            if (HighWord(message.wParam) == 0 || HighWord(message.wParam) == 1) {
                OnCommand(LowWord(message.wParam), HighWord(message.wParam) == 1);
            }
            return 0;
        case WM_SYSCOMMAND: {
            const std::uint32_t command = static_cast<std::uint32_t>(message.wParam) & 0xFFF0u;
            if ((message.wParam & 0xFFFFu) == static_cast<std::uint64_t>(CMenu::kResetPlacement)) {
                ResetPlacement();
            } else if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) &&
                       disableScreensaver_.IsEnabled()) {
                return 1;
            } else if (command == SC_CLOSE) {
                OnClose();
            } else if (command == SC_MINIMIZE) {
                CloseMenuForMinimize();
                if (fullScreen_) {
                    displaySetting_.RestoreMode();
                }
                window_.Minimize();
            } else if (command == SC_RESTORE) {
                if (fullScreen_) {
                    window_.Restore();
                    LeaveFullScreen();
                } else if (window_.IsMinimized()) {
                    window_.Restore();
                }
            } else if (command == SC_MAXIMIZE) {
                OnMaximize();
            } else if ((command == SC_MOVE || command == SC_SIZE) && !fullScreen_ && !window_.IsMinimized()) {
                window_.StartKeyboardMove(command == SC_SIZE);
            }
            return 0;
        }
        case WM_TIMER:
            OnTimer(message.wParam);
            return 0;
        case WM_MOUSEMOVE:
            if (!fullScreen_ && overlay_.GetHotTitle() >= 0) {
                overlay_.Leave();
                RefreshMenu();
            }
            OnMouseMove(message.lParam);
            return 0;
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
            OnBandMouse(message);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            OnButton(message.message, message.lParam);
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(message.wParam);
            return 0;
        case WM_DROPFILES:
            OnDropFiles(message);
            return 0;
        case WM_APP_SHUTDOWN:
            OnShutdown();
            return 0;
        default:
            return 0;
    }
}

void CMainWindow::OnKeyUp(std::uint64_t wParam)
{
    const int key = static_cast<int>(wParam);
    if (key != VK_SHIFT && key != VK_LSHIFT && key != VK_RSHIFT && key != VK_NUMLOCK) {
        return;
    }
    // Shift with the keypad can leave navigation keys down that were never
    // released; they are cleared with the Shift or Num Lock release.
    std::uint8_t state[256];
    GetKeyboardState(state);
    for (const int stuck : {VK_CLEAR, VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN,
                            VK_INSERT, VK_DELETE, VK_DECIMAL}) {
        state[stuck] = 0;
    }
    for (int digit = VK_NUMPAD0; digit <= VK_NUMPAD9; ++digit) {
        state[digit] = 0;
    }
    SetKeyboardState(state);
}

void CMainWindow::OnDestroy()
{
    pumpEnabled_ = false;
    if (captureCount_ > 0) {
        window_.SetCapture(false);
        captureCount_ = 0;
    }
    joystick_.Reset();
    input_.OnDestroy();
    window_.KillTimer(kMainTimer);
    window_.KillTimer(kSlideTimer);
    window_.PostQuitMessage(quitCode_);
}

void CMainWindow::OnActivate(std::uint64_t wParam)
{
    const bool activated = LowWord(wParam) != WA_INACTIVE && HighWord(wParam) == 0;
    if (activated) {
        const std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
        activeState_.active = true;
        minimizePending_ = false;
        ownDialogShown_ = false;
        PresentFrame();
        bool soundActive = false;
        if (links_.sound != nullptr && links_.sound->GetWindowActive(soundActive) && !soundActive) {
            links_.sound->SetWindowActive(true);
        }
        return;
    }
    activeState_.active = false;
    // Alt+Tab leaves the window: the Alt release that follows is no menu key.
    altAlone_ = false;
    // The host does not say which window took the focus. A box of the game's
    // own gives it back as soon as it closes, so only a deactivation that lasts
    // until the next timer tick counts as another program's.
    // A file dialog of ours is another process, yet it counts as this one.
    minimizePending_ =
        setting_.minimizeOnDeactivate && fullScreen_ && LowWord(wParam) == WA_INACTIVE && !ownDialogShown_;
    if (captureCount_ > 0) {
        window_.SetCapture(false);
        captureCount_ = 0;
    }
}

void CMainWindow::UpdateScreensaver()
{
    const bool hold = disableScreensaver_.IsEnabled();
    if (hold != screensaverHeld_) {
        screensaverHeld_ = hold;
        AllowScreenSaver(!hold);
    }
}

void CMainWindow::OnTimer(std::uint64_t id)
{
    int x = 0;
    int y = 0;
    if (id == static_cast<std::uint64_t>(kSlideTimer)) {
        if (window_.GetCursorPos(x, y)) {
            overlay_.Step(y);
        }
        if (!overlay_.IsSliding()) {
            window_.KillTimer(kSlideTimer);
        }
        if (!overlay_.IsOpen()) {
            CloseMenuWindows();
        } else {
            int screenX = 0;
            int screenY = 0;
            window_.GetPosition(screenX, screenY);
            panelWindow_.Move(screenX, screenY + overlay_.GetTop());
        }
        return;
    }
    UpdateScreensaver();
    UpdateInputPlacement();
    // However the window went (a window manager that says nothing of it), the
    // menu's windows do not stay behind on the desktop.
    if (window_.IsMinimized()) {
        CloseMenuForMinimize();
    }
    KeepMenuWindowsOnTop();
    // The host may have given the window the focus back already (the player
    // picked it again after a minimise) while the activation waits in the
    // queue: minimising then would take the window away from the player.
    if (minimizePending_ && !activeState_.active && fullScreen_ && !window_.IsForeground() &&
        !window_.IsMinimized()) {
        CloseMenuForMinimize();
        window_.Minimize();
    }
    minimizePending_ = false;
    bool soundActive = false;
    if (!IsActive() && links_.sound != nullptr && links_.sound->GetWindowActive(soundActive) && soundActive) {
        links_.sound->SetWindowActive(false);
    }
    if (fullScreen_ && activeState_.active && window_.GetCursorPos(x, y)) {
        ApplyTopRowRule(y == 0);
    }
}

void CMainWindow::OnMouseMove(std::int64_t lParam)
{
    ApplyTopRowRule(static_cast<std::uint64_t>(lParam) <= 0xFFFF);
}

void CMainWindow::ApplyTopRowRule(bool onTopRow)
{
    if (!fullScreen_ || !activeState_.active) {
        return;
    }
    // A minimised window rests under no pointer: the pointer left on the top
    // row rests anew once the window is back.
    if (!onTopRow || window_.IsMinimized()) {
        topRowArmed_ = false;
    } else if (!topRowArmed_) {
        topRowArmed_ = true;
        topRowSince_ = links_.clock();
    } else if (links_.clock() - topRowSince_ >= kTopRowDelay && !overlay_.IsOpen()) {
        OpenFullScreenMenu();
    }
}

void CMainWindow::OnButton(std::uint32_t message, std::int64_t)
{
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    if (down) {
        if (captureCount_ == 0) {
            window_.SetCapture(true);
        }
        ++captureCount_;
        return;
    }
    if (captureCount_ >= 1 && --captureCount_ == 0) {
        window_.SetCapture(false);
    }
}

void CMainWindow::OnWheel(std::uint64_t wParam)
{
    wheelRemainder_ += SignedHighWord(wParam);
    while (wheelRemainder_ >= WHEEL_DELTA) {
        wheelRemainder_ -= WHEEL_DELTA;
        ++mouseWheel_.up;
    }
    while (wheelRemainder_ <= -WHEEL_DELTA) {
        wheelRemainder_ += WHEEL_DELTA;
        ++mouseWheel_.down;
    }
}

void CMainWindow::OnClose()
{
    // A window another program destroyed cannot come back: the game cannot go
    // on without it, so it ends by the quit path, neither asking a question
    // nobody could answer to any purpose nor leaving the program to decide.
    if (window_.IsGone()) {
        pumpEnabled_ = false;
        window_.PostMessage(WM_APP_SHUTDOWN, 0, 0);
        return;
    }
    // A stopped machine reads no more events: asking it would leave the window
    // open for good, so closing then follows the usual rules.
    if (IsMachineExecuting() && links_.events != nullptr && links_.events->IsCloseEventEnabled()) {
        links_.events->PushEvent(kEventClose);
        return;
    }
    if (setting_.confirmQuit && !AskYesNo(kQuitQuestion)) {
        return;
    }
    pumpEnabled_ = false;
    window_.PostMessage(WM_APP_SHUTDOWN, 0, 0);
}

void CMainWindow::OnShutdown()
{
    if (!window_.IsCreated()) {
        // A window that never opened still ends the pump.
        OnDestroy();
        return;
    }
    RememberPlacement();
    if (mainSystem_ != nullptr) {
        mainSystem_->ClearCallbacks();
    }
    // A window without a save folder (a tool's) has nowhere to keep its settings.
    if (!savedata::g_SaveFolderPath.empty()) {
        setting_.Save();
    }
    SaveSystemData();
    input_.ReleaseCursor();
    if (screensaverHeld_) {
        screensaverHeld_ = false;
        AllowScreenSaver(true);
    }
    overlay_.Close();
    CloseMenuWindows();
    userMessages_.Close();
    displaySetting_.RestoreMode();
    window_.Hide();
    window_.Destroy();
    OnDestroy();
}

void CMainWindow::OnUserMessage(const platform::Message& message)
{
    if (!IsDevelopmentMode() || links_.events == nullptr) {
        return;
    }
    std::string text;
    const bool withText = message.message == 0x8A01 || message.message == 0x8A03;
    if (withText) {
        SharedMemory mapping;
        if (!mapping.Open(kUserMessageMapping)) {
            return;
        }
        // Read no further than the mapping, NUL or not.
        text = mapping.ReadText();
    }
    links_.events->PushEvent(kEventUserMessage);
    links_.events->PushEvent(static_cast<int>(message.message));
    links_.events->PushEvent(static_cast<int>(message.wParam));
    links_.events->PushEvent(static_cast<int>(message.lParam));
    if (withText) {
        links_.events->PushTextEvent(text);
    }
}

void CMainWindow::OnDropFiles(const platform::Message& message)
{
    if (!IsDevelopmentMode() || links_.events == nullptr || message.files.empty()) {
        return;
    }
    links_.events->PushEvent(kEventDropFiles);
    links_.events->PushEvent(static_cast<int>(message.files.size()));
    for (const std::string& path : message.files) {
        links_.events->PushTextEvent(path);
    }
}

bool CMainWindow::CWindowSettingProxy::Set(int kind, int value)
{
    SWindowSetting& setting = window_.setting_;
    const bool on = value != 0;
    switch (kind) {
        case 0:
            if (setting.keepDesktopMode != on) {
                setting.keepDesktopMode = on;
                if (window_.fullScreen_) {
                    window_.LeaveFullScreen();
                    thread::Sleep(200);
                    window_.EnterFullScreen();
                }
            }
            return true;
        case 1:
            if (setting.scalingFilter != value) {
                setting.scalingFilter = value;
                window_.PresentFrame();
            }
            return true;
        case 2:
            setting.minimizeOnDeactivate = on;
            return true;
        case 3:
            setting.confirmReturnToTitle = on;
            return true;
        case 4:
            setting.confirmQuit = on;
            return true;
        default:
            return false;
    }
}

bool CMainWindow::CWindowSettingProxy::Get(int kind, int* value)
{
    if (value == nullptr) {
        return false;
    }
    const SWindowSetting& setting = window_.setting_;
    switch (kind) {
        case 0:
            *value = setting.keepDesktopMode ? 1 : 0;
            return true;
        case 1:
            *value = setting.scalingFilter;
            return true;
        case 2:
            *value = setting.minimizeOnDeactivate ? 1 : 0;
            return true;
        case 3:
            *value = setting.confirmReturnToTitle ? 1 : 0;
            return true;
        case 4:
            *value = setting.confirmQuit ? 1 : 0;
            return true;
        default:
            return false;
    }
}

bool CMainWindow::CInputDevice::GetCursorPos(int* x, int* y)
{
    if (x == nullptr || y == nullptr) {
        return false;
    }
    int px = 0;
    int py = 0;
    bool result = false;
    int width = 0;
    int height = 0;
    if (window_.activeState_.active && window_.window_.GetCursorPos(px, py) &&
        window_.window_.GetClientSize(width, height)) {
        if (window_.captureCount_ > 0) {
            px = std::clamp(px, 0, width - 1);
            py = std::clamp(py, 0, height - 1);
        }
        if (window_.view_) {
            result = window_.view_->ClientToView(px, py);
        } else {
            result = px >= 0 && py >= 0 && px < width && py < height;
        }
    } else {
        px = 0;
        py = 0;
    }
    *x = px;
    *y = py;
    return result;
}

bool CMainWindow::CMouseCursorPos::SetCursorPos(int x, int y)
{
    if (!window_.activeState_.active || window_.window_.IsMinimized()) {
        return false;
    }
    if (window_.view_) {
        window_.view_->ViewToClient(x, y);
    }
    int width = 0;
    int height = 0;
    if (!window_.window_.GetClientSize(width, height) || x < 0 || y < 0 || x >= width || y >= height) {
        return false;
    }
    return window_.window_.SetCursorPos(x, y);
}

}  // namespace mainwindow
