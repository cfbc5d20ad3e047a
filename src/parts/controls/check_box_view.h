// A check box: the box, whose images follow the check state, and the text
// beside it (or drawn on the box in button mode). A left-button release over
// the control toggles the state and raises ChangedFlg, first to the check
// observers (radio button boxes), then to the part.
#pragma once

#include <memory>

#include "parts/controls/check_box_model.h"
#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CGUICheckBoxView : public CGUIModelView<CGUICheckBoxModel, EDefinedCreated::kRaised> {
public:
    explicit CGUICheckBoxView(CGUIComponent& owner);
    ~CGUICheckBoxView() override;

    std::shared_ptr<CGUIComponent> GetBoxMember() const { return box_; }
    std::shared_ptr<CGUIComponent> GetTextMember() const { return text_; }
    // What parts linked to this box follow.
    bool GetCheckState(bool& checked) const override
    {
        checked = model_.checked;
        return true;
    }

    // Nothing while disabled or when the state is the current one.
    void SetCheck(bool checked);
    void AddCheckObserver(IEventObserver* observer) { checkSubject_.AddObserver(observer); }
    void RemoveCheckObserver(IEventObserver* observer) { checkSubject_.RemoveObserver(observer); }
    // The unchecked normal CG's size, else the model's.
    int32_t GetImageWidth() const;
    int32_t GetImageHeight() const;

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    void SetFocus(bool on) override;
    // The box's picture size, else the model's, with the text beside it
    // unless in button mode.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

protected:
    void Grow(int32_t dx, int32_t dy) override { GrowModelSize(dx, dy); }
    void RebuildIfChanged() override;
    void ConfigureMembers() override;

private:
    void BuildBoxState(CGUIPartsView& view, int32_t slot, int32_t look);
    void SetBothStates(int32_t state);

    CEventSubject checkSubject_;
    std::shared_ptr<CGUIComponent> box_;
    std::shared_ptr<CGUIComponent> text_;
    bool pressed_ = false;
};

}  // namespace partsengine
