#include "movie/inverse_dct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qmov {

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const int32_t kPrescale[64] = {32, 44, 42, 38, 32, 25, 17, 9,  44, 62, 58, 52, 44, 35, 24, 12,
                               42, 58, 55, 49, 42, 33, 23, 12, 38, 52, 49, 44, 38, 30, 20, 10,
                               32, 44, 42, 38, 32, 25, 17, 9,  25, 35, 33, 30, 25, 20, 14, 7,
                               17, 24, 23, 20, 17, 14, 9,  5,  9,  12, 12, 10, 9,  7,  5,  2};

namespace {

// Unsigned arithmetic wraps by definition; the signed view is taken only to
// divide, where the results match plain 32-bit signed arithmetic on every
// input that does not overflow.
using Word = uint32_t;

inline int32_t Signed(Word v)
{
    return static_cast<int32_t>(v);
}

inline Word RoundTruncated(Word v)
{
    return static_cast<Word>(Signed(v + 128) / 256);
}

inline Word RoundFloor(Word v)
{
    return static_cast<Word>(Signed(v + 128) >> 8);
}

// One 8-point butterfly over x[0], x[step], ..., x[7 * step], in place.
template <bool kRowPass>
inline void Butterfly(Word* x, int step)
{
    const Word x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const Word x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const Word s17 = x1 + x7, d17 = x1 - x7, s53 = x5 + x3, d53 = x5 - x3;
    const Word s = s17 + s53;
    const Word a = RoundTruncated(473u * d17 - 196u * d53) - s;
    Word b;
    if constexpr (kRowPass) {
        b = a - RoundTruncated(362u * (s17 - s53));
    } else {
        b = a - RoundFloor(362u * (s17 - s53));
    }
    const Word g = RoundTruncated(362u * (x2 - x6)) - (x2 + x6);
    const Word e0 = x0 + x4 + x2 + x6;
    const Word e3 = x0 + x4 - x2 - x6;
    const Word e1 = (x0 - x4) + g;
    const Word e2 = (x0 - x4) - g;
    const Word d = Word{0} - b - RoundTruncated(196u * d17 + 473u * d53);
    x[0] = e0 + s;
    x[step] = e1 + a;
    x[2 * step] = e2 - b;
    x[3 * step] = e3 - d;
    x[4 * step] = e3 + d;
    x[5 * step] = e2 + b;
    x[6 * step] = e1 - a;
    x[7 * step] = e0 - s;
}

#if defined(__SSE2__)

// The butterflies four columns (or rows) at a time, one 32-bit lane each,
// with the same wrapping arithmetic.
namespace sse2 {

// The low 32 bits of each lane times c, as the plain unsigned product.
inline __m128i Multiply(__m128i v, uint32_t c)
{
    const __m128i k = _mm_set1_epi32(static_cast<int>(c));
    const __m128i even = _mm_mul_epu32(v, k);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), k);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// (v + 128) / 256 truncated toward zero: a negative sum takes 255 more
// before the shift, which cannot overflow.
inline __m128i RoundTruncated(__m128i v)
{
    const __m128i x = _mm_add_epi32(v, _mm_set1_epi32(128));
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(255))), 8);
}

inline __m128i RoundFloor(__m128i v)
{
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(128)), 8);
}

// Inlined whole, so that the eight rows stay in registers.
template <bool kRowPass>
[[gnu::always_inline]] inline void Butterfly(__m128i* x)
{
    const __m128i s17 = _mm_add_epi32(x[1], x[7]);
    const __m128i d17 = _mm_sub_epi32(x[1], x[7]);
    const __m128i s53 = _mm_add_epi32(x[5], x[3]);
    const __m128i d53 = _mm_sub_epi32(x[5], x[3]);
    const __m128i s = _mm_add_epi32(s17, s53);
    const __m128i a = _mm_sub_epi32(RoundTruncated(_mm_sub_epi32(Multiply(d17, 473), Multiply(d53, 196))), s);
    const __m128i product = Multiply(_mm_sub_epi32(s17, s53), 362);
    const __m128i b = _mm_sub_epi32(a, kRowPass ? RoundTruncated(product) : RoundFloor(product));
    const __m128i g =
        _mm_sub_epi32(RoundTruncated(Multiply(_mm_sub_epi32(x[2], x[6]), 362)), _mm_add_epi32(x[2], x[6]));
    const __m128i sum04 = _mm_add_epi32(x[0], x[4]);
    const __m128i difference04 = _mm_sub_epi32(x[0], x[4]);
    const __m128i e0 = _mm_add_epi32(sum04, _mm_add_epi32(x[2], x[6]));
    const __m128i e3 = _mm_sub_epi32(_mm_sub_epi32(sum04, x[2]), x[6]);
    const __m128i e1 = _mm_add_epi32(difference04, g);
    const __m128i e2 = _mm_sub_epi32(difference04, g);
    const __m128i d = _mm_sub_epi32(_mm_sub_epi32(_mm_setzero_si128(), b),
                                    RoundTruncated(_mm_add_epi32(Multiply(d17, 196), Multiply(d53, 473))));
    x[0] = _mm_add_epi32(e0, s);
    x[1] = _mm_add_epi32(e1, a);
    x[2] = _mm_sub_epi32(e2, b);
    x[3] = _mm_sub_epi32(e3, d);
    x[4] = _mm_add_epi32(e3, d);
    x[5] = _mm_add_epi32(e2, b);
    x[6] = _mm_sub_epi32(e1, a);
    x[7] = _mm_sub_epi32(e0, s);
}

