// The log viewer window: a plain text window the game's program opens and writes
// lines into. Its model is whole here (lines, scroll ranges and positions, the
// menu's check mark, the position file) and it renders into a 32-bit pixel
// surface of its own in fixed cells: 8 pixels per half-width and 16 per
// full-width character, 16 per line, after a 4-pixel margin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "debugtools/log_list.h"

namespace wendle {

inline constexpr auto& kDefaultTitle = "ログビューワ"_sj;
inline constexpr char kPositionFileName[] = "LogViewerWindowPos.sav";
inline constexpr auto& kFontFace = "ＭＳ ゴシック"_sj;
inline constexpr std::int32_t kFontSize = 16;
inline constexpr std::int32_t kLineHeight = 16;
inline constexpr std::int32_t kHalfCell = 8;
inline constexpr std::int32_t kFullCell = 16;
inline constexpr std::int32_t kLeftMargin = 4;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// The window's picture around the text: menu 160's bar above it, the vertical
// scroll bar at its right and the horizontal one below it.
inline constexpr std::int32_t kMenuBarHeight = 20;
inline constexpr std::int32_t kScrollBarSize = 16;

// Menu 160 and its commands.
inline constexpr int kMenuId = 160;
inline constexpr int kCommandSaveAs = 41001;
inline constexpr int kCommandClose = 41002;
inline constexpr int kCommandAutoScroll = 41003;

// Scroll requests as the bars send them.
enum EScrollRequest : int {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
    kEndScroll = 8,
};

class CWendleSetting {
public:
    virtual ~CWendleSetting() = default;
    bool autoScroll = true;
};

// One bar: the window's page and total, and the bar's own range, page and position.
class CScrollBar {
public:
    virtual ~CScrollBar() = default;

    // Range 0 .. max(total - 1, 0), the page, and the position kept within them.
    void Update();
    // As the system keeps it: within the range, and no further than the last full page.
    void SetPosition(std::int32_t position);
    // The window's own step: never below the minimum, and below the maximum.
    void MoveTo(std::int32_t requested);

    std::int32_t page = 0;
    std::int32_t total = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t barPage = 0;
    std::int32_t position = 0;
};

struct SWindowPlace {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
};

// The 32-bit back buffer, ARGB, rows of width pixels.
struct SPixelSurface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

class CLogViewerHost;

class CLogViewerWindow {
public:
    // Draws one character (one byte, or a lead and trail byte) with its cell's
    // top left at (x, y), in black; parts outside the surface are clipped.
    using GlyphDrawer = std::function<void(SPixelSurface& surface, std::int32_t x, std::int32_t y,
                                           const std::string& character)>;

    CLogViewerWindow();
    virtual ~CLogViewerWindow();

    void Attach(CLogList* lines, CWendleSetting* setting);
    void SetGlyphDrawer(GlyphDrawer drawer) { drawer_ = std::move(drawer); }

    // Opens the window at its saved place (else 0, 0, 640 x 480); true when it is
    // open. False when no glyph drawer was given and the font cannot be made.
    bool Create(const std::string& title, const std::string& settingFolder);
    // Saves the place and closes; nothing when it is not open.
    void Destroy();
    bool IsOpen() const { return open_; }

    // After text was added or cleared: ranges first, then the newest line shown.
    void Refresh();
    void ScrollToBottom();

    // What the window's messages do.
    void OnSize(std::int32_t width, std::int32_t height);
    void OnKey(std::uint32_t virtualKey);
    void OnScroll(bool vertical, int request, std::int32_t track = 0);
    void OnWheel(std::int32_t delta);
    void OnCommand(int command);
    // The user moved or sized the window; the text gets what the menu bar and
    // the scroll bars leave of it.
    void MoveWindow(const SWindowPlace& place);

    // The save dialog (in the setting folder, proposing the time's name), the
    // file where the person chose, and the message naming it as the host names it.
    void SaveAs();
    // Paints the client area into the back buffer.
    void Paint();

    bool LoadPosition(SWindowPlace& place) const;
    bool SavePosition() const;

    const CScrollBar& HorizontalBar() const { return horizontal_; }
    const CScrollBar& VerticalBar() const { return vertical_; }
    bool IsAutoScrollChecked() const { return autoScrollChecked_; }
    const std::string& GetTitle() const { return title_; }
    const SWindowPlace& GetPlace() const { return place_; }
    const SPixelSurface& GetSurface() const { return surface_; }
    // The window shown on a display; null headless.
    CLogViewerHost* GetHost() const { return host_.get(); }

private:
    void Render(std::int32_t column, std::int32_t row, std::int32_t lineCount);
    void DrawLine(const std::string& line, std::int32_t x, std::int32_t y);
    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  std::uint32_t color);
    std::string PositionFilePath() const;

    CLogList* lines_ = nullptr;
    CWendleSetting* setting_ = nullptr;
    bool open_ = false;
    bool autoScrollChecked_ = false;
    std::string title_;
    std::string settingFolder_;
    SWindowPlace place_;
    CScrollBar horizontal_;
    CScrollBar vertical_;
    SPixelSurface surface_;
    GlyphDrawer drawer_;
    std::unique_ptr<CLogViewerHost> host_;
};

}  // namespace wendle
