/*
 * Gathers the coverage of one shape and then writes it to a 32-bit surface in a single pass. Reset
 * must succeed before Add can store anything; Add keeps the maximum per pixel and grows bounds_,
 * which limits the area the composites visit. The three public composites differ only in the bytes
 * they write and share the loop in Composite.
 */
#include "images/span_list.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace shapedraw {

bool CSpanList::Reset(int width, int height)
{
    // Clearing first means that a failed Reset leaves a buffer of size 0, where every Add returns
    // false.
    Clear();
    if (width < 1 || height < 1) {
        return false;
    }
    try {
        // The sides are widened before multiplying so that the product is not computed in int.
        entries_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
    } catch (const std::bad_alloc&) {
        entries_ = {};
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void CSpanList::Clear()
{
    width_ = 0;
    height_ = 0;
    entries_ = {};
    bounds_.SetEmpty();
}

bool CSpanList::Add(int x, int y, int value)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return false;
    }
    const int v = Clamp255(value);
    int& entry = entries_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x)];
    // Untouched entries are -1, so even a coverage of 0 is stored and marks the pixel as touched;
    // the composites will then write it. Adding 100, 40 and 180 to one pixel leaves 180.
    if (entry < v) {
        entry = v;
        bounds_.Extend(x, y);
    }
    return true;
}

int CSpanList::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return -1;
    }
    return entries_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x)];
}

template <typename PerPixel>
bool CSpanList::Composite(ISurface* surface, PerPixel per_pixel) const
{
    if (entries_.empty() || surface == nullptr || surface->GetBitsPerPixel() != 32) {
        return false;
    }
    // The buffer follows the drawing area, which may differ from the surface: stay inside both.
    const CBounds::SRect area =
        bounds_.ClipTo(std::min(width_, surface->GetWidth()), std::min(height_, surface->GetHeight()));
    for (int y = area.y; y < area.y + area.height; ++y) {
        uint8_t* row = surface->GetPixelAddress(0, y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int entry = At(x, y);
            // Skipping -1 keeps surface pixels that no piece reached unchanged.
            if (entry >= 0) {
                per_pixel(row + static_cast<std::ptrdiff_t>(x) * 4, entry);
            }
        }
    }
    return true;
}

bool CSpanList::CompositePixel(int red, int green, int blue, ISurface* surface) const
{
    const int r = Clamp255(red);
    const int g = Clamp255(green);
    const int b = Clamp255(blue);
    return Composite(surface, [&](uint8_t* p, int entry) {
        // The colour is scaled, not blended with what was there: entry 128 with red 200 gives
        // 25600 / 255 = 100.
        p[0] = static_cast<uint8_t>(entry * r / 255);
        p[1] = static_cast<uint8_t>(entry * g / 255);
        p[2] = static_cast<uint8_t>(entry * b / 255);
    });
}

bool CSpanList::CompositeAlpha(int alpha, ISurface* surface) const
{
    if (entries_.empty() || surface == nullptr) {
        return false;
    }
    // This answer comes before Composite's 32-bit test, so a surface without alpha succeeds at any
    // depth.
    if (!surface->HasAlpha()) {
        return true;
    }
    const int a = Clamp255(alpha);
    return Composite(surface, [&](uint8_t* p, int entry) { p[3] = static_cast<uint8_t>(entry * a / 255); });
}

bool CSpanList::CompositePixelAlpha(int red, int green, int blue, int alpha, ISurface* surface) const
{
    if (entries_.empty() || surface == nullptr) {
        return false;
    }
    if (!surface->HasAlpha()) {
        return CompositePixel(red, green, blue, surface);
    }
    const int r = Clamp255(red);
    const int g = Clamp255(green);
    const int b = Clamp255(blue);
    const int a = Clamp255(alpha);
    return Composite(surface, [&](uint8_t* p, int entry) {
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
        p[3] = static_cast<uint8_t>(entry * a / 255);
    });
}

}  // namespace shapedraw
