// Scaffolding until the 3-D engines exist: nothing is made and every step
// succeeds, but a 3-D layer part is told there is no engine to draw it.
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/layer_plugins.h"

namespace pellam {

bool CreatePellamModelEngine()
{
    return true;
}

void ReleasePellamModelEngine() {}

void* GetPellamModelEngine()
{
    return nullptr;
}

}  // namespace pellam

namespace lumboengine {

namespace {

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

bool CreateApp(IComponentSupplier*)
{
    return true;
}

void ReleaseApp() {}

}  // namespace lumboengine
