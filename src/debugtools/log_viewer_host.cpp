/*
 * Draws the log viewer's window into a pixel frame and turns window events into calls on the
 * viewer. The menu and scroll bar classes hold state and geometry but draw nothing; the host
 * paints from the same rectangles that they test clicks against, so picture and hit areas agree.
 * Presses are offered to the scroll bars' own pop-up first, then to the menu, then to the bars.
 * What comes out, a command or a scroll request, goes to the viewer, while changes to the menus
 * alone are repainted here.
 */
#include "debugtools/log_viewer_host.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "debugtools/log_viewer_window.h"

namespace wendle {

namespace {

// Windows virtual-key numbers; the letters F and W have their ASCII codes.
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
constexpr std::uint32_t kTrackColor = 0xFFE4E4E4u;
constexpr std::uint32_t kThumbColor = 0xFFC4C4C4u;
constexpr std::uint32_t kThumbHeldColor = 0xFFA8A8A8u;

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
    // The close item comes to 6 + 3 + 2 + 6 = 17 bytes: three full-width characters, "(C)", two
    // spaces for the tab and "Alt+f4".
    return static_cast<int>(ShownLabel(label).size()) * kHalfCell;
}

}  // namespace

CLogViewerMenu::CLogViewerMenu()
{
    // Command 0 marks a separator, which can be neither selected nor chosen. The order of the
    // pop-ups matters: OnEvent opens them by index, 0 for Alt+F and 1 for Alt+W.
    popups_ = {
        {"ファイル(&F)"_sj,
         {{kCommandSaveAs, "名前を付けて保存(A)..."_sj}, {0, ""}, {kCommandClose, "閉じる(&C)\tAlt+f4"_sj}}},
        {"ウィンドウ(&W)"_sj, {{kCommandAutoScroll, "自動スクロール(&S)"_sj}}},
    };
}

void CLogViewerMenu::Open(int popup)
{
    open_ = true;
    // An index outside the pop-ups leaves the menu open with none unfolded, the state F10 asks for
    // by passing -1.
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
    // The list is empty while nothing is unfolded. Click, Hover and DrawMenu rely on this: they
    // index popups_ with openPopup_ only once a rectangle exists, so -1 is never used as an index.
    if (!open_ || openPopup_ < 0) {
        return rects;
    }
    const SOverlayPopup& popup = popups_[static_cast<std::size_t>(openPopup_)];
    int width = 0;
    for (const SOverlayItem& item : popup.items) {
        width = std::max(width, LabelWidth(item.label));
    }
    // All items share the width of the widest label, plus a column for the check mark and padding
    // on both sides.
    width += kCheckWidth + 2 * kPadding;
    const int left = BarRects()[static_cast<std::size_t>(openPopup_)].left;
    int top = kBarHeight;
    for (const SOverlayItem& item : popup.items) {
        // Separators get a rectangle too, so rectangle i belongs to item i in hit tests and
        // drawing.
        const int height = item.command == 0 ? kSeparatorHeight : kItemHeight;
        rects.push_back({left, top, left + width, top + height});
        top += height;
    }
    return rects;
}

// Returns the chosen command, or 0 when the click only changed the menu or did nothing. With the
// menu open, a title folds or switches its pop-up, a separator leaves everything as it is, and a
// click outside closes the menu.
int CLogViewerMenu::Click(int x, int y)
{
    const std::vector<SRect> bar = BarRects();
    if (!open_) {
        // The bar is always shown: a click on a title opens its pop-up.
        for (std::size_t i = 0; i < bar.size(); ++i) {
            if (bar[i].Contains(x, y)) {
                Open(static_cast<int>(i));
            }
        }
        return 0;
    }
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
            // Read before Close, which sets openPopup_ to -1.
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
    // Over a separator or outside the items the last selection stays, so the keyboard can go on
    // from it.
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
        // Steps round the ends and past separators. In the file pop-up, Down from item 0 gives (0
        // + 1 + 3) % 3 = 1, a separator, and the next try gives 2. With nothing selected, Down
        // starts at the first item and Up at the last. The count of tries ends the search if no
        // item can be selected.
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (items[static_cast<std::size_t>(index)].command != 0) {
            selected_ = index;
            return;
        }
    }
}

