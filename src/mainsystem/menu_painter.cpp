/*
 * Draws the full panel and the open pop-up into 32-bit pixel buffers, taking all positions of
 * titles and items from the overlay, so what is seen matches what its hit tests answer. Both paint
 * calls size and clear their picture first and then draw from back to front, later shapes covering
 * earlier ones. The painter itself keeps just the font face and the caption icon; an icon has to
 * be set before PaintPanel for it to appear. The pop-up gets a picture with its own origin, so the
 * overlay's panel coordinates are shifted for it.
 */
#include "mainsystem/menu_painter.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "platform/font_face.h"

namespace mainwindow {

namespace {

constexpr int kCaptionButtonWidth = 46;
// Four rows more than the face's 14 pixels, 18 in all; this is the height of the ink buffer handed
// to the face.
constexpr int kInkHeight = CMenuOverlay::kFontPixels + 4;

// Right and bottom are exclusive, so the last row and column drawn are at bottom - 1 and right -
// 1, and the line lies wholly inside the rectangle.
void Frame(SMenuPicture& picture, const SMenuRect& rect, std::uint32_t colour)
{
    FillRect(picture, {rect.left, rect.top, rect.right, rect.top + 1}, colour);
    FillRect(picture, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    FillRect(picture, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    FillRect(picture, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

// Clips pixel by pixel, so glyphs and the close cross may run over the picture's edge.
void Plot(SMenuPicture& picture, int x, int y, std::uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
        picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = colour;
    }
}

// Negative sizes become 0, which keeps the rule the drawing helpers index by: `pixels` holds
// exactly width * height values, row after row.
void Reset(SMenuPicture& picture, int width, int height, std::uint32_t colour)
{
    picture.width = std::max(0, width);
    picture.height = std::max(0, height);
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
                          colour);
}

// Centres a line of text: in a 22-pixel row it starts (22 - 14) / 2 = 4 pixels down. A rectangle
// lower than the text gives a start above it.
int TextTop(const SMenuRect& rect)
{
    return rect.top + (rect.Height() - CMenuOverlay::kFontPixels) / 2;
}

// The window menu's box: a small window with its title strip.
void DrawSystemBox(SMenuPicture& picture, const SMenuRect& rect, std::uint32_t colour)
{
    // The symbol is 14 by 12 pixels; in the bar's 26 by 22 box it sits 6 pixels from the left and
    // 5 from the top.
    const int left = rect.left + (rect.Width() - 14) / 2;
    const int top = rect.top + (rect.Height() - 12) / 2;
    Frame(picture, {left, top, left + 14, top + 12}, colour);
    FillRect(picture, {left, top, left + 14, top + 3}, colour);
}

}  // namespace

// Clips to the picture before writing: columns -5 to 10 in a picture 8 wide become 0 to 8. When
// clipping leaves right at or before left, the count is 0.
void FillRect(SMenuPicture& picture, const SMenuRect& rect, std::uint32_t colour)
{
    const int left = std::max(rect.left, 0);
    const int right = std::min(rect.right, picture.width);
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, picture.height); ++y) {
        std::fill_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width + left,
                    std::max(0, right - left), colour);
    }
}

// Counted back from the right edge, left to right in the order of ECaptionButton. At width 800 the
// first spans 662 to 708 and the last 754 to 800.
std::array<SMenuRect, 3> CaptionButtonRects(int width, int captionHeight)
{
    std::array<SMenuRect, 3> rects;
    for (int i = 0; i < 3; ++i) {
        const int right = width - (2 - i) * kCaptionButtonWidth;
        rects[static_cast<std::size_t>(i)] = {right - kCaptionButtonWidth, 0, right, captionHeight};
    }
    return rects;
}

ECaptionButton HitCaptionButton(int width, int captionHeight, int x, int y)
{
    const std::array<SMenuRect, 3> rects = CaptionButtonRects(width, captionHeight);
    for (int i = 0; i < 3; ++i) {
        if (rects[static_cast<std::size_t>(i)].Contains(x, y)) {
            // The index is cast straight to the enum, so the order of the rectangles and the
            // enum's values have to stay in step; PaintPanel relies on the same match.
            return static_cast<ECaptionButton>(i);
        }
    }
    return ECaptionButton::None;
}

