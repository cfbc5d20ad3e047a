/*
 * Arranges the forms that are children of a form group. When a visible group updates, child order
 * becomes depth, hidden forms leave their table lists, and each list's forms are placed column by
 * column from its head form or a snapped screen edge. Events from the forms change the model and
 * the child order: focus reorders, a title bar drag sets snap flags, a grip drop docks. The next
 * layout turns those changes into positions, so the handlers leave the rest of the list alone.
 */
#include "parts/controls/form_group_view.h"

#include <algorithm>

#include "parts/controls/dump_text.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"
#include "parts/core/projection.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

// A dragged title bar this close to a screen edge snaps its list there.
constexpr int32_t kSnapDistance = 30;

// The highest depth in the subtree, the part itself included. The depth count ends the recursion
// on a damaged tree.
int32_t MaxGlobalZ(CGUIComponent& part, int32_t depth = 0)
{
    int32_t z = part.GetGlobalZ();
    if (depth < kMaxPartsDepth) {
        part.ForEachChild([&](CGUIComponent& child) { z = std::max(z, MaxGlobalZ(child, depth + 1)); });
    }
    return z;
}

// Screen size in layout units: pixels divided by the display scale, so 1280 pixels at scale 2 give
// 640.
float ScreenWidth()
{
    return static_cast<float>(GetPartsScreenWidth()) / GetPartsDisplayScale();
}

float ScreenHeight()
{
    return static_cast<float>(GetPartsScreenHeight()) / GetPartsDisplayScale();
}

}  // namespace

// IGroupedForm is no base of CGUIView, so a static cast can't lead from one to the other; the
// dynamic cast looks across the object and may still give null.
IGroupedForm* AsGroupedForm(CGUIComponent& part)
{
    CGUIView* view = part.GetView();
    if (view == nullptr || view->GetPartsType(1) != kControlForm) {
        return nullptr;
    }
    return dynamic_cast<IGroupedForm*>(view);
}

CGUIFormGroupView::CGUIFormGroupView(CGUIComponent& owner) : CGUIModelView(kControlFormGroup, owner)
{
    MuteEvents(kInnerValueEvents);
}

// Zero stands for no form, and the number of another kind of part gives null as well, so callers
// can use AsGroupedForm on a found form without a further check.
std::shared_ptr<CGUIComponent> CGUIFormGroupView::FindForm(int32_t number) const
{
    CPartsRegistry* registry = owner_.GetRegistry();
    auto part = registry != nullptr && number != 0 ? registry->FindComponent(number) : nullptr;
    return part && AsGroupedForm(*part) != nullptr ? part : nullptr;
}

// An edge shared with the form above or the column to the left is not free. A snapped edge is tied
// to the screen, and the edge opposite is freed for it: in a list snapped to the bottom, the top
// is free even below another form.
void CGUIFormGroupView::GetFreeEdges(int32_t form, bool& top, bool& bottom, bool& left, bool& right) const
{
    top = bottom = left = right = true;
    const CGUIFormGroupModel::CTableList* list = model_.Find(form);
    if (list == nullptr) {
        return;
    }
    const auto position = list->GetPosition(form);
    top = !position.formAbove;
    left = !position.columnLeft;
    if (list->snapTop) {
        top = false;
    } else if (list->snapBottom) {
        top = true;
        bottom = false;
    }
    if (list->snapLeft) {
        left = false;
    } else if (list->snapRight) {
        left = true;
        right = false;
    }
}

std::shared_ptr<CGUIComponent> CGUIFormGroupView::GetTableHeadForm(int32_t form) const
{
    return FindForm(model_.GetTableHead(form));
}

std::shared_ptr<CGUIComponent> CGUIFormGroupView::GetColumnHeadForm(int32_t form) const
{
    return FindForm(model_.GetColumnHead(form));
}

int32_t CGUIFormGroupView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    memberSet_->UpdateMouseOnCursor();
    if (state.visible) {
        LayOut();
    }
    memberSet_->Update(elapsed, elapsed, state, dx, dy);
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

void CGUIFormGroupView::LayOut()
{
    CPartsRegistry* registry = owner_.GetRegistry();
    if (registry == nullptr) {
        return;
    }
    // Depth by the child list: each form above the whole subtree of the one before.
    int64_t z = 1;
    std::vector<int32_t> visible;
    const std::vector<int32_t> children = owner_.Model().children;
    for (int32_t number : children) {
        auto form = FindForm(number);
        if (!form) {
            continue;
        }
        form->Model().z = SaturateToInt32(z);
        // Leaves room for this form's whole subtree: if that rises 5 above a first form at 1, the
        // next form gets 1 + 5 + 10 = 16.
        z += int64_t{MaxGlobalZ(*form)} - form->GetGlobalZ() + 10;
        if (form->Model().shown && form->Model().shownInEditor) {
            visible.push_back(number);
        } else {
            // A hidden form gives up its place, so the layout below doesn't reserve room for it.
            model_.RemoveForm(number);
        }
    }
    model_.SyncVisibleForms(visible, *registry);

    const float screenWidth = ScreenWidth(), screenHeight = ScreenHeight();
    for (const CGUIFormGroupModel::CTableList& list : model_.tables) {
        if (list.columns.empty() || list.columns.front().empty()) {
            continue;
        }
        std::vector<int32_t> widths;
        int64_t tableWidth = 0, tableHeight = 0;
        for (const auto& column : list.columns) {
            int32_t width = 0;
            int64_t height = 0;
            for (size_t i = 0; i < column.size(); ++i) {
                auto form = FindForm(column[i]);
                if (!form) {
                    continue;
                }
                // The top form's own width rules the column; the forms below can only widen it by
                // their minimum. A head 200 wide over a form with a minimum of 250 gives 250.
                if (i == 0) {
                    width = form->GetView()->GetWidth(1);
                } else {
                    width = std::max(width, AsGroupedForm(*form)->GetMinimumWidth());
                }
                height += form->GetView()->GetHeight(1);
            }
            widths.push_back(width);
            tableWidth += width;
            tableHeight = std::max(tableHeight, height);
        }
        auto head = FindForm(list.columns.front().front());
        float x0 = list.snapLeft ? 0.0f : head ? head->GetPosX() : 0.0f;
        float y0 = list.snapTop ? 0.0f : head ? head->GetPosY() : 0.0f;
        // Right and bottom need the table's full size first, and they win over left and top if
        // both flags are set.
        if (list.snapRight) {
            x0 = screenWidth - static_cast<float>(tableWidth);
        }
        if (list.snapBottom) {
            y0 = screenHeight - static_cast<float>(tableHeight);
        }
        float x = x0;
        for (size_t c = 0; c < list.columns.size(); ++c) {
            float y = y0;
            for (int32_t number : list.columns[c]) {
                auto form = FindForm(number);
                if (!form) {
                    continue;
                }
                form->SetPos(x, y);
                AsGroupedForm(*form)->SetFormSize(widths[c], form->GetView()->GetHeight(1));
                // The height is read back after SetFormSize, which clamps, so the next form starts
                // where this one ends.
                y += static_cast<float>(form->GetView()->GetHeight(1));
            }
            x += static_cast<float>(widths[c]);
        }
    }
}