// Returns a command only for Return on a selected item, and 0 for the rest. Up, Down and Return
// unfold the first pop-up when only the titles are active.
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
            // Going left adds count - 1 rather than subtracting 1, which keeps the remainder from
            // being negative: with two pop-ups, Left from 0 gives (0 + 1) % 2 = 1. With none
            // unfolded the first counts as the current one, so either arrow moves on from it.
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
            // Return without a selection leaves the menu open.
            if (selected_ < 0) {
                return 0;
            }
            // Taken before Close, which resets both indexes used here.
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

// Works out the bar's pieces from its rectangle and the viewer's scroll values on each call, so
// painting, pressing and dragging share one geometry. Distances are measured along the bar, and
// span turns them into rectangles for either direction.
CLogViewerScrollBar::SParts CLogViewerScrollBar::Parts(const CScrollBar& bar) const
{
    SParts parts;
    const int length = vertical_ ? rect_.bottom - rect_.top : rect_.right - rect_.left;
    const int breadth = vertical_ ? rect_.right - rect_.left : rect_.bottom - rect_.top;
    // Arrows are square, and share a bar too short for two squares.
    const int arrow = std::min(breadth, length / 2);
    const auto span = [this](int from, int to) {
        return vertical_ ? CLogViewerMenu::SRect{rect_.left, rect_.top + from, rect_.right, rect_.top + to}
                         : CLogViewerMenu::SRect{rect_.left + from, rect_.top, rect_.left + to, rect_.bottom};
    };
    parts.lineUp = span(0, arrow);
    parts.lineDown = span(length - arrow, length);
    parts.track = span(arrow, length - arrow);
    const int trackLength = length - 2 * arrow;
    const std::int32_t range = bar.maximum - bar.minimum + 1;
    // The highest position at which the last page is still full: with a range of 0 to 99 and a
    // page of 10 it is 99 - 9 = 90. A page of 0 takes nothing off.
    const std::int32_t last = std::max(bar.minimum, bar.maximum - std::max(bar.barPage - 1, 0));
    // Nothing to scroll or no room for a track: the thumb is not set, and the other methods
    // recognise a thumb by its right edge lying beyond its left. Returning here also keeps both
    // divisors below above zero.
    if (last <= bar.minimum || trackLength <= 0) {
        return parts;
    }
    // The thumb is to the track what the page is to the range.
    int thumb = static_cast<int>(static_cast<std::int64_t>(trackLength) * std::max(bar.barPage, 1) / range);
    // A long log would shrink the thumb too far to grab, hence the minimum. That minimum is itself
    // held to the track length, because std::clamp needs its lower bound not to exceed the upper.
    thumb = std::clamp(thumb, std::min(kMinThumb, trackLength), trackLength);
    // Position 45 of 0 to 90, with a 20-pixel thumb in a 200-pixel track, lies at 180 * 45 / 90 =
    // 90. The product is taken in 64 bits because a long range could overflow 32.
    const int offset = static_cast<int>(static_cast<std::int64_t>(trackLength - thumb) *
                                        (bar.position - bar.minimum) / (last - bar.minimum));
    parts.thumb = span(arrow + offset, arrow + offset + thumb);
    return parts;
}

// True means that the press fell on this bar, even if it asks for nothing. The request is then -1,
// either because the thumb was grabbed or because the bar has no thumb and its track was pressed.
bool CLogViewerScrollBar::Press(int x, int y, const CScrollBar& bar, int& request)
{
    if (!rect_.Contains(x, y)) {
        return false;
    }
    const SParts parts = Parts(bar);
    request = -1;
    if (parts.lineUp.Contains(x, y)) {
        request = kLineUp;
    } else if (parts.lineDown.Contains(x, y)) {
        request = kLineDown;
    } else if (parts.thumb.Contains(x, y)) {
        dragging_ = true;
        // The distance from the thumb's start to the pointer. Drag subtracts it, so the thumb does
        // not jump to the pointer when the first motion arrives.
        grab_ = Along(x, y) - (vertical_ ? parts.thumb.top : parts.thumb.left);
    } else if (parts.thumb.right > parts.thumb.left && parts.track.Contains(x, y)) {
        const bool before = Along(x, y) < (vertical_ ? parts.thumb.top : parts.thumb.left);
        request = before ? kPageUp : kPageDown;
    }
    return true;
}

