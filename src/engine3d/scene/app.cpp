/*
 * Keeps the table of layer plug-ins and the services their scenes share, opening those services
 * when a plug-in is first created. CreatePlugin takes the graph engine, opens the archive, starts
 * the job thread and joins the model engine, in that order, then puts a new scene into the table;
 * later calls skip the steps whose result is held. Update then builds the scenes' models, while
 * Build and Draw of each plug-in do its view work. A plug-in's number is its index in the table,
 * so a released slot is emptied and reused but not erased. SetDrawMode enters the engine in the
 * graph engine's list, and EndPlugin takes it out again.
 */
#include "engine3d/scene/app.h"

#include <utility>

#include "base/component_supplier_interface.h"
#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/scene/lumbo_ex_definitions.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "vm/main_system_interfaces.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// The archive set the 3-D archive is opened as.
constexpr int32_t kArchiveNumber = 8;

// No supplier and no main system both come out as null, so callers have one test to make.
IMainSystem* MainSystemOf(IComponentSupplier* supplier)
{
    return supplier != nullptr ? supplier->GetMainSystem() : nullptr;
}

// The instance kinds whose files the engine can test for.
enum EInstanceKind : int32_t {
    // Numbers left out here, such as 5 or 9, fall to the default case of ExistsResource and answer
    // false.
    kStaticModel = 1,
    kSkinnedModel = 2,
    kBillboard = 3,
    kLightParams = 4,
    kParticleEffect = 8,
    kSeparateStaticModel = 10,
    kSeparateSkinnedModel = 11,
};

}  // namespace

bool CPlugin::Build()
{
    // A hidden layer counts as success, so a mode of 0 does not look like a failed build.
    if (scene_.GetDrawMode() < 1) {
        return true;
    }
    return scene_.BuildView();
}

bool CPlugin::Draw()
{
    return scene_.DrawView();
}

CApp::CApp()
{
    // The factory gets its model makers before LoadArchive hands it to a resource manager. The
    // maker for definitions is added only there, because it needs that manager's address.
    RegisterModelMakers(resourceFactory_);
}

CApp::~CApp()
{
    // Still listed, the graph engine would call this object when it ends its
    // plug-ins after the components are gone: leave the list first.
    if (listed_) {
        EndPlugin();
    }
    // The job thread stops before its queue is emptied, and both come before the scenes and
    // managers that jobs work with are taken down.
    jobs_.Stop();
    jobs_.ClearQueue();
    for (auto& plugin : plugins_) {
        if (plugin) {
            // A sprite may hold the plug-in longer: its scene lets go of the
            // job thread and the managers while they still exist.
            plugin->GetScene().Destroy();
        }
        plugin.Reset();
    }
    plugins_.clear();
    // The model engine is held by a plain pointer and calls Update on this object, so the entry
    // must leave its list before the object is gone.
    if (modelEngine_ != nullptr) {
        modelEngine_->RemoveModel(this);
        modelEngine_ = nullptr;
    }
    // The texture manager was built on the resource manager and therefore goes first.
    textures_.reset();
    resources_.reset();
    graphEngine_.Reset();
    pluginManager_.Reset();
}

bool CApp::IsFree(int32_t plugin) const
{
    // Numbers outside the table count as free, so GetPlugin needs no range check of its own. With
    // three entries, -1 and 3 are free, and 1 is free once its pointer has been reset.
    return plugin < 0 || static_cast<size_t>(plugin) >= plugins_.size() ||
           !plugins_[static_cast<size_t>(plugin)];
}

CPlugin* CApp::GetPlugin(int32_t plugin) const
{
    return IsFree(plugin) ? nullptr : plugins_[static_cast<size_t>(plugin)].Get();
}

CInstance* CApp::GetInstance(int32_t plugin, int32_t instance) const
{
    CPlugin* found = GetPlugin(plugin);
    CInstanceList* instances = found != nullptr ? found->GetScene().GetInstances() : nullptr;
    // The result is a borrowed pointer: the shared one is dropped here, so callers must not keep
    // it past a change of the instance list.
    return instances != nullptr ? instances->Get(instance).get() : nullptr;
}

CParticleEmitter* CApp::GetParticleEmitter(int32_t plugin, int32_t instance, int32_t emitter) const
{
    CInstance* found = GetInstance(plugin, instance);
    // This share keeps the effect alive for the length of the call only; afterwards the returned
    // emitter depends on the effect's other holders.
    const std::shared_ptr<CParticleEffect> effect =
        found != nullptr ? found->GetParticleEffect().Get() : nullptr;
    return effect ? effect->GetWritableEmitter(emitter) : nullptr;
}

