// The main window's placement, size and screen mode: where it opens, what it
// remembers for the next start, scaling, the view following the client area,
// and the switches into and out of full screen around a rebuilt device.
#include "mainsystem/main_window.h"

#include <algorithm>

#include "base/float_math.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"

namespace mainwindow {

namespace {

constexpr auto& kSizeReleaseFailed = "ウィンドウサイズ変更時のDirect3Dデバイス解放に失敗しました"_sj;
constexpr auto& kSizeRebuildFailed = "ウィンドウサイズ変更時のDirect3Dデバイス再構築に失敗しました"_sj;
constexpr auto& kScaleFailed = "画面スケールの変更に失敗しました"_sj;
constexpr auto& kFullScreenFailed = "フルスクリーンへの切り替えに失敗しました"_sj;
constexpr auto& kRebuildFailed = "Direct3Dの再構築に失敗しました"_sj;

}  // namespace

bool CMainWindow::ResetPlacement()
{
    if (!window_.IsCreated()) {
        return true;
    }
    if (window_.IsMinimized() && !window_.Restore()) {
        return true;
    }
    if (fullScreen_ && !LeaveFullScreen()) {
        return true;
    }
    window_.Restore();
    if (Place(false) == 2) {
        usernotice::Error(kPlacementFailed);
    }
    return true;
}

SEdges CMainWindow::OuterRect()
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    window_.GetPosition(x, y);
    window_.GetClientSize(width, height);
    window_.GetFrameSize(left, top, right, bottom);
    return {x - left, y - top, x + width + right, y + height + bottom};
}

int CMainWindow::Place(bool useSaved, bool sizeGiven, int width, int height, int x, int y, bool secondTry)
{
    if (!window_.IsCreated()) {
        return 3;
    }
    int frameLeft = 0;
    int frameTop = 0;
    int frameRight = 0;
    int frameBottom = 0;
    window_.GetFrameSize(frameLeft, frameTop, frameRight, frameBottom);
    int screenX = 0;
    int screenY = 0;
    SPlacementState state;
    window_.GetScreenBounds(screenX, screenY, state.screenWidth, state.screenHeight);
    state.screenX = screenX;
    state.screenY = screenY;
    state.fullScreen = fullScreen_;
    state.frameWidth = frameLeft + frameRight;
    state.frameHeight = frameTop + frameBottom;
    state.clientWidth = clientWidth_;
    state.clientHeight = clientHeight_;
    state.viewWidth = viewWidth_;
    state.viewHeight = viewHeight_;
    state.subViewWidth = subViewWidth_;
    state.subViewHeight = subViewHeight_;
    state.savedX = setting_.x;
    state.savedY = setting_.y;
    state.savedWidth = setting_.width;
    state.savedHeight = setting_.height;
    const SPlacementRequest request{useSaved, sizeGiven, width, height, x, y, secondTry};
    SPlacement placement = PlanPlacement(state, request);
    if (ShouldRetryAtSubView(placement, state, request, setting_.scale)) {
        return Place(false, false, subViewWidth_, subViewHeight_, 0, 0, true);
    }
    if (!useSaved && !sizeGiven && !fullScreen_) {
        placement.x += screenX;
        placement.y += screenY;
    }
    // The host sets the client area's corner; the frame sits around it.
    if (!fullScreen_ && placement.clientWidth > 0 && placement.clientHeight > 0) {
        const bool fromSaved = useSaved && !sizeGiven && setting_.width > 0 && setting_.height > 0;
        sizeSource_ = fromSaved ? SizeSource::Saved : SizeSource::Engine;
        SetOwnClientSize(placement.clientWidth, placement.clientHeight);
        window_.SetPosition(placement.x + frameLeft, placement.y + frameTop);
    }
    // The window manager keeps the view's shape while the frame is dragged;
    // any other shape (maximized, or no window manager) is letterboxed.
    if (viewFollowsClient_) {
        window_.SetAspectHint(0, 0);
    } else {
        window_.SetAspectHint(viewWidth_, viewHeight_);
    }
    window_.Show();
    window_.Raise();
    int shownWidth = 0;
    int shownHeight = 0;
    if (window_.GetClientSize(shownWidth, shownHeight) && shownWidth > 0 && shownHeight > 0) {
        clientWidth_ = shownWidth;
        clientHeight_ = shownHeight;
    }
    if (view_) {
        view_->SetClientSize(clientWidth_, clientHeight_);
    }
    lastRect_ = OuterRect();
    return PlacementResult(placement, secondTry);
}