// True for as long as the thumb is held, wherever the pointer is, so a drag goes on outside the
// bar.
bool CLogViewerScrollBar::Drag(int x, int y, const CScrollBar& bar, std::int32_t& position) const
{
    if (!dragging_) {
        return false;
    }
    const SParts parts = Parts(bar);
    const int trackStart = vertical_ ? parts.track.top : parts.track.left;
    const int trackLength =
        vertical_ ? parts.track.bottom - parts.track.top : parts.track.right - parts.track.left;
    const int thumb = vertical_ ? parts.thumb.bottom - parts.thumb.top : parts.thumb.right - parts.thumb.left;
    const std::int32_t last = std::max(bar.minimum, bar.maximum - std::max(bar.barPage - 1, 0));
    // The thumb has no room to move, so the position stays; this also keeps span above zero for
    // the division.
    if (thumb <= 0 || trackLength <= thumb) {
        position = bar.position;
        return true;
    }
    const int offset = std::clamp(Along(x, y) - grab_ - trackStart, 0, trackLength - thumb);
    // The nearest position to where the thumb is held.
    const std::int64_t span = trackLength - thumb;
    // The reverse of the offset in Parts, with half the divisor added to round to the nearest.
    // With 180 pixels of travel and a last position of 90, offset 91 gives (8190 + 90) / 180 = 46,
    // where plain division would give 45.
    position =
        bar.minimum + static_cast<std::int32_t>(
                          (static_cast<std::int64_t>(offset) * (last - bar.minimum) + span / 2) / span);
    return true;
}

bool CLogViewerScrollBar::Release()
{
    // Tells the caller whether this bar was the one held, so that only that bar reports the end of
    // a drag.
    const bool was = dragging_;
    dragging_ = false;
    return was;
}

