/*
 * Replaces or drops the one parts engine and hands out the installed interface pointer, which
 * lives apart from the engine and outlasts it.
 */
#include "parts/core/gui_engine_component.h"

#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"

namespace partsengine {

namespace {

IInterface* g_engineInterface = nullptr;

}  // namespace

bool CreateGUIEngine()
{
    // The old engine goes first, so the screen size and default projection are renewed before the
    // new one is constructed.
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
    if (GetGUIEngine() == nullptr || g_engineInterface == nullptr) {
        return nullptr;
    }
    // This reference is the caller's to release; the stored pointer holds none.
    g_engineInterface->AddRef();
    return g_engineInterface;
}

void SetGUIEngineInterface(IInterface* manager)
{
    g_engineInterface = manager;
}

IInterface* GetInstalledGUIEngineInterface()
{
    return g_engineInterface;
}

}  // namespace partsengine