const CParticleEmitter* CApp::PeekParticleEmitter(int32_t plugin, int32_t instance, int32_t emitter) const
{
    CInstance* found = GetInstance(plugin, instance);
    const std::shared_ptr<CParticleEffect> effect =
        found != nullptr ? found->GetParticleEffect().Get() : nullptr;
    return effect ? effect->GetEmitter(emitter) : nullptr;
}

int32_t CApp::CreatePlugin()
{
    IMainSystem* mainSystem = MainSystemOf(supplier_);
    if (mainSystem == nullptr) {
        return -1;
    }
    if (!graphEngine_) {
        // The main system answers with a reference of the caller's own.
        graphEngine_.Reset(static_cast<IGraphEngine*>(mainSystem->GetInterface(IID_IGraphEngine)));
        if (!graphEngine_) {
            return -1;
        }
    }
    if (!LoadArchive()) {
        return -1;
    }
    if (!jobs_.IsRunning() && !jobs_.Start()) {
        return -1;
    }
    if (modelEngine_ == nullptr) {
        // The supplier needs no second test, since the main system found above could only have
        // come through it.
        auto* engine =
            static_cast<IPellamModelEngine*>(supplier_->CreateObject(mainsystem::IID_IPellamModelEngine));
        if (engine == nullptr) {
            return -1;
        }
        modelEngine_ = engine;
        if (!modelEngine_->AddModel(this)) {
            return -1;
        }
    }
    if (!pluginManager_) {
        auto* manager = static_cast<IInterface*>(supplier_->CreateObject(IID_IDrawD3DPluginManager));
        pluginManager_.Reset(static_cast<IDrawD3DPluginManager*>(manager));
        if (!pluginManager_) {
            return -1;
        }
    }
    auto* timer = static_cast<ITimer*>(mainSystem->GetInterface(IID_ITimer));
    if (timer == nullptr) {
        return -1;
    }
    common::CInterfacePtr<CPlugin> plugin(new CPlugin());
    plugin->SetHome(pluginManager_->GetCurrentHome());
    // The scene is given plain pointers to the managers and the job thread. That is why the
    // archive must be open by now, and why the destructor destroys the scenes before the managers.
    plugin->GetScene().Init(timer, graphEngine_, textures_.get(), resources_.get(), &jobs_, *parts_);
    // The first empty slot is taken, so the other plug-ins keep their numbers. With 0 and 2 in use
    // and 1 released, the new plug-in becomes 1; with all three in use it is appended as 3.
    for (size_t i = 0; i < plugins_.size(); ++i) {
        if (!plugins_[i]) {
            plugins_[i] = std::move(plugin);
            return static_cast<int32_t>(i);
        }
    }
    plugins_.push_back(std::move(plugin));
    return static_cast<int32_t>(plugins_.size() - 1);
}

// Once a manager is held this answers true without further work. The two manager members are set
// only after Open succeeds, so a call after a failure goes through all the steps again.
bool CApp::LoadArchive()
{
    if (resources_) {
        return true;
    }
    IMainSystem* mainSystem = MainSystemOf(supplier_);
    if (mainSystem == nullptr) {
        return false;
    }
    auto* debugMode = static_cast<IDebugMode*>(mainSystem->GetInterface(IID_IDebugMode));
    common::CInterfacePtr<ISurfaceFactory> surfaces = surfacefactory::GetSurfaceFactory();
    if (!surfaces) {
        return false;
    }
    common::CInterfacePtr<IDecodeCG> decoder(
        static_cast<IDecodeCG2*>(supplier_->CreateObject(IID_IDecodeCG)));
    if (!decoder) {
        return false;
    }
    common::CInterfacePtr<IGraph> graph = graph::GetGraph();
    if (!graph) {
        return false;
    }
    filesystem::CFilePath looseFolder;
    looseFolder.SetDebugFirstFolder();
    looseFolder.AddSeparator();
    looseFolder.path += "3D";

    common::CInterfacePtr<IQPAFile> archive = qpafactory::OpenArchive(kArchiveNumber, "3D.qpa");
    bool present = static_cast<bool>(archive);
    if (present) {
        // An opened archive counts as present only if the file named after the game's code name
        // exists too: a code name of "sample.bin" asks for "sample3D.qpa". Missing settings or a
        // null code name count as absent.
        auto* settings = static_cast<IRyn0Ini2*>(mainSystem->GetInterface(IID_IRyn0Ini2));
        const char* codeName = settings != nullptr ? settings->GetCodeName() : nullptr;
        present =
            codeName != nullptr && filesystem::GameFileExists(common::RemoveExtension(codeName) + "3D.qpa");
    }
    // A missing archive is reported but does not end the load. The manager is still made, and its
    // Open with the loose folder decides the result.
    if (!present) {
        usernotice::Error("3DQPAファイルの読み込みに失敗しました"_sj);
    }
    // The debug interface is optional; without it the engine runs outside development mode.
    const bool development = debugMode != nullptr && debugMode->IsDebugMode();
    auto resources = std::make_unique<CResourceManager>(archive, surfaces, graph, decoder, development);
    resources->SetErrorReport(ReportEngineError);
    // The definition set reads its compiled definitions through the manager
    // that makes it, while that manager opens.
    CResourceManager* manager = resources.get();
    // The lambdas hold the manager's plain address, which stays the same when the unique_ptr is
    // moved into resources_ below. The maker must be in place before Open.
    resourceFactory_.Makers().definitions = [manager](IQPAFile* source, const std::string& folder) {
        return std::make_unique<CLumboEXDefinitions>(
            source, folder, [manager](const std::string& name, common::CInterfacePtr<IMemory>& block) {
                return manager->ReadResource(name, block);
            });
    };
    resources->SetObjectFactory(&resourceFactory_);
    if (!resources->Open(looseFolder.path)) {
        return false;
    }
    resources_ = std::move(resources);
    textures_ = std::make_unique<CTextureManager>(*resources_);
    // Definitions read before the archive opened are the ones it now holds.
    definitionReloads_ = MainEXFile::GetReloadCount();
    return true;
}

