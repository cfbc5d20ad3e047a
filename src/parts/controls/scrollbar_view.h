// A scroll bar (parts types 2 and 3) built from four inner parts: the track, the previous and next
// buttons and the bar. Presses, drags and button repeats move the position; every change of position or
// rate reaches the program as one "Scroll" on the next shown frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/controls/generated_state_images.h"
#include "parts/controls/gui_model_view.h"
#include "parts/controls/scrollbar_model.h"

namespace partsengine {

class CGUIPartsView;

class CGUIScrollbarView : public CGUIModelView<CGUIScrollbarModel> {
public:
    // A vertical bar until SetHorizontal.
    explicit CGUIScrollbarView(CGUIComponent& owner);

    void SetVertical() { SetOrientation(true); }
    void SetHorizontal() { SetOrientation(false); }
    bool IsVertical() const { return vertical_; }

    int32_t GetPartsType(int32_t) const override { return GetViewType(); }
    int32_t GetViewType() const override { return vertical_ ? kControlVScrollbar : kControlHScrollbar; }
    // What parts linked to this bar follow.
    bool GetScrollValue(int32_t& position, float& alphaRate) const override
    {
        position = model_.position;
        alphaRate = model_.rate;
        return true;
    }
    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    // (width, length) when vertical, (length, width) when horizontal.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    // The focus goes to the track.
    void SetFocus(bool on) override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

    // The size along this bar's axis of the part with that number in its current state; the default for
    // number 0 or a number no part has.
    int32_t GetPartsLength(int32_t number, int32_t defaultValue) const;
    std::string GetBackgroundCGName() const { return model_.GetBackgroundCGName(); }
    int32_t GetBarLength() const { return barLength_; }
    int32_t ComputeBarLength() const;

    std::shared_ptr<CGUIComponent> GetBackground() const { return background_; }
    std::shared_ptr<CGUIComponent> GetPrevButton() const { return prevButton_; }
    std::shared_ptr<CGUIComponent> GetNextButton() const { return nextButton_; }
    std::shared_ptr<CGUIComponent> GetBar() const { return bar_; }

    static constexpr int32_t kMinimumBarLength = 16;

protected:
    void OnModelLoaded() override;
    // The position and rate the view last told the program of become the loaded ones.
    void Grow(int32_t dx, int32_t dy) override;
    void RebuildIfChanged() override;

private:
    void SetOrientation(bool vertical);
    void UpdateButton(CGUIComponent& member, int32_t size, const std::string& cgName,
                      const std::string& flatName, const CGUIPlainCG (&plain)[4]);
    void UpdateBar();
    void UpdateBackground();
    void Refresh(const SPartsDrawState& state);
    void PlaceMembers();
    int32_t CursorAlong() const;

    bool vertical_ = true;
    std::shared_ptr<CGUIComponent> background_;
    std::shared_ptr<CGUIComponent> prevButton_;
    std::shared_ptr<CGUIComponent> nextButton_;
    std::shared_ptr<CGUIComponent> bar_;
    int32_t dragCursor_ = 0;
    float dragRate_ = 0.0f;
    int32_t lastPosition_ = 0;
    float lastRate_ = 0.0f;
    int32_t barLength_ = 0;
    CGUIPlainCG prevPlain_[4];
    CGUIPlainCG nextPlain_[4];
};

}  // namespace partsengine
