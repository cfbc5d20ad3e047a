// The 3-D engine's one global object: the resource and texture managers over
// the 3-D archive, the job thread every 3-D load runs on, and the table of
// plug-ins, one per 3-D layer part, each holding that layer's scene. It
// advances every scene once per frame through the model engine and, once a
// layer is drawn, is listed among the graph engine's plug-ins so that the
// renderers give up their device objects when the device's objects go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/worker_thread.h"
#include "engine3d/core/draw_d3d_plugin_manager.h"
#include "engine3d/core/layer_plugins.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/scene/model_scene_parts.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_parts.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/sprite.h"

class IComponentSupplier;

namespace lumboengine {

class CParticleEmitter;
class CResourceManager;
class CTextureManager;

// The drawing plug-in of one 3-D layer part; lives while the engine's table or
// a sprite holds it.
class CPlugin final : public common::SuicideRefCounter<IDrawD3DPlugin> {
public:
    // True at once while the scene is not drawn; else the scene's view build.
    bool Build() override;
    bool Draw() override;

    CScene& GetScene() { return scene_; }
    // -1 until first bound; keeps the last bound number after an unbind.
    int32_t GetPartsNumber() const { return partsNumber_; }
    void SetPartsNumber(int32_t number) { partsNumber_ = number; }
    // The scene of the parts engine the plug-in was made in, where its parts
    // number names a part (see IDrawD3DPluginManager); fixed at its making.
    uint64_t GetHome() const { return home_; }
    void SetHome(uint64_t home) { home_ = home; }

private:
    int32_t partsNumber_ = -1;
    uint64_t home_ = 0;
    CScene scene_;
};

class CApp final : public IGraphPlugin, public IPellamModel, public ILayerPlugins {
public:
    CApp();
    virtual ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    void SetSupplier(IComponentSupplier* supplier) { supplier_ = supplier; }
    // What the scenes made from now on are built of (not owned; outlives the
    // engine object); null gives the model parts the engine starts with.
    void SetSceneParts(ISceneParts* parts) { parts_ = parts != nullptr ? parts : &ModelSceneParts(); }

    // A global of the component list: counting never ends it.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    bool Prepare() override { return true; }
    bool Draw() override { return true; }
    bool End() override { return EndPlugin(); }
    bool WantsFrame() override { return false; }
    // The graph engine makes its device objects again (a new window size, full
    // screen, a lost device): every renderer drops its views, shadow maps and
    // targets, and each layer's next frame builds them anew.
    void ResetDeviceObjects() override;

    // The model engine's per-frame call: every scene's model build in table
    // order, stopping at the first failure; then the resource caches are trimmed.
    bool Update() override;

    // The plug-in's number (smallest free first), or -1 when a step fails.
    int32_t CreatePlugin() override;
    bool ReleasePlugin(int32_t plugin) override;
    // False for a free number, and when the parts engine's side finds no part
    // of that number to take the plug-in (the number is kept all the same).
    bool BindPlugin(int32_t plugin, int32_t partsNumber) override;
    bool UnbindPlugin(int32_t plugin) override;
    bool SavePluginScene(int32_t plugin, fileimage::CFileImageMaker& maker) override;
    bool LoadPluginScene(int32_t plugin, fileimage::CFileImageAnalyser& analyser) override;

    // Below 1 the layer is not drawn and every plug-in is unbound; 1 or more
    // needs the graph engine's device (a failure is reported and keeps the
    // mode, still true) and binds every plug-in again when coming from below 1.
    bool SetDrawMode(int32_t plugin, int32_t mode);
    bool LoadArchive();
    bool RegisterGraphPlugin();
    // Every plug-in to, or from, its parts number in its own home.
    bool BindAllPlugins();
    bool UnbindAllPlugins();
    // The renderers release their device objects, the scenes and the engine
    // their graph-engine references, and the engine leaves the graph engine's list.
    bool EndPlugin();
    // False without a resource manager; by instance kind, whether its file exists.
    bool ExistsResource(const std::string& name, int32_t kind);
    std::vector<std::string> ListMotions(const std::string& folder);

    // Null for a number outside the table or a free one.
    CPlugin* GetPlugin(int32_t plugin) const;
    // Instance i of plug-in n's scene; null for a free plug-in or an empty or missing entry.
    CInstance* GetInstance(int32_t plugin, int32_t instance) const;
    // Emitter k of that instance's particle effect, for writing: its effect's
    // revision goes up, so the views take the change. Null when any is missing.
    CParticleEmitter* GetParticleEmitter(int32_t plugin, int32_t instance, int32_t emitter) const;
    // The same for reading; the revision stays.
    const CParticleEmitter* PeekParticleEmitter(int32_t plugin, int32_t instance, int32_t emitter) const;
    size_t GetTableSize() const { return plugins_.size(); }
    CResourceManager* GetResourceManager() const { return resources_.get(); }
    // Where the model, motion and effect libraries register their makers,
    // before the first plug-in opens the archive.
    CSceneResourceFactory& GetResourceFactory() { return resourceFactory_; }
    CTextureManager* GetTextureManager() const { return textures_.get(); }
    thread::CWorkerQueueThread& GetJobThread() { return jobs_; }
    bool IsGraphPluginListed() const { return listed_; }
    // Development mode: after the game's definitions were read again, reads
    // the 3-D definition files again and hands loaded models and motions their
    // entries, with the job thread idle; once per reload, on the main thread.
    void FollowDefinitionReload();

private:
    bool IsFree(int32_t plugin) const;

    IComponentSupplier* supplier_ = nullptr;
    ISceneParts* parts_ = &ModelSceneParts();
    common::CInterfacePtr<IGraphEngine> graphEngine_;
    CSceneResourceFactory resourceFactory_;
    std::unique_ptr<CResourceManager> resources_;
    std::unique_ptr<CTextureManager> textures_;
    thread::CWorkerQueueThread jobs_;
    IPellamModelEngine* modelEngine_ = nullptr;
    std::vector<common::CInterfacePtr<CPlugin>> plugins_;
    common::CInterfacePtr<IDrawD3DPluginManager> pluginManager_;
    // Added to the graph engine's plug-in list and not yet taken off.
    bool listed_ = false;
    // The game's definition reloads seen so far.
    uint32_t definitionReloads_ = 0;
};

// The global engine object; null outside CreateApp .. ReleaseApp.
CApp* GetApp();

}  // namespace lumboengine
