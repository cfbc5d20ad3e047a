#include "parts/core/gui_controller.h"

#include <vector>

#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"

namespace partsengine {

namespace {

void CollectNumbers(CGUIComponent& part, std::vector<int32_t>& out)
{
    part.ForEachChild([&](CGUIComponent& child) {
        out.push_back(child.GetNumber());
        CollectNumbers(child, out);
    });
}

}  // namespace

CGUIController::CGUIController(CPartsRegistry& registry, int32_t auxiliaryNumber, int32_t rootNumber)
    : registry_(&registry)
{
    root_ = registry.GetOrCreateComponent(rootNumber);
    auxiliary_ = registry.GetOrCreateComponent(auxiliaryNumber);
    for (const auto& part : {root_, auxiliary_}) {
        if (part) {
            part->SetOwningController(this);
            part->SetSystemLock(true);
        }
    }
}

CGUIController::~CGUIController()
{
    Destroy();
}

int32_t CGUIController::GetRootNumber() const
{
    return root_ ? root_->GetNumber() : 0;
}

int32_t CGUIController::GetAuxiliaryNumber() const
{
    return auxiliary_ ? auxiliary_->GetNumber() : 0;
}

void CGUIController::DropFocus(CGUIComponent& part)
{
    if (focused_.lock().get() == &part) {
        focused_.reset();
    }
}

void CGUIController::ForgetPart(CGUIComponent& part)
{
    DropFocus(part);
}

void CGUIController::Destroy()
{
    if (registry_ == nullptr) {
        return;
    }
    std::vector<int32_t> numbers;
    if (root_) {
        CollectNumbers(*root_, numbers);
    }
    registry_->RemoveNumbers(numbers);
    for (auto* part : {&root_, &auxiliary_}) {
        if (*part && (*part)->GetOwningController() == this) {
            const int32_t number = (*part)->GetNumber();
            (*part)->SetOwningController(nullptr);
            part->reset();
            registry_->Remove(number);
        }
    }
    focused_.reset();
    registry_ = nullptr;
}

}  // namespace partsengine
