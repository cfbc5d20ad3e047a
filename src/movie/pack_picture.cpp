/*
 * Turns a decoded picture's 16-bit planes into 32-bit pixels, one row at a time. For each row the
 * chroma kernel first refreshes a buffer of chroma words, then the pixel kernel merges that buffer
 * with the luma row and an alpha of 255. The buffer outlives the row, so the order counts: rows
 * just below the chroma plane reuse what the last chroma row left there. The surface overload only
 * checks its surface and passes on the first pixel, pitch and size. The kernels are chosen at
 * compile time, and the SSE2 ones leave their last few samples to the plain ones.
 */
#include "movie/pack_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "graphics/surface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qmov {

namespace {

// Clamps while the value is still signed, so a sample of -5 becomes 16 instead of wrapping to a
// huge unsigned number; 300 becomes 235.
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
        // A big-endian machine would store the alpha byte first with a plain copy, so the bytes
        // are laid out by shifts.
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        std::memcpy(p, bytes, 4);
    }
}

void PlainChromaRow(const int16_t* cb, const int16_t* cr, uint32_t* out, uint32_t count)
{
    for (uint32_t x = 0; x < count; ++x) {
        // Both values fit in a byte after the clamp, so the fields cannot overlap: Cb 128 and Cr
        // 128 give 0x00808000.
        out[x] = ClampChroma(cb[x]) << 8 | ClampChroma(cr[x]) << 16;
    }
}

void PlainPixelRow(const int16_t* luma, const uint32_t* chroma, uint8_t* out, uint32_t count)
{
    for (uint32_t x = 0; x < count; ++x) {
        StorePixel(out + 4 * x, 0xFF000000u | chroma[x] | ClampLuma(luma[x]));
    }
}

#if defined(__SSE2__)

// Eight samples at a time; the pixels' byte order is the little-endian one
// of x86.
void Sse2ChromaRow(const int16_t* cb, const int16_t* cr, uint32_t* out, uint32_t count)
{
    const __m128i low = _mm_set1_epi16(16);
    const __m128i high = _mm_set1_epi16(240);
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i b = _mm_min_epi16(
            _mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x)), low), high);
        const __m128i r = _mm_min_epi16(
            _mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x)), low), high);
        // Cb is at most 240 here, so the shift keeps all its bits within the 16-bit lane.
        // Interleaving then puts Cr in the upper half of each 32-bit word, the same layout as the
        // plain row.
        const __m128i shifted = _mm_slli_epi16(b, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(shifted, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(shifted, r));
    }
    // The remaining 0 to 7 samples; a full vector load here would read past the count.
    PlainChromaRow(cb + x, cr + x, out + x, count - x);
}

void Sse2PixelRow(const int16_t* luma, const uint32_t* chroma, uint8_t* out, uint32_t count)
{
    const __m128i low = _mm_set1_epi16(16);
    const __m128i high = _mm_set1_epi16(235);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i y = _mm_min_epi16(
            _mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)), low), high);
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma + x));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma + x + 4));
        const __m128i zero = _mm_setzero_si128();
        // Pairing luma with zero widens it to 32 bits and leaves the upper bytes free for chroma
        // and alpha. The low half gives pixels 0 to 3, the high half 4 to 7.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_or_si128(_mm_or_si128(_mm_unpacklo_epi16(y, zero), c0), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16),
                         _mm_or_si128(_mm_or_si128(_mm_unpackhi_epi16(y, zero), c1), alpha));
    }
    PlainPixelRow(luma + x, chroma + x, out + 4 * x, count - x);
}

#endif

}  // namespace

const SPackKernels kPlainPackKernels = {PlainChromaRow, PlainPixelRow};
#if defined(__SSE2__)
const SPackKernels kPackKernels = {Sse2ChromaRow, Sse2PixelRow};
#else
const SPackKernels kPackKernels = kPlainPackKernels;
#endif

bool PackPicture(const CPicture& picture, uint8_t* destination, size_t pitch, uint32_t targetWidth,
                 uint32_t targetHeight)
{
    const uint32_t w = picture.width;
    const uint32_t h = picture.height;
    // An empty picture, as a refused allocation leaves it, also ends here and counts as success.
    if (w < 16 || h < 16 || destination == nullptr) {
        return true;
    }
    const uint32_t columns = std::min(w, targetWidth);
    const uint32_t rows = std::min(h, targetHeight);
    const uint32_t chromaWidth = w / 2;
    const uint32_t chromaHeight = h / 2;
    // Chroma bytes (Cb << 8 | Cr << 16) of one packed row. Only the first
    // chromaWidth + 2 words are ever written with chroma: the rest stay the
    // zeros they start as.
    std::vector<uint32_t> chromaRow(w);
    for (uint32_t y = 0; y < rows; ++y) {
        if (y < chromaHeight) {
            const int16_t* cb = picture.cb.data() + static_cast<size_t>(y) * chromaWidth;
            const int16_t* cr = picture.cr.data() + static_cast<size_t>(y) * chromaWidth;
            kPackKernels.chromaRow(cb, cr, chromaRow.data(), chromaWidth);
            // Repeats the last chroma sample into two more columns. With w at 16, chromaWidth is 8
            // and words 8 and 9 take word 7; the minimum width of 16 keeps both indexes inside the
            // buffer.
            chromaRow[chromaWidth] = chromaRow[chromaWidth - 1];
            chromaRow[chromaWidth + 1] = chromaRow[chromaWidth - 1];
        } else if (y == chromaHeight + 2) {
            // The two rows before this one take neither branch and so repeat the last chroma row.
            // At h 16, rows 0 to 7 have their own chroma, 8 and 9 repeat row 7, and 10 to 15 are
            // zero; one clearing is enough because nothing refills the buffer.
            std::fill(chromaRow.begin(), chromaRow.end(), 0u);
        }
        const int16_t* luma = picture.y.data() + static_cast<size_t>(y) * w;
        kPackKernels.pixelRow(luma, chromaRow.data(), destination + y * pitch, columns);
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
    // Also turns away a negative pitch, which the cast to size_t below would make enormous.
    if (pitch < 4 * target->GetWidth()) {
        return false;
    }
    return PackPicture(picture, target->GetPixelAddress(0, 0), static_cast<size_t>(pitch),
                       static_cast<uint32_t>(target->GetWidth()), static_cast<uint32_t>(target->GetHeight()));
}

}  // namespace qmov
