/*
 * Keeps a reusable one-byte-per-pixel work area at kScale times the final size, thickens shapes in
 * it and reduces it to the alpha of a 32-bit surface. Prepare sizes and zeroes the used area,
 * Dilate stamps a disc over the set pixels of another surface, and Downsample averages each block
 * into one alpha byte. The storage and the last disc are kept between uses, so repeated work of
 * similar size avoids rebuilding them.
 */
#include "images/surface_8bpp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "images/text_surface_property.h"

namespace textsurface {

uint8_t* CSurface8bpp::GetPixelAddress(int x, int y)
{
    if (m_base == nullptr) {
        return nullptr;
    }
    return m_base + static_cast<std::ptrdiff_t>(y) * m_pitch + x;
}

void CSurface8bpp::OnCountChanged(int32_t count)
{
    if (count == 0) {
        // Swapping with an empty vector releases the memory, which clear() would not promise. The
        // pointer and sizes are reset with it so that the next Resize allocates again.
        std::vector<uint8_t>().swap(m_storage);
        m_base = nullptr;
        m_width = m_height = m_pitch = 0;
        m_usedWidth = m_usedHeight = 0;
    }
}

bool FitsWorkArea(int64_t width, int64_t height)
{
    if (width < 0 || height < 0 || width > kMaxWorkArea || height > kMaxWorkArea) {
        return false;
    }
    // Rows are padded to a multiple of 16, so a width of 17 costs 32 bytes a row. The limit
    // applies to the padded area; testing each side first keeps the product small enough for 64
    // bits.
    const int64_t pitch = (width + 15) & ~int64_t{15};
    return pitch * height <= kMaxWorkArea;
}

bool CSurface8bpp::Resize(int64_t width, int64_t height)
{
    if (!FitsWorkArea(width, height)) {
        return false;
    }
    if (width > m_width || height > m_height) {
        // Grow to cover both the old and the new shape when that stays in bounds.
        int64_t w = std::max<int64_t>(width, m_width);
        int64_t h = std::max<int64_t>(height, m_height);
        if (((w + 15) & ~int64_t{15}) * h > kMaxWorkArea) {
            w = width;
            h = height;
        }
        const int64_t newPitch = (w + 15) & ~int64_t{15};
        // The new block is built before any member changes, so a throwing allocation leaves the
        // old area intact. The 40 spare bytes also cover the up to 7 lost to alignment below.
        std::vector<uint8_t> storage(static_cast<std::size_t>(newPitch * h + 40));
        m_storage.swap(storage);
        const auto address = reinterpret_cast<std::uintptr_t>(m_storage.data());
        // Moves the base up to a multiple of 8: an address ending in 3 advances by 5, an aligned
        // one by 0.
        m_base = m_storage.data() + ((8 - (address & 7)) & 7);
        m_width = static_cast<int>(w);
        m_height = static_cast<int>(h);
        m_pitch = static_cast<int>(newPitch);
    }
    m_usedWidth = static_cast<int>(width);
    m_usedHeight = static_cast<int>(height);
    // Only the used part is zeroed; bytes beyond it may still hold older content.
    for (int y = 0; y < m_usedHeight; ++y) {
        std::memset(Row(y), 0, static_cast<std::size_t>(m_usedWidth));
    }
    return true;
}

bool CSurface8bpp::Prepare(int64_t w, int64_t h, int32_t r, int64_t cutWidth, int64_t cutHeight)
{
    const int64_t width = (w + 2 * int64_t{r}) * kScale;
    const int64_t height = (h + 2 * int64_t{r}) * kScale;
    // The full size must fit the limit even when only a smaller cut is allocated. The cut is held
    // between 1 and the full size.
    if (width < 1 || height < 1 || !FitsWorkArea(width, height) ||
        !Resize(std::clamp<int64_t>(cutWidth, 1, width), std::clamp<int64_t>(cutHeight, 1, height))) {
        return false;
    }
    m_radius = r;
    return true;
}

bool CSurface8bpp::BuildDisc(float r)
{
    const int t = static_cast<int>(std::ceil(r));
    const int64_t side = 2 * int64_t{kScale} * t + 1;
    if (side * side > kMaxWorkArea) {
        return false;
    }
    // The same radius reuses the spans already built.
    if (side == m_discSide && r == m_discRadius) {
        return true;
    }
    const int centre = kScale * t;
    const float reach = static_cast<float>(kScale) * r;
    m_discSpans.assign(static_cast<std::size_t>(side) * 2, 0);
    for (int j = 0; j < side; ++j) {
        // An empty row keeps first = side and ends up with end = side, which Dilate skips. With
        // kScale 4 and r = 1.5, side is 17, the centre 8 and the reach 6, so row 8 stores 2 and
        // 15, the end being exclusive.
        int first = static_cast<int>(side);
        int last = 0;
        for (int i = 0; i < side; ++i) {
            const int dx = i - centre;
            const int dy = j - centre;
            if (reach >= std::sqrt(static_cast<float>(dx * dx + dy * dy))) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        m_discSpans[static_cast<std::size_t>(j) * 2] = first;
        m_discSpans[static_cast<std::size_t>(j) * 2 + 1] = std::max(first, last);
    }
    m_discSide = static_cast<int>(side);
    m_discRadius = r;
    return true;
}

void CSurface8bpp::Dilate(const CSurface8bpp& source, float r)
{
    // Written as a negated comparison so that a NaN radius is turned away too.
    if (!(r > 0.0f) || m_base == nullptr || !BuildDisc(r)) {
        return;
    }
    // A disc is convex, so the discs of a run of set pixels cover, in each disc row,
    // one span: from the first pixel's left edge to the last pixel's right edge.
    for (int y = 0; y < source.m_usedHeight; ++y) {
        const uint8_t* row = source.Row(y);
        for (int x = 0; x < source.m_usedWidth;) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const int runStart = x;
            while (x < source.m_usedWidth && row[x] != 0) {
                ++x;
            }
            const int runLast = x - 1;
            for (int j = 0; j < m_discSide; ++j) {
                const int target = y + j;
                if (target >= m_usedHeight) {
                    break;
                }
                const int first = m_discSpans[static_cast<std::size_t>(j) * 2];
                const int end = m_discSpans[static_cast<std::size_t>(j) * 2 + 1];
                if (first >= end) {
                    continue;
                }
                // Disc offsets count from its corner, so the result lies kScale * ceil(r) further
                // right and down than the source. With the span 2 to 15, a run from 10 to 12 fills
                // 12 up to but not including 27.
                const int from = runStart + first;
                const int to = std::min(runLast + end, m_usedWidth);
                if (from < to) {
                    std::memset(Row(target) + from, 255, static_cast<std::size_t>(to - from));
                }
            }
        }
    }
}

void Downsample(ISurface& destination, const CSurface8bpp& source)
{
    const int width = destination.GetWidth();
    const int height = destination.GetHeight();
    const int sourceWidth = source.GetUsedWidth();
    const int sourceHeight = source.GetUsedHeight();
    // Pixels whose whole block lies inside the used area take the short path.
    const int wholeColumns = std::min(width, sourceWidth / kScale);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = destination.GetPixelAddress(0, y);
        const int top = y * kScale;
        // Rows below the source clamp to 0, which makes their alpha 0.
        const int rows = std::clamp(sourceHeight - top, 0, kScale);
        const uint8_t* lines[kScale] = {};
        for (int k = 0; k < rows; ++k) {
            lines[k] = source.Row(top + k);
        }
        int x = 0;
        if (rows == kScale) {
            for (; x < wholeColumns; ++x, out += 4) {
                const int left = x * kScale;
                unsigned sum = 0;
                for (int k = 0; k < kScale; ++k) {
                    const uint8_t* p = lines[k] + left;
                    sum += p[0] + p[1] + p[2] + p[3];
                }
                // A block has 16 samples, so the shift by 4 is the average: 16 x 255 = 4080 gives
                // 255. This path relies on kScale being 4.
                out[3] = static_cast<uint8_t>(sum >> 4);
            }
        }
        // Continues where the short path stopped. Samples outside the source count as 0 but the
        // divisor stays 16, so a block with only two full columns gets 2040 >> 4 = 127.
        for (; x < width; ++x, out += 4) {
            const int left = x * kScale;
            const int columns = std::clamp(sourceWidth - left, 0, kScale);
            unsigned sum = 0;
            for (int k = 0; k < rows; ++k) {
                for (int c = 0; c < columns; ++c) {
                    sum += lines[k][left + c];
                }
            }
            out[3] = static_cast<uint8_t>(sum >> 4);
        }
    }
}

}  // namespace textsurface
