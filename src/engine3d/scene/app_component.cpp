// The 3-D engine object as a global of the component list.
#include "engine3d/scene/app_component.h"

#include "engine3d/core/engine_error.h"

#include <memory>

#include "engine3d/core/layer_plugins.h"
#include "engine3d/scene/app.h"

namespace lumboengine {

namespace {

std::unique_ptr<CApp> g_app;

}  // namespace

bool CreateApp(IComponentSupplier* supplier)
{
    SetLayerPlugins(nullptr);
    g_app.reset();
    g_app = std::make_unique<CApp>();
    g_app->SetSupplier(supplier);
    SetLayerPlugins(g_app.get());
    return true;
}

void ReleaseApp()
{
    SetLayerPlugins(&NoLayerPlugins());
    g_app.reset();
    ForgetMainThread();
}

CApp* GetApp()
{
    return g_app.get();
}

}  // namespace lumboengine