CMenuPainter::CMenuPainter()
    : face_(platform::CFontFace::Create("ＭＳ ゴシック"_sj, CMenuOverlay::kFontPixels))
{
}

CMenuPainter::~CMenuPainter() = default;

// `underline` is a byte offset into the text; one at or past its end, such as npos, draws no line.
// Without a face no glyphs are drawn, and the underline is placed by the fixed cell widths
// instead.
void CMenuPainter::DrawText(SMenuPicture& picture, const std::string& text, int x, int y,
                            std::uint32_t colour, std::size_t underline)
{
    if (text.empty()) {
        return;
    }
    const int advance = face_ ? face_->MeasureAdvance(text) : MenuTextWidth(text);
    if (face_) {
        const int width = advance + 2;
        // One byte of ink per pixel, with rows `width` bytes apart and two columns to spare beyond
        // the measured advance.
        std::vector<std::uint8_t> ink(static_cast<std::size_t>(width) * kInkHeight, 0);
        face_->Draw(text, ink.data(), width, width, kInkHeight);
        for (int row = 0; row < kInkHeight; ++row) {
            for (int column = 0; column < width; ++column) {
                // Ink is cut at half strength: a pixel takes the full colour or is left alone, so
                // text needs no blending with what lies below.
                if (ink[static_cast<std::size_t>(row) * width + column] >= 0x80) {
                    Plot(picture, x + column, y + row, colour);
                }
            }
        }
    }
    if (underline < text.size()) {
        const std::string before = text.substr(0, underline);
        const bool wide = static_cast<unsigned char>(text[underline]) >= 0x81 && underline + 1 < text.size();
        const std::string character = text.substr(underline, wide ? 2 : 1);
        // For "Exit" with offset 1 and no face, the line starts 7 pixels in, is 7 long and lies in
        // the row 14 below the text's top.
        const int from = x + (face_ ? face_->MeasureAdvance(before) : MenuTextWidth(before));
        const int length = face_ ? face_->MeasureAdvance(character) : MenuTextWidth(character);
        FillRect(picture,
                 {from, y + CMenuOverlay::kFontPixels, from + length, y + CMenuOverlay::kFontPixels + 1},
                 colour);
    }
}

// Pixels that do not fill a size by size square drop the icon altogether, including one set
// earlier. DrawIcon indexes by iconSize_ alone and depends on this.
void CMenuPainter::SetCaptionIcon(const std::vector<std::uint32_t>& pixels, int size)
{
    const bool whole =
        size > 0 && pixels.size() == static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    icon_ = whole ? pixels : std::vector<std::uint32_t>();
    iconSize_ = whole ? size : 0;
}

