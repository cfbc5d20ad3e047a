#include "movie/prediction_kernels.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qmov {

namespace {

struct SPlain {
    // Division truncates toward zero, as the format's averages do: the
    // horizontal half of -3 and -1 is -1.
    template <int kCode>
    static int32_t Predict(const int16_t* __restrict r, int32_t stride)
    {
        if constexpr (kCode == 0) {
            return r[0];
        } else if constexpr (kCode == 1) {
            return (r[0] + r[1] + 1) / 2;
        } else if constexpr (kCode == 2) {
            return (r[0] + r[stride] + 1) / 2;
        } else {
            return (r[0] + r[1] + r[stride] + r[stride + 1] + 2) / 4;
        }
    }

    // The destination never overlaps a reference, which lets the rows run as
    // vector operations; wrapping 16-bit sums and truncating divisions give
    // the same results either way.
    template <int kCode, int kSize>
    static void One(int16_t* __restrict destination, const int16_t* __restrict reference, int32_t stride)
    {
        for (int y = 0; y < kSize; ++y) {
            int16_t* __restrict d = destination + y * stride;
            const int16_t* __restrict r = reference + y * stride;
            for (int x = 0; x < kSize; ++x) {
                d[x] = static_cast<int16_t>(d[x] + Predict<kCode>(r + x, stride));
            }
        }
    }

    template <int kCodeA, int kCodeB, int kSize>
    static void Two(int16_t* __restrict destination, const int16_t* __restrict referenceA,
                    const int16_t* __restrict referenceB, int32_t stride)
    {
        for (int y = 0; y < kSize; ++y) {
            int16_t* __restrict d = destination + y * stride;
            const int16_t* __restrict a = referenceA + y * stride;
            const int16_t* __restrict b = referenceB + y * stride;
            for (int x = 0; x < kSize; ++x) {
                const int32_t average =
                    (Predict<kCodeA>(a + x, stride) + Predict<kCodeB>(b + x, stride) + 1) / 2;
                d[x] = static_cast<int16_t>(d[x] + average);
            }
        }
    }

    template <int kSize>
    static int32_t Residual(const int16_t* residual, int x, int y)
    {
        return residual == nullptr ? 0 : residual[((y / 8) * (kSize / 8) + x / 8) * 64 + (y % 8) * 8 + x % 8];
    }

    template <int kCode, int kSize>
    static void StoreOne(int16_t* __restrict destination, const int16_t* __restrict reference, int32_t stride,
                         const int16_t* __restrict residual)
    {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                destination[y * stride + x] = static_cast<int16_t>(
                    Residual<kSize>(residual, x, y) + Predict<kCode>(reference + y * stride + x, stride));
            }
        }
    }

    template <int kCodeA, int kCodeB, int kSize>
    static void StoreTwo(int16_t* __restrict destination, const int16_t* __restrict referenceA,
                         const int16_t* __restrict referenceB, int32_t stride,
                         const int16_t* __restrict residual)
    {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const int32_t at = y * stride + x;
                const int32_t average = (Predict<kCodeA>(referenceA + at, stride) +
                                         Predict<kCodeB>(referenceB + at, stride) + 1) /
                                        2;
                destination[at] = static_cast<int16_t>(Residual<kSize>(residual, x, y) + average);
            }
        }
    }
};

#if defined(__SSE2__)

// The same arithmetic eight samples at a time in 16-bit lanes. The sums
// need 17 or 18 bits, so they are split so that no lane overflows, and the
// floor that the shifts give becomes truncation where the sum is negative
// and inexact: exact for every 16-bit input.
struct SSse2 {
    static __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

    static void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    // (a + b + 1) / 2 truncated toward zero.
    static __m128i HalfSum(__m128i a, __m128i b)
    {
        // The unsigned average of the biased samples is floor((a + b + 1) / 2),
        // biased.
        const __m128i bias = _mm_set1_epi16(-32768);
        const __m128i floor =
            _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
        // floor < 0 exactly when a + b + 1 < 0; that sum is odd when a + b is even.
        const __m128i odd = _mm_andnot_si128(_mm_xor_si128(a, b), _mm_set1_epi16(1));
        return _mm_add_epi16(floor, _mm_and_si128(odd, _mm_srli_epi16(floor, 15)));
    }