bool CApp::BindPlugin(int32_t plugin, int32_t partsNumber)
{
    CPlugin* found = GetPlugin(plugin);
    if (found == nullptr) {
        return false;
    }
    bool bound = true;
    if (IDrawD3DPluginManager* manager = pluginManager_.Get()) {
        // The old number has to be unbound while it is still recorded, because the plug-in
        // remembers one number only. Moving from part 4 to part 7 unbinds 4, binds 7 and then
        // records 7.
        manager->Unbind(found->GetHome(), found->GetPartsNumber());
        bound = manager->Bind(found->GetHome(), partsNumber, found);
    }
    found->SetPartsNumber(partsNumber);
    // A plug-in no part took draws nowhere: the layer that asked hears it and
    // gives the plug-in back rather than show an empty layer.
    return bound;
}

bool CApp::UnbindPlugin(int32_t plugin)
{
    CPlugin* found = GetPlugin(plugin);
    if (found == nullptr) {
        return false;
    }
    if (IDrawD3DPluginManager* manager = pluginManager_.Get()) {
        // The plug-in keeps its parts number, so a later BindAllPlugins puts it back on the same
        // part.
        manager->Unbind(found->GetHome(), found->GetPartsNumber());
    }
    return true;
}

bool CApp::ReleasePlugin(int32_t plugin)
{
    // A number outside the table is refused, while a slot already empty answers true, so releasing
    // twice is no error.
    if (plugin < 0 || static_cast<size_t>(plugin) >= plugins_.size()) {
        return false;
    }
    common::CInterfacePtr<CPlugin>& entry = plugins_[static_cast<size_t>(plugin)];
    if (!entry) {
        return true;
    }
    // The manager is told first, because it needs the home, the parts number and the pointer that
    // the reset below gives up.
    if (IDrawD3DPluginManager* manager = pluginManager_.Get()) {
        manager->Unbind(entry->GetHome(), entry->GetPartsNumber());
        manager->Remove(entry.Get());
    }
    entry.Reset();
    return true;
}

bool CApp::SavePluginScene(int32_t plugin, fileimage::CFileImageMaker& maker)
{
    CPlugin* found = GetPlugin(plugin);
    if (found == nullptr) {
        return false;
    }
    found->GetScene().Save(maker);
    return true;
}

bool CApp::LoadPluginScene(int32_t plugin, fileimage::CFileImageAnalyser& analyser)
{
    CPlugin* found = GetPlugin(plugin);
    return found != nullptr && found->GetScene().Load(analyser);
}

bool CApp::SetDrawMode(int32_t plugin, int32_t mode)
{
    CPlugin* found = GetPlugin(plugin);
    if (found == nullptr) {
        return false;
    }
    CScene& scene = found->GetScene();
    // The old mode is read before it is overwritten, since it decides the binding: going from 0 to
    // 2 binds every plug-in again, going from 1 to 2 leaves the bindings alone.
    const int32_t previous = scene.GetDrawMode();
    if (mode < 1) {
        scene.SetDrawMode(mode);
        UnbindAllPlugins();
        return true;
    }
    // Registration comes before the mode is stored, so that a failure leaves the scene in its old
    // mode.
    if (!RegisterGraphPlugin()) {
        ReportEngineError("描画モードの切り替えに失敗しました"_sj);
        return true;
    }
    scene.SetDrawMode(mode);
    if (previous < 1) {
        BindAllPlugins();
    }
    return true;
}

