/*
 * Runs the parts engine and holds the one instance that the free functions at the end reach. A
 * frame clears the sprite engine's list, updates the second scene and then the main one, and
 * offers the main scene's messages to a watcher. When a scene is replaced, the new one is in place
 * before the old one is destroyed inside a CLayerBindScope. These scopes form a linked stack on
 * the engine, and binding searches it before the two scenes, so a 3-D layer is found by home and
 * number even while its scene is neither of them.
 */
#include "parts/core/gui_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/sprite_engine.h"
#include "images/cg_manager.h"
#include "parts/core/flat_parts_size.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/parts_sound.h"
#include "parts/core/projection.h"

namespace partsengine {

namespace {

// Nobody reaches the engine while it is being destroyed (its parts' ends call
// back into the engines around it), also when an exit from inside a library
// destroys it with the program's statics.
struct SEngineHolder {
    std::unique_ptr<CGUIEngine> engine;
    // reset() empties the pointer before it deletes, so GetGUIEngine answers null from inside the
    // engine's destructor.
    ~SEngineHolder() { engine.reset(); }
};

SEngineHolder g_engine;
GUIEngineExtensionFactory g_extensionFactory = nullptr;
std::vector<WorkerBusyQuery> g_busyQueries;

int32_t TruncateCorner(float value)
{
    return SaturateToInt(value);
}

}  // namespace

// Sits in the main system's callback list, which may outlive the engine: its
// release resets the engine once, and the engine detaches it when it goes.
class CGUIEngine::CFinalizer : public common::SuicideRefCounter<IInterface> {
public:
    explicit CFinalizer(CGUIEngine* engine) : engine_(engine) {}
    int32_t Release() override
    {
        // The first Release from outside runs Finalize, whatever the count. The pointer is cleared
        // beforehand, so a Release made during Finalize, or a later one, only drops a count.
        if (CGUIEngine* engine = engine_) {
            engine_ = nullptr;
            engine->Finalize();
        }
        return SuicideRefCounter<IInterface>::Release();
    }
    void Detach() { engine_ = nullptr; }
    // Drops the engine's own count without going through the override, so it can never start
    // Finalize.
    void ReleaseOwn() { SuicideRefCounter<IInterface>::Release(); }

private:
    CGUIEngine* engine_;
};

void SetGUIEngineExtensionFactory(GUIEngineExtensionFactory factory)
{
    // Read only by the engine's constructor: a factory set later has no effect on an engine that
    // already stands.
    g_extensionFactory = factory;
}

void AddWorkerBusyQuery(WorkerBusyQuery query)
{
    if (std::find(g_busyQueries.begin(), g_busyQueries.end(), query) == g_busyQueries.end()) {
        g_busyQueries.push_back(query);
    }
}

void RemoveWorkerBusyQuery(WorkerBusyQuery query)
{
    g_busyQueries.erase(std::remove(g_busyQueries.begin(), g_busyQueries.end(), query), g_busyQueries.end());
}

namespace {

// The layers' input reaches the parts views' controllers from the first layer
// on, the scenes' base layers included.
CPartsServices* ServicesWithViewLink(CPartsServices* services)
{
    // This runs in the initialiser of services_, the first member declared, so the link stands
    // before either scene is constructed.
    InstallPartsViewControllerLink();
    return services != nullptr ? services : &DefaultPartsServices();
}

}  // namespace

CGUIEngine::CGUIEngine(CPartsServices* services)
    : services_(ServicesWithViewLink(services)),
      extension_(g_extensionFactory != nullptr ? g_extensionFactory() : nullptr),
      finalizer_(new CFinalizer(this)),
      mainScene_(std::make_unique<CGUIScene>(services_)),
      secondScene_(std::make_unique<CGUIScene>(services_))
{
}

CGUIEngine::~CGUIEngine()
{
    // Each reset nulls its member before the scene is deleted, so calls coming back from dying
    // parts can meet a null scene; GetCurrentLayerHome and FindLayerPart test for that. The
    // extension goes last and outlives the parts of both scenes.
    secondScene_.reset();
    watcher_.Reset();
    mainScene_.reset();
    ReleasePartsSoundSets();
    // The callback list may still call Release later; detached, the finalizer no longer touches
    // the engine.
    finalizer_->Detach();
    finalizer_->ReleaseOwn();
    extension_.reset();
}

bool CGUIEngine::Init()
{
    // Cues may play from the first frame on, before any part asks for a set.
    InitPartsSoundSets();
    auto* callbacks = static_cast<ISetCallback*>(common::QueryProvidedInterface(IID_ISetCallback));
    if (callbacks == nullptr) {
        return false;
    }
    callbacks->Add(finalizer_);
    auto* debugMode = static_cast<IDebugMode*>(common::QueryProvidedInterface(IID_IDebugMode));
    development_ = debugMode != nullptr && debugMode->IsDebugMode();
    SetPartsDevelopmentMode(development_);
    // An engine without an extension counts as initialised; with one, its answer decides the
    // result.
    return extension_ == nullptr || extension_->Init();
}

void CGUIEngine::Finalize()
{
    // The main scene is emptied in place, so references to it stay valid, while the second scene
    // is exchanged for a fresh one.
    mainScene_->Stack().Clear();
    mainScene_->Messages().Clear();
    DropScene(std::exchange(secondScene_, MakeScene()));
    if (vosket::CSpriteEngine* sprites = vosket::GetSpriteEngine()) {
        sprites->End();
    }
}

void CGUIEngine::Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown, float colourFactor,
                        float alphaFactor)
{
    RefreshPartsScreen();
    if (vosket::CSpriteEngine* sprites = vosket::GetSpriteEngine()) {
        sprites->ClearSprites();
    }
    for (CGUIScene* scene : {secondScene_.get(), mainScene_.get()}) {
        scene->Stack().Update(elapsed, spedUpElapsed, messageWindowShown, colourFactor, alphaFactor);
        scene->Messages().MovePending();
    }
    NotifyWatcher();
}

