// The sprite engine's ties to the main window: the host it asks for the view size, the activity and the
// graph engine, and the pacing the view runs after each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/sprite_engine.h"
#include "mainsystem/main_view.h"

class IMainWindow;

namespace mainsystem {

// Over the main window, and the graph engine and DirectX option an interface lookup answers (the main
// system's, or the window's own): its graph engine comes with a reference for the caller, which the
// host passes on. Not counted.
class CSpriteEngineHost final : public vosket::ISpriteEngineHost {
public:
    using Lookup = std::function<void*(const common::InterfaceId& id)>;
    CSpriteEngineHost(IMainWindow* window, Lookup lookup) : window_(window), lookup_(std::move(lookup)) {}
    bool IsWindowActive() override;
    int GetViewWidth() override;
    int GetViewHeight() override;
    IGraphEngine* GetGraphEngine() override;
    IDXOption* GetDXOption() override;

private:
    IMainWindow* window_;
    Lookup lookup_;
};

// The host of the main system the base library's lookup answers; null while it has no window.
vosket::ISpriteEngineHost* ProvidedSpriteEngineHost();

// The view's pacing by a sprite engine's switches and limiter (the global one by default); without an
// engine nothing waits and the frame yields 1 ms.
class CSpriteEnginePacing final : public mainwindow::IFramePacing {
public:
    using EngineSource = std::function<vosket::CSpriteEngine*()>;
    explicit CSpriteEnginePacing(EngineSource engine = vosket::GetSpriteEngine) : engine_(std::move(engine))
    {
    }
    bool SleepWhileInactive() override;
    bool IsWindowActive() override;
    bool LimitFrame() override;
    void Sleep(uint32_t milliseconds) override;

private:
    EngineSource engine_;
};

}  // namespace mainsystem