void CMainWindow::RememberPlacement()
{
    // A maximised window's rectangle is the window manager's, not a place of the player's.
    if (viewFollowsClient_ || !window_.IsCreated() || window_.IsMinimized() || window_.IsMaximized() ||
        fullScreen_) {
        return;
    }
    const SEdges rect = OuterRect();
    setting_.x = rect.left;
    setting_.y = rect.top;
    // A size the engine chose itself is chosen again at the next start, for the
    // screen it starts on: remembering it would keep a size made for another
    // screen, or for a start that failed.
    switch (sizeSource_) {
        case SizeSource::Player:
            setting_.width = clientWidth_;
            setting_.height = clientHeight_;
            break;
        case SizeSource::Engine:
            setting_.width = 0;
            setting_.height = 0;
            break;
        case SizeSource::Saved:
            break;
    }
}

void CMainWindow::SetOwnClientSize(int width, int height)
{
    ownWidth_ = width;
    ownHeight_ = height;
    window_.SetClientSize(width, height);
}

void CMainWindow::OnSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    if (width != clientWidth_ || height != clientHeight_) {
        if (!fullScreen_ && !viewFollowsClient_ && !window_.IsMaximized() &&
            (width != ownWidth_ || height != ownHeight_)) {
            sizeSource_ = SizeSource::Player;
        }
        clientWidth_ = width;
        clientHeight_ = height;
        if (view_) {
            view_->SetClientSize(width, height);
        }
    }
    if (viewFollowsClient_) {
        viewWidth_ = width;
        viewHeight_ = height;
        if (view_) {
            view_->SetSize(width, height);
        }
    }
    if (!view_ || !(resizeRebuild_ || (viewFollowsClient_ && view_->HasDevice()))) {
        return;
    }
    if (!view_->HasDevice()) {
        PresentFrame();
        return;
    }
    // The host reports a size only after the engine has applied it itself (a
    // full-screen switch or a new scale rebuilt the device for it already):
    // rebuilding again would only leave the window without a picture longer.
    if (view_->DeviceFits(width, height)) {
        return;
    }
    if (!view_->ReleaseDevice()) {
        usernotice::Error(kSizeReleaseFailed);
    }
    if (!view_->RestoreDevice()) {
        usernotice::Error(kSizeRebuildFailed);
    }
}

