/*
 * Keeps the state of a menu bar with at most one open pop-up and turns pointer and key input into
 * a command number. Rectangles are worked out afresh from the menus' items on request, so hit
 * tests and painting share one layout. Hover, Click, Key and AccessKey move three indices (hot
 * title, open pop-up, selected item, with -1 for none), and a command comes out through Choose
 * alone. After a sliding Open, Step has to be called repeatedly until the panel rests.
 */
#include "mainsystem/menu_overlay.h"

#include <algorithm>

#include "base/string_util.h"
#include "platform/window_messages.h"

namespace mainwindow {

namespace {

// Letters fold to upper case because a letter's virtual key code is its capital: 'f' gives 102 -
// 97 + 65 = 70, the code of 'F'. What is neither letter nor digit gives 0, read as no key.
int ToAccessKey(char c)
{
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 'A';
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return c;
    }
    return 0;
}

// A pop-up nested in a pop-up fails this test as a separator does: the arrow keys step over it and
// a click on it yields no command.
bool IsChoosable(const SMenuItem& item)
{
    return item.kind == SMenuItem::Kind::Command && !item.disabled;
}

}  // namespace

SMenuText SplitMenuText(const std::string& text)
{
    SMenuText parts;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A trail byte can itself lie in the lead-byte range. Copying the pair whole keeps it from
        // being read as a new lead that would swallow a following "&" or tab.
        if (common::IsSJISLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
            parts.label += c;
            parts.label += text[++i];
            continue;
        }
        if (c == '\t') {
            parts.hint = text.substr(i + 1);
            break;
        }
        // "&&" stands for a plain "&"; otherwise the mark is dropped, and the first one before a
        // letter or digit sets the key. "E&xit\tAlt+F4" gives label "Exit", key 'X' at offset 1
        // and hint "Alt+F4".
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                parts.label += '&';
                ++i;
            } else if (i + 1 < text.size() && parts.accessKey == 0 && ToAccessKey(text[i + 1]) != 0) {
                parts.accessKey = ToAccessKey(text[i + 1]);
                parts.accessOffset = parts.label.size();
            }
            continue;
        }
        parts.label += c;
    }
    return parts;
}

int MenuTextWidth(const std::string& label)
{
    int width = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (common::IsSJISLeadByte(static_cast<unsigned char>(label[i])) && i + 1 < label.size()) {
            ++i;
            width += 2 * CMenuOverlay::kCellWidth;
        } else {
            width += CMenuOverlay::kCellWidth;
        }
    }
    return width;
}

CMenuOverlay::CMenuOverlay(std::function<std::uint32_t()> clock) : clock_(std::move(clock)) {}

bool CMenuOverlay::Open(std::shared_ptr<CMenu> menu, int width, bool slide, std::shared_ptr<CMenu> system,
                        int captionHeight)
{
    if (IsOpen() || !menu) {
        return false;
    }
    menu_ = std::move(menu);
    system_ = std::move(system);
    // Wrapping the window menu in an item of its own lets Title, OpenPopup and GetOpenMenu treat
    // it like a title of the bar.
    systemTitle_ = SMenuItem();
    systemTitle_.kind = SMenuItem::Kind::Popup;
    systemTitle_.popup = system_;
    width_ = width;
    captionHeight_ = std::max(0, captionHeight);
    active_ = false;
    keyboardHot_ = false;
    hotTitle_ = -1;
    openPopup_ = -1;
    selectedItem_ = -1;
    slideStart_ = clock_();
    shownFully_ = !slide;
    // GetHeight reads captionHeight_, so the start position must be set after it. The panel begins
    // wholly above its resting place.
    top_ = slide ? -GetHeight() : 0;
    return true;
}

void CMenuOverlay::Close()
{
    menu_.reset();
    system_.reset();
    systemTitle_ = SMenuItem();
    shownFully_ = false;
    active_ = false;
    keyboardHot_ = false;
    hotTitle_ = -1;
    openPopup_ = -1;
    selectedItem_ = -1;
}