void CGUIEngine::NotifyWatcher()
{
    // A holder of our own: the watcher may let go of itself while it sends.
    common::CInterfacePtr<IPartsWatcher> watcher = watcher_;
    if (watcher && watcher->IsActive()) {
        // The text is built only for an active watcher and is a local, so the pointer passed on is
        // good only during the call.
        const std::string text = mainScene_->DumpMessages(!watcher->IsTextMode());
        watcher->TakeText(text.c_str());
    }
}

void CGUIEngine::UpdateDrawStates(bool messageWindowShown, float colourFactor, float alphaFactor)
{
    mainScene_->Stack().UpdateDrawStates(messageWindowShown, colourFactor, alphaFactor);
}

void CGUIEngine::ReplaceSecondScene()
{
    // MakeScene runs first and its scene is installed before the old one goes, so secondScene_ is
    // not null while old parts are freed. Unlike the overload taking a scene, this one does not
    // sweep the graphics.
    DropScene(std::exchange(secondScene_, MakeScene()));
}

namespace {

// The textures of the parts just dropped go before the loaded parts make
// theirs.
void SweepReleasedGraphics()
{
    if (auto* graphics = static_cast<IGraphEngine*>(common::QueryProvidedInterface(IID_IGraphEngine))) {
        graphics->Sweep();
    }
}

}  // namespace

void CGUIEngine::ReplaceMainScene(std::unique_ptr<CGUIScene> scene)
{
    // After the swap the parameter holds the old scene. The new one must not be null, since
    // MainScene() and Update dereference it unchecked. The sweep has to follow DropScene, because
    // until then the old parts still hold their textures.
    std::swap(mainScene_, scene);
    DropScene(std::move(scene));
    SweepReleasedGraphics();
}

void CGUIEngine::ReplaceSecondScene(std::unique_ptr<CGUIScene> scene)
{
    std::swap(secondScene_, scene);
    DropScene(std::move(scene));
    SweepReleasedGraphics();
}

void CGUIEngine::DropScene(std::unique_ptr<CGUIScene> scene)
{
    if (scene) {
        // The scope reads the scene's home, so it is made while the scene lives, and it stands
        // until reset() has returned.
        CLayerBindScope scope(*this, *scene);
        scene.reset();
    }
}

CLayerBindScope::CLayerBindScope(CGUIEngine& engine, CGUIScene& scene)
    : engine_(engine), outer_(engine.layerScope_), scene_(&scene), home_(scene.GetLayerHome())
{
    // outer_ has already taken the previous head in the initialiser list, so this only pushes the
    // scope on the stack.
    engine.layerScope_ = this;
}

