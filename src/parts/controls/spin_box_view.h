// A spin box: a numeric text field with an up and a down button at its right
// end. The buttons, the arrow keys and the wheel step the value, typed
// numbers are taken when they parse; Fixed follows every step and Changed
// every frame whose value differs from the one last reported.
#pragma once

#include <cstdint>
#include <memory>

#include "parts/controls/gui_model_view.h"
#include "parts/controls/spin_box_model.h"

namespace partsengine {

class CGUIButtonView;
class CGUITextBoxView;

class CGUISpinBoxView : public CGUIModelView<CGUISpinBoxModel, EDefinedCreated::kRaised> {
public:
    explicit CGUISpinBoxView(CGUIComponent& owner);
    ~CGUISpinBoxView() override;

    std::shared_ptr<CGUIComponent> GetTextBox() const { return textBox_; }
    std::shared_ptr<CGUIComponent> GetUpButton() const { return upButton_; }
    std::shared_ptr<CGUIComponent> GetDownButton() const { return downButton_; }
    CGUITextBoxView* GetTextBoxView() const;

    // The program's value: stored clamped when it differs, then shown.
    void SetValue(float value);
    // The text field shows the value with its decimals.
    void ShowValue();
    // n steps from the value, clamped; Fixed whether or not it changed.
    void Step(int32_t n);
    void SelectAll();

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    // The text field takes the focus.
    void SetFocus(bool on) override;
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void OnFocus() override;
    void OnLostFocus() override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

private:
    void Rebuild();
    void LayOut(const SPartsDrawState& state);
    // A candidate list open or a composition running.
    bool IsIMEBusy() const;
    // Whether the event came from the member, through a nested control's
    // own inner parts.
    bool IsFrom(IEventSender* sender, const std::shared_ptr<CGUIComponent>& member) const;
    CGUIButtonView* ButtonOf(const std::shared_ptr<CGUIComponent>& member) const;

    std::shared_ptr<CGUIComponent> textBox_;
    std::shared_ptr<CGUIComponent> upButton_;
    std::shared_ptr<CGUIComponent> downButton_;
    float lastReported_ = 0;
};

}  // namespace partsengine
