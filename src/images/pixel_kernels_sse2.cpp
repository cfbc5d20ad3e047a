#include "images/pixel_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

namespace graph {

namespace {

// The kernels share their names with the portable ones they fall back to.
namespace sse2 {

using u8 = std::uint8_t;

// Bytes 0-2 of each pixel (colour) and byte 3 (alpha) as lane masks.
inline __m128i ColourMask()
{
    return _mm_set1_epi32(0x00FFFFFF);
}

inline __m128i AlphaMask()
{
    return _mm_set1_epi32(static_cast<int>(0xFF000000u));
}

// floor(x / 255) for every 16-bit x, exact: (x * 0x8081) >> 23, the high half of the product taken by
// the multiply. The product table holds the same values.
inline __m128i Div255(__m128i x)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each pixel's alpha (16-bit lane 3 of its four) repeated over its four lanes.
inline __m128i SpreadAlpha(__m128i wide)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

inline __m128i Load(const u8* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StoreAligned(u8* p, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Merge(__m128i colour, __m128i keep_alpha_of)
{
    return _mm_or_si128(_mm_and_si128(colour, ColourMask()), _mm_and_si128(keep_alpha_of, AlphaMask()));
}

// Runs the plain kernel on single pixels up to the first 16-byte aligned destination pixel and on the
// row's last 0-3 pixels, and Body on each aligned group of four pixels in between.
template <typename Body>
inline void Rows(u8* d, const u8* s, int n, const KernelArgs& a, RowKernel plain, Body body)
{
    int head = 0;
    while (head < n && (reinterpret_cast<std::uintptr_t>(d + head * 4) & 15) != 0) {
        ++head;
    }
    if (head == n) {
        plain(d, s, n, a);
        return;
    }
    if (head > 0) {
        plain(d, s, head, a);
    }
    int i = head;
    for (; i + 4 <= n; i += 4) {
        body(d + i * 4, s ? s + i * 4 : nullptr);
    }
    if (i < n) {
        plain(d + i * 4, s ? s + i * 4 : nullptr, n - i, a);
    }
}

void CopyColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().copy_colour,
         [](u8* dp, const u8* sp) { StoreAligned(dp, Merge(Load(sp), Load(dp))); });
}

void CopyPixels(u8* d, const u8* s, int n, const KernelArgs& a)
{
    // Overlapping rows go through memmove so that no group reads bytes another group already wrote.
    const auto dst_at = reinterpret_cast<std::uintptr_t>(d);
    const auto src_at = reinterpret_cast<std::uintptr_t>(s);
    const auto bytes = static_cast<std::uintptr_t>(n) * 4;
    if (n > 0 && src_at < dst_at + bytes && dst_at < src_at + bytes) {
        PlainKernels().copy_pixels(d, s, n, a);
        return;
    }
    Rows(d, s, n, a, PlainKernels().copy_pixels, [](u8* dp, const u8* sp) { StoreAligned(dp, Load(sp)); });
}

void CopyAlpha(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().copy_alpha,
         [](u8* dp, const u8* sp) { StoreAligned(dp, Merge(Load(dp), Load(sp))); });
}

// Applies f to the low and high halves of the 16 bytes widened to 16-bit lanes.
template <typename F>
inline __m128i Wide(__m128i dst, __m128i src, F f)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = f(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
    const __m128i hi = f(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
    return _mm_packus_epi16(lo, hi);
}

void BlendRate(u8* d, const u8* s, int n, const KernelArgs& a)
{
    const __m128i rate = _mm_set1_epi16(static_cast<short>(a.rate));
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - a.rate));
    Rows(d, s, n, a, PlainKernels().blend_rate, [&](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i r = Wide(dv, Load(sp), [&](__m128i dw, __m128i sw) {
            return _mm_add_epi16(Div255(_mm_mullo_epi16(sw, rate)), Div255(_mm_mullo_epi16(dw, keep)));
        });
        StoreAligned(dp, Merge(r, dv));
    });
}

void AddColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().add_colour, [](u8* dp, const u8* sp) {
        StoreAligned(dp, _mm_adds_epu8(Load(dp), _mm_and_si128(Load(sp), ColourMask())));
    });
}

// c_d * (256 - a) + c_s * a never exceeds 255 * 256, so the 16-bit lanes hold it unsigned.
inline __m128i BlendAlphaWide(__m128i dw, __m128i sw)
{
    const __m128i alpha = SpreadAlpha(sw);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dw, keep), _mm_mullo_epi16(sw, alpha)), 8);
}

void BlendAlpha(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().blend_alpha, [](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        StoreAligned(dp, Merge(Wide(dv, Load(sp), BlendAlphaWide), dv));
    });
}

