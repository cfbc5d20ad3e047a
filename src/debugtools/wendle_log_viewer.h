// The log viewer the game's program opens through "WendleLogViewer": its lines,
// its setting and its window, made with the components and gone with them.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface.h"
#include "debugtools/log_list.h"
#include "debugtools/log_viewer_window.h"

namespace wendle {

class CWendleLogViewer;

// Handed to the main system's callback list so the window closes when the main
// system ends or resets. Counted, so a list that outlives the viewer never
// reaches a freed object: the viewer forgets itself from it when it goes.
template <class Viewer>
class CFinalizer : public IInterface {
public:
    explicit CFinalizer(Viewer* viewer) : viewer_(viewer) {}
    virtual ~CFinalizer() = default;

    std::int32_t AddRef() override { return ++count_; }
    // Every release closes the window and forgets the viewer; a later one finds
    // nothing to close.
    std::int32_t Release() override
    {
        if (viewer_ != nullptr) {
            viewer_->CloseWindow();
            viewer_ = nullptr;
        }
        const std::int32_t count = --count_;
        if (count == 0) {
            delete this;
        }
        return count;
    }
    void Forget() { viewer_ = nullptr; }

private:
    Viewer* viewer_;
    std::int32_t count_ = 1;
};

class CWendleLogViewer {
public:
    CWendleLogViewer();
    virtual ~CWendleLogViewer();

    // Registers the finalizer and opens the window; false without a callback list.
    bool Open();
    bool Close();
    bool IsOpen() const { return window_.IsOpen(); }
    void SetTitle(const std::string& title) { title_ = title; }
    void SetSettingFolder(const std::string& folder) { settingFolder_ = folder; }
    bool AddText(const std::string& text);
    bool Clear();

    void CloseWindow() { window_.Destroy(); }
    CLogList& Lines() { return lines_; }
    CLogViewerWindow& Window() { return window_; }
    CWendleSetting& Setting() { return setting_; }

private:
    // Shared with the callback list; the viewer's own reference.
    CFinalizer<CWendleLogViewer>* finalizer_;
    CWendleSetting setting_;
    CLogList lines_;
    std::string title_ = kDefaultTitle;
    CLogViewerWindow window_;
    std::string settingFolder_;
};

// The process-wide viewer; null outside the components' lifetime.
CWendleLogViewer* GetLogViewer();

}  // namespace wendle
