// Parts type 5: a vertical list of text rows with a selected row, a row under the cursor and a
// vertical scroll bar on its right edge. Clicks select and report "Selected", the wheel scrolls by three
// rows; the combo box drives the same view as its drop-down list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/controls/gui_model_view.h"
#include "parts/controls/list_box_model.h"

namespace partsengine {

class CGUIScrollbarView;

class CGUIListBoxView : public CGUIModelView<CGUIListBoxModel> {
public:
    // Width of the scroll bar member, and the least height the members are built for.
    static constexpr int32_t kBarWidth = 16;
    static constexpr int32_t kMinimumBuildHeight = 64;

    explicit CGUIListBoxView(CGUIComponent& owner);

    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

    // The scroll bar goes to the row (within its range); the model keeps the row as given.
    void SetScrollPos(int32_t row);
    // Keyboard movement: the row under the cursor becomes the row, held inside the rows, and the list
    // scrolls until it shows.
    void SetCursorRow(int32_t row);
    // Selects the row (held inside the rows), scrolls it into view on the next frame and reports
    // "Selected" at once, also when nothing changed.
    void SelectRow(int32_t row);

    int32_t GetHoverRow() const { return hoverRow_; }
    bool IsKeyboardMode() const { return keyboardMode_; }
    // The row height the view lays out with: a stored height below 1 counts as 1.
    int32_t GetLayoutRowHeight() const;
    // The scroll bar member, made a vertical scroll bar when it is not one yet.
    CGUIScrollbarView* ScrollBar();

    std::shared_ptr<CGUIComponent> GetBackground() const { return background_; }
    std::shared_ptr<CGUIComponent> GetSelectionHighlight() const { return selection_; }
    std::shared_ptr<CGUIComponent> GetHoverHighlight() const { return hover_; }
    std::shared_ptr<CGUIComponent> GetScrollBarMember() const { return bar_; }
    const std::vector<std::shared_ptr<CGUIComponent>>& GetRowMembers() const { return rows_; }

protected:
    void OnModelLoaded() override;
    void Grow(int32_t dx, int32_t dy) override;
    void RebuildIfChanged() override;
    void ConfigureMembers() override;

private:
    void BuildRows(int32_t count, int32_t height);
    void BuildHighlight(CGUIComponent& member, int32_t green, int32_t blue);
    void BuildBackground(int32_t height);
    void UpdateHoverRow(int32_t ox, int32_t oy, int32_t position);
    void CopyOwnerSettings(bool selectionShown, bool hoverShown);
    void OnMouseClick(const IEventArgs& args);
    int32_t ScrollPosition();

    int32_t hoverRow_ = -1;
    int32_t lastSelection_ = -1;
    std::shared_ptr<CGUIComponent> background_;
    std::shared_ptr<CGUIComponent> selection_;
    std::shared_ptr<CGUIComponent> hover_;
    std::shared_ptr<CGUIComponent> bar_;
    std::vector<std::shared_ptr<CGUIComponent>> rows_;
    bool scrollToSelection_ = false;
    bool keyboardMode_ = false;
};

}  // namespace partsengine
