// The parts engine: the main and the second scene, the free numbers the
// program may take for its parts, and the frame that turns both scenes into
// the sprite engine's draw list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/id_manager.h"
#include "base/interface.h"
#include "base/interface_ptr.h"
#include "parts/core/gui_scene.h"
#include "parts/core/parts_services.h"
#include "parts/core/typed_views.h"

class IDrawD3DPlugin;

namespace partsengine {

class CGUIComponent;
class CGUIPartsView;
class CLayerBindScope;

// What the parts debug plug-in watches the message lists with.
class IPartsWatcher : public IInterface {
public:
    virtual bool IsActive() = 0;
    virtual bool IsTextMode() = 0;
    virtual void TakeText(const char* text) = 0;

protected:
    ~IPartsWatcher() = default;
};

// The program's own part numbers: 1 to 999999998.
inline constexpr int32_t kFreeNumberFirst = 1;
inline constexpr int32_t kFreeNumberCount = 999999998;

// Asked by the busy state after the CG manager; the construction and flat
// workers install theirs.
using WorkerBusyQuery = bool (*)();
void AddWorkerBusyQuery(WorkerBusyQuery query);
void RemoveWorkerBusyQuery(WorkerBusyQuery query);

// What the engine holds for the subsystems above the core (the activity files
// and the motions): made with the engine by the installed factory and
// initialised last by its Init, which it stops after showing its own notice.
class IGUIEngineExtension {
public:
    virtual ~IGUIEngineExtension() = default;
    virtual bool Init() = 0;
};
using GUIEngineExtensionFactory = std::unique_ptr<IGUIEngineExtension> (*)();
void SetGUIEngineExtensionFactory(GUIEngineExtensionFactory factory);

class CGUIEngine {
public:
    explicit CGUIEngine(CPartsServices* services = nullptr);
    virtual ~CGUIEngine();
    CGUIEngine(const CGUIEngine&) = delete;
    CGUIEngine& operator=(const CGUIEngine&) = delete;

    // False without the main system's callback list; it is the engine's reset.
    bool Init();
    // Empties the scenes' layers and messages, once, as a reset does.
    void Finalize();

    // One frame: the draw list is emptied, then the second scene and the
    // main scene are updated, each moving its held-back messages last.
    void Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown, float colourFactor,
                float alphaFactor);
    // Only the main scene's draw states; the draw list stays as it was.
    void UpdateDrawStates(bool messageWindowShown, float colourFactor, float alphaFactor);

    CGUIScene& MainScene() { return *mainScene_; }
    CGUIScene& SecondScene() { return *secondScene_; }
    void ReplaceSecondScene();
    // A loaded scene takes the place of the old one, which goes; then the
    // graph engine sweeps the resources only the old parts held.
    void ReplaceMainScene(std::unique_ptr<CGUIScene> scene);
    void ReplaceSecondScene(std::unique_ptr<CGUIScene> scene);
    std::unique_ptr<CGUIScene> MakeScene() { return std::make_unique<CGUIScene>(services_); }
    // A scene that is no longer either scene goes, its 3-D layers letting go
    // of their plug-ins as its own (see CLayerBindScope).
    void DropScene(std::unique_ptr<CGUIScene> scene);
    CPartsServices& Services() { return *services_; }

    int32_t AllocateNumber() { return freeNumbers_.Allocate(); }
    void FreeNumber(int32_t number) { freeNumbers_.Free(number); }
    common::CIDManager& FreeNumbers() { return freeNumbers_; }

    IGUIEngineExtension* GetExtension() const { return extension_.get(); }

    // The 3-D layers' plug-in manager the sprites installed, with a reference
    // of the caller's; empty without one.
    common::CInterfacePtr<IInterface> GetDrawD3DPluginManager() const;
    // The home a 3-D layer plug-in made now belongs to: the innermost
    // CLayerBindScope's scene or part, else the main scene.
    uint64_t GetCurrentLayerHome() const;
    // The 3-D layer part of that number in the home takes, or lets go of, the
    // drawer the 3-D engine made for it: false without the part (a home that
    // is neither scene nor held by a scope has none); true, changing nothing,
    // for a part whose normal state is no 3-D layer.
    bool BindLayerPlugin(uint64_t home, int32_t number, IDrawD3DPlugin* plugin);
    bool UnbindLayerPlugin(uint64_t home, int32_t number);
    // Every 3-D layer holding the plug-in lets it go, in both scenes and in
    // whatever the scopes hold; false when none held it.
    bool DrawD3DPluginParts(IDrawD3DPlugin* plugin);

