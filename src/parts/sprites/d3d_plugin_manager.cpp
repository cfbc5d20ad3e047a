#include "parts/sprites/d3d_plugin_manager.h"

#include "base/interface_ptr.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/layer3d_sprite.h"

namespace partsengine {

namespace {

// Held, so the sprite outlives the call even if the part goes meanwhile.
common::CInterfacePtr<C3DLayerSprite> LayerSpriteOf(CGUIComponent& component)
{
    CGUIView* view = component.GetView();
    if (view == nullptr || view->GetViewType() != kPartsViewType) {
        return {};
    }
    SpritePtr sprite = static_cast<CGUIPartsView*>(view)->GetSprite(1);
    if (!sprite || sprite->Kind() != kSpriteKind3DLayer) {
        return {};
    }
    return common::CInterfacePtr<C3DLayerSprite>::Share(static_cast<C3DLayerSprite*>(sprite.Get()));
}

}  // namespace

bool BindDrawPlugin(CGUIEngine& engine, int32_t partsNumber, IDrawD3DPlugin* plugin)
{
    std::shared_ptr<CGUIComponent> component = engine.MainScene().FindComponent(partsNumber);
    if (!component) {
        return false;
    }
    auto layer = LayerSpriteOf(*component);
    return !layer || layer->SetDrawPlugin(plugin);
}

bool UnbindDrawPlugin(CGUIEngine& engine, int32_t partsNumber)
{
    std::shared_ptr<CGUIComponent> component = engine.MainScene().FindComponent(partsNumber);
    if (!component) {
        return false;
    }
    auto layer = LayerSpriteOf(*component);
    return !layer || layer->ClearDrawPlugin();
}

bool RemoveDrawPlugin(CGUIEngine& engine, IDrawD3DPlugin* plugin)
{
    auto takeOff = [plugin](CGUIComponent& component) {
        auto layer = LayerSpriteOf(component);
        if (layer && plugin != nullptr && layer->GetDrawPlugin() == plugin) {
            layer->ClearDrawPlugin();
        }
    };
    engine.MainScene().ForEachComponent(takeOff);
    engine.SecondScene().ForEachComponent(takeOff);
    return true;
}

bool CDrawD3DPluginManager::Bind(int32_t partsNumber, IDrawD3DPlugin* plugin)
{
    CGUIEngine* engine = GetGUIEngine();
    if (engine == nullptr) {
        return false;
    }
    // The 3-D engine may drop its own reference while the part takes it.
    const auto held = common::CInterfacePtr<IDrawD3DPlugin>::Share(plugin);
    return BindDrawPlugin(*engine, partsNumber, held.Get());
}

bool CDrawD3DPluginManager::Unbind(int32_t partsNumber)
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr && UnbindDrawPlugin(*engine, partsNumber);
}

bool CDrawD3DPluginManager::Remove(IDrawD3DPlugin* plugin)
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr && RemoveDrawPlugin(*engine, plugin);
}

CDrawD3DPluginManager& GetDrawD3DPluginManager()
{
    static CDrawD3DPluginManager manager;
    return manager;
}

}  // namespace partsengine
