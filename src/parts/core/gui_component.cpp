#include "parts/core/gui_component.h"

#include <algorithm>
#include <unordered_set>

#include <cstdio>
#include "parts/core/gui_controller.h"
#include "parts/core/parts_services.h"

namespace partsengine {

namespace {

void EraseNumber(std::vector<int32_t>& list, int32_t number)
{
    list.erase(std::remove(list.begin(), list.end(), number), list.end());
}

std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

CGUIComponent::CGUIComponent(int32_t number, CPartsRegistry* registry, CPartsServices* services,
                             CGUIComponent* owner)
    : number_(number), registry_(registry), services_(services), owner_(owner)
{
}

CGUIComponent::~CGUIComponent()
{
    if (CGUIComponent* root = GetLayerRoot(); root != nullptr && root != this) {
        root->GetOwningController()->ForgetPart(*this);
    }
    if (registry_ != nullptr) {
        registry_->AlphaClippers().RemoveUser(model_.alphaClipper);
    }
    RemoveFromParent();
}

CGUIComponent* CGUIComponent::GetLayerRoot()
{
    if (owningController_ != nullptr) {
        return this;
    }
    if (owner_ != nullptr) {
        return owner_->GetLayerRoot();
    }
    if (registry_ == nullptr) {
        return nullptr;
    }
    // Bounded by the number of parts: the links never form a cycle, but a
    // walk that met one again must still end.
    std::unordered_set<const CGUIComponent*> seen{this};
    std::shared_ptr<CGUIComponent> part = GetParent();
    while (part && seen.insert(part.get()).second) {
        if (part->owningController_ != nullptr) {
            return part.get();
        }
        part = part->GetParent();
    }
    return nullptr;
}

std::shared_ptr<CGUIComponent> CGUIComponent::GetParent() const
{
    if (registry_ == nullptr || model_.parentNumber < 1) {
        return nullptr;
    }
    return registry_->FindComponent(model_.parentNumber);
}

bool CGUIComponent::WouldCycle(CGUIComponent& child)
{
    std::unordered_set<const CGUIComponent*> visited{&child};
    std::string path = Format("子 %d", child.GetNumber());
    std::shared_ptr<CGUIComponent> self = shared_from_this();
    for (std::shared_ptr<CGUIComponent> part = self; part; part = part->GetParent()) {
        path += Format(" -> %d", part->GetNumber());
        if (!visited.insert(part.get()).second) {
            path += " 親";
            services_->ShowNotice("パーツの親子関係に循環が発生しました。\n" + path);
            return true;
        }
    }
    return false;
}

bool CGUIComponent::AdoptChild(int32_t child)
{
    if (child < 1) {
        services_->ShowProgramError(Format("無効なパーツ番号【 %d 】です\n", child));
        return false;
    }
    if (registry_ == nullptr) {
        return false;
    }
    std::shared_ptr<CGUIComponent> x = registry_->GetOrCreateComponent(child);
    if (!x || x->IsLayerRoot() || WouldCycle(*x)) {
        return false;
    }
    CGUIComponent* root = x->GetLayerRoot();
    if (root != nullptr && root == GetLayerRoot()) {
        root->GetOwningController()->DropFocus(*x);
    }
    if (auto parent = x->GetParent()) {
        EraseNumber(parent->model_.children, child);
    }
    x->model_.parentNumber = number_;
    return true;
}

void CGUIComponent::AddChild(int32_t child)
{
    if (AdoptChild(child)) {
        model_.children.push_back(child);
    }
}

void CGUIComponent::InsertChild(int32_t index, int32_t child)
{
    if (!AdoptChild(child)) {
        return;
    }
    auto& list = model_.children;
    if (index >= static_cast<int32_t>(list.size())) {
        list.push_back(child);
        return;
    }
    EraseNumber(list, child);
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), child);
}

void CGUIComponent::DetachChild(int32_t child)
{
    auto& list = model_.children;
    if (IsLayerRoot() || std::find(list.begin(), list.end(), child) == list.end()) {
        return;
    }
    CGUIComponent* root = GetLayerRoot();
    if (auto x = registry_ != nullptr ? registry_->FindComponent(child) : nullptr) {
        x->model_.parentNumber = root != nullptr ? root->number_ : 0;
    }
    if (root != nullptr) {
        root->model_.children.push_back(child);
    }
    EraseNumber(list, child);
}

void CGUIComponent::DetachAllChildren()
{
    const std::vector<int32_t> children = model_.children;
    for (int32_t n : children) {
        DetachChild(n);
    }
}

void CGUIComponent::MoveToLayerRoot()
{
    auto parent = GetParent();
    if (IsLayerRoot() || !parent) {
        return;
    }
    CGUIComponent* root = GetLayerRoot();
    EraseNumber(parent->model_.children, number_);
    if (root != nullptr) {
        root->model_.children.push_back(number_);
        model_.parentNumber = root->number_;
    } else {
        model_.parentNumber = 0;
    }
}

void CGUIComponent::RevalidateChildren()
{
    std::vector<int32_t> old;
    old.swap(model_.children);
    for (int32_t n : old) {
        if (registry_ != nullptr && registry_->FindComponent(n) && AdoptChild(n)) {
            model_.children.push_back(n);
        }
    }
    ForEachChild([](CGUIComponent& child) { child.RevalidateChildren(); });
}

void CGUIComponent::RemoveFromParent()
{
    DetachAllChildren();
    if (auto parent = GetParent()) {
        EraseNumber(parent->model_.children, number_);
    }
}

int32_t CGUIComponent::IndexOfChild(int32_t number) const
{
    const auto& list = model_.children;
    auto it = std::find(list.begin(), list.end(), number);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

int32_t CGUIComponent::GetGlobalZ() const
{
    // Wrapping, not undefined, when a deep tree of large Z values overflows.
    uint32_t z = static_cast<uint32_t>(model_.z);
    std::unordered_set<const CGUIComponent*> seen{this};
    for (auto part = GetParent(); part && seen.insert(part.get()).second; part = part->GetParent()) {
        z += static_cast<uint32_t>(part->model_.z);
    }
    return static_cast<int32_t>(z);
}

bool CGUIComponent::IsAlphaClipperInSubtree() const
{
    if (registry_ == nullptr) {
        return false;
    }
    if (number_ > 0 && registry_->AlphaClippers().IsRegistered(number_)) {
        return true;
    }
    bool found = false;
    ForEachChild([&](CGUIComponent& child) { found = found || child.IsAlphaClipperInSubtree(); });
    return found;
}

}  // namespace partsengine
