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

// The blends work on two halves of the 16 bytes held in 16-bit lanes without unpacking them: the even
// half keeps bytes 0 and 2 of each pixel (red and blue) in place, the odd half bytes 1 and 3 (green and
// alpha) shifted down by eight. Each pixel's alpha then serves both of its lanes in either half.
inline __m128i EvenBytes(__m128i v)
{
    return _mm_and_si128(v, _mm_set1_epi16(0x00FF));
}

inline __m128i OddBytes(__m128i v)
{
    return _mm_srli_epi16(v, 8);
}

inline __m128i GreenByte()
{
    return _mm_set1_epi32(0x0000FF00);
}

// Each pixel's alpha in both 16-bit lanes of its 32 bits, from the odd half of the pixels.
inline __m128i AlphaLanesOfOdd(__m128i odd)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(odd, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
}

inline __m128i AlphaLanes(__m128i src)
{
    return AlphaLanesOfOdd(OddBytes(src));
}

// The same with the upper lane, the odd half's alpha, at zero.
inline __m128i LowLaneOnly(__m128i lanes)
{
    return _mm_and_si128(lanes, _mm_set1_epi32(0x0000FFFF));
}

// floor(x / 255) for every 16-bit x, exact: (x * 0x8081) >> 23, the high half of the product taken by
// the multiply. The product table holds the same values.
inline __m128i Div255Shifted(__m128i x)
{
    return _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081)));
}

inline __m128i Div255(__m128i x)
{
    return _mm_srli_epi16(Div255Shifted(x), 7);
}

// The same quotient in the upper byte of each lane.
inline __m128i Div255High(__m128i x)
{
    return _mm_and_si128(_mm_slli_epi16(Div255Shifted(x), 1), _mm_set1_epi16(static_cast<short>(0xFF00)));
}

// Joins an even half of byte results with an odd half whose results sit in each lane's upper byte.
inline __m128i Join(__m128i even, __m128i odd_high)
{
    return _mm_or_si128(even, odd_high);
}

// T[rate][s] + T[255 - rate][d]. With both weights below 255 each term is one multiply (see
// BlendColourByAlpha); a rate of 0 or 255 takes the division.
template <bool kDivide>
void BlendRateWith(u8* d, const u8* s, int n, const KernelArgs& a)
{
    const auto factor = [](int c) { return static_cast<short>(kDivide ? c : 257 * c + 1); };
    const __m128i rate = _mm_set1_epi16(factor(a.rate));
    const __m128i keep = _mm_set1_epi16(factor(255 - a.rate));
    const auto weigh = [](__m128i x, __m128i w) {
        return kDivide ? Div255(_mm_mullo_epi16(x, w)) : _mm_mulhi_epu16(x, w);
    };
    Rows(d, s, n, a, PlainKernels().blend_rate, [&](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i sv = Load(sp);
        const auto mix = [&](__m128i dw, __m128i sw) {
            return _mm_add_epi16(weigh(sw, rate), weigh(dw, keep));
        };
        const __m128i even = mix(EvenBytes(dv), EvenBytes(sv));
        const __m128i odd = _mm_and_si128(_mm_slli_epi16(mix(OddBytes(dv), OddBytes(sv)), 8), GreenByte());
        StoreAligned(dp, _mm_or_si128(Join(even, odd), _mm_and_si128(dv, AlphaMask())));
    });
}

void BlendRate(u8* d, const u8* s, int n, const KernelArgs& a)
{
    if (a.rate == 0 || a.rate == 255) {
        BlendRateWith<true>(d, s, n, a);
    } else {
        BlendRateWith<false>(d, s, n, a);
    }
}

void AddColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().add_colour, [](u8* dp, const u8* sp) {
        StoreAligned(dp, _mm_adds_epu8(Load(dp), _mm_and_si128(Load(sp), ColourMask())));
    });
}

// d + ((s - d) * w >> 8) as (256 d + (s - d) w) >> 8: the sum is d (256 - w) + s w, within 0..65280, so
// the wrapping 16-bit multiply and add give it exactly. A weight of zero keeps d.
inline __m128i BlendAlphaEven(__m128i dv, __m128i sv, __m128i weight)
{
    const __m128i de = EvenBytes(dv);
    const __m128i sum =
        _mm_add_epi16(_mm_slli_epi16(dv, 8), _mm_mullo_epi16(_mm_sub_epi16(EvenBytes(sv), de), weight));
    return _mm_srli_epi16(sum, 8);
}

// The odd half's sum, its quotients left in the upper bytes that `keep` selects.
inline __m128i BlendAlphaOddHigh(__m128i dv, __m128i sv, __m128i weight, __m128i keep)
{
    const __m128i sum = _mm_add_epi16(_mm_and_si128(dv, _mm_set1_epi16(static_cast<short>(0xFF00))),
                                      _mm_mullo_epi16(_mm_sub_epi16(OddBytes(sv), OddBytes(dv)), weight));
    return _mm_and_si128(sum, keep);
}

// Colours blended by the source alpha, the destination's alpha kept.
inline __m128i BlendAlphaGroup(__m128i dv, __m128i sv)
{
    const __m128i alpha = AlphaLanes(sv);
    return Join(BlendAlphaEven(dv, sv, alpha),
                BlendAlphaOddHigh(dv, sv, LowLaneOnly(alpha), _mm_set1_epi16(static_cast<short>(0xFF00))));
}