void BlendAlphaHalved(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().blend_alpha_halved, [](u8* dp, const u8* sp) {
        const __m128i r = Wide(Load(dp), Load(sp), [](__m128i dw, __m128i sw) {
            const __m128i alpha = _mm_srli_epi16(SpreadAlpha(sw), 1);
            const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(128), alpha);
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dw, keep), _mm_mullo_epi16(sw, alpha)), 7);
        });
        StoreAligned(dp, _mm_and_si128(r, ColourMask()));
    });
}

void BlendColourByAlpha(u8* d, const u8* s, int n, const KernelArgs& a)
{
    // With a_s = 0 the sum is c_d and with a_s = 255 it is the colour, as the plain kernel's shortcuts.
    const __m128i colour =
        _mm_set_epi16(0, static_cast<short>(a.blue), static_cast<short>(a.green), static_cast<short>(a.red),
                      0, static_cast<short>(a.blue), static_cast<short>(a.green), static_cast<short>(a.red));
    Rows(d, s, n, a, PlainKernels().blend_colour_by_alpha, [&](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i r = Wide(dv, Load(sp), [&](__m128i dw, __m128i sw) {
            const __m128i alpha = SpreadAlpha(sw);
            const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
            return _mm_add_epi16(Div255(_mm_mullo_epi16(dw, keep)), Div255(_mm_mullo_epi16(colour, alpha)));
        });
        StoreAligned(dp, Merge(r, dv));
    });
}

void BlendAlphaMax(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().blend_alpha_max, [](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i sv = Load(sp);
        StoreAligned(dp, Merge(Wide(dv, sv, BlendAlphaWide), _mm_max_epu8(dv, sv)));
    });
}

void MultiplyColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().multiply_colour, [](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i r =
            Wide(dv, Load(sp), [](__m128i dw, __m128i sw) { return Div255(_mm_mullo_epi16(dw, sw)); });
        StoreAligned(dp, Merge(r, dv));
    });
}

inline __m128i PixelOf(int red, int green, int blue, int alpha)
{
    const std::uint32_t v =
        static_cast<std::uint32_t>(red & 255) | static_cast<std::uint32_t>(green & 255) << 8 |
        static_cast<std::uint32_t>(blue & 255) << 16 | static_cast<std::uint32_t>(alpha & 255) << 24;
    return _mm_set1_epi32(static_cast<int>(v));
}

void FillColour(u8* d, const u8*, int n, const KernelArgs& a)
{
    const __m128i colour = PixelOf(a.red, a.green, a.blue, 0);
    Rows(d, nullptr, n, a, PlainKernels().fill_colour,
         [&](u8* dp, const u8*) { StoreAligned(dp, Merge(colour, Load(dp))); });
}

void FillPixels(u8* d, const u8*, int n, const KernelArgs& a)
{
    const __m128i pixel = PixelOf(a.red, a.green, a.blue, a.alpha);
    Rows(d, nullptr, n, a, PlainKernels().fill_pixels, [&](u8* dp, const u8*) { StoreAligned(dp, pixel); });
}

void FillAlpha(u8* d, const u8*, int n, const KernelArgs& a)
{
    const __m128i alpha = PixelOf(0, 0, 0, a.alpha);
    Rows(d, nullptr, n, a, PlainKernels().fill_alpha,
         [&](u8* dp, const u8*) { StoreAligned(dp, Merge(Load(dp), alpha)); });
}

void BlendFillColour(u8* d, const u8*, int n, const KernelArgs& a)
{
    const unsigned char* fill = a.product + a.rate * 256;
    const __m128i part = _mm_set_epi16(0, fill[a.blue], fill[a.green], fill[a.red], 0, fill[a.blue],
                                       fill[a.green], fill[a.red]);
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - a.rate));
    Rows(d, nullptr, n, a, PlainKernels().blend_fill_colour, [&](u8* dp, const u8*) {
        const __m128i dv = Load(dp);
        const __m128i r = Wide(dv, dv, [&](__m128i dw, __m128i) {
            return _mm_add_epi16(part, Div255(_mm_mullo_epi16(dw, keep)));
        });
        StoreAligned(dp, Merge(r, dv));
    });
}

}  // namespace sse2

const PixelKernels kVector = {
    sse2::CopyColour,    sse2::CopyPixels,      sse2::CopyAlpha,        sse2::BlendRate,
    sse2::AddColour,     sse2::BlendAlpha,      sse2::BlendAlphaHalved, sse2::BlendColourByAlpha,
    sse2::BlendAlphaMax, sse2::MultiplyColour,  sse2::FillColour,       sse2::FillPixels,
    sse2::FillAlpha,     sse2::BlendFillColour,
};

}  // namespace

const PixelKernels* VectorKernels()
{
    return &kVector;
}

}  // namespace graph

#else

namespace graph {

const PixelKernels* VectorKernels()
{
    return nullptr;
}

}  // namespace graph

#endif
