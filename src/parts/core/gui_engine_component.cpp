#include "parts/core/gui_engine_component.h"

#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"

namespace partsengine {

bool CreateGUIEngine()
{
    SetGUIEngine(nullptr);
    RefreshPartsScreen();
    CreateDefaultProjection(GetPartsScreenWidth(), GetPartsScreenHeight());
    SetGUIEngine(std::make_unique<CGUIEngine>());
    return true;
}

void ReleaseGUIEngine()
{
    SetGUIEngine(nullptr);
}

bool InitGUIEngine()
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr && engine->Init();
}

IInterface* GetGUIEngineInterface()
{
    // The 3-D layers' drawing plug-in manager comes with the 3-D layer sprite.
    return nullptr;
}

}  // namespace partsengine
