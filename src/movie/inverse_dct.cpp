#include "movie/inverse_dct.h"

#if defined(__SSE2__)
#include <immintrin.h>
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

// The wide forms. Each function carries the target of its form, so that
// the compiler uses nothing more outside them: a processor runs only the
// forms it supports (see ChooseInverseDct).

namespace sse2 {

#define QMOV_LANES [[gnu::always_inline]] inline
#define QMOV_LANES_ENTRY

// Two 32 x 32 products per lane pair, the low words gathered back.
QMOV_LANES __m128i Multiply(__m128i v, uint32_t c)
{
    const __m128i k = _mm_set1_epi32(static_cast<int>(c));
    const __m128i even = _mm_mul_epu32(v, k);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), k);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

#include "movie/inverse_dct_lanes.inc"

#undef QMOV_LANES
#undef QMOV_LANES_ENTRY

}  // namespace sse2

namespace sse41 {

#define QMOV_LANES [[gnu::always_inline]] inline __attribute__((target("sse4.1")))
#define QMOV_LANES_ENTRY __attribute__((target("sse4.1")))

// The signed low product is the unsigned one.
QMOV_LANES __m128i Multiply(__m128i v, uint32_t c)
{
    return _mm_mullo_epi32(v, _mm_set1_epi32(static_cast<int>(c)));
}

#include "movie/inverse_dct_lanes.inc"

#undef QMOV_LANES
#undef QMOV_LANES_ENTRY

}  // namespace sse41

// Eight lanes: a whole row (or column) of the block in one register, so
// each pass is one butterfly.
namespace avx2 {

// GCC's generic tuning would split each unaligned 256-bit load and store
// in two halves: the whole registers are wanted here.
#if defined(__clang__)
#define QMOV_AVX2 __attribute__((target("avx2")))
#else
#define QMOV_AVX2 __attribute__((target("avx2,tune=haswell")))
#endif
#define QMOV_EIGHT [[gnu::always_inline]] inline QMOV_AVX2

QMOV_EIGHT __m256i Multiply(__m256i v, uint32_t c)
{
    return _mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int>(c)));
}

QMOV_EIGHT __m256i RoundTruncated(__m256i v)
{
    const __m256i x = _mm256_add_epi32(v, _mm256_set1_epi32(128));
    return _mm256_srai_epi32(
        _mm256_add_epi32(x, _mm256_and_si256(_mm256_srai_epi32(x, 31), _mm256_set1_epi32(255))), 8);
}

QMOV_EIGHT __m256i RoundFloor(__m256i v)
{
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(128)), 8);
}

template <bool kRowPass>
QMOV_EIGHT void Butterfly(__m256i* x)
{
    const __m256i s17 = _mm256_add_epi32(x[1], x[7]);
    const __m256i d17 = _mm256_sub_epi32(x[1], x[7]);
    const __m256i s53 = _mm256_add_epi32(x[5], x[3]);
    const __m256i d53 = _mm256_sub_epi32(x[5], x[3]);
    const __m256i s = _mm256_add_epi32(s17, s53);
    const __m256i a =
        _mm256_sub_epi32(RoundTruncated(_mm256_sub_epi32(Multiply(d17, 473), Multiply(d53, 196))), s);
    const __m256i product = Multiply(_mm256_sub_epi32(s17, s53), 362);
    const __m256i b = _mm256_sub_epi32(a, kRowPass ? RoundTruncated(product) : RoundFloor(product));
    const __m256i g = _mm256_sub_epi32(RoundTruncated(Multiply(_mm256_sub_epi32(x[2], x[6]), 362)),
                                       _mm256_add_epi32(x[2], x[6]));
    const __m256i sum04 = _mm256_add_epi32(x[0], x[4]);
    const __m256i difference04 = _mm256_sub_epi32(x[0], x[4]);
    const __m256i e0 = _mm256_add_epi32(sum04, _mm256_add_epi32(x[2], x[6]));
    const __m256i e3 = _mm256_sub_epi32(_mm256_sub_epi32(sum04, x[2]), x[6]);
    const __m256i e1 = _mm256_add_epi32(difference04, g);
    const __m256i e2 = _mm256_sub_epi32(difference04, g);
    const __m256i d =
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), b),
                         RoundTruncated(_mm256_add_epi32(Multiply(d17, 196), Multiply(d53, 473))));
    x[0] = _mm256_add_epi32(e0, s);
    x[1] = _mm256_add_epi32(e1, a);
    x[2] = _mm256_sub_epi32(e2, b);
    x[3] = _mm256_sub_epi32(e3, d);
    x[4] = _mm256_add_epi32(e3, d);
    x[5] = _mm256_add_epi32(e2, b);
    x[6] = _mm256_sub_epi32(e1, a);
    x[7] = _mm256_sub_epi32(e0, s);
}

// Rows become columns: pairs interleaved, then quads, then the halves
// of the registers exchanged.
QMOV_EIGHT void Transpose(__m256i* r)
{
    __m256i t[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    __m256i u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// The low 16 bits of each lane of two rows, first then second.
QMOV_EIGHT __m256i Narrow(__m256i first, __m256i second)
{
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(first, 16), 16),
                                              _mm256_srai_epi32(_mm256_slli_epi32(second, 16), 16));
    return _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
}

QMOV_AVX2 void Transform(const int32_t coefficients[64], int16_t out[64])
{
    __m256i rows[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        rows[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + 8 * r));
    }
    Butterfly<false>(rows);
    Transpose(rows);
    Butterfly<true>(rows);
    Transpose(rows);
#pragma GCC unroll 8
    for (int r = 0; r < 8; r += 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * r),
                            Narrow(RoundTruncated(rows[r]), RoundTruncated(rows[r + 1])));
    }
}

#undef QMOV_EIGHT
#undef QMOV_AVX2

}  // namespace avx2

#endif

// Widest first: the transform runs the first form the processor supports.
const SInverseDctForm kForms[] = {
#if defined(__SSE2__)
    {"avx2", avx2::Transform, "avx2"},
    {"sse4.1", sse41::Transform, "sse4.1"},
    {"sse2", sse2::Transform, nullptr},
#endif
    {"plain", InverseDctPlain, nullptr},
};

}  // namespace

std::span<const SInverseDctForm> InverseDctForms()
{
    return kForms;
}

bool InverseDctFormSupported(const SInverseDctForm& form, ProcessorFeatureTest has)
{
    return form.feature == nullptr || has(form.feature);
}

InverseDctKernel ChooseInverseDct(ProcessorFeatureTest has)
{
    for (const SInverseDctForm& form : kForms) {
        if (InverseDctFormSupported(form, has)) {
            return form.kernel;
        }
    }
    return InverseDctPlain;
}

InverseDctKernel InverseDctInUse()
{
    static const InverseDctKernel chosen = ChooseInverseDct(ProcessorHas);
    return chosen;
}

void InverseDct(const int32_t coefficients[64], int16_t out[64])
{
    InverseDctInUse()(coefficients, out);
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