CLayerBindScope::CLayerBindScope(CGUIEngine& engine, CGUIComponent& part)
    : engine_(engine), outer_(engine.layerScope_), part_(&part), home_(NewLayerHome())
{
    engine.layerScope_ = this;
}

CLayerBindScope::~CLayerBindScope()
{
    // Puts back the scope found at construction, so scopes must end in the reverse order of their
    // making, as nested locals do.
    engine_.layerScope_ = outer_;
}

void CGUIEngine::GetFlatPartsSize(const std::string& name, int32_t& width, int32_t& height) const
{
    partsengine::GetFlatPartsSize(name, width, height);
}

common::CInterfacePtr<IInterface> CGUIEngine::GetDrawD3DPluginManager() const
{
    return common::CInterfacePtr<IInterface>::Share(GetInstalledGUIEngineInterface());
}

uint64_t CGUIEngine::GetCurrentLayerHome() const
{
    if (layerScope_ != nullptr) {
        return layerScope_->home_;
    }
    // 0 is the answer while the engine's destructor is taking the main scene down.
    return mainScene_ ? mainScene_->GetLayerHome() : 0;
}

CGUIComponent* CGUIEngine::FindLayerPart(uint64_t home, int32_t number,
                                         std::shared_ptr<CGUIComponent>& holder) const
{
    CGUIScene* scene = nullptr;
    // The innermost scope with a matching home decides. Take an inner scope for part 12 with home
    // 7 and an outer one for a scene with home 5: home 5, number 30 skips the inner scope and
    // looks up 30 in that scene, while home 7, number 30 gives null at once, without trying any
    // scene.
    for (const CLayerBindScope* scope = layerScope_; scope != nullptr && scene == nullptr;
         scope = scope->outer_) {
        if (scope->home_ != home) {
            continue;
        }
        if (scope->part_ != nullptr) {
            // The part belongs to whoever made the scope, so the holder stays empty here.
            return scope->part_->GetNumber() == number ? scope->part_ : nullptr;
        }
        scene = scope->scene_;
    }
    for (CGUIScene* candidate : {mainScene_.get(), secondScene_.get()}) {
        if (scene == nullptr && candidate != nullptr && candidate->GetLayerHome() == home) {
            scene = candidate;
        }
    }
    if (scene == nullptr) {
        return nullptr;
    }
    holder = scene->FindComponent(number);
    return holder.get();
}

namespace {

// The layer op of the part, when its normal state is a 3-D layer.
template <class Op>
bool WithLayerOf(CGUIComponent* part, Op&& op)
{
    if (part == nullptr) {
        return false;
    }
    // Any other kind of part is a success with the op not run; only a missing part, a missing view
    // or the op itself gives false.
    if (part->GetPartsType(1) != kSpriteKind3DLayer) {
        return true;
    }
    CGUIPartsView* view = part->GetPartsView();
    return view != nullptr && op(*view);
}

bool RemoveLayerDrawer(CGUIComponent& part, IDrawD3DPlugin* plugin)
{
    // False here, unlike in WithLayerOf, because the result tells whether a drawer was really
    // removed.
    if (part.GetPartsType(1) != kSpriteKind3DLayer) {
        return false;
    }
    CGUIPartsView* view = part.GetPartsView();
    return view != nullptr && view->Remove3DLayerDrawer(plugin);
}

}  // namespace

bool CGUIEngine::BindLayerPlugin(uint64_t home, int32_t number, IDrawD3DPlugin* plugin)
{
    // Declared outside the call so that a part found in a scene stays alive until the op has
    // finished.
    std::shared_ptr<CGUIComponent> holder;
    return WithLayerOf(FindLayerPart(home, number, holder),
                       [plugin](CGUIPartsView& view) { return view.Set3DLayerDrawer(plugin); });
}

bool CGUIEngine::UnbindLayerPlugin(uint64_t home, int32_t number)
{
    std::shared_ptr<CGUIComponent> holder;
    return WithLayerOf(FindLayerPart(home, number, holder),
                       [](CGUIPartsView& view) { return view.Clear3DLayerDrawer(); });
}