void CMenuOverlay::Step(int cursorY)
{
    if (!IsSliding()) {
        return;
    }
    // Unsigned subtraction keeps the elapsed time right when the clock wraps past its largest
    // value.
    const std::uint32_t elapsed = clock_() - slideStart_;
    if (elapsed < kSlideDuration) {
        // Halfway through, a 22-pixel panel stands at 75 * 22 / 150 - 22 = -11, so its bottom is
        // at 11 and a cursor from row 13 on closes it.
        top_ = static_cast<int>(elapsed) * GetHeight() / static_cast<int>(kSlideDuration) - GetHeight();
        if (cursorY > GetBottom() + 1) {
            Close();
        }
        return;
    }
    top_ = 0;
    shownFully_ = true;
}

// The bottom edge is exclusive and one row more is tolerated: with the bottom at 22, rows 22 and
// 23 keep the panel and row 24 closes it.
void CMenuOverlay::CheckCursorLeft(int cursorY)
{
    if (IsOpen() && openPopup_ < 0 && cursorY > GetBottom() + 1) {
        Close();
    }
}

void CMenuOverlay::Activate()
{
    if (!IsOpen() || TitleCount() == 0) {
        return;
    }
    active_ = true;
    keyboardHot_ = true;
    hotTitle_ = IsSystemTitle(0) && TitleCount() > 1 ? 1 : 0;
}

void CMenuOverlay::Deactivate()
{
    active_ = false;
    keyboardHot_ = false;
    hotTitle_ = -1;
    openPopup_ = -1;
    selectedItem_ = -1;
}

int CMenuOverlay::TitleCount() const
{
    if (!menu_) {
        return 0;
    }
    return static_cast<int>(menu_->Items().size()) + (system_ ? 1 : 0);
}

// The index must lie in 0 to TitleCount() - 1, as it is not checked here. With a window menu,
// index 1 is the first item of the bar's own menu.
const SMenuItem& CMenuOverlay::Title(int index) const
{
    if (system_) {
        if (index == 0) {
            return systemTitle_;
        }
        --index;
    }
    return menu_->Items()[static_cast<std::size_t>(index)];
}

// One rectangle per title, in title order, so an index here is also a title index. A four-cell
// label takes 4 * 7 + 16 = 44 pixels. The caption's icon does not advance `left`, so the first
// title below it still starts at 0.
std::vector<SMenuRect> CMenuOverlay::BarRects() const
{
    std::vector<SMenuRect> rects;
    int left = 0;
    for (int i = 0; i < TitleCount(); ++i) {
        if (IsSystemTitle(i) && captionHeight_ > 0) {
            // Under a caption the window menu is the caption's icon.
            rects.push_back({0, 0, captionHeight_, captionHeight_});
            continue;
        }
        const int width = IsSystemTitle(i) ? kSystemBoxWidth
                                           : MenuTextWidth(SplitMenuText(Title(i).text).label) + 2 * kPadding;
        rects.push_back({left, captionHeight_, left + width, captionHeight_ + kBarHeight});
        left += width;
    }
    return rects;
}

int CMenuOverlay::HitBar(int x, int y) const
{
    const std::vector<SMenuRect> rects = BarRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].Contains(x, y)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const CMenu* CMenuOverlay::GetOpenMenu() const
{
    if (openPopup_ < 0 || openPopup_ >= TitleCount()) {
        return nullptr;
    }
    return Title(openPopup_).popup.get();
}

// A title without a pop-up changes nothing, so one already open stays. The selection is cleared,
// which is why callers that want an item marked select it afterwards.
void CMenuOverlay::OpenPopup(int title)
{
    if (!IsOpen() || title < 0 || title >= TitleCount() || !Title(title).popup) {
        return;
    }
    active_ = true;
    hotTitle_ = title;
    openPopup_ = title;
    selectedItem_ = -1;
}

