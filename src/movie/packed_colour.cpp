/*
 * Converts packed Y/Cb/Cr pixels to red, green, blue and alpha bytes with integer arithmetic.
 * ConvertPackedPicture checks both surfaces, then calls the row kernel once per output row with
 * two rows of the same packed surface: row y for luma and row y / 2 for chroma. YCbCrToRgb defines
 * the result for one pixel and the plain row calls it directly. The SSE2 row works out the same
 * sums for eight pixels at once and gives the remainder to the plain row.
 */
#include "movie/packed_colour.h"

#include <algorithm>

#include "graphics/surface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qmov {

namespace {

// Undoes the scaling by 256, with 128 added to round to nearest. The clamp comes before the
// narrowing, so sums outside the byte range stick at 0 or 255 instead of wrapping.
uint8_t Channel(int32_t scaled)
{
    return static_cast<uint8_t>(std::clamp((scaled + 128) >> 8, 0, 255));
}

// The null test must come first, as the others call into the surface. The pitch test makes sure
// that a row of 4-byte pixels does not run into the next one.
bool Holds(ISurface* surface, int width, int height)
{
    return surface != nullptr && surface->GetBitsPerPixel() == 32 && surface->GetWidth() >= width &&
           surface->GetHeight() >= height && surface->GetPitch() >= 4 * surface->GetWidth();
}

// Declared early because the SSE2 row finishes with it.
void PlainColourRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int width);

#if defined(__SSE2__)

// Eight pixels at a time: each channel is a sum of 16-bit products taken
// in pairs into 32 bits (the luma term with one chroma term, and for green
// the second chroma term with the rounding), shifted and saturated to a
// byte as the plain clamp does.
void Sse2ColourRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int width)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i lumaOffset = _mm_set1_epi16(16);
    const __m128i chromaOffset = _mm_set1_epi16(128);
    // Each constant holds two 16-bit factors for a multiply-and-add: the low half goes with luma
    // and the high half with chroma, matching the order in which the unpacks below interleave
    // them.
    const __m128i red = _mm_set1_epi32(409 << 16 | 298);
    const __m128i blue = _mm_set1_epi32(516 << 16 | 298);
    const __m128i greenLuma = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(-100) << 16 | 298));
    // The low half multiplies Cr; the high half multiplies a constant 1, which adds the rounding
    // in the same step. The uint16_t cast keeps the sign bits of -208 out of the high half.
    const __m128i greenCr = _mm_set1_epi32(128 << 16 | static_cast<uint16_t>(-208));
    const __m128i rounding = _mm_set1_epi32(128);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 4 * x));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 4 * x + 16));
        const __m128i y =
            _mm_sub_epi16(_mm_packs_epi32(_mm_and_si128(p0, low), _mm_and_si128(p1, low)), lumaOffset);
        // Four chroma pixels, each for two luma pixels.
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma + 4 * (x / 2)));
        const __m128i cb4 = _mm_and_si128(_mm_srli_epi32(c, 8), low);
        const __m128i cr4 = _mm_and_si128(_mm_srli_epi32(c, 16), low);
        // Interleaving the four values with themselves doubles each one, giving 0 0 1 1 2 2 3 3,
        // which is the x / 2 lookup of the plain row.
        const __m128i d = _mm_sub_epi16(
            _mm_packs_epi32(_mm_unpacklo_epi32(cb4, cb4), _mm_unpackhi_epi32(cb4, cb4)), chromaOffset);
        const __m128i e = _mm_sub_epi16(
            _mm_packs_epi32(_mm_unpacklo_epi32(cr4, cr4), _mm_unpackhi_epi32(cr4, cr4)), chromaOffset);
        const auto channel = [&](__m128i first, __m128i second) {
            // The first pack narrows to signed 16 bits, where these sums fit; the second saturates
            // to 0..255.
            return _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(first, 8), _mm_srai_epi32(second, 8)),
                                    _mm_setzero_si128());
        };
        const __m128i yeLow = _mm_unpacklo_epi16(y, e), yeHigh = _mm_unpackhi_epi16(y, e);
        const __m128i ydLow = _mm_unpacklo_epi16(y, d), ydHigh = _mm_unpackhi_epi16(y, d);
        const __m128i eoLow = _mm_unpacklo_epi16(e, one), eoHigh = _mm_unpackhi_epi16(e, one);
        const __m128i r = channel(_mm_add_epi32(_mm_madd_epi16(yeLow, red), rounding),
                                  _mm_add_epi32(_mm_madd_epi16(yeHigh, red), rounding));
        const __m128i g =
            channel(_mm_add_epi32(_mm_madd_epi16(ydLow, greenLuma), _mm_madd_epi16(eoLow, greenCr)),
                    _mm_add_epi32(_mm_madd_epi16(ydHigh, greenLuma), _mm_madd_epi16(eoHigh, greenCr)));
        const __m128i b = channel(_mm_add_epi32(_mm_madd_epi16(ydLow, blue), rounding),
                                  _mm_add_epi32(_mm_madd_epi16(ydHigh, blue), rounding));
        // Pairing bytes and then 16-bit pairs yields r, g, b, a for each pixel in memory order.
        const __m128i rg = _mm_unpacklo_epi8(r, g);
        const __m128i ba = _mm_unpacklo_epi8(b, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(rg, ba));
    }
    // The rest one by one; x is even, so their chroma starts at x / 2.
    PlainColourRow(luma + 4 * x, chroma + 4 * (x / 2), out + 4 * x, width - x);
}

#endif

}  // namespace

const ColourRowKernel kPlainColourRow = PlainColourRow;
#if defined(__SSE2__)
const ColourRowKernel kColourRow = Sse2ColourRow;
#else
const ColourRowKernel kColourRow = PlainColourRow;
#endif

// For example, Y 81, Cb 90, Cr 240 give c 19370, d -38 and e 112. Red is 65178, which rounds to
// 255; green is -126 and blue -238, which both end at 0.
SRgb YCbCrToRgb(uint8_t y, uint8_t cb, uint8_t cr)
{
    // The BT.601 matrix scaled by 256: 255 / 219 for luma, 255 / 224 for chroma.
    const int32_t c = 298 * (int32_t{y} - 16);
    const int32_t d = int32_t{cb} - 128;
    const int32_t e = int32_t{cr} - 128;
    return {Channel(c + 409 * e), Channel(c - 100 * d - 208 * e), Channel(c + 516 * d)};
}

bool ConvertPackedPicture(ISurface* packed, ISurface* colour, int width, int height)
{
    // Negative sizes need their own test, since the surface checks would let them pass. A zero
    // size succeeds without drawing.
    if (width < 0 || height < 0 || !Holds(packed, width, height) || !Holds(colour, width, height)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // Packed row y / 2 is read again for later output rows, so the two surfaces must not share
        // pixels: colour written over a row would be taken for chroma further down.
        kColourRow(packed->GetPixelAddress(0, y), packed->GetPixelAddress(0, y / 2),
                   colour->GetPixelAddress(0, y), width);
    }
    return true;
}

namespace {

void PlainColourRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t* c = chroma + 4 * (x / 2);
        const SRgb rgb = YCbCrToRgb(luma[4 * x], c[1], c[2]);
        out[4 * x] = rgb.r;
        out[4 * x + 1] = rgb.g;
        out[4 * x + 2] = rgb.b;
        out[4 * x + 3] = 255;
    }
}

}  // namespace

}  // namespace qmov
