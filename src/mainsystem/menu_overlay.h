// A menu bar of our own: its titles, the pop-up that one of them opens, the
// item under the pointer or chosen by the keys, and the slide of the
// full-screen panel that carries it. Pure layout and state in the bar's own
// pixels (the panel's: a caption above the bar where there is one); the window
// shows it in the band above its client area or in the full-screen panel, and
// each pop-up in a window of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainsystem/menu_model.h"

namespace mainwindow {

struct SMenuRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SMenuRect&) const = default;
};

// An item's text taken apart: the label as shown (access marks removed), the
// key hint after the tab, and the access key ('A'-'Z', '0'-'9'; 0 for none)
// with its byte offset in the label.
struct SMenuText {
    std::string label;
    std::string hint;
    int accessKey = 0;
    std::size_t accessOffset = std::string::npos;
};
SMenuText SplitMenuText(const std::string& text);

// Width in pixels of Shift_JIS text in the menu's face (fixed pitch: a
// double-byte character is two cells).
int MenuTextWidth(const std::string& label);

class CMenuOverlay {
public:
    static constexpr std::uint32_t kSlideDuration = 150;
    static constexpr int kFontPixels = 14;
    static constexpr int kCellWidth = kFontPixels / 2;
    static constexpr int kBarHeight = 22;
    static constexpr int kItemHeight = 22;
    static constexpr int kSeparatorHeight = 9;
    static constexpr int kPadding = 8;
    // The column of check and radio marks before an item's label.
    static constexpr int kCheckWidth = 22;
    static constexpr int kHintGap = 32;
    // The window menu's box at the bar's left.
    static constexpr int kSystemBoxWidth = 26;

    explicit CMenuOverlay(std::function<std::uint32_t()> clock);
    virtual ~CMenuOverlay() = default;

    // Shows the bar of `menu`, `width` pixels wide, with the window menu
    // `system` as its first title when given (at the bar's left, or as the
    // caption's icon where there is a caption), under `captionHeight` rows of
    // caption. With `slide` the panel comes down from above over
    // kSlideDuration; otherwise it is shown at once. Refused while open.
    bool Open(std::shared_ptr<CMenu> menu, int width, bool slide, std::shared_ptr<CMenu> system = nullptr,
              int captionHeight = 0);
    void Close();
    bool IsOpen() const { return menu_ != nullptr; }
    bool IsSliding() const { return IsOpen() && !shownFully_; }
    bool IsShownFully() const { return shownFully_; }

    // One step of the slide; a cursor below the panel closes it before it is
    // fully shown. Cursor rows count from the panel's resting place.
    void Step(int cursorY);
    // The panel closes as soon as the cursor leaves it downwards, unless a
    // pop-up is open (the cursor is on its way into it).
    void CheckCursorLeft(int cursorY);

    // The panel's top edge: negative while it slides in.
    int GetTop() const { return top_; }
    int GetHeight() const { return captionHeight_ + kBarHeight; }
    int GetBottom() const { return top_ + GetHeight(); }
    int GetWidth() const { return width_; }
    int GetCaptionHeight() const { return captionHeight_; }
    // The window's width changed.
    void SetWidth(int width) { width_ = width; }
    const std::shared_ptr<CMenu>& GetMenu() const { return menu_; }

    // The bar has the keyboard (Alt, F10) or a pop-up is open: keys and
    // clicks are the menu's until it lets them go.
    bool IsActive() const { return active_; }
    // Gives the bar the keyboard with its first menu title marked.
    void Activate();
    // Closes a pop-up and gives the keyboard back; the bar stays.
    void Deactivate();

    // The titles: the window menu first when there is one, then the bar's.
    int TitleCount() const;
    const SMenuItem& Title(int index) const;
    bool IsSystemTitle(int index) const { return system_ != nullptr && index == 0; }
    std::vector<SMenuRect> BarRects() const;
    int HitBar(int x, int y) const;
    // The title under the pointer, or the one the keys are on; -1 for none.
    int GetHotTitle() const { return hotTitle_; }
    int GetOpenPopup() const { return openPopup_; }
    const CMenu* GetOpenMenu() const;
    void OpenPopup(int title);
    // Where the open pop-up lies, in the panel's pixels (it hangs below the
    // bar, under its title); empty when none is open.
    SMenuRect PopupFrame() const;
    // The open pop-up's items, separators included, in the panel's pixels.
    std::vector<SMenuRect> PopupRects() const;
    int HitPopupItem(int x, int y) const;
    // The point lies on the open pop-up, which covers what is below it.
    bool InPopup(int x, int y) const;
    int GetSelectedItem() const { return selectedItem_; }

    // The pointer at a panel point: marks the title or the item under it, and
    // while a pop-up is open a title under it opens its own pop-up.
    void Hover(int x, int y);
    // The pointer left the bar and the pop-up: a title marked only by hover
    // loses its mark.
    void Leave();
    // A click at a panel point: opens or closes a title's pop-up, chooses an
    // enabled item (the pop-up closes and its command is answered), or lets the
    // keyboard go when it falls outside. 0 when no command was chosen.
    int Click(int x, int y);
    // Escape, arrows, Return and the access letters while active; the chosen
    // command or 0.
    int Key(int virtualKey);
    // Alt+letter, or a letter while active: in an open pop-up the item whose
    // text marks it is chosen, else the title that marks it opens. False when
    // nothing marks the letter; the chosen command (or 0) in `command`.
    bool AccessKey(int letter, int& command);

private:
    int Choose(int item);
    void SelectNextItem(int step);
    void MoveTitle(int step);

    std::function<std::uint32_t()> clock_;
    std::shared_ptr<CMenu> menu_;
    std::shared_ptr<CMenu> system_;
    // The window menu's title: a box without text.
    SMenuItem systemTitle_;
    int width_ = 0;
    int captionHeight_ = 0;
    int top_ = 0;
    std::uint32_t slideStart_ = 0;
    bool shownFully_ = false;
    bool active_ = false;
    // The hot title came from the keys (it stays when the pointer leaves).
    bool keyboardHot_ = false;
    int hotTitle_ = -1;
    int openPopup_ = -1;
    int selectedItem_ = -1;
};

}  // namespace mainwindow