SMenuRect CMenuOverlay::PopupFrame() const
{
    const CMenu* menu = GetOpenMenu();
    if (menu == nullptr) {
        return {};
    }
    int label = 0;
    int hint = 0;
    int height = 0;
    for (const SMenuItem& item : menu->Items()) {
        const SMenuText text = SplitMenuText(item.text);
        label = std::max(label, MenuTextWidth(text.label));
        hint = std::max(hint, MenuTextWidth(text.hint));
        height += item.kind == SMenuItem::Kind::Separator ? kSeparatorHeight : kItemHeight;
    }
    // A widest label of 70 pixels and a widest hint of 42 give 22 + 70 + 32 + 42 + 16 = 182.
    // PaintPopup places its columns by the same sums, so both must change together.
    const int width = kCheckWidth + label + (hint > 0 ? kHintGap + hint : 0) + 2 * kPadding;
    const SMenuRect title = BarRects()[static_cast<std::size_t>(openPopup_)];
    // Two pixels of border around the items.
    return {title.left, title.bottom, title.left + width + 4, title.bottom + height + 4};
}

std::vector<SMenuRect> CMenuOverlay::PopupRects() const
{
    std::vector<SMenuRect> rects;
    const CMenu* menu = GetOpenMenu();
    if (menu == nullptr) {
        return rects;
    }
    const SMenuRect frame = PopupFrame();
    int top = frame.top + 2;
    for (const SMenuItem& item : menu->Items()) {
        const int height = item.kind == SMenuItem::Kind::Separator ? kSeparatorHeight : kItemHeight;
        rects.push_back({frame.left + 2, top, frame.right - 2, top + height});
        top += height;
    }
    return rects;
}

bool CMenuOverlay::InPopup(int x, int y) const
{
    return openPopup_ >= 0 && PopupFrame().Contains(x, y);
}

// The two-pixel border belongs to the pop-up but to no item, so a point there gives -1.
int CMenuOverlay::HitPopupItem(int x, int y) const
{
    const std::vector<SMenuRect> rects = PopupRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].Contains(x, y)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CMenuOverlay::Hover(int x, int y)
{
    if (!IsOpen()) {
        return;
    }
    // The open pop-up lies above the bar (the caption's window menu hangs
    // over it): its items come first.
    const int title = InPopup(x, y) ? -1 : HitBar(x, y);
    if (title >= 0) {
        if (openPopup_ >= 0 && title != openPopup_) {
            OpenPopup(title);
        }
        hotTitle_ = title;
        keyboardHot_ = false;
        return;
    }
    const int item = HitPopupItem(x, y);
    if (item >= 0) {
        const CMenu* menu = GetOpenMenu();
        const SMenuItem& hovered = menu->Items()[static_cast<std::size_t>(item)];
        // A disabled item can be marked by the pointer; Choose is what refuses it.
        selectedItem_ = hovered.kind == SMenuItem::Kind::Separator ? -1 : item;
        return;
    }
    Leave();
}

void CMenuOverlay::Leave()
{
    if (openPopup_ < 0 && !keyboardHot_) {
        hotTitle_ = -1;
    }
}

// A refused item answers 0 before Deactivate is reached, so clicking a disabled entry leaves the
// pop-up open.
int CMenuOverlay::Choose(int item)
{
    const CMenu* menu = GetOpenMenu();
    if (menu == nullptr || item < 0 || item >= static_cast<int>(menu->Items().size())) {
        return 0;
    }
    const SMenuItem& chosen = menu->Items()[static_cast<std::size_t>(item)];
    if (!IsChoosable(chosen)) {
        return 0;
    }
    const int command = chosen.command;
    Deactivate();
    return command;
}

int CMenuOverlay::Click(int x, int y)
{
    if (!IsOpen()) {
        return 0;
    }
    const int title = InPopup(x, y) ? -1 : HitBar(x, y);
    if (title >= 0) {
        if (title == openPopup_) {
            Deactivate();
            // Deactivate clears the hot title, but the pointer is still on it, so the mark is put
            // back.
            hotTitle_ = title;
        } else {
            OpenPopup(title);
        }
        return 0;
    }
    const int item = HitPopupItem(x, y);
    if (item < 0) {
        Deactivate();
        return 0;
    }
    return Choose(item);
}

