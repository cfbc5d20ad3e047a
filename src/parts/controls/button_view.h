// A button: one inner part whose normal, on-cursor and key-down images come
// from its model; a disabled button shows its disabled image in all three
// and keeps its clicks to itself.
#pragma once

#include <memory>

#include "parts/controls/button_model.h"
#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CGUIButtonView : public CGUIModelView<CGUIButtonModel, EDefinedCreated::kRaised> {
public:
    explicit CGUIButtonView(CGUIComponent& owner);

    std::shared_ptr<CGUIComponent> GetMember() const { return member_; }

    // The flat's, else the CG's size of the state the button shows, else the
    // model's; a name decides even when its picture does not exist.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

protected:
    void Grow(int32_t dx, int32_t dy) override { GrowModelSize(dx, dy); }
    void RebuildIfChanged() override;
    void ConfigureMembers() override;

private:
    void BuildState(CGUIPartsView& view, int32_t slot, int32_t look, bool pressed);

    std::shared_ptr<CGUIComponent> member_;
};

// The CG's size from the CG manager; 0 x 0 when it is missing.
void GetControlCGSize(const std::string& name, int32_t& width, int32_t& height);
bool ControlCGExists(const std::string& name);

}  // namespace partsengine
