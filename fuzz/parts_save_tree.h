// The fixed tree the parts save fuzz target loads over, and its seeds are
// written from: two layers, one part of every control type and of every
// sprite kind, an alpha clipper, a queued message and free numbers in use.
#pragma once

#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_scene.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/ll_parts.h"

namespace partsfuzz {

// The engine's real controls and sprite kinds, drawing on real surfaces, for
// as long as it lives; flats come from no source, so a flat sprite keeps only
// its names.
class CRealSprites {
public:
    CRealSprites()
    {
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        partsengine::InstallLLPartsFactory();
        partsengine::InstallControlViews();
        partsengine::InstallConstructionSprites(&worker_);
        flats_.Init(nullptr, false, "code.qcf");
        partsengine::InstallFlatSprites(&flats_);
    }
    ~CRealSprites()
    {
        partsengine::InstallFlatSprites(nullptr);
        partsengine::InstallConstructionSprites(nullptr);
        partsengine::SetControlViewFactory(nullptr);
        partsengine::SetLLPartsFactory(nullptr);
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
    }
    CRealSprites(const CRealSprites&) = delete;
    CRealSprites& operator=(const CRealSprites&) = delete;

private:
    partsengine::CConstructionWorker worker_;
    partsengine::CFlatManager flats_;
};

inline void BuildTree(partsengine::CGUIScene& scene)
{
    partsengine::CGUIControllerStack& stack = scene.Stack();
    stack.PushLayer(1000020001, 1000020000, -1);
    stack.PushLayer(1000020003, 1000020002, -1);
    auto parent = scene.GetComponent(1);
    parent->SetPos(12, 34);
    parent->AddChild(2);
    parent->AddChild(3);
    scene.GetComponent(2)->SetType(partsengine::kSpriteKindText, 1);
    scene.GetComponent(3)->Model().saveFlag = false;
    scene.GetComponent(3)->Model().alphaClipper = 1;
    stack.Registry().AlphaClippers().AddUser(1);
    scene.GetComponent(4)->SetType(partsengine::kSpriteKind3DLayer, 1);
    scene.GetComponent(20000)->Model().soundNames[3] = "click";
    stack.SetClickSound("click");
    scene.Messages().Queue().push_back(partsengine::CGUIMessage{});
    scene.Messages().Queue().back().number = 1;
    scene.Messages().Queue().back().variables.push_back(partsengine::CGUIMessageVariable::Int(5));
    scene.Messages().Queue().back().variables.push_back(partsengine::CGUIMessageVariable::String("text"));
    // A control type whose view is not installed leaves its part a plain one.
    for (int32_t type = 0; type < partsengine::kPartsViewType; ++type) {
        auto control = scene.GetComponent(100 + type);
        control->SetType(type, 1);
        control->Model().alpha = 100 + type;
    }
    for (int32_t kind = partsengine::kSpriteKindCG; kind <= partsengine::kSpriteKindMovie; ++kind) {
        auto plain = scene.GetComponent(200 + kind);
        plain->SetType(kind, 1);
        plain->SetType(kind, 2);
    }
}

}  // namespace partsfuzz
