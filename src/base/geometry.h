// Integer screen geometry (points, sizes, rectangles of pixels) and integer colours.
#pragma once

#include <compare>
#include <cstdint>

namespace common {

// Sums, differences and products wrap modulo 2^32 rather than overflow.
class CPoint {
public:
    CPoint() = default;
    CPoint(int32_t x, int32_t y) : x(x), y(y) {}
    CPoint(const CPoint&) = default;
    CPoint& operator=(const CPoint&) = default;
    virtual ~CPoint() = default;

    CPoint operator+(const CPoint& other) const;
    CPoint operator-(const CPoint& other) const;
    CPoint operator*(const CPoint& other) const;
    // Truncates toward zero; a divisor component of 1 or less counts as 1.
    CPoint operator/(const CPoint& divisor) const;
    // Negative coordinates become 0.
    CPoint ClampNegative() const;

    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }

    int32_t x = 0;
    int32_t y = 0;
};

class CSize {
public:
    CSize() = default;
    CSize(int32_t cx, int32_t cy) : cx(cx), cy(cy) {}
    CSize(const CSize&) = default;
    CSize& operator=(const CSize&) = default;
    virtual ~CSize() = default;

    CSize operator+(const CSize& other) const;
    CSize operator-(const CSize& other) const;
    // Both extents halved, truncated toward zero.
    CSize Half() const;

    bool operator==(const CSize& other) const { return cx == other.cx && cy == other.cy; }

    int32_t cx = 0;
    int32_t cy = 0;
};

// The left-top corner and the extent, not two corners.
class CRect {
public:
    CRect() = default;
    CRect(int32_t x, int32_t y, int32_t width, int32_t height) : pos(x, y), size(width, height) {}
    CRect(const CPoint& pos, const CSize& size) : pos(pos), size(size) {}
    CRect(const CRect&) = default;
    CRect& operator=(const CRect&) = default;
    virtual ~CRect() = default;

    bool operator==(const CRect& other) const { return pos == other.pos && size == other.size; }

    CPoint pos;
    CSize size;
};

// Channels are meant to hold 0 to 255; the constructor and SetRGB clamp them.
struct SColor {
    SColor() = default;
    SColor(int32_t r, int32_t g, int32_t b, int32_t a);

    // Sets r, g, b (clamped) and makes the colour opaque.
    void SetRGB(int32_t r, int32_t g, int32_t b);

    // Lexicographic over r, g, b, a.
    auto operator<=>(const SColor&) const = default;

    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
};

}  // namespace common
