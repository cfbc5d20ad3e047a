// The 3-D engine object as a global of the component list.
#include "engine3d/scene/app_component.h"

#include "engine3d/core/engine_error.h"

#include <memory>

#include "engine3d/core/layer_plugins.h"
#include "engine3d/scene/app.h"

namespace lumboengine {

namespace {

// The parts give back the plug-ins they hold before the engine goes, and nobody
// reaches the engine while it is being destroyed.
void EndApp(std::unique_ptr<CApp>& app)
{
    if (app) {
        ReleaseLayerPluginHolders();
    }
    SetLayerPlugins(&NoLayerPlugins());
    app.reset();
}

// An exit from inside a library (no release on the way) ends the engine the
// same way, whichever of the parts engine and this one the exit ends first.
struct SAppHolder {
    std::unique_ptr<CApp> app;
    ~SAppHolder() { EndApp(app); }
};

SAppHolder g_app;

}  // namespace

bool CreateApp(IComponentSupplier* supplier)
{
    EndApp(g_app.app);
    g_app.app = std::make_unique<CApp>();
    g_app.app->SetSupplier(supplier);
    SetLayerPlugins(g_app.app.get());
    return true;
}

void ReleaseApp()
{
    EndApp(g_app.app);
    ForgetMainThread();
}

CApp* GetApp()
{
    return g_app.app.get();
}

}  // namespace lumboengine
