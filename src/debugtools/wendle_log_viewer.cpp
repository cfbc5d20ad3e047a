/*
 * Keeps the process's single log viewer and ties its stored lines to its window. Text changes go
 * to the line list first and then refresh the window, which is attached to that same list.
 */
#include "debugtools/wendle_log_viewer.h"

#include <memory>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "debugtools/debugtools_components.h"

namespace wendle {

namespace {

std::unique_ptr<CWendleLogViewer>& Holder()
{
    static std::unique_ptr<CWendleLogViewer> viewer;
    return viewer;
}

}  // namespace

CWendleLogViewer::CWendleLogViewer() : finalizer_(new CFinalizer<CWendleLogViewer>(this)) {}

CWendleLogViewer::~CWendleLogViewer()
{
    // The window goes first, while the lines and setting attached to it still exist. Forget
    // precedes Release so that neither this release nor a later one by the callback list reaches
    // the viewer.
    window_.Destroy();
    finalizer_->Forget();
    finalizer_->Release();
}

bool CWendleLogViewer::Open()
{
    auto* callbacks = static_cast<ISetCallback*>(common::QueryProvidedInterface(IID_ISetCallback));
    if (callbacks == nullptr) {
        return false;
    }
    callbacks->Add(finalizer_);
    window_.Attach(&lines_, &setting_);
    return window_.Create(title_, settingFolder_);
}

bool CWendleLogViewer::Close()
{
    window_.Destroy();
    return true;
}

bool CWendleLogViewer::AddText(const std::string& text)
{
    lines_.AddText(text);
    window_.Refresh();
    return true;
}

bool CWendleLogViewer::Clear()
{
    lines_.Clear();
    window_.Refresh();
    return true;
}

CWendleLogViewer* GetLogViewer()
{
    return Holder().get();
}

// The window is made through the platform layer, which needs no program instance.
bool CreateLogViewer(std::uint64_t /*instance*/)
{
    // Destroys the old viewer before the new one is constructed; assignment alone would let both
    // exist for a moment.
    Holder().reset();
    Holder() = std::make_unique<CWendleLogViewer>();
    return true;
}

void ReleaseLogViewer()
{
    Holder().reset();
}

}  // namespace wendle
