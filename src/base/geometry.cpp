/*
 * Does component-wise arithmetic on integer points and sizes, and builds colours with clamped
 * channels. Sums, differences and products go through unsigned helpers that wrap, while division
 * and halving use plain signed division.
 */
#include "base/geometry.h"

#include <algorithm>

namespace common {

namespace {

// Pixel arithmetic on values from game data must not overflow into undefined
// behaviour, so it wraps like the machine's own integers.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t WrapMul(int32_t a, int32_t b)
{
    // Keeps the low 32 bits of the product, so 65536 * 65536 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t ClampChannel(int32_t value)
{
    return std::clamp(value, 0, 255);
}

}  // namespace

CPoint CPoint::operator+(const CPoint& other) const
{
    return {WrapAdd(x, other.x), WrapAdd(y, other.y)};
}

CPoint CPoint::operator-(const CPoint& other) const
{
    return {WrapSub(x, other.x), WrapSub(y, other.y)};
}

CPoint CPoint::operator*(const CPoint& other) const
{
    return {WrapMul(x, other.x), WrapMul(y, other.y)};
}

CPoint CPoint::operator/(const CPoint& divisor) const
{
    // Divisors below 1 count as 1, which rules out division by zero: (10, -7) / (0, 2) gives (10,
    // -3), rounded toward zero.
    return {x / std::max(divisor.x, 1), y / std::max(divisor.y, 1)};
}

CPoint CPoint::ClampNegative() const
{
    return {std::max(x, 0), std::max(y, 0)};
}

CSize CSize::operator+(const CSize& other) const
{
    return {WrapAdd(cx, other.cx), WrapAdd(cy, other.cy)};
}

CSize CSize::operator-(const CSize& other) const
{
    return {WrapSub(cx, other.cx), WrapSub(cy, other.cy)};
}

CSize CSize::Half() const
{
    // Rounds toward zero, so -3 becomes -1.
    return {cx / 2, cy / 2};
}

SColor::SColor(int32_t r, int32_t g, int32_t b, int32_t a)
    : r(ClampChannel(r)), g(ClampChannel(g)), b(ClampChannel(b)), a(ClampChannel(a))
{
}

void SColor::SetRGB(int32_t red, int32_t green, int32_t blue)
{
    r = ClampChannel(red);
    g = ClampChannel(green);
    b = ClampChannel(blue);
    // Makes the colour opaque, replacing any earlier alpha.
    a = 255;
}

}  // namespace common