std::unique_ptr<CLogViewerHost> CLogViewerHost::Open(CLogViewerWindow& viewer)
{
    // A null result means no window: either tool windows are not shown here, or creating one
    // failed.
    if (!platform::ToolWindowsShown()) {
        return nullptr;
    }
    auto host = std::make_unique<CLogViewerHost>(viewer);
    const SWindowPlace& place = viewer.GetPlace();
    std::string error;
    if (!host->tool_.Create(viewer.GetTitle(), place.left, place.top, place.width, place.height, error)) {
        return nullptr;
    }
    // The handler keeps a plain pointer. It stays good when the unique_ptr is handed to the
    // caller, since the host itself does not move.
    CLogViewerHost* self = host.get();
    host->tool_.SetHandler([self](const platform::ToolEvent& event) { self->OnEvent(event); });
    // The host may have given another size than the saved one.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Only a differing size is taken over; the viewer keeps its saved left and top, and the x and
    // y read here are dropped.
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

void CLogViewerHost::Layout()
{
    const SWindowPlace& place = viewer_.GetPlace();
    frameWidth_ = std::max(place.width, 0);
    frameHeight_ = std::max(place.height, 0);
    const int textRight = std::max(frameWidth_ - kScrollBarSize, 0);
    // Never above the menu bar's lower edge, so in a very low window the vertical bar shrinks to
    // no height instead of a negative one.
    const int textBottom = std::max(frameHeight_ - kScrollBarSize, kMenuBarHeight);
    vertical_.SetRect({textRight, kMenuBarHeight, frameWidth_, textBottom});
    horizontal_.SetRect({0, textBottom, textRight, frameHeight_});
}

// Composes the whole picture anew from the viewer's surface and the current state. Later steps
// cover earlier ones, so the menus come last and lie over the text and the bars.
void CLogViewerHost::Present()
{
    Layout();
    const SPixelSurface& surface = viewer_.GetSurface();
    // Starting from white also fills any area that the viewer's surface does not reach, for
    // example while it is smaller than the window.
    frame_.assign(static_cast<std::size_t>(frameWidth_) * static_cast<std::size_t>(frameHeight_), kWhite);
    // The text below the menu bar.
    for (int y = 0; y < surface.height && y + kMenuBarHeight < frameHeight_; ++y) {
        // Rows and columns beyond the frame are cut off. Source and target rows have different
        // lengths, so each is addressed by its own width.
        const int width = std::min(surface.width, frameWidth_);
        std::copy_n(surface.pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface.width, width,
                    frame_.begin() + static_cast<std::ptrdiff_t>(y + kMenuBarHeight) * frameWidth_);
    }
    DrawScrollBar(vertical_, viewer_.VerticalBar());
    DrawScrollBar(horizontal_, viewer_.HorizontalBar());
    // The corner between the two bars.
    Fill({vertical_.GetRect().left, horizontal_.GetRect().top, frameWidth_, frameHeight_}, kBarColor,
         frameWidth_, frameHeight_);
    DrawMenu(frameWidth_, frameHeight_);
    DrawBarMenu();
    if (tool_.IsOpen()) {
        tool_.Present(frame_.data(), frameWidth_, frameHeight_);
    }
}

void CLogViewerHost::DrawArrow(const CLogViewerMenu::SRect& rect, bool vertical, bool forward, bool enabled)
{
    Fill(rect, kBarColor, frameWidth_, frameHeight_);
    // A small solid triangle pointing the way the button scrolls.
    const int middleX = (rect.left + rect.right) / 2;
    const int middleY = (rect.top + rect.bottom) / 2;
    const std::uint32_t ink = enabled ? kInkColor : kBorderColor;
    for (int step = 0; step < 4; ++step) {
        // Each step draws a line of 1, 3, 5, then 7 pixels, starting from the tip. Forward, the
        // lines lie at 1, 0, -1, -2 from the middle, so the tip points down or right; backward,
        // they run from -2 to 1.
        const int at = forward ? 1 - step : step - 2;
        if (vertical) {
            Fill({middleX - step, middleY + at, middleX + step + 1, middleY + at + 1}, ink, frameWidth_,
                 frameHeight_);
        } else {
            Fill({middleX + at, middleY - step, middleX + at + 1, middleY + step + 1}, ink, frameWidth_,
                 frameHeight_);
        }
    }
}

void CLogViewerHost::DrawScrollBar(const CLogViewerScrollBar& bar, const CScrollBar& model)
{
    const CLogViewerScrollBar::SParts parts = bar.Parts(model);
    Fill(parts.track, kTrackColor, frameWidth_, frameHeight_);
    // Without a thumb the arrows are drawn grey, though Press still reports them.
    const bool enabled = parts.thumb.right > parts.thumb.left;
    DrawArrow(parts.lineUp, bar.IsVertical(), false, enabled);
    DrawArrow(parts.lineDown, bar.IsVertical(), true, enabled);
    if (enabled) {
        Fill(parts.thumb, kBorderColor, frameWidth_, frameHeight_);
        // Inset by one pixel, so the fill above remains as a border.
        Fill({parts.thumb.left + 1, parts.thumb.top + 1, parts.thumb.right - 1, parts.thumb.bottom - 1},
             bar.IsDragging() ? kThumbHeldColor : kThumbColor, frameWidth_, frameHeight_);
    }
}

namespace {

constexpr int kBarMenuWidth = 96;

const std::string& BarMenuLabel(bool vertical, int item)
{
    static const std::string labels[] = {"上端(&T)"_sj, "下端(&B)"_sj, "左端(&L)"_sj, "右端(&R)"_sj};
    // Items 0 and 1 are the start and end of the bar; the horizontal pair follows the vertical one
    // in the table.
    return labels[(vertical ? 0 : 2) + item];
}

}  // namespace

std::vector<CLogViewerMenu::SRect> CLogViewerHost::BarMenuItems() const
{
    std::vector<CLogViewerMenu::SRect> items;
    if (!barMenu_.open) {
        return items;
    }
    for (int i = 0; i < 2; ++i) {
        const int top = barMenu_.y + i * CLogViewerMenu::kItemHeight;
        items.push_back({barMenu_.x, top, barMenu_.x + kBarMenuWidth, top + CLogViewerMenu::kItemHeight});
    }
    return items;
}

// True when the press was used up here. A right press on a bar opens the pop-up, or moves it if
// already open. Any other press while it is open closes it and goes no further, so a click beside
// it does not also reach what lies beneath.
bool CLogViewerHost::BarMenuClick(const platform::ToolEvent& event)
{
    if (event.button == 3 && !menu_.IsOpen()) {
        for (const CLogViewerScrollBar* bar : {&vertical_, &horizontal_}) {
            if (bar->GetRect().Contains(event.x, event.y)) {
                // Opened at the pointer, kept inside the window.
                barMenu_.open = true;
                barMenu_.vertical = bar->IsVertical();
                // In a frame 400 pixels wide the left edge is at most 400 - 96 = 304. The inner
                // maximum keeps the bounds in order when the window is narrower than the pop-up.
                barMenu_.x = std::clamp(event.x, 0, std::max(frameWidth_ - kBarMenuWidth, 0));
                barMenu_.y =
                    std::clamp(event.y, 0, std::max(frameHeight_ - 2 * CLogViewerMenu::kItemHeight, 0));
                Present();
                return true;
            }
        }
    }
    if (!barMenu_.open) {
        return false;
    }
    // Fetched before the flag is cleared, because BarMenuItems returns nothing once the pop-up is
    // closed.
    const std::vector<CLogViewerMenu::SRect> items = BarMenuItems();
    barMenu_.open = false;
    if (event.button == 1) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].Contains(event.x, event.y)) {
                // The horizontal bar uses the same two requests, meaning its left and right ends.
                viewer_.OnScroll(barMenu_.vertical, i == 0 ? kTop : kBottom);
                return true;
            }
        }
    }
    Present();
    return true;
}

