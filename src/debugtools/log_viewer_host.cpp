#include "debugtools/log_viewer_host.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "debugtools/log_viewer_window.h"

namespace wendle {

namespace {

constexpr std::uint32_t kReturnKey = 0x0D;
constexpr std::uint32_t kEscapeKey = 0x1B;
constexpr std::uint32_t kLeftKey = 0x25;
constexpr std::uint32_t kUpKey = 0x26;
constexpr std::uint32_t kRightKey = 0x27;
constexpr std::uint32_t kDownKey = 0x28;
constexpr std::uint32_t kFKey = 0x46;
constexpr std::uint32_t kWKey = 0x57;
constexpr std::uint32_t kF4Key = 0x73;
constexpr std::uint32_t kF10Key = 0x79;

constexpr std::uint32_t kBarColor = 0xFFF0F0F0u;
constexpr std::uint32_t kPopupColor = 0xFFFFFFFFu;
constexpr std::uint32_t kBorderColor = 0xFF808080u;
constexpr std::uint32_t kSelectedColor = 0xFFC8DCF8u;
constexpr std::uint32_t kInkColor = 0xFF000000u;

// The label as shown: no '&' marks, the shortcut after the tab set apart.
std::string ShownLabel(const std::string& label)
{
    std::string shown;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (common::IsSJISLeadByte(label[i]) && i + 1 < label.size()) {
            shown += label.substr(i, 2);
            ++i;
        } else if (label[i] == '\t') {
            shown += "  ";
        } else if (label[i] != '&') {
            shown += label[i];
        }
    }
    return shown;
}

// Half-width cells: a byte is 8 pixels, so a full-width character is 16.
int LabelWidth(const std::string& label)
{
    return static_cast<int>(ShownLabel(label).size()) * kHalfCell;
}

}  // namespace

CLogViewerMenu::CLogViewerMenu()
{
    popups_ = {
        {"ファイル(&F)"_sj,
         {{kCommandSaveAs, "名前を付けて保存(A)..."_sj}, {0, ""}, {kCommandClose, "閉じる(&C)\tAlt+f4"_sj}}},
        {"ウィンドウ(&W)"_sj, {{kCommandAutoScroll, "自動スクロール(&S)"_sj}}},
    };
}

void CLogViewerMenu::Open(int popup)
{
    open_ = true;
    openPopup_ = popup >= 0 && popup < static_cast<int>(popups_.size()) ? popup : -1;
    selected_ = -1;
}

void CLogViewerMenu::Close()
{
    open_ = false;
    openPopup_ = -1;
    selected_ = -1;
}

std::vector<CLogViewerMenu::SRect> CLogViewerMenu::BarRects() const
{
    std::vector<SRect> rects;
    int x = 0;
    for (const SOverlayPopup& popup : popups_) {
        const int width = LabelWidth(popup.label) + 2 * kPadding;
        rects.push_back({x, 0, x + width, kBarHeight});
        x += width;
    }
    return rects;
}

std::vector<CLogViewerMenu::SRect> CLogViewerMenu::PopupRects() const
{
    std::vector<SRect> rects;
    if (!open_ || openPopup_ < 0) {
        return rects;
    }
    const SOverlayPopup& popup = popups_[static_cast<std::size_t>(openPopup_)];
    int width = 0;
    for (const SOverlayItem& item : popup.items) {
        width = std::max(width, LabelWidth(item.label));
    }
    width += kCheckWidth + 2 * kPadding;
    const int left = BarRects()[static_cast<std::size_t>(openPopup_)].left;
    int top = kBarHeight;
    for (const SOverlayItem& item : popup.items) {
        const int height = item.command == 0 ? kSeparatorHeight : kItemHeight;
        rects.push_back({left, top, left + width, top + height});
        top += height;
    }
    return rects;
}

int CLogViewerMenu::Click(int x, int y)
{
    if (!open_) {
        return 0;
    }
    const std::vector<SRect> bar = BarRects();
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (bar[i].Contains(x, y)) {
            // A second click on the open pop-up's title folds it.
            openPopup_ = openPopup_ == static_cast<int>(i) ? -1 : static_cast<int>(i);
            selected_ = -1;
            return 0;
        }
    }
    const std::vector<SRect> items = PopupRects();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].Contains(x, y)) {
            const int command = popups_[static_cast<std::size_t>(openPopup_)].items[i].command;
            if (command == 0) {
                return 0;
            }
            Close();
            return command;
        }
    }
    Close();
    return 0;
}

