// The menu bar, the full-screen panel's caption and the pop-ups drawn in
// software with the engine's Japanese face, as the window shows them: titles
// and items with their access-key underlines, key hints, greyed items, check
// and radio marks, separators and the marked item.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mainsystem/menu_overlay.h"

namespace platform {
class CFontFace;
}

namespace mainwindow {

// An ARGB picture, rows top down.
struct SMenuPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The caption's buttons, right to left from the panel's edge: close, restore,
// minimise. Returned in the order minimise, restore, close.
enum class ECaptionButton { None = -1, Minimize = 0, Restore = 1, Close = 2 };
std::array<SMenuRect, 3> CaptionButtonRects(int width, int captionHeight);
ECaptionButton HitCaptionButton(int width, int captionHeight, int x, int y);

class CMenuPainter {
public:
    static constexpr std::uint32_t kBarColour = 0xFFF0F0F0u;
    static constexpr std::uint32_t kTextColour = 0xFF000000u;
    static constexpr std::uint32_t kGreyTextColour = 0xFF8C8C8Cu;
    static constexpr std::uint32_t kHotColour = 0xFFCCE4F7u;
    static constexpr std::uint32_t kHotBorderColour = 0xFF7AB4E6u;
    static constexpr std::uint32_t kPopupColour = 0xFFF9F9F9u;
    static constexpr std::uint32_t kPopupBorderColour = 0xFF969696u;
    static constexpr std::uint32_t kRuleColour = 0xFFD0D0D0u;
    static constexpr std::uint32_t kCaptionColour = 0xFF2B579Au;
    static constexpr std::uint32_t kCaptionTextColour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kCaptionHotColour = 0xFF4A76B8u;
    // The icon's size on the caption.
    static constexpr int kCaptionIconSize = 16;
    static constexpr std::uint32_t kCloseHotColour = 0xFFE81123u;

    CMenuPainter();
    ~CMenuPainter();
    CMenuPainter(const CMenuPainter&) = delete;
    CMenuPainter& operator=(const CMenuPainter&) = delete;

    // False when no Japanese face is installed: then only boxes are drawn.
    bool HasFace() const { return face_ != nullptr; }

    // The window's icon (`size` x `size` ARGB pixels), shown at the caption's
    // left where the overlay puts the window menu.
    void SetCaptionIcon(const std::vector<std::uint32_t>& pixels, int size);

    // The panel: `caption` (with the window's icon, which opens the window
    // menu, and the buttons, the one under the pointer marked) above the bar
    // when the overlay has caption rows, then the bar.
    void PaintPanel(const CMenuOverlay& overlay, const std::string& caption, ECaptionButton hotButton,
                    SMenuPicture& picture);
    // The open pop-up in its own pixels (its frame's top left at 0, 0); empty
    // when none is open.
    void PaintPopup(const CMenuOverlay& overlay, SMenuPicture& picture);

    // Shift_JIS text with its top left at x, y; `underline` is the byte offset
    // of the character to underline (npos: none).
    void DrawText(SMenuPicture& picture, const std::string& text, int x, int y, std::uint32_t colour,
                  std::size_t underline = std::string::npos);

private:
    void DrawIcon(SMenuPicture& picture, const SMenuRect& box) const;

    std::unique_ptr<platform::CFontFace> face_;
    std::vector<std::uint32_t> icon_;
    int iconSize_ = 0;
};

void FillRect(SMenuPicture& picture, const SMenuRect& rect, std::uint32_t colour);

}  // namespace mainwindow
