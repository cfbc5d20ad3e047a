/*
 * Keeps two process-wide atomic pointers, the installed engine and the holders' release function.
 * The atomics protect only the pointers, not what they point to. With no release function set,
 * ReleaseLayerPluginHolders does nothing.
 */
#include "engine3d/core/layer_plugins.h"

#include <atomic>

namespace lumboengine {

namespace {

std::atomic<ILayerPlugins*> g_plugins{nullptr};
std::atomic<void (*)()> g_releaseHolders{nullptr};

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

void SetLayerPluginHolders(void (*releaseAll)())
{
    g_releaseHolders.store(releaseAll);
}

void ReleaseLayerPluginHolders()
{
    if (void (*releaseAll)() = g_releaseHolders.load()) {
        releaseAll();
    }
}

}  // namespace lumboengine