void CMenuPainter::DrawIcon(SMenuPicture& picture, const SMenuRect& box) const
{
    if (iconSize_ <= 0) {
        return;
    }
    // Each caption pixel takes the mean of the icon pixels it covers, blended
    // by their alpha over what lies below.
    const int size = kCaptionIconSize;
    const int left = box.left + (box.Width() - size) / 2;
    const int top = box.top + (box.Height() - size) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // With an icon twice the caption size, pixel x averages source columns 2x and 2x + 1.
            // With a smaller icon the range could be empty, so it is widened to one column and
            // source pixels repeat.
            const int fromX = x * iconSize_ / size;
            const int toX = std::max(fromX + 1, (x + 1) * iconSize_ / size);
            const int fromY = y * iconSize_ / size;
            const int toY = std::max(fromY + 1, (y + 1) * iconSize_ / size);
            std::uint32_t sum[4] = {};
            for (int sy = fromY; sy < toY; ++sy) {
                for (int sx = fromX; sx < toX; ++sx) {
                    const std::uint32_t pixel = icon_[static_cast<std::size_t>(sy) * iconSize_ + sx];
                    const std::uint32_t alpha = pixel >> 24;
                    sum[0] += alpha;
                    for (int channel = 0; channel < 3; ++channel) {
                        // Colours are weighted by alpha, so the hidden colour of a transparent
                        // pixel does not tint the icon's edges. sum[0] holds the alpha total, the
                        // others red, green and blue.
                        sum[channel + 1] += ((pixel >> (16 - 8 * channel)) & 0xFF) * alpha;
                    }
                }
            }
            const std::uint32_t count = static_cast<std::uint32_t>((toX - fromX) * (toY - fromY));
            const int px = left + x;
            const int py = top + y;
            // A fully transparent block is left out, which also keeps the division by sum[0] below
            // from dividing by zero.
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height || sum[0] == 0) {
                continue;
            }
            std::uint32_t& target = picture.pixels[static_cast<std::size_t>(py) * picture.width + px];
            // Alpha is averaged over all covered pixels, colour over their alpha. One opaque red
            // pixel and one clear one give alpha 255 / 2 = 127 with red still 255; over black that
            // leaves red at 127.
            const std::uint32_t alpha = sum[0] / count;
            std::uint32_t blended = 0xFF000000u;
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t colour = sum[channel + 1] / sum[0];
                const std::uint32_t below = (target >> (16 - 8 * channel)) & 0xFF;
                blended |= ((colour * alpha + below * (255 - alpha)) / 255) << (16 - 8 * channel);
            }
            target = blended;
        }
    }
}

void CMenuPainter::PaintPanel(const CMenuOverlay& overlay, const std::string& caption,
                              ECaptionButton hotButton, SMenuPicture& picture)
{
    Reset(picture, overlay.GetWidth(), overlay.GetHeight(), kBarColour);
    const int captionHeight = overlay.GetCaptionHeight();
    const std::vector<SMenuRect> titles = overlay.BarRects();
    if (captionHeight > 0) {
        FillRect(picture, {0, 0, picture.width, captionHeight}, kCaptionColour);
        int textLeft = 10;
        if (overlay.IsSystemTitle(0) && !titles.empty()) {
            // The window menu is the caption's icon.
            const SMenuRect& icon = titles[0];
            if (overlay.GetHotTitle() == 0 || overlay.GetOpenPopup() == 0) {
                FillRect(picture, icon, kCaptionHotColour);
            }
            DrawIcon(picture, icon);
            textLeft = icon.right + 4;
        }
        // The rectangle serves just for its height. The caption does not pass through
        // SplitMenuText, so an "&" in it is drawn as it stands.
        DrawText(picture, caption, textLeft, TextTop({0, 0, 0, captionHeight}), kCaptionTextColour);
        const std::array<SMenuRect, 3> buttons = CaptionButtonRects(picture.width, captionHeight);
        for (int i = 0; i < 3; ++i) {
            const SMenuRect& button = buttons[static_cast<std::size_t>(i)];
            if (static_cast<int>(hotButton) == i) {
                FillRect(picture, button, i == 2 ? kCloseHotColour : kCaptionHotColour);
            }
            const int cx = (button.left + button.right) / 2;
            const int cy = (button.top + button.bottom) / 2;
            switch (static_cast<ECaptionButton>(i)) {
                case ECaptionButton::Minimize:
                    FillRect(picture, {cx - 5, cy, cx + 5, cy + 1}, kCaptionTextColour);
                    break;
                case ECaptionButton::Restore:
                    // The front window is a 9 by 9 frame. Of the one behind it, shifted two pixels
                    // right and up, the top and right edges are drawn, since the front one hides
                    // the rest.
                    Frame(picture, {cx - 5, cy - 3, cx + 4, cy + 6}, kCaptionTextColour);
                    FillRect(picture, {cx - 3, cy - 5, cx + 6, cy - 4}, kCaptionTextColour);
                    FillRect(picture, {cx + 5, cy - 5, cx + 6, cy + 4}, kCaptionTextColour);
                    break;
                default:
                    // Two diagonals across 11 rows, with each point repeated one pixel to the
                    // right to make the strokes two pixels thick.
                    for (int d = -5; d <= 5; ++d) {
                        Plot(picture, cx + d, cy + d, kCaptionTextColour);
                        Plot(picture, cx + d, cy - d, kCaptionTextColour);
                        Plot(picture, cx + d + 1, cy + d, kCaptionTextColour);
                        Plot(picture, cx + d + 1, cy - d, kCaptionTextColour);
                    }
                    break;
            }
        }
    }
    // A line under the bar parts it from the picture.
    FillRect(picture, {0, picture.height - 1, picture.width, picture.height}, kRuleColour);
    // Titles come after the rule because their rectangles reach down to the picture's last row: a
    // marked title's border then covers the line instead of being cut by it.
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
        const SMenuRect& rect = titles[static_cast<std::size_t>(i)];
        if (overlay.IsSystemTitle(i) && captionHeight > 0) {
            continue;
        }
        if (i == overlay.GetHotTitle() || i == overlay.GetOpenPopup()) {
            FillRect(picture, rect, kHotColour);
            Frame(picture, rect, kHotBorderColour);
        }
        if (overlay.IsSystemTitle(i)) {
            DrawSystemBox(picture, rect, kTextColour);
            continue;
        }
        const SMenuText text = SplitMenuText(overlay.Title(i).text);
        DrawText(picture, text.label, rect.left + CMenuOverlay::kPadding, TextTop(rect), kTextColour,
                 text.accessOffset);
    }
}

