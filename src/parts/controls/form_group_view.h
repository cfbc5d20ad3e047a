// A form group: stacks its child forms in depth by their order, brings a
// focused form to the front, lays docked forms out in the columns of their
// table lists, snaps a list to a screen edge when a form is dragged there by
// its title bar, and docks a form dropped by its grip onto another's edge.
#pragma once

#include <cstdint>
#include <memory>

#include "parts/controls/form_group_model.h"
#include "parts/controls/gui_model_view.h"

namespace partsengine {

// What the group asks of a form it arranges; the form's view answers.
class IGroupedForm {
public:
    enum : int32_t { kDragNone = 0, kDragTitleBar = 1, kDragDockingGrip = 2 };
    enum : int32_t { kEdgeNone = 0, kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeBottom = 4 };

    // "最小サイズ" width.
    virtual int32_t GetMinimumWidth() const = 0;
    // Clamped to the form's minimum and maximum.
    virtual void SetFormSize(int32_t width, int32_t height) = 0;
    // The member the form is being dragged by.
    virtual int32_t GetDragPart() const = 0;
    // The edge area under the cursor.
    virtual int32_t GetEdgeUnderCursor() const = 0;

protected:
    ~IGroupedForm() = default;
};

class CGUIFormGroupView : public CGUIModelView<CGUIFormGroupModel, EDefinedCreated::kRaised> {
public:
    explicit CGUIFormGroupView(CGUIComponent& owner);

    // Which edges of a docked form may be resized; all four for a form no list holds.
    void GetFreeEdges(int32_t form, bool& top, bool& bottom, bool& left, bool& right) const;
    std::shared_ptr<CGUIComponent> GetTableHeadForm(int32_t form) const;
    std::shared_ptr<CGUIComponent> GetColumnHeadForm(int32_t form) const;
    int32_t GetCellCount(int32_t list, int32_t column) const { return model_.GetFormCount(list, column); }

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    void OnDescendantEvent(CGUIComponent& child, IEventSender* sender, IEventArgs& args) override;
    int32_t GetSize(int32_t& width, int32_t& height, int32_t) const override { return width = height = 0; }

private:
    void LayOut();
    std::shared_ptr<CGUIComponent> FindForm(int32_t number) const;

    float draggedX_ = 0;
    float draggedY_ = 0;
    bool recordedSnap_[4] = {false, false, false, false};
};

// A component's view as a form the group can arrange; null for other parts.
IGroupedForm* AsGroupedForm(CGUIComponent& part);

}  // namespace partsengine