inline void Transpose4(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3)
{
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
    r0 = _mm_unpacklo_epi64(t0, t1);
    r1 = _mm_unpackhi_epi64(t0, t1);
    r2 = _mm_unpacklo_epi64(t2, t3);
    r3 = _mm_unpackhi_epi64(t2, t3);
}

// left[r] holds columns 0-3 of row r, right[r] columns 4-7; afterwards
// they hold the transposed matrix the same way.
[[gnu::always_inline]] inline void Transpose8(__m128i* left, __m128i* right)
{
    Transpose4(left[0], left[1], left[2], left[3]);
    Transpose4(right[0], right[1], right[2], right[3]);
    Transpose4(left[4], left[5], left[6], left[7]);
    Transpose4(right[4], right[5], right[6], right[7]);
    for (int r = 0; r < 4; ++r) {
        const __m128i t = right[r];
        right[r] = left[r + 4];
        left[r + 4] = t;
    }
}

// The low 16 bits of each lane, as the plain cast keeps them.
inline __m128i Narrow(__m128i low, __m128i high)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

void InverseDctWide(const int32_t coefficients[64], int16_t out[64])
{
    __m128i left[8];
    __m128i right[8];
    for (int r = 0; r < 8; ++r) {
        left[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
        right[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r + 4));
    }
    // Across the rows: every column at once. The butterfly takes zeros to
    // zeros, and many coded blocks have no terms right of the fourth column.
    Butterfly<false>(left);
    __m128i any = right[0];
    for (int r = 1; r < 8; ++r) {
        any = _mm_or_si128(any, right[r]);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF) {
        Butterfly<false>(right);
    }
    Transpose8(left, right);
    Butterfly<true>(left);
    Butterfly<true>(right);
    Transpose8(left, right);
    for (int r = 0; r < 8; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r),
                         Narrow(RoundTruncated(left[r]), RoundTruncated(right[r])));
    }
}

}  // namespace sse2

#endif

}  // namespace

void InverseDct(const int32_t coefficients[64], int16_t out[64])
{
#if defined(__SSE2__)
    sse2::InverseDctWide(coefficients, out);
#else
    InverseDctPlain(coefficients, out);
#endif
}

void InverseDctPlain(const int32_t coefficients[64], int16_t out[64])
{
    Word w[64];
    for (int i = 0; i < 64; ++i) {
        w[i] = static_cast<Word>(coefficients[i]);
    }
    for (int column = 0; column < 8; ++column) {
        Word* x = w + column;
        // A column with no AC terms passes its DC through every output
        // unchanged, exactly as the butterfly would.
        if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
            for (int k = 8; k < 64; k += 8) {
                x[k] = x[0];
            }
            continue;
        }
        Butterfly<false>(x, 8);
    }
    for (int row = 0; row < 8; ++row) {
        Word* x = w + 8 * row;
        int16_t* o = out + 8 * row;
        // As for columns: a row without AC terms gives its DC everywhere.
        if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
            const int16_t value = static_cast<int16_t>(Signed(x[0] + 128) / 256);
            for (int i = 0; i < 8; ++i) {
                o[i] = value;
            }
            continue;
        }
        Butterfly<true>(x, 1);
        for (int i = 0; i < 8; ++i) {
            o[i] = static_cast<int16_t>(Signed(x[i] + 128) / 256);
        }
    }
}

}  // namespace qmov
