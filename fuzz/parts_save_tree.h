// The fixed tree the parts save fuzz target loads over, and its seeds are
// written from: two layers, parts of several kinds, an alpha clipper, a
// queued message and free numbers in use.
#pragma once

#include "parts/core/gui_component.h"
#include "parts/core/gui_scene.h"
#include "parts/core/parts_sprite.h"

namespace partsfuzz {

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
}

}  // namespace partsfuzz
