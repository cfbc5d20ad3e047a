// What a 3-D layer part asks of the 3-D engine: a drawing plug-in by number,
// bound to the part, unbound, released, and its scene written into and read
// from the parts save data.
#pragma once

#include <cstdint>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace lumboengine {

class ILayerPlugins {
public:
    // The new plug-in's number; -1 when none can be made.
    virtual int32_t CreatePlugin() = 0;
    virtual bool BindPlugin(int32_t plugin, int32_t partsNumber) = 0;
    virtual bool UnbindPlugin(int32_t plugin) = 0;
    // Unbinds and removes the plug-in and frees its number.
    virtual bool ReleasePlugin(int32_t plugin) = 0;
    virtual bool SavePluginScene(int32_t plugin, fileimage::CFileImageMaker& maker) = 0;
    virtual bool LoadPluginScene(int32_t plugin, fileimage::CFileImageAnalyser& analyser) = 0;

protected:
    ~ILayerPlugins() = default;
};

// The 3-D engine's, once one is installed; until then an engine that makes
// no plug-in (create gives -1, everything else false). Never null.
ILayerPlugins& GetLayerPlugins();
// Not owned; null goes back to the engine that makes none.
void SetLayerPlugins(ILayerPlugins* plugins);
// The answer while no 3-D engine is installed.
ILayerPlugins& NoLayerPlugins();

// The parts that keep plug-ins by number name here the function that has them
// all give their plug-ins back. The engine calls it before it ends, however it
// ends (released, made again, or at the program's exit), while the parts and
// the engine can both still take the release.
void SetLayerPluginHolders(void (*releaseAll)());
void ReleaseLayerPluginHolders();

}  // namespace lumboengine
