#include "mainsystem/menu_overlay.h"

#include <algorithm>

#include "base/string_util.h"
#include "platform/window_messages.h"

namespace mainwindow {

namespace {

constexpr int kCellWidth = 8;

}  // namespace

int MenuTextWidth(const std::string& label)
{
    int width = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (common::IsSJISLeadByte(label[i]) && i + 1 < label.size()) {
            ++i;
            width += 2 * kCellWidth;
        } else {
            width += kCellWidth;
        }
    }
    return width;
}

CMenuOverlay::CMenuOverlay(std::function<std::uint32_t()> clock) : clock_(std::move(clock)) {}

bool CMenuOverlay::Open(std::shared_ptr<CMenu> menu, int width, bool slide)
{
    if (IsOpen() || !menu) {
        return false;
    }
    menu_ = std::move(menu);
    width_ = width;
    openPopup_ = -1;
    selectedItem_ = -1;
    slideStart_ = clock_();
    shownFully_ = !slide;
    top_ = slide ? -kBarHeight : 0;
    return true;
}

void CMenuOverlay::Close()
{
    menu_.reset();
    shownFully_ = false;
    openPopup_ = -1;
    selectedItem_ = -1;
}

void CMenuOverlay::Step(int cursorY)
{
    if (!IsSliding()) {
        return;
    }
    const std::uint32_t elapsed = clock_() - slideStart_;
    if (elapsed < kSlideDuration) {
        top_ = static_cast<int>(elapsed) * kBarHeight / static_cast<int>(kSlideDuration) - kBarHeight;
        if (cursorY > GetBottom() + 1) {
            Close();
        }
        return;
    }
    top_ = 0;
    shownFully_ = true;
}

void CMenuOverlay::CheckCursorLeft(int cursorY)
{
    if (IsOpen() && openPopup_ < 0 && cursorY > GetBottom() + 1) {
        Close();
    }
}

std::vector<SMenuRect> CMenuOverlay::BarRects() const
{
    std::vector<SMenuRect> rects;
    if (!menu_) {
        return rects;
    }
    int left = 0;
    for (const SMenuItem& item : menu_->Items()) {
        const int width = MenuTextWidth(MenuLabel(item.text)) + 2 * kPadding;
        rects.push_back({left, top_, left + width, top_ + kBarHeight});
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

std::vector<SMenuRect> CMenuOverlay::PopupRects() const
{
    std::vector<SMenuRect> rects;
    if (!menu_ || openPopup_ < 0) {
        return rects;
    }
    const SMenuItem& bar = menu_->Items()[static_cast<std::size_t>(openPopup_)];
    if (!bar.popup) {
        return rects;
    }
    const int left = BarRects()[static_cast<std::size_t>(openPopup_)].left;
    int width = 0;
    for (const SMenuItem& item : bar.popup->Items()) {
        width = std::max(width, MenuTextWidth(MenuLabel(item.text)) + 2 * kPadding);
    }
    // Room for the key hint after the label.
    width += 10 * kCellWidth;
    int top = GetBottom();
    for (const SMenuItem& item : bar.popup->Items()) {
        const int height = item.kind == SMenuItem::Kind::Separator ? kSeparatorHeight : kItemHeight;
        rects.push_back({left, top, left + width, top + height});
        top += height;
    }
    return rects;
}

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

int CMenuOverlay::Click(int x, int y)
{
    if (!IsOpen()) {
        return 0;
    }
    const int bar = HitBar(x, y);
    if (bar >= 0) {
        openPopup_ = bar == openPopup_ ? -1 : bar;
        selectedItem_ = -1;
        return 0;
    }
    const int index = HitPopupItem(x, y);
    if (index < 0) {
        Close();
        return 0;
    }
    const SMenuItem& item =
        menu_->Items()[static_cast<std::size_t>(openPopup_)].popup->Items()[static_cast<std::size_t>(index)];
    if (item.kind != SMenuItem::Kind::Command || item.disabled) {
        return 0;
    }
    const int command = item.command;
    Close();
    return command;
}

void CMenuOverlay::SelectNextItem(int step)
{
    const auto& items = menu_->Items()[static_cast<std::size_t>(openPopup_)].popup->Items();
    const int count = static_cast<int>(items.size());
    int index = selectedItem_;
    for (int tries = 0; tries < count; ++tries) {
        index = ((index < 0 && step < 0 ? count : index) + step + count) % count;
        if (items[static_cast<std::size_t>(index)].kind == SMenuItem::Kind::Command &&
            !items[static_cast<std::size_t>(index)].disabled) {
            selectedItem_ = index;
            return;
        }
    }
}

int CMenuOverlay::Key(int virtualKey)
{
    if (!IsOpen()) {
        return 0;
    }
    const int bars = static_cast<int>(menu_->Items().size());
    switch (virtualKey) {
        case platform::VK_ESCAPE:
            if (openPopup_ >= 0) {
                openPopup_ = -1;
                selectedItem_ = -1;
            } else {
                Close();
            }
            return 0;
        case platform::VK_LEFT:
        case platform::VK_RIGHT:
            if (bars > 0) {
                const int step = virtualKey == platform::VK_LEFT ? -1 : 1;
                openPopup_ = ((openPopup_ < 0 ? 0 : openPopup_) + step + bars) % bars;
                selectedItem_ = -1;
            }
            return 0;
        case platform::VK_DOWN:
        case platform::VK_UP:
            if (openPopup_ < 0 && bars > 0) {
                openPopup_ = 0;
            }
            if (openPopup_ >= 0 && menu_->Items()[static_cast<std::size_t>(openPopup_)].popup) {
                SelectNextItem(virtualKey == platform::VK_DOWN ? 1 : -1);
            }
            return 0;
        case platform::VK_RETURN: {
            if (openPopup_ < 0 || selectedItem_ < 0) {
                return 0;
            }
            const int command = menu_->Items()[static_cast<std::size_t>(openPopup_)]
                                    .popup->Items()[static_cast<std::size_t>(selectedItem_)]
                                    .command;
            Close();
            return command;
        }
        default:
            return 0;
    }
}

}  // namespace mainwindow
