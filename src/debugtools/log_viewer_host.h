// The log viewer shown for real: a tool window presents the viewer's software
// picture, feeds it keys, wheel and mouse, and draws menu 160 as an overlay at
// the top of the text. Headless nothing is made and the viewer works alone.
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
    platform::ToolWindow& Tool() { return tool_; }
    // The picture last presented (the viewer's picture with the menu over it).
    const std::vector<std::uint32_t>& Frame() const { return frame_; }

private:
    void DrawMenu(std::int32_t width, std::int32_t height);
    void DrawText(const std::string& text, int x, int y, std::int32_t width, std::int32_t height);
    void Fill(const CLogViewerMenu::SRect& rect, std::uint32_t color, std::int32_t width,
              std::int32_t height);
    void Choose(int command);

    CLogViewerWindow& viewer_;
    CLogViewerMenu menu_;
    platform::ToolWindow tool_;
    std::vector<std::uint32_t> frame_;
    std::unique_ptr<platform::CFontFace> font_;
};

}  // namespace wendle
