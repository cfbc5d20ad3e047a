// The 8-bit work bitmaps of the text creators: the glyph drawn four times larger
// than asked, and the masks that thicken it or outline it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/interface.h"
#include "graphics/surface.h"

namespace textsurface {

// Largest work bitmap in bytes (one byte per scaled pixel). Sizes come from the
// program's text properties and from font packs; a character whose work area would
// pass this is refused instead of drawn.
inline constexpr int64_t kMaxWorkArea = int64_t{1} << 25;

// Whether Resize takes a used area of width x height scaled pixels.
bool FitsWorkArea(int64_t width, int64_t height);

// Embedded in its creator: the last reference going only frees the storage.
class CSurface8bpp : public common::NotifyRefCounter<ISurface> {
public:
    CSurface8bpp() = default;

    uint8_t* GetPixelAddress(int x, int y) override;
    uint8_t* GetAlphaAddress(int, int) override { return nullptr; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetBitsPerPixel() override { return 8; }
    int GetPitch() override { return m_pitch; }
    int GetAlphaPitch() override { return 0; }
    bool HasPixels() override { return !m_storage.empty(); }
    bool HasAlpha() override { return false; }
    void OnCountChanged(int32_t count) override;

    // Makes room for a used area of width x height scaled pixels and clears it. The
    // storage only grows. A zero side gives an empty used area; false for a negative
    // side or an area above kMaxWorkArea.
    bool Resize(int64_t width, int64_t height);
    // A mask around a cell of w x h pixels with a margin of r pixels on each side:
    // (w + 2r) x 4 by (h + 2r) x 4 scaled pixels; false when either is not positive.
    // Only the top-left cutWidth x cutHeight scaled pixels of it are used when it is larger; false when the
    // whole mask would be.
    bool Prepare(int64_t w, int64_t h, int32_t r, int64_t cutWidth = kMaxWorkArea,
                 int64_t cutHeight = kMaxWorkArea);
    // ORs a disc of radius r pixels into this mask at every non-zero pixel of the
    // source's used area: the disc's centre lands on the source pixel shifted by the
    // margin. Parts of a disc outside the used area are dropped.
    void Dilate(const CSurface8bpp& source, float r);

    int GetUsedWidth() const { return m_usedWidth; }
    int GetUsedHeight() const { return m_usedHeight; }
    int GetRadius() const { return m_radius; }
    const uint8_t* Row(int y) const { return m_base + static_cast<std::ptrdiff_t>(y) * m_pitch; }
    uint8_t* Row(int y) { return m_base + static_cast<std::ptrdiff_t>(y) * m_pitch; }

private:
    bool BuildDisc(float r);

    std::vector<uint8_t> m_storage;
    uint8_t* m_base = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    int m_usedWidth = 0;
    int m_usedHeight = 0;
    int m_radius = 0;
    // The disc as one span of set bytes per row: [m_discSpans[2i], m_discSpans[2i + 1]).
    std::vector<int> m_discSpans;
    int m_discSide = 0;
    float m_discRadius = -1.0f;
};

// Sums each 4 x 4 block of the source's used area into the alpha byte of the
// destination pixel, shifted right by 4; colour bytes stay. Blocks outside the
// source's used area count as 0.
void Downsample(ISurface& destination, const CSurface8bpp& source);

}  // namespace textsurface
