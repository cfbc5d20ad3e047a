// A form: a window inside the parts tree with a caption that moves it, folds
// it on a double click and carries an icon to dock it by, a close button,
// four edge grips that resize it, and a client area that clips and scrolls
// its layout box content. Closing takes two frames and asks the program
// with Closing, which it may cancel.
#pragma once

#include <cstdint>
#include <memory>

#include "parts/controls/form_group_view.h"
#include "parts/controls/form_model.h"
#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CGUIPanelView;
class CGUIScrollbarView;
class CGUIButtonView;
class CGUIFormGroupView;

class CGUIFormView : public CGUIModelView<CGUIFormModel, EDefinedCreated::kRaised>, public IGroupedForm {
public:
    // The inner parts, in the order they are made.
    enum EInner : int32_t {
        kFramePanel,
        kClientPanel,
        kTitle,
        kVerticalScrollbar,
        kHorizontalScrollbar,
        kCaption,
        kCloseButton,
        kLeftGrip,
        kRightGrip,
        kTopGrip,
        kBottomGrip,
        kIcon,
        kLinkLine,
        kVerticalHighlight,
        kHorizontalHighlight,
        kInnerCount,
    };

    explicit CGUIFormView(CGUIComponent& owner);
    ~CGUIFormView() override;

    const std::shared_ptr<CGUIComponent>& GetInner(EInner which) const { return inner_[which]; }
    // The inner part that began the last drag and the one that took the last
    // drop; null until there was one.
    CGUIComponent* GetDragSource() const { return dragSource_; }
    CGUIComponent* GetDropTarget() const { return dropTarget_; }
    // The client panel's own parts view, for the program's sprite operations.
    CGUIPartsView* GetClientPartsView() const;
    CGUIScrollbarView* GetVerticalScrollbar() const;
    CGUIScrollbarView* GetHorizontalScrollbar() const;
    // The first child whose view is a layout box; null without one.
    std::shared_ptr<CGUIComponent> FindContent() const;

    // What the form group asks.
    int32_t GetMinimumWidth() const override { return model_.minWidth; }
    void SetFormSize(int32_t width, int32_t height) override { model_.SetSize(width, height); }
    int32_t GetDragPart() const override;
    int32_t GetEdgeUnderCursor() const override;

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    // The frame panel takes the focus.
    void SetFocus(bool on) override;
    // Width and displayed height.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    // The grips and the edge highlights come last, so that the layers' input
    // finds them above the form's other parts.
    void ForEachMember(const std::function<void(CGUIComponent&)>& visit) const override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

private:
    // The inner part an event came from, through the inner parts of nested
    // controls; kInnerCount for none of them.
    int32_t InnerOf(IEventSender* sender) const;
    CGUIComponent& Inner(EInner which) const { return *inner_[which]; }
    CGUIPanelView* PanelOf(EInner which) const;
    void Rebuild();
    void BuildIcon();
    void LayOut();
    void LayOutClientArea();
    void UpdateGripVisibility();
    bool IsActive() const;
    CGUIFormGroupView* GetGroup() const;
    // The table head and column head of the form's table list; the form
    // itself outside a group.
    std::shared_ptr<CGUIComponent> TableHead() const;
    std::shared_ptr<CGUIComponent> ColumnHead() const;
    bool SnapBottom() const;
    bool SnapRight() const;
    void OnMouseOnCursor(int32_t x, int32_t y);
    void OnWheel(int32_t forward, int32_t backward);
    void OnDragBegin(int32_t inner);
    void OnDraging(int32_t inner, const SDragingEventArgs& args);
    void OnDragEnd();
    void OnLeftTrigger(int32_t inner);

    std::shared_ptr<CGUIComponent> inner_[kInnerCount];
    CGUIComponent* dragSource_ = nullptr;
    CGUIComponent* dropTarget_ = nullptr;
    int32_t startX_ = 0;
    int32_t startY_ = 0;
    int32_t startWidth_ = 0;
    int32_t startHeight_ = 0;
    bool edgeLeft_ = false;
    bool edgeRight_ = false;
    bool edgeTop_ = false;
    bool edgeBottom_ = false;
    // The size the client panel was given last, which clips the content.
    int32_t clientWidth_ = 1;
    int32_t clientHeight_ = 1;
};

}  // namespace partsengine
