// The coverage buffer: one shape's pieces are accumulated here before they reach the surface.
#pragma once

#include <vector>

#include "graphics/surface.h"
#include "images/shape_coverage.h"

namespace shapedraw {

// One int per pixel: -1 untouched, else the largest coverage (0-255) any piece gave it.
class CSpanList {
public:
    // Sizes the buffer to width x height entries, all -1; false (and empty) when a side is below 1 or
    // the storage cannot be had.
    bool Reset(int width, int height);
    // Empties the buffer and frees its storage.
    void Clear();
    // False outside the buffer. The value is clamped to 0-255 and kept when larger than the entry.
    bool Add(int x, int y, int value);

    // The composites write every touched entry inside both the buffer and the surface; false when the
    // buffer has no entries or there is no surface.
    // Colour bytes become entry x colour / 255; alpha untouched.
    bool CompositePixel(int red, int green, int blue, ISurface* surface) const;
    // Alpha becomes entry x alpha / 255 on a surface with an alpha map; others are left alone (true).
    bool CompositeAlpha(int alpha, ISurface* surface) const;
    // With an alpha map: colour set, alpha entry x alpha / 255. Without: as CompositePixel.
    bool CompositePixelAlpha(int red, int green, int blue, int alpha, ISurface* surface) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // -1 outside the buffer or untouched.
    int At(int x, int y) const;
    const CBounds& Bounds() const { return bounds_; }

private:
    template <typename PerPixel>
    bool Composite(ISurface* surface, PerPixel per_pixel) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<int> entries_;
    CBounds bounds_;
};

}  // namespace shapedraw