void CMainWindow::KeepOnScreen(bool moveOnly)
{
    // The host has no hook while the frame is dragged: the window manager keeps
    // the view's shape (the aspect hint set at placement), and any other shape
    // is shown letterboxed. What the engine still sees to is that a window past
    // the screen's edges (no window manager to stop it, or one that placed a
    // window taller than the screen below its title bar) comes back onto it.
    lastRect_ = OuterRect();
    if (sizing_ || fullScreen_ || headless_ || window_.IsMinimized() || window_.IsMaximized()) {
        return;
    }
    SEdges screen;
    int screenWidth = 0;
    int screenHeight = 0;
    if (!window_.GetScreenBounds(screen.left, screen.top, screenWidth, screenHeight) || screenWidth <= 0 ||
        screenHeight <= 0) {
        return;
    }
    screen.right = screen.left + screenWidth;
    screen.bottom = screen.top + screenHeight;
    SEdges frame;
    window_.GetFrameSize(frame.left, frame.top, frame.right, frame.bottom);
    const SEdges client{lastRect_.left + frame.left, lastRect_.top + frame.top, lastRect_.right - frame.right,
                        lastRect_.bottom - frame.bottom};
    // A window moved (by the player, or by the window manager as it framed it)
    // keeps its place as long as it could lie on the screen whole: only one
    // larger than the screen is brought back.
    if (moveOnly && lastRect_.Width() <= screenWidth && lastRect_.Height() <= screenHeight) {
        return;
    }
    const SEdges target = viewFollowsClient_
                              ? PullBackOnScreen(client, frame, screen, 0, 0)
                              : PullBackOnScreen(client, frame, screen, viewWidth_, viewHeight_);
    if (target == client) {
        pullBackAsked_ = {};
        return;
    }
    // A window manager that will not give that place has the last word: the
    // same request again would only start a tug of war.
    if (target == pullBackAsked_) {
        return;
    }
    pullBackAsked_ = target;
    sizing_ = true;
    if (target.Width() != client.Width() || target.Height() != client.Height()) {
        SetOwnClientSize(target.Width(), target.Height());
    }
    window_.SetPosition(target.left, target.top);
    sizing_ = false;
    lastRect_ = OuterRect();
}

void CMainWindow::OnMaximize()
{
    if (!fullScreen_) {
        // Maximised by the window manager already: back to the window first, so
        // that leaving full screen gives the window again and not a maximised one.
        window_.Restore();
        EnterFullScreen();
        return;
    }
    if (window_.IsMinimized()) {
        window_.Restore();
    }
}

int CMainWindow::SetViewSize(int width, int height)
{
    // A view without pixels could never be drawn or placed.
    if (width <= 0 || height <= 0) {
        return 3;
    }
    viewWidth_ = width;
    viewHeight_ = height;
    if (view_) {
        view_->SetSize(width, height);
    }
    if (!viewFollowsClient_) {
        return Place(true);
    }
    return Place(true, true, viewWidth_, viewHeight_, GetWindowX(), GetWindowY(), false);
}

void CMainWindow::ReleaseForChange(bool& hadDevice)
{
    resizeRebuild_ = false;
    hadDevice = false;
    if (!view_) {
        return;
    }
    view_->SetRebuilding(true);
    view_->Reset();
    hadDevice = view_->HasDevice();
    if (hadDevice) {
        view_->ReleaseDevice();
    }
}

bool CMainWindow::RebuildAfterChange(bool hadDevice)
{
    if (hadDevice && !view_->RestoreDevice()) {
        return false;
    }
    if (view_) {
        view_->SetRebuilding(false);
    }
    resizeRebuild_ = true;
    return true;
}

void CMainWindow::SetScale(float scale)
{
    auto* ini = SystemInterface<IRyn0Ini2>(IID_IRyn0Ini2);
    if (ini == nullptr) {
        return;
    }
    const int width = ini->GetViewWidth();
    const int height = ini->GetViewHeight();
    const bool wasFull = fullScreen_;
    bool hadDevice = false;
    ReleaseForChange(hadDevice);
    if (wasFull && !displaySetting_.RestoreMode()) {
        usernotice::Error(kScaleFailed);
    }
    setting_.scale = ClampScale(scale);
    baseWidth_ = static_cast<int>(math::Floorf(static_cast<float>(width) * setting_.scale));
    baseHeight_ = static_cast<int>(math::Floorf(static_cast<float>(height) * setting_.scale));
    OnSize(baseWidth_, baseHeight_);
    viewWidth_ = baseWidth_;
    viewHeight_ = baseHeight_;
    if (view_) {
        view_->SetSize(viewWidth_, viewHeight_);
    }
    if (wasFull) {
        if (SwitchDisplayMode()) {
            SetBorderless();
        } else {
            usernotice::Error(kScaleFailed);
        }
    }
    Place(true, true, clientWidth_, clientHeight_, GetWindowX(), GetWindowY(), false);
    // A failed rebuild leaves the view suspended until a later change.
    RebuildAfterChange(hadDevice);
}

