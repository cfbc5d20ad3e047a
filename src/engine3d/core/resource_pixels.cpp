// The pixel steps that copy a picture into a new surface and give it the
// alpha of an alpha map: the map's alpha, its blue channel, or their inverse.
#include "engine3d/core/resource_manager.h"
#include "images/graph.h"

namespace lumboengine {

namespace {

// Pixels are red, green, blue, alpha in memory.
constexpr int kBlue = 2;
constexpr int kAlpha = 3;

// Reads both pointers untested, so callers place it after their null tests in the same || chain.
bool SameSize(ISurface* a, ISurface* b)
{
    return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight();
}

// Rewrites only the alpha byte of each destination pixel, passing the source byte at offset
// sourceByte through byte; red, green and blue stay as they were. Both surfaces must hold four
// bytes per pixel and be at least width by height, because the loops take this for granted.
template <class Byte>
void SetAlphaFrom(ISurface* destination, ISurface* source, int width, int height, int sourceByte, Byte byte)
{
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) {
        return;
    }
    uint8_t* to = destination->GetPixelAddress(0, 0);
    const uint8_t* from = source->GetPixelAddress(0, 0);
    const int toPitch = destination->GetPitch();
    const int fromPitch = source->GetPitch();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            to[x * 4 + kAlpha] = byte(from[x * 4 + sourceByte]);
        }
        // Each side steps by its own pitch, since rows may be padded and the two pitches can
        // differ even when the pictures are the same size.
        to += toPitch;
        from += fromPitch;
    }
}

}  // namespace

void SetAlphaFromBlue(ISurface* destination, ISurface* source, int width, int height)
{
    SetAlphaFrom(destination, source, width, height, kBlue, [](uint8_t value) { return value; });
}

void SetAlphaFromInvertedBlue(ISurface* destination, ISurface* source, int width, int height)
{
    // The subtraction runs in int and is narrowed back to a byte: blue 0 gives alpha 255, blue 200
    // gives 55.
    SetAlphaFrom(destination, source, width, height, kBlue,
                 [](uint8_t value) { return uint8_t(255 - value); });
}

void SetAlphaFromInvertedAlpha(ISurface* destination, ISurface* source, int width, int height)
{
    SetAlphaFrom(destination, source, width, height, kAlpha,
                 [](uint8_t value) { return uint8_t(255 - value); });
}

bool CopySurfaceColour(ISurface* destination, ISurface* source, IGraph* graph)
{
    if (destination == nullptr || source == nullptr || graph == nullptr || !SameSize(destination, source) ||
        !destination->HasPixels()) {
        return false;
    }
    if (source->HasPixels()) {
        graph->Copy(destination, 0, 0, source, 0, 0, source->GetWidth(), source->GetHeight());
    } else {
        // A source without pixels has no colour to copy, so the destination becomes opaque white
        // rather than keeping its old contents.
        graph->Fill(destination, 0, 0, destination->GetWidth(), destination->GetHeight(), 255, 255, 255, 255);
    }
    return true;
}

bool ApplyAlphaMap(ISurface* destination, ISurface* map, IGraph* graph)
{
    if (destination == nullptr || map == nullptr || graph == nullptr || !destination->HasPixels() ||
        !SameSize(destination, map)) {
        return false;
    }
    // The map's own alpha wins when it has one; blue is read only for a map without alpha.
    if (map->HasAlpha()) {
        graph->CopyAlpha(destination, 0, 0, map, 0, 0, map->GetWidth(), map->GetHeight());
    } else {
        SetAlphaFromBlue(destination, map, map->GetWidth(), map->GetHeight());
    }
    return true;
}

bool ApplyInvertedAlphaMap(ISurface* destination, ISurface* map)
{
    if (destination == nullptr || map == nullptr || !destination->HasPixels() ||
        !SameSize(destination, map)) {
        return false;
    }
    // The choice here rests on pixels, not on alpha: a map with both gives its inverted blue,
    // while ApplyAlphaMap would take its alpha.
    if (map->HasPixels()) {
        SetAlphaFromInvertedBlue(destination, map, map->GetWidth(), map->GetHeight());
    } else {
        SetAlphaFromInvertedAlpha(destination, map, map->GetWidth(), map->GetHeight());
    }
    return true;
}

}  // namespace lumboengine
