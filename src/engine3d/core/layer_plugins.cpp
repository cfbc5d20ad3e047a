#include "engine3d/core/layer_plugins.h"

#include <atomic>

namespace lumboengine {

namespace {

std::atomic<ILayerPlugins*> g_plugins{nullptr};

}  // namespace

ILayerPlugins& GetLayerPlugins()
{
    ILayerPlugins* plugins = g_plugins.load();
    return plugins != nullptr ? *plugins : NoLayerPlugins();
}

void SetLayerPlugins(ILayerPlugins* plugins)
{
    g_plugins.store(plugins);
}

}  // namespace lumboengine
