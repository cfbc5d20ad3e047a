#include "movie/pack_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "graphics/surface.h"

namespace qmov {

namespace {

inline uint32_t ClampLuma(int16_t v)
{
    return static_cast<uint32_t>(std::clamp<int32_t>(v, 16, 235));
}

inline uint32_t ClampChroma(int16_t v)
{
    return static_cast<uint32_t>(std::clamp<int32_t>(v, 16, 240));
}

// Byte 0 is the lowest byte of the value.
inline void StorePixel(uint8_t* p, uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &value, 4);
    } else {
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        std::memcpy(p, bytes, 4);
    }
}

}  // namespace

bool PackPicture(const CPicture& picture, uint8_t* destination, size_t pitch, uint32_t targetWidth,
                 uint32_t targetHeight)
{
    const uint32_t w = picture.width;
    const uint32_t h = picture.height;
    if (w < 16 || h < 16 || destination == nullptr) {
        return true;
    }
    const uint32_t columns = std::min(w, targetWidth);
    const uint32_t rows = std::min(h, targetHeight);
    const uint32_t chromaWidth = w / 2;
    const uint32_t chromaHeight = h / 2;
    // Chroma bytes (Cb << 8 | Cr << 16) of one packed row.
    std::vector<uint32_t> chromaRow(w);
    for (uint32_t y = 0; y < rows; ++y) {
        if (y < chromaHeight) {
            const int16_t* cb = picture.cb.data() + static_cast<size_t>(y) * chromaWidth;
            const int16_t* cr = picture.cr.data() + static_cast<size_t>(y) * chromaWidth;
            for (uint32_t x = 0; x < chromaWidth; ++x) {
                chromaRow[x] = ClampChroma(cb[x]) << 8 | ClampChroma(cr[x]) << 16;
            }
            chromaRow[chromaWidth] = chromaRow[chromaWidth - 1];
            chromaRow[chromaWidth + 1] = chromaRow[chromaWidth - 1];
            std::fill(chromaRow.begin() + chromaWidth + 2, chromaRow.end(), 0u);
        } else if (y == chromaHeight + 2) {
            std::fill(chromaRow.begin(), chromaRow.end(), 0u);
        }
        const int16_t* luma = picture.y.data() + static_cast<size_t>(y) * w;
        uint8_t* out = destination + y * pitch;
        for (uint32_t x = 0; x < columns; ++x) {
            StorePixel(out + 4 * x, 0xFF000000u | chromaRow[x] | ClampLuma(luma[x]));
        }
    }
    return true;
}

bool PackPicture(const CPicture& picture, ISurface* target)
{
    if (target == nullptr || target->GetBitsPerPixel() != 32 || target->GetWidth() <= 0 ||
        target->GetHeight() <= 0) {
        return false;
    }
    const int pitch = target->GetPitch();
    if (pitch < 4 * target->GetWidth()) {
        return false;
    }
    return PackPicture(picture, target->GetPixelAddress(0, 0), static_cast<size_t>(pitch),
                       static_cast<uint32_t>(target->GetWidth()), static_cast<uint32_t>(target->GetHeight()));
}

}  // namespace qmov