// With no pop-up open the picture becomes 0 by 0, so nothing of an earlier one remains in it.
void CMenuPainter::PaintPopup(const CMenuOverlay& overlay, SMenuPicture& picture)
{
    const CMenu* menu = overlay.GetOpenMenu();
    if (menu == nullptr) {
        Reset(picture, 0, 0, 0);
        return;
    }
    const SMenuRect frame = overlay.PopupFrame();
    Reset(picture, frame.Width(), frame.Height(), kPopupColour);
    Frame(picture, {0, 0, picture.width, picture.height}, kPopupBorderColour);
    const std::vector<SMenuRect> rects = overlay.PopupRects();
    int hintColumn = 0;
    for (const SMenuItem& item : menu->Items()) {
        hintColumn = std::max(hintColumn, MenuTextWidth(SplitMenuText(item.text).label));
    }
    // Labels up to 70 pixels wide put the hints at 70 + 8 + 22 + 32 = 132 from the item's left.
    // Widths come from MenuTextWidth, as in PopupFrame, and not from the face, so the column fits
    // the frame.
    hintColumn += CMenuOverlay::kPadding + CMenuOverlay::kCheckWidth + CMenuOverlay::kHintGap;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const SMenuItem& item = menu->Items()[i];
        SMenuRect rect = rects[i];
        // PopupRects answers in the panel's pixels; taking off the frame's corner brings the first
        // item to (2, 2), just inside the border.
        rect.left -= frame.left;
        rect.right -= frame.left;
        rect.top -= frame.top;
        rect.bottom -= frame.top;
        if (item.kind == SMenuItem::Kind::Separator) {
            // In a separator 9 pixels high the line falls on the fifth row, with four above and
            // four below.
            const int middle = (rect.top + rect.bottom) / 2;
            FillRect(picture, {rect.left + 4, middle, rect.right - 4, middle + 1}, kRuleColour);
            continue;
        }
        if (static_cast<int>(i) == overlay.GetSelectedItem()) {
            FillRect(picture, rect, kHotColour);
            Frame(picture, rect, kHotBorderColour);
        }
        const std::uint32_t colour = item.disabled ? kGreyTextColour : kTextColour;
        const int top = TextTop(rect);
        if (item.checked) {
            // The mark starts 4 pixels in and the label 30, so a double-byte mark of 14 pixels
            // ends well before the text.
            DrawText(picture, item.radio ? "●"_sj : "√"_sj, rect.left + 4, top, colour);
        }
        const SMenuText text = SplitMenuText(item.text);
        DrawText(picture, text.label, rect.left + CMenuOverlay::kPadding + CMenuOverlay::kCheckWidth, top,
                 colour, text.accessOffset);
        DrawText(picture, text.hint, rect.left + hintColumn, top, colour);
    }
}

}  // namespace mainwindow