void CLogViewerHost::DrawBarMenu()
{
    const std::vector<CLogViewerMenu::SRect> items = BarMenuItems();
    if (items.empty()) {
        return;
    }
    const CLogViewerMenu::SRect whole{items.front().left, items.front().top, items.back().right,
                                      items.back().bottom};
    // One pixel larger on each side, leaving an outline round the pop-up.
    Fill({whole.left - 1, whole.top - 1, whole.right + 1, whole.bottom + 1}, kBorderColor, frameWidth_,
         frameHeight_);
    Fill(whole, kPopupColor, frameWidth_, frameHeight_);
    const int textTop = (CLogViewerMenu::kItemHeight - kLineHeight) / 2;
    for (std::size_t i = 0; i < items.size(); ++i) {
        DrawText(BarMenuLabel(barMenu_.vertical, static_cast<int>(i)),
                 items[i].left + CLogViewerMenu::kPadding, items[i].top + textTop, frameWidth_, frameHeight_);
    }
}

// False when the press missed this bar, so the caller can try the other one.
bool CLogViewerHost::PressBar(CLogViewerScrollBar& bar, int x, int y)
{
    const CScrollBar& model = bar.IsVertical() ? viewer_.VerticalBar() : viewer_.HorizontalBar();
    int request = -1;
    if (!bar.Press(x, y, model, request)) {
        return false;
    }
    if (request >= 0) {
        viewer_.OnScroll(bar.IsVertical(), request);
    } else {
        // No scroll was requested, but the thumb may just have been grabbed and must be repainted
        // in its held colour.
        Present();
    }
    return true;
}