// A plug-in is bound in its home alone; it is still looked for everywhere,
// so that one that goes is drawn by nobody.
bool CGUIEngine::DrawD3DPluginParts(IDrawD3DPlugin* plugin)
{
    bool found = false;
    const auto removeFrom = [&found, plugin](CGUIComponent& part) {
        // The removal stands left of the ||. The other way round, the first hit would
        // short-circuit the rest and later layers would keep the plug-in.
        found = RemoveLayerDrawer(part, plugin) || found;
    };
    for (const CLayerBindScope* scope = layerScope_; scope != nullptr; scope = scope->outer_) {
        if (scope->part_ != nullptr) {
            removeFrom(*scope->part_);
        } else {
            scope->scene_->ForEachComponent(removeFrom);
        }
    }
    // A scene already visited through a scope may come up again; found cannot fall back to false,
    // so the second visit does no harm.
    for (CGUIScene* scene : {mainScene_.get(), secondScene_.get()}) {
        if (scene != nullptr) {
            scene->ForEachComponent(removeFrom);
        }
    }
    return found;
}

bool CGUIEngine::IsAnyWorkerBusy() const
{
    if (cgmanager::CCGManager* cg = cgmanager::GetCGManager(); cg != nullptr && cg->IsBusy()) {
        return true;
    }
    // Stops at the first busy worker, so a query cannot count on being called each time.
    for (WorkerBusyQuery query : g_busyQueries) {
        if (query()) {
            return true;
        }
    }
    return false;
}

void CGUIEngine::GetPartBounds(int32_t number, int32_t& top, int32_t& bottom, int32_t& left, int32_t& right,
                               int32_t state)
{
    top = bottom = left = right = 0;
    auto part = mainScene_->FindComponent(number);
    if (!part) {
        return;
    }
    std::vector<SpritePtr> sprites;
    part->CollectStateSprites(sprites, state);
    // The first corner replaces the zeros instead of being compared with them; otherwise a part
    // spanning x 100 to 200 would report left as 0.
    bool first = true;
    for (const SpritePtr& sprite : sprites) {
        float corners[8];
        if (!sprite || !sprite->GetDrawnCorners(corners)) {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            // Corners are x, y pairs: (10,20), (110,20), (110,70), (10,70) give left 10, right
            // 110, top 20, bottom 70. Taking minimum and maximum over all four makes their order
            // irrelevant.
            const int32_t x = TruncateCorner(corners[2 * i]);
            const int32_t y = TruncateCorner(corners[2 * i + 1]);
            if (first) {
                top = bottom = y;
                left = right = x;
                first = false;
            } else {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
}

void CGUIEngine::NoteSaveSize(size_t size)
{
    // Capped while still a size_t, so 3000000000 becomes 2147483647 rather than a negative number.
    // The stored size never shrinks: 500 followed by 300 stays 500.
    const auto capped = static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
    largestSaveSize_ = std::max(largestSaveSize_, capped);
}

CGUIEngine* GetGUIEngine()
{
    return g_engine.engine.get();
}

void SetGUIEngine(std::unique_ptr<CGUIEngine> engine)
{
    // Emptied first so that the old engine is destroyed while GetGUIEngine answers null; a plain
    // move assignment would store the new engine before deleting the old one.
    g_engine.engine.reset();
    g_engine.engine = std::move(engine);
}

std::shared_ptr<CGUIComponent> GetComponent(int32_t number)
{
    return g_engine.engine ? g_engine.engine->MainScene().GetComponent(number) : nullptr;
}

std::shared_ptr<CGUIComponent> GetComponentUnlessLocked(int32_t number)
{
    return g_engine.engine ? g_engine.engine->MainScene().GetComponentUnlessLocked(number) : nullptr;
}

std::shared_ptr<CGUIComponent> FindComponent(int32_t number)
{
    return g_engine.engine ? g_engine.engine->MainScene().FindComponent(number) : nullptr;
}

std::shared_ptr<CGUIComponent> FindComponentInSecondScene(int32_t number)
{
    return g_engine.engine ? g_engine.engine->SecondScene().FindComponent(number) : nullptr;
}

CGUIComponent* PeekComponent(int32_t number)
{
    return g_engine.engine ? g_engine.engine->MainScene().Stack().Registry().PeekComponent(number) : nullptr;
}

CGUIPartsView* GetPartsViewOfMainScene(int32_t number)
{
    auto part = GetComponent(number);
    // The local count on the part ends on return, so the caller gets a borrowed view and does not
    // keep the part alive.
    return part ? part->GetPartsView() : nullptr;
}

}  // namespace partsengine
