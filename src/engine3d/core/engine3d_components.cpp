// The model engine and the 3-D engine object as globals of the component list.
#include "engine3d/core/engine3d_components.h"

#include <memory>

#include "engine3d/core/app.h"
#include "engine3d/core/layer_plugins.h"
#include "engine3d/core/pellam_model_engine.h"

namespace pellam {

namespace {

std::unique_ptr<CPellamModelEngine> g_modelEngine;

}  // namespace

bool CreatePellamModelEngine()
{
    g_modelEngine = std::make_unique<CPellamModelEngine>();
    return true;
}

void ReleasePellamModelEngine()
{
    g_modelEngine.reset();
}

void* GetPellamModelEngine()
{
    return static_cast<IPellamModelEngine*>(g_modelEngine.get());
}

}  // namespace pellam

namespace lumboengine {

namespace {

std::unique_ptr<CApp> g_app;

// Until an engine object exists every 3-D layer part stays empty.
class CNoEngine final : public ILayerPlugins {
public:
    int32_t CreatePlugin() override { return -1; }
    bool BindPlugin(int32_t, int32_t) override { return false; }
    bool UnbindPlugin(int32_t) override { return false; }
    bool ReleasePlugin(int32_t) override { return false; }
    bool SavePluginScene(int32_t, fileimage::CFileImageMaker&) override { return false; }
    bool LoadPluginScene(int32_t, fileimage::CFileImageAnalyser&) override { return false; }
};

}  // namespace

ILayerPlugins& NoLayerPlugins()
{
    static CNoEngine none;
    return none;
}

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
}

CApp* GetApp()
{
    return g_app.get();
}

}  // namespace lumboengine