    // (a + b + c + d + 2) / 4 truncated toward zero.
    static __m128i QuarterSum(__m128i a, __m128i b, __m128i c, __m128i d)
    {
        // Each sample is 4 * (s >> 2) + (s & 3): the quarters sum within 16
        // bits, and the remainders with the rounding term to 2..14.
        const __m128i three = _mm_set1_epi16(3);
        const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(a, 2), _mm_srai_epi16(b, 2)),
                                           _mm_add_epi16(_mm_srai_epi16(c, 2), _mm_srai_epi16(d, 2)));
        const __m128i low =
            _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, three), _mm_and_si128(b, three)),
                                        _mm_add_epi16(_mm_and_si128(c, three), _mm_and_si128(d, three))),
                          _mm_set1_epi16(2));
        const __m128i floor = _mm_add_epi16(high, _mm_srli_epi16(low, 2));
        const __m128i inexact = _mm_cmpgt_epi16(_mm_and_si128(low, three), _mm_setzero_si128());
        return _mm_sub_epi16(floor, _mm_and_si128(inexact, _mm_srai_epi16(floor, 15)));
    }

    template <int kCode>
    static __m128i Predict(const int16_t* r, int32_t stride)
    {
        if constexpr (kCode == 0) {
            return Load(r);
        } else if constexpr (kCode == 1) {
            return HalfSum(Load(r), Load(r + 1));
        } else if constexpr (kCode == 2) {
            return HalfSum(Load(r), Load(r + stride));
        } else {
            return QuarterSum(Load(r), Load(r + 1), Load(r + stride), Load(r + stride + 1));
        }
    }

    // predict(offset) gives the eight predicted samples at that offset
    // from the block's top-left sample.
    template <int kSize, class Predictor>
    static void AddRows(int16_t* destination, int32_t stride, Predictor predict)
    {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; x += 8) {
                int16_t* d = destination + y * stride + x;
                Store(d, _mm_add_epi16(Load(d), predict(y * stride + x)));
            }
        }
    }

    template <int kSize, class Predictor>
    static void StoreRows(int16_t* destination, int32_t stride, const int16_t* residual, Predictor predict)
    {
        if (residual == nullptr) {
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; x += 8) {
                    Store(destination + y * stride + x, predict(y * stride + x));
                }
            }
            return;
        }
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; x += 8) {
                const int16_t* r = residual + ((y / 8) * (kSize / 8) + x / 8) * 64 + (y % 8) * 8;
                Store(destination + y * stride + x, _mm_add_epi16(Load(r), predict(y * stride + x)));
            }
        }
    }

    template <int kCode, int kSize>
    static void One(int16_t* destination, const int16_t* reference, int32_t stride)
    {
        AddRows<kSize>(destination, stride,
                       [=](int32_t at) { return Predict<kCode>(reference + at, stride); });
    }

    template <int kCodeA, int kCodeB, int kSize>
    static void Two(int16_t* destination, const int16_t* referenceA, const int16_t* referenceB,
                    int32_t stride)
    {
        AddRows<kSize>(destination, stride, [=](int32_t at) {
            return HalfSum(Predict<kCodeA>(referenceA + at, stride),
                           Predict<kCodeB>(referenceB + at, stride));
        });
    }

    template <int kCode, int kSize>
    static void StoreOne(int16_t* destination, const int16_t* reference, int32_t stride,
                         const int16_t* residual)
    {
        StoreRows<kSize>(destination, stride, residual,
                         [=](int32_t at) { return Predict<kCode>(reference + at, stride); });
    }

    template <int kCodeA, int kCodeB, int kSize>
    static void StoreTwo(int16_t* destination, const int16_t* referenceA, const int16_t* referenceB,
                         int32_t stride, const int16_t* residual)
    {
        StoreRows<kSize>(destination, stride, residual, [=](int32_t at) {
            return HalfSum(Predict<kCodeA>(referenceA + at, stride),
                           Predict<kCodeB>(referenceB + at, stride));
        });
    }
};

#endif

template <class K, int kSize, int... kCodes>
constexpr std::array<AddPredictionKernel, 4> Ones(std::integer_sequence<int, kCodes...>)
{
    return {K::template One<kCodes, kSize>...};
}

template <class K, int kSize, int... kSelectors>
constexpr std::array<AddAveragedPredictionKernel, 16> Twos(std::integer_sequence<int, kSelectors...>)
{
    return {K::template Two<kSelectors / 4, kSelectors % 4, kSize>...};
}

template <class K, int kSize, int... kCodes>
constexpr std::array<StorePredictionKernel, 4> StoreOnes(std::integer_sequence<int, kCodes...>)
{
    return {K::template StoreOne<kCodes, kSize>...};
}

template <class K, int kSize, int... kSelectors>
constexpr std::array<StoreAveragedPredictionKernel, 16> StoreTwos(std::integer_sequence<int, kSelectors...>)
{
    return {K::template StoreTwo<kSelectors / 4, kSelectors % 4, kSize>...};
}

template <class K>
constexpr SPredictionKernels MakeKernels()
{
    return {Ones<K, 8>(std::make_integer_sequence<int, 4>()),
            Ones<K, 16>(std::make_integer_sequence<int, 4>()),
            Twos<K, 8>(std::make_integer_sequence<int, 16>()),
            Twos<K, 16>(std::make_integer_sequence<int, 16>()),
            StoreOnes<K, 8>(std::make_integer_sequence<int, 4>()),
            StoreOnes<K, 16>(std::make_integer_sequence<int, 4>()),
            StoreTwos<K, 8>(std::make_integer_sequence<int, 16>()),
            StoreTwos<K, 16>(std::make_integer_sequence<int, 16>())};
}

}  // namespace

const SPredictionKernels kPlainPredictionKernels = MakeKernels<SPlain>();
#if defined(__SSE2__)
const SPredictionKernels kPredictionKernels = MakeKernels<SSse2>();
#else
const SPredictionKernels kPredictionKernels = kPlainPredictionKernels;
#endif

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        std::memcpy(destination + y * stride, reference + y * stride, 8 * sizeof(int16_t));
    }
}

}  // namespace qmov