    bool IsAnyWorkerBusy() const;
    // The index of the main scene's layer with that root, -1 when none has it.
    int32_t FindLayerIndex(int32_t rootNumber) const
    {
        return mainScene_->Stack().FindLayerIndex(rootNumber);
    }
    // A flat's size as a part, through the installed flat manager; the outputs
    // are untouched when the flat cannot be loaded.
    void GetFlatPartsSize(const std::string& name, int32_t& width, int32_t& height) const;
    bool IsDevelopmentMode() const { return development_; }
    // No part is made for a number without one; every side stays 0 then.
    void GetPartBounds(int32_t number, int32_t& top, int32_t& bottom, int32_t& left, int32_t& right,
                       int32_t state);
    void SetWatcher(IPartsWatcher* watcher) { watcher_ = watcher; }
    IPartsWatcher* GetWatcher() const { return watcher_.Get(); }
    // After every frame's update: an active watcher gets the main scene's
    // message lists as text, in the form it asks for.
    void NotifyWatcher();
    int32_t GetMessageVariableInt(int32_t index) { return mainScene_->Messages().GetFrontInt(index); }
    float GetMessageVariableFloat(int32_t index) { return mainScene_->Messages().GetFrontFloat(index); }
    bool GetMessageVariableBool(int32_t index) { return mainScene_->Messages().GetFrontBool(index); }

    // Every writer reserves the largest save written so far.
    int32_t GetLargestSaveSize() const { return largestSaveSize_; }
    void NoteSaveSize(size_t size);

private:
    class CFinalizer;
    friend class CLayerBindScope;

    // The part of that number in the home, with a holder when it lives in a
    // scene; null when there is none.
    CGUIComponent* FindLayerPart(uint64_t home, int32_t number, std::shared_ptr<CGUIComponent>& holder) const;

    CPartsServices* services_;
    std::unique_ptr<IGUIEngineExtension> extension_;
    CFinalizer* finalizer_;
    std::unique_ptr<CGUIScene> mainScene_;
    std::unique_ptr<CGUIScene> secondScene_;
    common::CIDManager freeNumbers_{kFreeNumberFirst, kFreeNumberCount};
    bool development_ = false;
    int32_t largestSaveSize_ = 0;
    common::CInterfacePtr<IPartsWatcher> watcher_;
    // The innermost CLayerBindScope standing; it links to the one before.
    CLayerBindScope* layerScope_ = nullptr;
};

// The 3-D engine binds and unbinds a layer's plug-in by its home and parts
// number. A scene being read is neither scene yet, a scene going is neither
// any more, and a part read alone is in none: while they make and free their
// layers' plug-ins, a scope makes what it holds the home of the plug-ins made
// then and keeps the binds of those plug-ins within reach. Scopes nest; each
// puts back what it found.
class CLayerBindScope {
public:
    CLayerBindScope(CGUIEngine& engine, CGUIScene& scene);
    CLayerBindScope(CGUIEngine& engine, CGUIComponent& part);
    ~CLayerBindScope();
    CLayerBindScope(const CLayerBindScope&) = delete;
    CLayerBindScope& operator=(const CLayerBindScope&) = delete;

private:
    friend class CGUIEngine;

    CGUIEngine& engine_;
    CLayerBindScope* outer_;
    // One of them.
    CGUIScene* scene_ = nullptr;
    CGUIComponent* part_ = nullptr;
    uint64_t home_;
};

// The engine of the component list; null before it is made and after it goes.
CGUIEngine* GetGUIEngine();
void SetGUIEngine(std::unique_ptr<CGUIEngine> engine);

// The main scene's parts; empty without an engine.
std::shared_ptr<CGUIComponent> GetComponent(int32_t number);
std::shared_ptr<CGUIComponent> GetComponentUnlessLocked(int32_t number);
std::shared_ptr<CGUIComponent> FindComponent(int32_t number);
std::shared_ptr<CGUIComponent> FindComponentInSecondScene(int32_t number);
// The main scene's part when it has one, borrowed without a count: valid while
// the scene keeps it. Null without an engine or such a part.
CGUIComponent* PeekComponent(int32_t number);
CGUIPartsView* GetPartsViewOfMainScene(int32_t number);
// Defined with the controls (typed_views.h).
CGUIButtonView* GetButtonViewOfMainScene(int32_t number);
CGUICheckBoxView* GetCheckBoxViewOfMainScene(int32_t number);
CGUITextBoxView* GetTextBoxViewOfMainScene(int32_t number);
CGUIListBoxView* GetListBoxViewOfMainScene(int32_t number);
CGUIComboBoxView* GetComboBoxViewOfMainScene(int32_t number);
CGUIMultiTextBoxView* GetMultiTextBoxViewOfMainScene(int32_t number);
CGUISpinBoxView* GetSpinBoxViewOfMainScene(int32_t number);

}  // namespace partsengine
