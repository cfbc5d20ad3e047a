#include "mainsystem/window_icon.h"

#include <algorithm>
#include <cmath>

namespace mainwindow {

namespace {

constexpr std::uint32_t kBorder = 0xFF140E34u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kGold = 0xFFF2C230u;

std::uint32_t Mix(int top, int bottom, int row, int rows, int shift)
{
    const int from = (top >> shift) & 0xFF;
    const int to = (bottom >> shift) & 0xFF;
    return static_cast<std::uint32_t>(from + (to - from) * row / (rows - 1)) << shift;
}

// The tile's colour at a row: deep blue at the top to violet at the bottom.
std::uint32_t TileColour(int row)
{
    constexpr int kTop = 0x18206A;
    constexpr int kBottom = 0x5A1C7E;
    return 0xFF000000u | Mix(kTop, kBottom, row, kWindowIconSize, 16) |
           Mix(kTop, kBottom, row, kWindowIconSize, 8) | Mix(kTop, kBottom, row, kWindowIconSize, 0);
}

// Distance from the pixel's centre to a stroke from (ax, ay) to (bx, by).
double DistanceToStroke(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

std::vector<std::uint32_t> DrawIcon()
{
    constexpr int kSize = kWindowIconSize;
    constexpr int kRadius = 6;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSize) * kSize, 0u);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The rounded tile: how far the pixel lies inside the nearest corner's circle.
            const double cx = std::clamp(x + 0.5, double{kRadius}, double{kSize - kRadius});
            const double cy = std::clamp(y + 0.5, double{kRadius}, double{kSize - kRadius});
            const double fromCorner = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (fromCorner > kRadius) {
                continue;
            }
            std::uint32_t colour = fromCorner > kRadius - 1.2 ? kBorder : TileColour(y);
            const double px = x + 0.5;
            const double py = y + 0.5;
            // The V, from the top corners of its box down to a point.
            if (DistanceToStroke(px, py, 8.0, 9.0, 16.0, 25.0) <= 2.3 ||
                DistanceToStroke(px, py, 24.0, 9.0, 16.0, 25.0) <= 2.3) {
                colour = kWhite;
            }
            // The spark above the V's right arm: a small four-pointed star.
            if (std::abs(px - 25.0) + std::abs(py - 5.5) * 2.5 <= 2.6 ||
                std::abs(px - 25.0) * 2.5 + std::abs(py - 5.5) <= 2.6) {
                colour = kGold;
            }
            pixels[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)] = colour;
        }
    }
    return pixels;
}

}  // namespace

const std::vector<std::uint32_t>& WindowIcon()
{
    static const std::vector<std::uint32_t> icon = DrawIcon();
    return icon;
}

}  // namespace mainwindow
