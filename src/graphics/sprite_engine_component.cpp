/*
 * Owns the one global engine and routes screen captures to it. CreateSpriteEngine has to run
 * before InitSpriteEngine, which answers false without an engine.
 */
#include "graphics/sprite_engine_component.h"

#include <memory>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "graphics/screen_capture.h"
#include "graphics/sprite_engine.h"

namespace vosket {

namespace {

std::unique_ptr<CSpriteEngine> g_engine;

}  // namespace

CSpriteEngine* GetSpriteEngine()
{
    return g_engine.get();
}

bool CreateSpriteEngine()
{
    g_engine.reset();
    g_engine = std::make_unique<CSpriteEngine>();
    // Looks the engine up at each capture instead of keeping a pointer, which would dangle once
    // the engine is replaced.
    SetScreenCaptureSource([](ISurface* surface) {
        CSpriteEngine* engine = GetSpriteEngine();
        return engine != nullptr && engine->CaptureScreen(surface);
    });
    return true;
}

void ReleaseSpriteEngine()
{
    // Removed first, so no new capture is routed to an engine being destroyed.
    SetScreenCaptureSource({});
    g_engine.reset();
}

bool InitSpriteEngine(ISpriteEngineHost* host)
{
    auto* timer = static_cast<ITimer*>(common::QueryProvidedInterface(IID_ITimer));
    return g_engine != nullptr && g_engine->Init(host, timer);
}

}  // namespace vosket
