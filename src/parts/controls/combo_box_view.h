// Parts type 6: a one-line box showing a text, a drop-down button and a drop-down list (a list box member
// the box keeps in step with its own model). Choosing a row puts its text into the box before "Selected"
// leaves the control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/controls/combo_box_model.h"
#include "parts/controls/generated_state_images.h"
#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CGUIListBoxView;

class CGUIComboBoxView : public CGUIModelView<CGUIComboBoxModel> {
public:
    // Width of the drop-down button.
    static constexpr int32_t kButtonWidth = 16;

    explicit CGUIComboBoxView(CGUIComponent& owner);

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    // Leaving the control closes the list on its next update; focus moving into the list keeps it.
    void OnLostFocus() override;
    void CollectSprites(LLPartsList& out, bool objects) override;
    // The members' events, handled, then passed on: a selection in the list has set the box's text by the
    // time it leaves the control.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

    // Empties the items of the box and of its list.
    void ClearItems();
    // Selects in the box and in its list; the list reports "Selected".
    void SetSelectedIndex(int32_t index);

    // The drop-down list member's view.
    CGUIListBoxView* List() const;
    bool IsListShown() const;
    void ShowList(bool shown);

    std::shared_ptr<CGUIComponent> GetBackground() const { return background_; }
    std::shared_ptr<CGUIComponent> GetTextMember() const { return text_; }
    std::shared_ptr<CGUIComponent> GetButton() const { return button_; }
    std::shared_ptr<CGUIComponent> GetListMember() const { return list_; }

protected:
    void OnModelLoaded() override;

private:
    void Rebuild();
    void Layout();
    void CopyListLook(CGUIListBoxView& list);
    void OnSelected(int32_t index);

    std::shared_ptr<CGUIComponent> background_;
    std::shared_ptr<CGUIComponent> text_;
    std::shared_ptr<CGUIComponent> button_;
    std::shared_ptr<CGUIComponent> list_;
    CGUIPlainCG plain_[3];
    bool focusLost_ = false;
};

}  // namespace partsengine