void CLogViewerMenu::Hover(int x, int y)
{
    const std::vector<SRect> items = PopupRects();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].Contains(x, y) && popups_[static_cast<std::size_t>(openPopup_)].items[i].command != 0) {
            selected_ = static_cast<int>(i);
            return;
        }
    }
}

void CLogViewerMenu::Select(int step)
{
    if (openPopup_ < 0) {
        return;
    }
    const std::vector<SOverlayItem>& items = popups_[static_cast<std::size_t>(openPopup_)].items;
    const int count = static_cast<int>(items.size());
    int index = selected_;
    for (int tries = 0; tries < count; ++tries) {
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (items[static_cast<std::size_t>(index)].command != 0) {
            selected_ = index;
            return;
        }
    }
}

int CLogViewerMenu::Key(std::uint32_t virtualKey)
{
    if (!open_) {
        return 0;
    }
    const int count = static_cast<int>(popups_.size());
    switch (virtualKey) {
        case kEscapeKey:
            Close();
            return 0;
        case kLeftKey:
        case kRightKey:
            openPopup_ = (std::max(openPopup_, 0) + (virtualKey == kRightKey ? 1 : count - 1)) % count;
            selected_ = -1;
            return 0;
        case kUpKey:
            if (openPopup_ < 0) {
                openPopup_ = 0;
            }
            Select(-1);
            return 0;
        case kDownKey:
            if (openPopup_ < 0) {
                openPopup_ = 0;
            }
            Select(1);
            return 0;
        case kReturnKey: {
            if (openPopup_ < 0) {
                openPopup_ = 0;
                return 0;
            }
            if (selected_ < 0) {
                return 0;
            }
            const int command = popups_[static_cast<std::size_t>(openPopup_)]
                                    .items[static_cast<std::size_t>(selected_)]
                                    .command;
            Close();
            return command;
        }
        default:
            return 0;
    }
}

std::unique_ptr<CLogViewerHost> CLogViewerHost::Open(CLogViewerWindow& viewer)
{
    if (!platform::ToolWindowsShown()) {
        return nullptr;
    }
    auto host = std::make_unique<CLogViewerHost>(viewer);
    const SWindowPlace& place = viewer.GetPlace();
    std::string error;
    if (!host->tool_.Create(viewer.GetTitle(), place.left, place.top, place.width, place.height, error)) {
        return nullptr;
    }
    CLogViewerHost* self = host.get();
    host->tool_.SetHandler([self](const platform::ToolEvent& event) { self->OnEvent(event); });
    // The host may have given another size than the saved one.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (host->tool_.GetPlace(x, y, width, height) && (width != place.width || height != place.height)) {
        SWindowPlace shown = place;
        shown.width = width;
        shown.height = height;
        viewer.MoveWindow(shown);
    }
    host->Present();
    return host;
}

CLogViewerHost::CLogViewerHost(CLogViewerWindow& viewer)
    : viewer_(viewer), font_(platform::CFontFace::Create(kFontFace, kFontSize))
{
}

void CLogViewerHost::Present()
{
    const SPixelSurface& surface = viewer_.GetSurface();
    frame_ = surface.pixels;
    if (menu_.IsOpen()) {
        DrawMenu(surface.width, surface.height);
    }
    if (tool_.IsOpen()) {
        tool_.Present(frame_.data(), surface.width, surface.height);
    }
}

void CLogViewerHost::Fill(const CLogViewerMenu::SRect& rect, std::uint32_t color, std::int32_t width,
                          std::int32_t height)
{
    const int left = std::max(rect.left, 0);
    const int right = std::min(rect.right, width);
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, height); ++y) {
        for (int x = left; x < right; ++x) {
            frame_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] = color;
        }
    }
}

void CLogViewerHost::DrawText(const std::string& text, int x, int y, std::int32_t width, std::int32_t height)
{
    if (!font_) {
        return;
    }
    const std::string shown = ShownLabel(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool wide = common::IsSJISLeadByte(shown[i]) && i + 1 < shown.size();
        const std::string character = shown.substr(i, wide ? 2 : 1);
        std::uint8_t ink[kFullCell * kLineHeight] = {};
        font_->Draw(character, ink, kFullCell, kFullCell, kLineHeight);
        for (int row = 0; row < kLineHeight; ++row) {
            for (int column = 0; column < kFullCell; ++column) {
                const int px = x + column;
                const int py = y + row;
                if (ink[row * kFullCell + column] >= 0x80 && px >= 0 && py >= 0 && px < width &&
                    py < height) {
                    frame_[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(px)] = kInkColor;
                }
            }
        }
        x += wide ? kFullCell : kHalfCell;
        i += wide ? 1 : 0;
    }
}