void BlendAlpha(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().blend_alpha,
         [](u8* dp, const u8* sp) { StoreAligned(dp, BlendAlphaGroup(Load(dp), Load(sp))); });
}

void BlendAlphaHalved(u8* d, const u8* s, int n, const KernelArgs& a)
{
    // (128 d + (s - d) w) >> 7 with w = a_s >> 1 stays within 0..32640; shifted up by one the quotient
    // lands in the upper byte as in the full blend.
    Rows(d, s, n, a, PlainKernels().blend_alpha_halved, [](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i sv = Load(sp);
        const __m128i half = _mm_srli_epi16(AlphaLanes(sv), 1);
        const __m128i de = EvenBytes(dv);
        const __m128i dodd = OddBytes(dv);
        const __m128i even = _mm_srli_epi16(
            _mm_add_epi16(_mm_slli_epi16(de, 7), _mm_mullo_epi16(_mm_sub_epi16(EvenBytes(sv), de), half)), 7);
        const __m128i odd =
            _mm_add_epi16(_mm_slli_epi16(dodd, 7), _mm_mullo_epi16(_mm_sub_epi16(OddBytes(sv), dodd), half));
        StoreAligned(dp, Join(even, _mm_and_si128(_mm_slli_epi16(odd, 1), GreenByte())));
    });
}

// T[255 - a][d] + T[colour][a]. The odd half's alpha lane weighs d by 255 and the colour by zero, which
// keeps d's alpha; a_s = 0 gives c_d and a_s = 255 the colour, as the plain kernel's shortcuts.
// For a colour c below 255, T[c][a] is the high half of a * (257 c + 1) for every byte a, one multiply
// in place of a product and a division; a channel at 255 takes the division.
template <bool kDivide>
void BlendColourByAlphaWith(u8* d, const u8* s, int n, const KernelArgs& a)
{
    const auto pair = [](int low, int high) { return _mm_set1_epi32(low | high << 16); };
    const auto factor = [](int c) { return kDivide ? c : 257 * c + 1; };
    const __m128i colour_even = pair(factor(a.red), factor(a.blue));
    const __m128i colour_odd = pair(factor(a.green), 0);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i full_alpha_lane = _mm_set1_epi32(0x00FF0000);
    const auto share = [](__m128i colour, __m128i alpha) {
        return kDivide ? Div255(_mm_mullo_epi16(colour, alpha)) : _mm_mulhi_epu16(alpha, colour);
    };
    Rows(d, s, n, a, PlainKernels().blend_colour_by_alpha, [&](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i alpha = AlphaLanes(Load(sp));
        const __m128i keep = _mm_sub_epi16(full, alpha);
        const __m128i even =
            _mm_add_epi16(Div255(_mm_mullo_epi16(EvenBytes(dv), keep)), share(colour_even, alpha));
        const __m128i odd =
            _mm_add_epi16(Div255(_mm_mullo_epi16(OddBytes(dv), _mm_or_si128(keep, full_alpha_lane))),
                          share(colour_odd, alpha));
        StoreAligned(dp, Join(even, _mm_slli_epi16(odd, 8)));
    });
}

void BlendColourByAlpha(u8* d, const u8* s, int n, const KernelArgs& a)
{
    if (a.red == 255 || a.green == 255 || a.blue == 255) {
        BlendColourByAlphaWith<true>(d, s, n, a);
    } else {
        BlendColourByAlphaWith<false>(d, s, n, a);
    }
}

void BlendAlphaMax(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().blend_alpha_max, [](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i sv = Load(sp);
        const __m128i alpha = AlphaLanes(sv);
        const __m128i colours =
            Join(BlendAlphaEven(dv, sv, alpha), BlendAlphaOddHigh(dv, sv, alpha, GreenByte()));
        StoreAligned(dp, _mm_or_si128(colours, _mm_and_si128(_mm_max_epu8(dv, sv), AlphaMask())));
    });
}

void MultiplyColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    Rows(d, s, n, a, PlainKernels().multiply_colour, [](u8* dp, const u8* sp) {
        const __m128i dv = Load(dp);
        const __m128i sv = Load(sp);
        const __m128i even = Div255(_mm_mullo_epi16(EvenBytes(dv), EvenBytes(sv)));
        const __m128i odd =
            _mm_and_si128(Div255High(_mm_mullo_epi16(OddBytes(dv), OddBytes(sv))), GreenByte());
        StoreAligned(dp, _mm_or_si128(Join(even, odd), _mm_and_si128(dv, AlphaMask())));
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
    // The odd half's alpha lane weighs d by 255 and adds nothing, which keeps d's alpha.
    const unsigned char* fill = a.product + a.rate * 256;
    const __m128i part_even = _mm_set1_epi32(fill[a.red] | fill[a.blue] << 16);
    const __m128i part_odd = _mm_set1_epi32(fill[a.green]);
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - a.rate));
    const __m128i keep_odd = _mm_set1_epi32((255 - a.rate) | 255 << 16);
    Rows(d, nullptr, n, a, PlainKernels().blend_fill_colour, [&](u8* dp, const u8*) {
        const __m128i dv = Load(dp);
        const __m128i even = _mm_add_epi16(part_even, Div255(_mm_mullo_epi16(EvenBytes(dv), keep)));
        const __m128i odd = _mm_add_epi16(part_odd, Div255(_mm_mullo_epi16(OddBytes(dv), keep_odd)));
        StoreAligned(dp, Join(even, _mm_slli_epi16(odd, 8)));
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