bool CMainWindow::SwitchDisplayMode()
{
    displaySetting_.SetMethod(setting_.keepDesktopMode ? win32only::CDisplaySetting::kMethodKeepDesktop
                                                       : win32only::CDisplaySetting::kMethodDevice);
    int width = 0;
    int height = 0;
    if (!displaySetting_.ChangeMode(viewWidth_, viewHeight_, width, height)) {
        return false;
    }
    // In full screen the bar rides in the full-screen menu.
    HideWindowBar();
    if (!window_.SetFullScreen(true)) {
        displaySetting_.RestoreMode();
        ShowWindowBar();
        return false;
    }
    int shownWidth = 0;
    int shownHeight = 0;
    // The host may give a mode near the one asked for: what the window got counts.
    if (window_.GetClientSize(shownWidth, shownHeight) && shownWidth > 0 && shownHeight > 0 && !headless_) {
        width = shownWidth;
        height = shownHeight;
    }
    if (width > 0 && height > 0) {
        clientWidth_ = width;
        clientHeight_ = height;
        if (view_) {
            view_->SetClientSize(width, height);
        }
    }
    return true;
}

void CMainWindow::SetBorderless()
{
    window_.SetBordered(false);
}

void CMainWindow::SetWindowed()
{
    window_.SetFullScreen(false);
    window_.SetBordered(true);
    ShowWindowBar();
}

bool CMainWindow::MoveTo(int x, int y)
{
    if (fullScreen_) {
        return true;
    }
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    window_.GetFrameSize(left, top, right, bottom);
    const bool moved = window_.SetPosition(x + left, y + top);
    lastRect_ = OuterRect();
    return moved;
}

int CMainWindow::GetWindowX()
{
    return window_.IsCreated() ? OuterRect().left : 0;
}

int CMainWindow::GetWindowY()
{
    return window_.IsCreated() ? OuterRect().top : 0;
}

bool CMainWindow::EnterFullScreen()
{
    if (fullScreen_) {
        return true;
    }
    RememberPlacement();
    bool hadDevice = false;
    ReleaseForChange(hadDevice);
    if (SwitchDisplayMode()) {
        fullScreen_ = true;
        SetBorderless();
        Place(true);
    } else {
        usernotice::Error(kFullScreenFailed);
    }
    if (!RebuildAfterChange(hadDevice)) {
        return usernotice::Error(kRebuildFailed);
    }
    // Only a screen actually taken is remembered for the next start.
    setting_.startFullScreen = fullScreen_;
    return true;
}

bool CMainWindow::LeaveFullScreen()
{
    if (!fullScreen_) {
        return true;
    }
    bool hadDevice = false;
    ReleaseForChange(hadDevice);
    if (!displaySetting_.RestoreMode()) {
        return false;
    }
    fullScreen_ = false;
    topRowArmed_ = false;
    SetWindowed();
    Place(true);
    if (!RebuildAfterChange(hadDevice)) {
        return false;
    }
    setting_.startFullScreen = false;
    SetResizable(setting_.resizable);
    return true;
}

void CMainWindow::SetViewFollowsClient(bool follows)
{
    if (follows == viewFollowsClient_) {
        return;
    }
    RememberPlacement();
    viewFollowsClient_ = follows;
    if (follows) {
        int width = 0;
        int height = 0;
        if (window_.GetClientSize(width, height)) {
            OnSize(width, height);
            viewWidth_ = width;
            viewHeight_ = height;
            if (view_) {
                view_->SetSize(width, height);
            }
        }
        return;
    }
    LeaveFullScreen();
    SetViewSize(baseWidth_, baseHeight_);
}

bool CMainWindow::SetResizable(bool resizable)
{
    setting_.resizable = resizable;
    UpdateWindowMenu();
    return window_.SetResizable(resizable);
}

}  // namespace mainwindow