void CLogViewerHost::DrawMenu(std::int32_t width, std::int32_t height)
{
    const int textTop = (CLogViewerMenu::kItemHeight - kLineHeight) / 2;
    Fill({0, 0, width, CLogViewerMenu::kBarHeight}, kBarColor, width, height);
    const std::vector<CLogViewerMenu::SRect> bar = menu_.BarRects();
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (static_cast<int>(i) == menu_.GetOpenPopup()) {
            Fill(bar[i], kSelectedColor, width, height);
        }
        DrawText(menu_.Popups()[i].label, bar[i].left + CLogViewerMenu::kPadding, bar[i].top + textTop, width,
                 height);
    }
    const std::vector<CLogViewerMenu::SRect> items = menu_.PopupRects();
    if (items.empty()) {
        return;
    }
    const CLogViewerMenu::SRect whole{items.front().left, items.front().top, items.back().right,
                                      items.back().bottom};
    Fill({whole.left - 1, whole.top, whole.right + 1, whole.bottom + 1}, kBorderColor, width, height);
    Fill(whole, kPopupColor, width, height);
    const SOverlayPopup& popup = menu_.Popups()[static_cast<std::size_t>(menu_.GetOpenPopup())];
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SOverlayItem& item = popup.items[i];
        const CLogViewerMenu::SRect& rect = items[i];
        if (item.command == 0) {
            const int middle = (rect.top + rect.bottom) / 2;
            Fill({rect.left + 2, middle, rect.right - 2, middle + 1}, kBorderColor, width, height);
            continue;
        }
        if (static_cast<int>(i) == menu_.GetSelectedItem()) {
            Fill(rect, kSelectedColor, width, height);
        }
        if (item.command == kCommandAutoScroll && viewer_.IsAutoScrollChecked()) {
            DrawText("√"_sj, rect.left + 2, rect.top + textTop, width, height);
        }
        DrawText(item.label, rect.left + CLogViewerMenu::kPadding + CLogViewerMenu::kCheckWidth,
                 rect.top + textTop, width, height);
    }
}

// The menu is closed before the command runs: closing the viewer destroys this host.
void CLogViewerHost::Choose(int command)
{
    if (command == 0) {
        Present();
        return;
    }
    Present();
    viewer_.OnCommand(command);
}

void CLogViewerHost::OnEvent(const platform::ToolEvent& event)
{
    switch (event.kind) {
        case platform::ToolEvent::kKey:
            if (event.alt && event.virtualKey == kF4Key) {
                menu_.Close();
                viewer_.OnCommand(kCommandClose);
                return;
            }
            if (event.alt && (event.virtualKey == kFKey || event.virtualKey == kWKey)) {
                menu_.Open(event.virtualKey == kFKey ? 0 : 1);
                Present();
                return;
            }
            if (event.virtualKey == kF10Key) {
                if (menu_.IsOpen()) {
                    menu_.Close();
                } else {
                    menu_.Open(-1);
                }
                Present();
                return;
            }
            if (menu_.IsOpen()) {
                Choose(menu_.Key(event.virtualKey));
                return;
            }
            // The viewer paints, and its paint presents.
            viewer_.OnKey(event.virtualKey);
            return;
        case platform::ToolEvent::kWheel:
            viewer_.OnWheel(event.wheel);
            return;
        case platform::ToolEvent::kButtonDown:
            if (event.button == 3 && !menu_.IsOpen()) {
                menu_.Open(0);
                Present();
                return;
            }
            if (menu_.IsOpen() && event.button == 1) {
                Choose(menu_.Click(event.x, event.y));
            }
            return;
        case platform::ToolEvent::kMotion:
            if (menu_.IsOpen()) {
                const int before = menu_.GetSelectedItem();
                menu_.Hover(event.x, event.y);
                if (menu_.GetSelectedItem() != before) {
                    Present();
                }
            }
            return;
        case platform::ToolEvent::kResized:
        case platform::ToolEvent::kMoved: {
            SWindowPlace place;
            if (tool_.GetPlace(place.left, place.top, place.width, place.height)) {
                viewer_.MoveWindow(place);
            }
            return;
        }
        case platform::ToolEvent::kClose:
            menu_.Close();
            viewer_.OnCommand(kCommandClose);
            return;
        case platform::ToolEvent::kButtonUp:
            return;
    }
}

}  // namespace wendle