void CMenuOverlay::SelectNextItem(int step)
{
    const CMenu* menu = GetOpenMenu();
    if (menu == nullptr) {
        return;
    }
    const auto& items = menu->Items();
    const int count = static_cast<int>(items.size());
    int index = selectedItem_;
    for (int tries = 0; tries < count; ++tries) {
        // With five items and none selected, down gives (-1 + 1 + 5) % 5 = 0 and up gives (5 - 1 +
        // 5) % 5 = 4, the last. The tries are limited to the item count, so a menu with nothing
        // choosable ends the loop and keeps its selection.
        index = ((index < 0 && step < 0 ? count : index) + step + count) % count;
        if (IsChoosable(items[static_cast<std::size_t>(index)])) {
            selectedItem_ = index;
            return;
        }
    }
}

void CMenuOverlay::MoveTitle(int step)
{
    const int count = TitleCount();
    if (count == 0) {
        return;
    }
    const int from = openPopup_ >= 0 ? openPopup_ : (hotTitle_ >= 0 ? hotTitle_ : 0);
    // Adding the count keeps the remainder from going negative: one step left from title 0 of 4
    // gives 3.
    const int to = (from + step + count) % count;
    if (openPopup_ >= 0) {
        OpenPopup(to);
    }
    hotTitle_ = to;
    keyboardHot_ = true;
}

int CMenuOverlay::Key(int virtualKey)
{
    if (!IsOpen()) {
        return 0;
    }
    switch (virtualKey) {
        case platform::VK_ESCAPE:
            // Escape goes back one level at a time: first from the pop-up to its title, which
            // keeps the keyboard, then out of the menu.
            if (openPopup_ >= 0) {
                const int title = openPopup_;
                openPopup_ = -1;
                selectedItem_ = -1;
                hotTitle_ = title;
                keyboardHot_ = true;
            } else {
                Deactivate();
            }
            return 0;
        case platform::VK_LEFT:
        case platform::VK_RIGHT:
            MoveTitle(virtualKey == platform::VK_LEFT ? -1 : 1);
            return 0;
        case platform::VK_DOWN:
        case platform::VK_UP:
            // Opening clears the selection, so down then lands on the first choosable item and up
            // on the last.
            if (openPopup_ < 0) {
                OpenPopup(hotTitle_ >= 0 ? hotTitle_ : 0);
            }
            SelectNextItem(virtualKey == platform::VK_DOWN ? 1 : -1);
            return 0;
        case platform::VK_RETURN:
            if (openPopup_ < 0) {
                OpenPopup(hotTitle_ >= 0 ? hotTitle_ : 0);
                SelectNextItem(1);
                return 0;
            }
            return Choose(selectedItem_);
        default: {
            int command = 0;
            const bool letter =
                (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9');
            if (letter) {
                AccessKey(virtualKey, command);
            }
            return command;
        }
    }
}

// The letter must be a capital or a digit, as ToAccessKey makes them. While a pop-up is open the
// titles are not tried. A marked but disabled item still answers true with command 0, so the
// caller can tell it from an unmarked letter.
bool CMenuOverlay::AccessKey(int letter, int& command)
{
    command = 0;
    if (!IsOpen()) {
        return false;
    }
    if (const CMenu* menu = GetOpenMenu()) {
        const auto& items = menu->Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind != SMenuItem::Kind::Separator &&
                SplitMenuText(items[i].text).accessKey == letter) {
                command = Choose(static_cast<int>(i));
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < TitleCount(); ++i) {
        if (!IsSystemTitle(i) && SplitMenuText(Title(i).text).accessKey == letter) {
            OpenPopup(i);
            keyboardHot_ = true;
            SelectNextItem(1);
            return true;
        }
    }
    return false;
}

}  // namespace mainwindow
