// The main window's menu bar as a player meets it: in a window, in the band
// above the client area for as long as the window has it; in full screen, in
// the panel that slides down from the top edge with the game's title, the
// window buttons and the bar. Each open pop-up is a window of its own below
// its title. What the menu takes (keys, letters, clicks) reaches nothing else.
#include "mainsystem/main_window.h"

#include "mainsystem/window_icon.h"
#include "platform/window_messages.h"

namespace mainwindow {

namespace {

using namespace platform;

bool IsAccessLetter(std::uint64_t key)
{
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
}

}  // namespace

void CMainWindow::ShowWindowBar()
{
    if (!window_.IsCreated() || fullScreen_ || !mainMenu_) {
        return;
    }
    CloseMenuWindows();
    overlay_.Close();
    int width = 0;
    int height = 0;
    window_.GetClientSize(width, height);
    UpdateWindowMenu();
    overlay_.Open(mainMenu_, width, false, systemMenu_);
    window_.SetTopBand(CMenuOverlay::kBarHeight);
    RefreshMenu();
}

void CMainWindow::UpdateWindowMenu()
{
    if (!systemMenu_) {
        return;
    }
    // The window manager moves and sizes the window; without one nobody can.
    const bool managed = window_.HasWindowManager();
    systemMenu_->EnableItem(CMenu::kMove, managed);
    systemMenu_->EnableItem(CMenu::kSize, managed && setting_.resizable);
}

void CMainWindow::HideWindowBar()
{
    overlay_.Close();
    CloseMenuWindows();
    window_.SetTopBand(0);
}

void CMainWindow::OpenFullScreenMenu()
{
    // A minimised window shows nothing, its panel neither.
    if (overlay_.IsOpen() || !mainMenu_ || window_.IsMinimized()) {
        return;
    }
    int width = 0;
    int height = 0;
    window_.GetClientSize(width, height);
    if (!overlay_.Open(mainMenu_, width, true, panelSystemMenu_, kPanelCaptionHeight)) {
        return;
    }
    hotCaptionButton_ = ECaptionButton::None;
    int x = 0;
    int y = 0;
    window_.GetPosition(x, y);
    std::string error;
    // Headless nothing is shown; the panel's state still runs.
    if (panelWindow_.CreatePopup(x, y + overlay_.GetTop(), width, overlay_.GetHeight(), error)) {
        panelWindow_.SetHandler([this](const ToolEvent& event) { OnPanelEvent(event); });
    }
    window_.SetTimer(kSlideTimer, kSlideTimerPeriod);
    RefreshMenu();
}

void CMainWindow::KeepMenuWindowsOnTop()
{
    // The window manager restacks a full-screen window it gives back (after
    // a minimise, or the keyboard taken by another window) once it has
    // handled it, which may be after the panel came down: the panel would
    // stay open under the window, with the pointer on it, for good.
    if (fullScreen_ && overlay_.IsOpen() && !window_.IsMinimized()) {
        panelWindow_.RaiseToTop();
        popupWindow_.RaiseToTop();
    }
}

void CMainWindow::CloseMenuForMinimize()
{
    // The pointer resting on the top row when the window is back rests anew
    // before the panel comes down.
    topRowArmed_ = false;
    if (fullScreen_) {
        if (overlay_.IsOpen()) {
            overlay_.Close();
            CloseMenuWindows();
        }
        return;
    }
    // In a window the bar stays with the window; only its pop-up goes.
    if (overlay_.IsActive() || overlay_.GetOpenPopup() >= 0) {
        overlay_.Deactivate();
        RefreshMenu();
    }
}

void CMainWindow::CloseMenuWindows()
{
    popupWindow_.Destroy();
    if (!overlay_.IsOpen() || !fullScreen_) {
        panelWindow_.Destroy();
        window_.KillTimer(kSlideTimer);
    }
}

void CMainWindow::RefreshMenu()
{
    if (!overlay_.IsOpen()) {
        CloseMenuWindows();
        return;
    }
    // Nothing shows the menu headless; its state is all there is.
    if (headless_) {
        return;
    }
    if (!menuPainter_) {
        menuPainter_ = std::make_unique<CMenuPainter>();
        menuPainter_->SetCaptionIcon(WindowIcon(), kWindowIconSize);
    }
    SMenuPicture panel;
    menuPainter_->PaintPanel(overlay_, windowText_, hotCaptionButton_, panel);
    int x = 0;
    int y = 0;
    window_.GetPosition(x, y);
    int originY = y;
    if (fullScreen_) {
        originY = y + overlay_.GetTop();
        panelWindow_.Present(panel.pixels.data(), panel.width, panel.height);
    } else {
        originY = y - window_.GetTopBand();
        window_.SetTopBandPicture(panel.pixels.data(), panel.width, panel.height);
    }
    if (overlay_.GetOpenPopup() < 0) {
        popupWindow_.Destroy();
    } else {
        SMenuPicture popup;
        menuPainter_->PaintPopup(overlay_, popup);
        const SMenuRect frame = overlay_.PopupFrame();
        int placedX = 0;
        int placedY = 0;
        int placedWidth = 0;
        int placedHeight = 0;
        const bool same = popupWindow_.GetPlace(placedX, placedY, placedWidth, placedHeight) &&
                          placedX == x + frame.left && placedY == originY + frame.top &&
                          placedWidth == frame.Width() && placedHeight == frame.Height();
        std::string error;
        if (!same && popupWindow_.CreatePopup(x + frame.left, originY + frame.top, frame.Width(),
                                              frame.Height(), error)) {
            popupWindow_.SetHandler([this](const ToolEvent& event) { OnPopupEvent(event); });
        }
        popupWindow_.Present(popup.pixels.data(), popup.width, popup.height);
    }
    if (!fullScreen_ && view_ && view_->HasDevice()) {
        // The band shows with the next frame; one is drawn now so that the
        // menu answers at once even while the game draws none.
        PresentFrame();
    }
}

void CMainWindow::SendMenuCommand(int command)
{
    if (command == 0) {
        return;
    }
    if (IsFullScreenMenuOpen()) {
        // A choice in the full-screen menu closes it; the window carries it out.
        overlay_.Close();
        CloseMenuWindows();
    }
    if (CMenu::IsSystemCommand(command)) {
        window_.PostMessage(WM_SYSCOMMAND, static_cast<std::uint64_t>(command), 0);
    } else {
        window_.PostMessage(WM_COMMAND, static_cast<std::uint64_t>(command), 0);
    }
}

void CMainWindow::OnBandMouse(const platform::Message& message)
{
    if (fullScreen_ || !overlay_.IsOpen()) {
        return;
    }
    const int x = SignedLowWord(static_cast<std::uint64_t>(message.lParam));
    const int y = SignedHighWord(static_cast<std::uint64_t>(message.lParam));
    if (message.message == WM_NCMOUSEMOVE) {
        const int hot = overlay_.GetHotTitle();
        const int open = overlay_.GetOpenPopup();
        overlay_.Hover(x, y);
        if (hot != overlay_.GetHotTitle() || open != overlay_.GetOpenPopup()) {
            RefreshMenu();
        }
        return;
    }
    if (message.message == WM_NCLBUTTONDOWN) {
        const int command = overlay_.Click(x, y);
        RefreshMenu();
        SendMenuCommand(command);
    }
}

void CMainWindow::OnPopupEvent(const platform::ToolEvent& event)
{
    const SMenuRect frame = overlay_.PopupFrame();
    const int x = event.x + frame.left;
    const int y = event.y + frame.top;
    switch (event.kind) {
        case ToolEvent::kMotion: {
            const int selected = overlay_.GetSelectedItem();
            overlay_.Hover(x, y);
            if (selected != overlay_.GetSelectedItem()) {
                RefreshMenu();
            }
            break;
        }
        case ToolEvent::kButtonDown:
            if (event.button == 1) {
                const int command = overlay_.Click(x, y);
                RefreshMenu();
                SendMenuCommand(command);
            }
            break;
        case ToolEvent::kExposed:
            RefreshMenu();
            break;
        default:
            break;
    }
}

void CMainWindow::OnPanelEvent(const platform::ToolEvent& event)
{
    if (!IsFullScreenMenuOpen()) {
        return;
    }
    const int width = overlay_.GetWidth();
    switch (event.kind) {
        case ToolEvent::kMotion: {
            const ECaptionButton button =
                HitCaptionButton(width, overlay_.GetCaptionHeight(), event.x, event.y);
            const int hot = overlay_.GetHotTitle();
            const int open = overlay_.GetOpenPopup();
            overlay_.Hover(event.x, event.y);
            if (button != hotCaptionButton_ || hot != overlay_.GetHotTitle() ||
                open != overlay_.GetOpenPopup()) {
                hotCaptionButton_ = button;
                RefreshMenu();
            }
            break;
        }
        case ToolEvent::kButtonDown: {
            if (event.button != 1) {
                break;
            }
            const ECaptionButton button =
                HitCaptionButton(width, overlay_.GetCaptionHeight(), event.x, event.y);
            if (button != ECaptionButton::None) {
                // The buttons are the main window's: minimise and restore as
                // its system commands, close as its own close with its question.
                overlay_.Close();
                CloseMenuWindows();
                if (button == ECaptionButton::Close) {
                    window_.PostMessage(WM_CLOSE, 0, 0);
                } else {
                    window_.PostMessage(WM_SYSCOMMAND,
                                        button == ECaptionButton::Minimize ? SC_MINIMIZE : SC_RESTORE, 0);
                }
                break;
            }
            const int command = overlay_.Click(event.x, event.y);
            RefreshMenu();
            SendMenuCommand(command);
            break;
        }
        case ToolEvent::kExposed:
            RefreshMenu();
            break;
        default:
            break;
    }
}

void CMainWindow::ForgetKey(int virtualKey)
{
    std::uint8_t state[256];
    GetKeyboardState(state);
    if (virtualKey > 0 && virtualKey < 256) {
        state[virtualKey] &= static_cast<std::uint8_t>(~0x80);
    }
    SetKeyboardState(state);
}

bool CMainWindow::TranslateMenuKeys(const platform::Message& message)
{
    switch (message.message) {
        case WM_SYSKEYDOWN:
            if (message.wParam == static_cast<std::uint64_t>(VK_MENU)) {
                altAlone_ = true;
                return false;
            }
            altAlone_ = false;
            if (message.wParam == static_cast<std::uint64_t>(VK_F10)) {
                // F10 gives the bar the keyboard, and takes it back.
                if (overlay_.IsActive()) {
                    overlay_.Deactivate();
                } else {
                    overlay_.Activate();
                }
                ForgetKey(VK_F10);
                RefreshMenu();
                return true;
            }
            if (message.wParam == static_cast<std::uint64_t>(VK_F1 + 3)) {
                // Alt+F4 closes the window as the window menu's close does.
                window_.PostMessage(WM_CLOSE, 0, 0);
                return true;
            }
            if (message.wParam == static_cast<std::uint64_t>(VK_SPACE) && overlay_.IsOpen() &&
                overlay_.IsSystemTitle(0)) {
                overlay_.OpenPopup(0);
                overlay_.Key(VK_DOWN);
                ForgetKey(VK_SPACE);
                menuAteKey_ = true;
                RefreshMenu();
                return true;
            }
            return false;
        case WM_SYSKEYUP:
            if (message.wParam == static_cast<std::uint64_t>(VK_MENU) && altAlone_) {
                altAlone_ = false;
                // Alt alone gives the bar the keyboard wherever the pointer is.
                if (overlay_.IsActive()) {
                    overlay_.Deactivate();
                } else {
                    overlay_.Activate();
                }
                RefreshMenu();
            }
            return false;
        case WM_KEYDOWN:
            altAlone_ = false;
            return false;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            altAlone_ = false;
            if (overlay_.IsActive()) {
                // A click outside the menu closes it and does nothing else.
                overlay_.Deactivate();
                ForgetKey(message.message == WM_LBUTTONDOWN   ? VK_LBUTTON
                          : message.message == WM_RBUTTONDOWN ? VK_RBUTTON
                                                              : VK_MBUTTON);
                RefreshMenu();
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool CMainWindow::TranslateMenuInput(const platform::Message& message)
{
    switch (message.message) {
        case WM_SYSKEYDOWN:
            // Alt+letter opens the title that marks the letter, or chooses an
            // item of the open pop-up.
            if (IsAccessLetter(message.wParam) && overlay_.IsOpen()) {
                int command = 0;
                if (overlay_.AccessKey(static_cast<int>(message.wParam), command)) {
                    ForgetKey(static_cast<int>(message.wParam));
                    menuAteKey_ = true;
                    RefreshMenu();
                    SendMenuCommand(command);
                    return true;
                }
            }
            return false;
        case WM_KEYDOWN:
            menuAteKey_ = false;
            if (!overlay_.IsActive()) {
                return false;
            }
            {
                const int command = overlay_.Key(static_cast<int>(message.wParam));
                ForgetKey(static_cast<int>(message.wParam));
                menuAteKey_ = true;
                RefreshMenu();
                SendMenuCommand(command);
            }
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            menuAteKey_ = false;
            return false;
        case WM_CHAR:
            // The characters of a key the menu took are typed nowhere.
            return menuAteKey_ || overlay_.IsActive();
        default:
            return false;
    }
}

}  // namespace mainwindow