// Clips to the frame; right and bottom are exclusive, and an empty or reversed rectangle paints
// nothing. The width also serves as the row length of frame_, so it must be the width the frame
// was laid out with.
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
    // Without the font the window still works, but its menus show no text.
    if (!font_) {
        return;
    }
    const std::string shown = ShownLabel(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool wide = common::IsSJISLeadByte(shown[i]) && i + 1 < shown.size();
        const std::string character = shown.substr(i, wide ? 2 : 1);
        // A fresh, blank cell for each character. It is full width even for a half-width one,
        // which then advances x by only half a cell.
        std::uint8_t ink[kFullCell * kLineHeight] = {};
        font_->Draw(character, ink, kFullCell, kFullCell, kLineHeight);
        for (int row = 0; row < kLineHeight; ++row) {
            for (int column = 0; column < kFullCell; ++column) {
                const int px = x + column;
                const int py = y + row;
                // Coverage of at least half becomes solid ink and the rest leaves the background
                // alone, so there is no blending. Each pixel is checked against the frame because
                // text may run past its edges.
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
        // With no pop-up unfolded the index is -1 and matches no title.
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
    // The outline is not extended upwards, so it does not cut into the menu bar directly above.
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
        // Asked of the viewer at every paint, so the mark follows its setting without a copy being
        // kept in the menu.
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
    // The key or click changed at most the menu, so a repaint is all that is needed.
    if (command == 0) {
        Present();
        return;
    }
    Present();
    // This must stay the last statement: after a close command no member of the host may be
    // touched.
    viewer_.OnCommand(command);
}

void CLogViewerHost::OnEvent(const platform::ToolEvent& event)
{
    switch (event.kind) {
        case platform::ToolEvent::kKey:
            // Tested before the menu sees the key, so Alt+F4 also works while a pop-up is open. It
            // returns at once because the host may be gone after the command.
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
            // F10 switches the menu on with only its titles active, or off again.
            if (event.virtualKey == kF10Key) {
                if (menu_.IsOpen()) {
                    menu_.Close();
                } else {
                    menu_.Open(-1);
                }
                Present();
                return;
            }
            // An open menu takes all remaining keys, so none of them scrolls the text behind it.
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
            // Comes first because an open bar pop-up lies over everything else and must get the
            // press.
            if (BarMenuClick(event)) {
                return;
            }
            // Right presses on the scroll bars were handled above, so this one fell elsewhere and
            // opens the file pop-up.
            if (event.button == 3 && !menu_.IsOpen()) {
                menu_.Open(0);
                Present();
                return;
            }
            if (event.button != 1) {
                return;
            }
            // An open menu takes left presses anywhere, which lets a click outside close it; a
            // closed one takes only those on its bar.
            if (menu_.IsOpen() || event.y < kMenuBarHeight) {
                Choose(menu_.Click(event.x, event.y));
                return;
            }
            if (!PressBar(vertical_, event.x, event.y)) {
                PressBar(horizontal_, event.x, event.y);
            }
            return;
        case platform::ToolEvent::kMotion: {
            std::int32_t position = 0;
            // A held thumb takes the motion before the menu does, and the position found is passed
            // on with the request.
            for (CLogViewerScrollBar* bar : {&vertical_, &horizontal_}) {
                if (bar->Drag(event.x, event.y,
                              bar->IsVertical() ? viewer_.VerticalBar() : viewer_.HorizontalBar(),
                              position)) {
                    viewer_.OnScroll(bar->IsVertical(), kThumbTrack, position);
                    return;
                }
            }
            if (menu_.IsOpen()) {
                const int before = menu_.GetSelectedItem();
                menu_.Hover(event.x, event.y);
                // Motion events come in quick succession, so the frame is redrawn only when the
                // selection has changed.
                if (menu_.GetSelectedItem() != before) {
                    Present();
                }
            }
            return;
        }
        case platform::ToolEvent::kResized:
        case platform::ToolEvent::kMoved: {
            SWindowPlace place;
            // Moves and size changes are treated alike: the whole place is read back from the
            // window and handed to the viewer.
            if (tool_.GetPlace(place.left, place.top, place.width, place.height)) {
                viewer_.MoveWindow(place);
            }
            return;
        }
        case platform::ToolEvent::kClose:
            menu_.Close();
            viewer_.OnCommand(kCommandClose);
            return;
        case platform::ToolEvent::kExposed:
            // What the window showed was lost: the last picture again.
            Present();
            return;
        case platform::ToolEvent::kButtonUp:
            for (CLogViewerScrollBar* bar : {&vertical_, &horizontal_}) {
                // Release clears the drag and is true only for the bar that was held, so an
                // ordinary click sends no final position.
                if (event.button == 1 && bar->Release()) {
                    // The thumb let go where it was dragged to.
                    viewer_.OnScroll(bar->IsVertical(), kThumbPosition);
                }
            }
            return;
    }
}

}  // namespace wendle
