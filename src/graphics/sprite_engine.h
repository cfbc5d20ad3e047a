// The sprite engine: every frame the program empties the draw list, the parts append the shown sprites,
// `Update` turns changed surfaces into textures and writes all vertices into one buffer, and the graph
// engine's drawer draws the list with one call per run of equal draw state. It also counts the frame rate
// and paces the presents to 60 frames per second, skipping frames while the program asks for speed.
//
// Outside the component list (a benchmark, a test):
//   vosket::CSpriteEngine engine;
//   engine.Init(&host, &timer);                 // host hands out the graph engine and the view size
//   auto sprite = std::make_shared<vosket::CSprite>();
//   sprite->SetSurface(surface);
//   sprite->PlaceAt(x, y, width, height, viewSize);
//   engine.AddSprite(sprite);
//   engine.Update();                            // build
//   graph->Prepare(); graph->BeginScene(); graph->DrawPlugins(); graph->EndScene(); graph->Present();
#pragma once

#include <cstdint>
#include <memory>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/fps.h"
#include "graphics/frame_skipper.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/graph_plugin.h"
#include "graphics/sprite.h"
#include "graphics/sprite_view.h"

class ITimer;

namespace vosket {

// What the engine asks of its window. Not counted: it outlives the engine's use of it.
class ISpriteEngineHost {
public:
    virtual bool IsWindowActive() = 0;
    virtual int GetViewWidth() = 0;
    virtual int GetViewHeight() = 0;
    // A new reference; null when there is none.
    virtual IGraphEngine* GetGraphEngine() = 0;
    // Kind 0 is the anti-aliasing level; null when there is none.
    virtual IDXOption* GetDXOption() = 0;
    virtual ~ISpriteEngineHost() = default;
};

class CSpriteEngine {
public:
    CSpriteEngine() = default;
    CSpriteEngine(const CSpriteEngine&) = delete;
    CSpriteEngine& operator=(const CSpriteEngine&) = delete;
    virtual ~CSpriteEngine();

    // False without a host or a timer. Starts the counter and the limiter and registers the drawer; the
    // answer does not depend on the drawer. Without a sleep the thread sleeps.
    bool Init(ISpriteEngineHost* host, ITimer* timer, CFrameSkipper::SleepFunction sleep = {});
    // A new drawer and view; false when the graph engine or the transition cannot be had.
    bool CreatePlugin();
    // Leaves the graph engine and empties every list.
    bool End();

    void AddSprite(std::shared_ptr<CSprite> sprite);
    // The parts update empties the current list before appending the frame's sprites.
    void ClearSprites();
    // Library function 0: count, skip, build, keep the previous frame. False only when the build failed.
    bool Update();
    // `copyFollows`: the caller copies the current list into the previous one right after.
    bool BuildView(bool copyFollows = false);
    // Draws the built view into the surface (the next present of that frame draws nothing).
    bool CaptureScreen(ISurface* surface);
    // Called by the drawer.
    bool DrawView();

    bool StartTransition(int type);
    bool SetTransitionProgress(float progress);
    bool EndTransition();

    // Turning it off empties the previous list at once.
    void SetKeepPreviousFrame(bool keep);
    bool GetKeepPreviousFrame() const { return keepPrevious_; }
    void SetViewOffset(int x, int y) { viewOffset_ = common::CPoint(x, y); }
    const common::CPoint& GetViewOffset() const { return viewOffset_; }

    // The pacing step after a frame's scene has ended, before the present.
    bool SleepWhileInactive() const { return skipper_.GetInactiveSleep(); }
    bool IsWindowActive() const { return host_ == nullptr || host_->IsWindowActive(); }

    CFPS& Fps() { return fps_; }
    CFrameSkipper& Skipper() { return skipper_; }
    CSpriteView* View() const { return view_.get(); }
    IGraphEngine* GraphEngine() const { return plugin_.Get() != nullptr ? plugin_->GraphEngine() : nullptr; }
    ISpriteEngineHost* Host() const { return host_; }

private:
    common::CRect ListRect() const;
    bool HasReadyEngine() const;

    ISpriteEngineHost* host_ = nullptr;
    common::CPoint viewOffset_;
    std::unique_ptr<CSpriteView> view_;
    common::CInterfacePtr<CGraphPlugin> plugin_;
    bool keepPrevious_ = true;
    CFPS fps_;
    CFrameSkipper skipper_;
};

// The global engine of the component list; null before it is made and after it goes.
CSpriteEngine* GetSpriteEngine();

}  // namespace vosket
