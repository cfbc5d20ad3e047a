// The menu bar as an overlay at the top of the client area: it slides down in
// full screen in timed steps, opens its pop-ups, and answers hit tests; the view
// draws it from this layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mainsystem/menu_model.h"

namespace mainwindow {

struct SMenuRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CMenuOverlay {
public:
    static constexpr std::uint32_t kSlideDuration = 150;
    static constexpr int kBarHeight = 24;
    static constexpr int kItemHeight = 24;
    static constexpr int kSeparatorHeight = 8;
    static constexpr int kPadding = 12;

    explicit CMenuOverlay(std::function<std::uint32_t()> clock);
    virtual ~CMenuOverlay() = default;

    // Refused while a menu is open. With `slide` the bar comes down from above
    // the client area over kSlideDuration; otherwise it is shown at once.
    bool Open(std::shared_ptr<CMenu> menu, int width, bool slide);
    void Close();
    bool IsOpen() const { return menu_ != nullptr; }
    bool IsSliding() const { return IsOpen() && !shownFully_; }
    bool IsShownFully() const { return shownFully_; }

    // One step of the slide; a cursor below the bar closes the menu before it is
    // fully shown.
    void Step(int cursorY);
    // The menu closes as soon as the cursor leaves the bar downwards, unless a
    // pop-up is open (the cursor is on its way into it).
    void CheckCursorLeft(int cursorY);

    // The bar's top edge in client pixels: negative while it slides in.
    int GetTop() const { return top_; }
    int GetBottom() const { return top_ + kBarHeight; }
    const std::shared_ptr<CMenu>& GetMenu() const { return menu_; }

    std::vector<SMenuRect> BarRects() const;
    int HitBar(int x, int y) const;
    int GetOpenPopup() const { return openPopup_; }
    // Rectangles of the open pop-up's items, separators included.
    std::vector<SMenuRect> PopupRects() const;
    int HitPopupItem(int x, int y) const;
    int GetSelectedItem() const { return selectedItem_; }

    // A click at a client point: opens a pop-up of the bar, chooses an enabled
    // item (the menu closes and the command is answered), or closes the menu when
    // it falls outside. 0 when no command was chosen.
    int Click(int x, int y);
    // Escape, arrows and Return; the chosen command or 0.
    int Key(int virtualKey);

private:
    void SelectNextItem(int step);

    std::function<std::uint32_t()> clock_;
    std::shared_ptr<CMenu> menu_;
    int width_ = 0;
    int top_ = 0;
    std::uint32_t slideStart_ = 0;
    bool shownFully_ = false;
    int openPopup_ = -1;
    int selectedItem_ = -1;
};

// Width in pixels of a label drawn in the overlay's half-width cells.
int MenuTextWidth(const std::string& label);

}  // namespace mainwindow
