// The model engine as a global of the component list, and the layers' answer
// while no 3-D engine object is installed.
#include "engine3d/core/engine3d_components.h"

#include <memory>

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

}  // namespace lumboengine
