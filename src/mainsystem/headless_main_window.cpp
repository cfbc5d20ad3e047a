/*
 * Stands in for a shown window by tracking whether quit was posted and whether the pump has
 * reported it. PostQuit records only the first exit code; the next PumpMessages that gets past the
 * restart check moves it to exitCode_, which GetExitCode reads, and the pump answers false from
 * then on.
 */
#include "mainsystem/headless_main_window.h"

namespace mainsystem {

CHeadlessMainWindow::CHeadlessMainWindow() : winMsg_(*this), shutdown_(*this) {}

bool CHeadlessMainWindow::Create(IMainSystem* mainSystem)
{
    mainSystem_ = mainSystem;
    created_ = true;
    return true;
}

bool CHeadlessMainWindow::SetTitle(const char* title)
{
    if (!created_) {
        return false;
    }
    title_ = title != nullptr ? title : "";
    return true;
}

void CHeadlessMainWindow::ReleaseView()
{
    PostQuit(0);
}

void CHeadlessMainWindow::PostQuit(int exitCode)
{
    if (!quitPosted_) {
        quitPosted_ = true;
        postedExitCode_ = exitCode;
    }
}

void CHeadlessMainWindow::CShutdown::Shutdown()
{
    window_.pumpEnabled_ = false;
    window_.PostQuit(0);
}

bool CHeadlessMainWindow::PumpMessages()
{
    if (quitReached_) {
        return false;
    }
    // A restart ends the pump without touching the quit flags, so a quit already posted stays
    // pending and exitCode_ keeps its value.
    if (mainSystem_ != nullptr && mainSystem_->IsRestartRequested()) {
        return false;
    }
    int endCode = 0;
    if (!quitPosted_ && programEnded_ && programEnded_(endCode)) {
        PostQuit(endCode);
    }
    if (quitPosted_) {
        exitCode_ = postedExitCode_;
        quitReached_ = true;
        return false;
    }
    return true;
}

void* CHeadlessMainWindow::GetInterface(const common::InterfaceId& id)
{
    if (id == IID_IWinMsg) {
        return static_cast<IWinMsg*>(&winMsg_);
    }
    if (id == IID_IShutdown) {
        return static_cast<IShutdown*>(&shutdown_);
    }
    return nullptr;
}

}  // namespace mainsystem
