#include "mainsystem/sprite_engine_link.h"

#include "base/debug_output.h"
#include "base/thread.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/window_interfaces.h"
#include "vm/main_system_interfaces.h"

namespace mainsystem {

bool CSpriteEngineHost::IsWindowActive()
{
    return window_ == nullptr || window_->IsActive();
}

int CSpriteEngineHost::GetViewWidth()
{
    return window_ != nullptr ? window_->GetViewWidth() : 0;
}

int CSpriteEngineHost::GetViewHeight()
{
    return window_ != nullptr ? window_->GetViewHeight() : 0;
}

IGraphEngine* CSpriteEngineHost::GetGraphEngine()
{
    return lookup_ ? static_cast<IGraphEngine*>(lookup_(IID_IGraphEngine)) : nullptr;
}

IDXOption* CSpriteEngineHost::GetDXOption()
{
    return lookup_ ? static_cast<IDXOption*>(lookup_(IID_IDXOption)) : nullptr;
}

vosket::ISpriteEngineHost* ProvidedSpriteEngineHost()
{
    // The window lives as long as the main system, which outlives every component.
    static CSpriteEngineHost host(nullptr, {});
    auto* window = static_cast<IMainWindow*>(common::QueryProvidedInterface(IID_IMainWindow));
    if (window == nullptr) {
        return nullptr;
    }
    // The host hands the sprite engine a reference of its own to the graph
    // engine: it asks the main system, which counts one for the caller, not
    // the base library's lookup, which only lends.
    host = CSpriteEngineHost(window, [](const common::InterfaceId& id) -> void* {
        IMainSystem* system = GetInterfaceProvider();
        return system != nullptr ? system->GetInterface(id) : nullptr;
    });
    return &host;
}

bool CSpriteEnginePacing::SleepWhileInactive()
{
    vosket::CSpriteEngine* engine = engine_ ? engine_() : nullptr;
    return engine != nullptr && engine->SleepWhileInactive();
}

bool CSpriteEnginePacing::IsWindowActive()
{
    vosket::CSpriteEngine* engine = engine_ ? engine_() : nullptr;
    return engine == nullptr || engine->IsWindowActive();
}

bool CSpriteEnginePacing::LimitFrame()
{
    vosket::CSpriteEngine* engine = engine_ ? engine_() : nullptr;
    return engine != nullptr && engine->Skipper().Wait();
}

void CSpriteEnginePacing::Sleep(uint32_t milliseconds)
{
    vosket::CSpriteEngine* engine = engine_ ? engine_() : nullptr;
    if (engine != nullptr) {
        engine->Skipper().Sleep(milliseconds);
    } else {
        thread::Sleep(milliseconds);
    }
}

}  // namespace mainsystem