bool CApp::RegisterGraphPlugin()
{
    IGraphEngine* engine = graphEngine_.Get();
    if (engine == nullptr || !engine->IsDeviceReady()) {
        return false;
    }
    engine->AddPlugin(this);
    // The destructor goes by this flag to decide whether EndPlugin still has to run.
    listed_ = true;
    return true;
}

bool CApp::BindAllPlugins()
{
    IDrawD3DPluginManager* manager = pluginManager_.Get();
    if (manager == nullptr) {
        return true;
    }
    for (const auto& plugin : plugins_) {
        if (plugin) {
            // The answer of each Bind is not looked at: one part that refuses does not keep the
            // other plug-ins from being bound.
            manager->Bind(plugin->GetHome(), plugin->GetPartsNumber(), plugin.Get());
        }
    }
    return true;
}

bool CApp::UnbindAllPlugins()
{
    IDrawD3DPluginManager* manager = pluginManager_.Get();
    if (manager == nullptr) {
        return true;
    }
    for (const auto& plugin : plugins_) {
        if (plugin) {
            manager->Unbind(plugin->GetHome(), plugin->GetPartsNumber());
        }
    }
    return true;
}

void CApp::FollowDefinitionReload()
{
    // Comparing counts folds several reloads into one: if the count went from 3 to 5 since the
    // last frame, the definitions are read again once.
    const uint32_t reloads = MainEXFile::GetReloadCount();
    if (reloads == definitionReloads_) {
        return;
    }
    // The count is stored before the mode is tested, so outside development mode a reload is
    // passed over once and not looked at again each frame.
    definitionReloads_ = reloads;
    if (!resources_ || !resources_->IsDevelopmentMode()) {
        return;
    }
    // Jobs read the models' meshes and motion tables while they load and build.
    jobs_.WaitIdle();
    resources_->ReloadDefinitions();
}

bool CApp::Update()
{
    // Reloaded definitions are taken in before the builds, so this frame's models already use
    // them.
    FollowDefinitionReload();
    for (const auto& plugin : plugins_) {
        if (plugin && !plugin->GetScene().BuildModel()) {
            return false;
        }
    }
    if (resources_) {
        resources_->TrimCaches();
    }
    return true;
}

bool CApp::EndPlugin()
{
    for (const auto& plugin : plugins_) {
        if (plugin) {
            CScene& scene = plugin->GetScene();
            // Device objects are released while the scene still has its graph engine; the
            // reference goes after them.
            if (scene.HasRenderer()) {
                scene.ReleaseRendererObjects();
            }
            scene.ReleaseGraphEngine();
        }
    }
    // The engine must be told before the reset gives up the reference used for the call. A second
    // EndPlugin finds no engine and skips this, and a later CreatePlugin fetches it anew.
    if (IGraphEngine* engine = graphEngine_.Get()) {
        engine->RemovePlugin(this);
        graphEngine_.Reset();
    }
    listed_ = false;
    return true;
}

// Unlike EndPlugin, this leaves the scenes their graph engine and the engine object its place in
// the list, so drawing can go on.
void CApp::ResetDeviceObjects()
{
    for (const auto& plugin : plugins_) {
        if (plugin) {
            plugin->GetScene().ResetRendererObjects();
        }
    }
}

bool CApp::ExistsResource(const std::string& name, int32_t kind)
{
    if (!resources_) {
        return false;
    }
    // The kind decides how the name becomes a file name. The four model kinds share one rule, and
    // light parameters are looked up under the name exactly as given.
    switch (kind) {
        case kStaticModel:
        case kSkinnedModel:
        case kSeparateStaticModel:
        case kSeparateSkinnedModel:
            return resources_->Exists(GetPolFileName(name));
        case kBillboard:
            return resources_->Exists(GetPngFileName(name));
        case kLightParams:
            return resources_->Exists(name);
        case kParticleEffect:
            return resources_->Exists(GetTxtexFileName(name));
        default:
            return false;
    }
}

std::vector<std::string> CApp::ListMotions(const std::string& folder)
{
    return resources_ ? resources_->ListMotions(folder) : std::vector<std::string>();
}

}  // namespace lumboengine
