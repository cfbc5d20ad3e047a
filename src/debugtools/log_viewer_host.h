// The log viewer shown for real: a tool window presents the viewer's software
// picture with menu 160's bar above the text and a scroll bar at its right and
// below it, and feeds the viewer keys, wheel, menu commands and the bars'
// requests. Headless nothing is made and the viewer works alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/font_face.h"
#include "platform/tool_window.h"

namespace wendle {

class CLogViewerWindow;

struct SOverlayItem {
    int command = 0;  // 0: separator
    std::string label;
};

struct SOverlayPopup {
    std::string label;
    std::vector<SOverlayItem> items;
};

// Menu 160 as an overlay: a bar that opens on demand, its pop-ups and their
// choice. Pure layout and state, so it is the same shown or not.
class CLogViewerMenu {
public:
    static constexpr int kBarHeight = 20;
    static constexpr int kItemHeight = 20;
    static constexpr int kSeparatorHeight = 8;
    static constexpr int kPadding = 8;
    static constexpr int kCheckWidth = 20;

    struct SRect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };

    CLogViewerMenu();
    virtual ~CLogViewerMenu() = default;

    const std::vector<SOverlayPopup>& Popups() const { return popups_; }
    // Opens the bar, with pop-up `popup` open (-1 none).
    void Open(int popup);
    void Close();
    bool IsOpen() const { return open_; }
    int GetOpenPopup() const { return openPopup_; }
    int GetSelectedItem() const { return selected_; }

    std::vector<SRect> BarRects() const;
    std::vector<SRect> PopupRects() const;
    // The command chosen by a click (0 none); a click outside closes the menu.
    int Click(int x, int y);
    // Hover selects the item under the cursor.
    void Hover(int x, int y);
    // Escape, arrows and Return while open; the chosen command or 0.
    int Key(std::uint32_t virtualKey);

private:
    void Select(int step);

    std::vector<SOverlayPopup> popups_;
    bool open_ = false;
    int openPopup_ = -1;
    int selected_ = -1;
};

class CScrollBar;

// One scroll bar drawn into the window's picture: an arrow button at each end,
// the track between them and the thumb on it, sized by the bar's page. Clicks
// and drags become the requests a system scroll bar sends. Pure layout and
// state, as the menu is.
class CLogViewerScrollBar {
public:
    static constexpr int kMinThumb = 8;

    struct SParts {
        CLogViewerMenu::SRect lineUp;    // the first arrow (up, or left)
        CLogViewerMenu::SRect lineDown;  // the second arrow (down, or right)
        CLogViewerMenu::SRect track;     // between the arrows
        CLogViewerMenu::SRect thumb;     // on the track; empty when nothing scrolls
    };

    explicit CLogViewerScrollBar(bool vertical) : vertical_(vertical) {}
    virtual ~CLogViewerScrollBar() = default;

    bool IsVertical() const { return vertical_; }
    void SetRect(const CLogViewerMenu::SRect& rect) { rect_ = rect; }
    const CLogViewerMenu::SRect& GetRect() const { return rect_; }
    SParts Parts(const CScrollBar& bar) const;

    // A left button press at (x, y): false off the bar. On an arrow or the
    // track `request` is the request (kLineUp ... kPageDown) and true; on the
    // thumb the drag starts and `request` is -1.
    bool Press(int x, int y, const CScrollBar& bar, int& request);
    // The pointer moved while the thumb is held: the position the thumb now
    // shows (for kThumbTrack); false when no drag runs.
    bool Drag(int x, int y, const CScrollBar& bar, std::int32_t& position) const;
    // The button came up: whether a drag ended.
    bool Release();
    bool IsDragging() const { return dragging_; }

private:
    int Along(int x, int y) const { return vertical_ ? y : x; }

    bool vertical_;
    CLogViewerMenu::SRect rect_;
    bool dragging_ = false;
    // Where on the thumb it was taken, along the bar.
    int grab_ = 0;
};

class CLogViewerHost {
public:
    // Null when no display shows tool windows or the window cannot be made.
    static std::unique_ptr<CLogViewerHost> Open(CLogViewerWindow& viewer);
    explicit CLogViewerHost(CLogViewerWindow& viewer);
    virtual ~CLogViewerHost() = default;

    // Shows the viewer's picture with the menu over it.
    void Present();
    // Input as the window receives it.
    void OnEvent(const platform::ToolEvent& event);

    const CLogViewerMenu& Menu() const { return menu_; }
    // The bars as last laid out (window coordinates).
    const CLogViewerScrollBar& VerticalBar() const { return vertical_; }
    const CLogViewerScrollBar& HorizontalBar() const { return horizontal_; }
    // A bar's own menu, opened by a right click on it: the top (left) end and
    // the bottom (right) end. Its items' rectangles, empty while it is closed.
    std::vector<CLogViewerMenu::SRect> BarMenuItems() const;
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }
    platform::ToolWindow& Tool() { return tool_; }
    // The picture last presented (the viewer's picture with the menu over it).
    const std::vector<std::uint32_t>& Frame() const { return frame_; }

private:
    void Layout();
    void DrawMenu(std::int32_t width, std::int32_t height);
    void DrawScrollBar(const CLogViewerScrollBar& bar, const CScrollBar& model);
    void DrawArrow(const CLogViewerMenu::SRect& rect, bool vertical, bool forward, bool enabled);
    // A press on a bar: its request goes to the viewer.
    bool PressBar(CLogViewerScrollBar& bar, int x, int y);
    // Right and left clicks while a bar's menu may be open; true when taken.
    bool BarMenuClick(const platform::ToolEvent& event);
    void DrawBarMenu();
    void DrawText(const std::string& text, int x, int y, std::int32_t width, std::int32_t height);
    void Fill(const CLogViewerMenu::SRect& rect, std::uint32_t color, std::int32_t width,
              std::int32_t height);
    void Choose(int command);

    CLogViewerWindow& viewer_;
    CLogViewerMenu menu_;
    platform::ToolWindow tool_;
    std::vector<std::uint32_t> frame_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    CLogViewerScrollBar vertical_{true};
    CLogViewerScrollBar horizontal_{false};
    struct SBarMenu {
        bool open = false;
        bool vertical = true;
        int x = 0;
        int y = 0;
    };
    SBarMenu barMenu_;
    std::unique_ptr<platform::CFontFace> font_;
};

}  // namespace wendle