void CGUIFormGroupView::OnDescendantEvent(CGUIComponent& child, IEventSender*, IEventArgs& args)
{
    IGroupedForm* form = AsGroupedForm(child);
    if (form == nullptr) {
        return;
    }
    const int32_t number = child.GetNumber();
    const int32_t code = args.GetEventCode();
    const bool drag =
        code == kEventDragBegin || code == kEventDraging || code == kEventDragged || code == kEventDragEnd;
    if (drag && !child.GetView()->IsFocused()) {
        return;
    }
    switch (code) {
        case kEventFocus:
            // LayOut gives later children the higher depth, so the end of the list is the front.
            owner_.Model().MoveChildNumber(number, static_cast<int32_t>(owner_.Model().children.size()));
            break;
        case kEventDragBegin:
            if (form->GetDragPart() == IGroupedForm::kDragTitleBar) {
                recordedSnap_[0] = model_.GetSnapTop(number);
                recordedSnap_[1] = model_.GetSnapBottom(number);
                recordedSnap_[2] = model_.GetSnapLeft(number);
                recordedSnap_[3] = model_.GetSnapRight(number);
            }
            break;
        case kEventDraging: {
            const auto& draging = static_cast<SDragingEventArgs&>(args);
            if (draging.cursorLost || form->GetDragPart() != IGroupedForm::kDragTitleBar) {
                break;
            }
            const float x = static_cast<float>(draging.x), y = static_cast<float>(draging.y);
            // With a distance of 30, position 30 still snaps and 31 does not; on a screen 600 high
            // the bottom snaps from 570 on. The flags are set anew each time, so dragging away
            // from the edge releases the list.
            model_.SetSnapFlagsFor(number, y < kSnapDistance + 1, y >= ScreenHeight() - kSnapDistance,
                                   x < kSnapDistance + 1, x >= ScreenWidth() - kSnapDistance);
            draggedX_ = child.GetPosX();
            draggedY_ = child.GetPosY();
            break;
        }
        case kEventDragged: {
            if (form->GetDragPart() != IGroupedForm::kDragDockingGrip) {
                break;
            }
            const auto& dragged = static_cast<SDraggedEventArgs&>(args);
            CPartsRegistry* registry = owner_.GetRegistry();
            auto target =
                registry != nullptr && dragged.number > 0 ? registry->FindComponent(dragged.number) : nullptr;
            // A drop on no part, or on the dragged form itself, leaves the docking as it was.
            if (!target || target.get() == &child) {
                break;
            }
            if (IGroupedForm* onto = AsGroupedForm(*target)) {
                // The target answers with the edge its own drop event recorded, so it has to
                // receive that event first.
                switch (onto->GetEdgeUnderCursor()) {
                    case IGroupedForm::kEdgeLeft:
                        model_.DockLeftOf(target->GetNumber(), number);
                        break;
                    case IGroupedForm::kEdgeRight:
                        model_.DockRightOf(target->GetNumber(), number);
                        break;
                    case IGroupedForm::kEdgeTop:
                        model_.DockAbove(target->GetNumber(), number);
                        break;
                    case IGroupedForm::kEdgeBottom:
                        model_.DockBelow(target->GetNumber(), number);
                        break;
                    default:
                        break;
                }
            } else {
                model_.RemoveForm(number);
                float gx = 0, gy = 0;
                owner_.GetScreenPos(gx, gy);
                child.SetPos(static_cast<float>(dragged.x) - gx, static_cast<float>(dragged.y) - gy);
            }
            break;
        }
        case kEventDragEnd: {
            const auto& end = static_cast<SDragEndEventArgs&>(args);
            // Cancelling gives back the snap flags taken at drag begin. A lost cursor instead
            // returns the form to the position noted at the last title bar drag event that still
            // had the cursor.
            if (end.cancelled && !end.cursorLost) {
                model_.SetSnapFlagsFor(number, recordedSnap_[0], recordedSnap_[1], recordedSnap_[2],
                                       recordedSnap_[3]);
            } else if (end.cursorLost && form->GetDragPart() == IGroupedForm::kDragTitleBar) {
                child.SetPos(draggedX_, draggedY_);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace partsengine
