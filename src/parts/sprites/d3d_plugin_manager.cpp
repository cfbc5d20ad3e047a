/*
 * Passes plug-in requests for layer parts on to the GUI engine. The engine is looked up again on
 * every call and nothing is kept here, so the manager can be called while there is no engine.
 */
#include "parts/sprites/d3d_plugin_manager.h"

#include "base/interface_ptr.h"
#include "parts/core/gui_engine.h"

namespace partsengine {

// Answers 0 when there is no engine.
uint64_t CDrawD3DPluginManager::GetCurrentHome()
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr ? engine->GetCurrentLayerHome() : 0;
}

bool CDrawD3DPluginManager::Bind(uint64_t home, int32_t partsNumber, IDrawD3DPlugin* plugin)
{
    CGUIEngine* engine = GetGUIEngine();
    if (engine == nullptr) {
        return false;
    }
    // The 3-D engine may drop its own reference while the part takes it.
    const auto held = common::CInterfacePtr<IDrawD3DPlugin>::Share(plugin);
    return engine->BindLayerPlugin(home, partsNumber, held.Get());
}

bool CDrawD3DPluginManager::Unbind(uint64_t home, int32_t partsNumber)
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr && engine->UnbindLayerPlugin(home, partsNumber);
}

bool CDrawD3DPluginManager::Remove(IDrawD3DPlugin* plugin)
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr && engine->DrawD3DPluginParts(plugin);
}

// The one manager is built on the first call and lasts until the program ends.
CDrawD3DPluginManager& GetDrawD3DPluginManager()
{
    static CDrawD3DPluginManager manager;
    return manager;
}

}  // namespace partsengine
