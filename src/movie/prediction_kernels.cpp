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

    // HalfSum of samples already biased by -32768 (the sign bit flipped).
    static __m128i BiasedHalfSum(__m128i biasedA, __m128i biasedB)
    {
        // The unsigned average of the biased samples is floor((a + b + 1) / 2),
        // biased.
        const __m128i bias = _mm_set1_epi16(-32768);
        const __m128i floor = _mm_xor_si128(_mm_avg_epu16(biasedA, biasedB), bias);
        // floor < 0 exactly when a + b + 1 < 0; that sum is odd when a + b is
        // even. The bias cancels in the exclusive or.
        const __m128i odd = _mm_andnot_si128(_mm_xor_si128(biasedA, biasedB), _mm_set1_epi16(1));
        return _mm_add_epi16(floor, _mm_and_si128(odd, _mm_srli_epi16(floor, 15)));
    }

    static __m128i Biased(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi16(-32768)); }

    // (a + b + 1) / 2 truncated toward zero.
    static __m128i HalfSum(__m128i a, __m128i b) { return BiasedHalfSum(Biased(a), Biased(b)); }

    // Each sample is 4 * (s >> 2) + (s & 3): the quarters of four samples sum
    // within 16 bits, and the remainders with the rounding term to 2..14. A
    // pair holds both sums for two side-by-side samples, so that a row's pair
    // serves the row above it and the row below alike.
    struct SPair {
        __m128i high;
        __m128i low;
    };

    static SPair Pair(__m128i a, __m128i b)
    {
        const __m128i three = _mm_set1_epi16(3);
        return {_mm_add_epi16(_mm_srai_epi16(a, 2), _mm_srai_epi16(b, 2)),
                _mm_add_epi16(_mm_and_si128(a, three), _mm_and_si128(b, three))};
    }

    // (a + b + c + d + 2) / 4 truncated toward zero, for the pairs a, b and
    // c, d.
    static __m128i QuarterSum(const SPair& top, const SPair& bottom)
    {
        const __m128i three = _mm_set1_epi16(3);
        const __m128i high = _mm_add_epi16(top.high, bottom.high);
        const __m128i low = _mm_add_epi16(_mm_add_epi16(top.low, bottom.low), _mm_set1_epi16(2));
        const __m128i floor = _mm_add_epi16(high, _mm_srli_epi16(low, 2));
        const __m128i inexact = _mm_cmpgt_epi16(_mm_and_si128(low, three), _mm_setzero_si128());
        return _mm_sub_epi16(floor, _mm_and_si128(inexact, _mm_srai_epi16(floor, 15)));
    }

    // The predicted samples of one column of eight, row after row from the
    // top. Each reference row is read once: the vertical codes keep what a
    // row gives the row above for the row below.
    template <int kCode>
    class CColumn {
    public:
        CColumn(const int16_t* reference, int32_t stride) : r_(reference), stride_(stride)
        {
            if constexpr (kCode == 2) {
                above_ = Biased(Load(r_));
            } else if constexpr (kCode == 3) {
                pair_ = Pair(Load(r_), Load(r_ + 1));
            }
        }

        [[gnu::always_inline]] __m128i Next()
        {
            if constexpr (kCode == 0) {
                const __m128i v = Load(r_);
                r_ += stride_;
                return v;
            } else if constexpr (kCode == 1) {
                const __m128i v = HalfSum(Load(r_), Load(r_ + 1));
                r_ += stride_;
                return v;
            } else if constexpr (kCode == 2) {
                r_ += stride_;
                const __m128i below = Biased(Load(r_));
                const __m128i v = BiasedHalfSum(above_, below);
                above_ = below;
                return v;
            } else {
                r_ += stride_;
                const SPair below = Pair(Load(r_), Load(r_ + 1));
                const __m128i v = QuarterSum(pair_, below);
                pair_ = below;
                return v;
            }
        }

    private:
        const int16_t* r_;
        int32_t stride_;
        __m128i above_;
        SPair pair_;
    };

    // The rows of the column of eight at x, each next() added to what the
    // destination holds.
    template <int kSize, class Next>
    [[gnu::always_inline]] static void AddColumn(int16_t* destination, int32_t stride, Next next)
    {
        for (int y = 0; y < kSize; ++y) {
            int16_t* d = destination + y * stride;
            Store(d, _mm_add_epi16(Load(d), next()));
        }
    }

    // The same storing next() plus the residual at column x instead.
    template <int kSize, class Next>
    [[gnu::always_inline]] static void StoreColumn(int16_t* destination, int32_t stride,
                                                   const int16_t* residual, int x, Next next)
    {
        if (residual == nullptr) {
            for (int y = 0; y < kSize; ++y) {
                Store(destination + y * stride, next());
            }
            return;
        }
        for (int y = 0; y < kSize; ++y) {
            const int16_t* r = residual + ((y / 8) * (kSize / 8) + x / 8) * 64 + (y % 8) * 8;
            Store(destination + y * stride, _mm_add_epi16(Load(r), next()));
        }
    }

    template <int kCode, int kSize>
    static void One(int16_t* destination, const int16_t* reference, int32_t stride)
    {
        for (int x = 0; x < kSize; x += 8) {
            CColumn<kCode> column(reference + x, stride);
            AddColumn<kSize>(destination + x, stride, [&] { return column.Next(); });
        }
    }

    template <int kCodeA, int kCodeB, int kSize>
    static void Two(int16_t* destination, const int16_t* referenceA, const int16_t* referenceB,
                    int32_t stride)
    {
        for (int x = 0; x < kSize; x += 8) {
            CColumn<kCodeA> a(referenceA + x, stride);
            CColumn<kCodeB> b(referenceB + x, stride);
            AddColumn<kSize>(destination + x, stride, [&] { return HalfSum(a.Next(), b.Next()); });
        }
    }

    template <int kCode, int kSize>
    static void StoreOne(int16_t* destination, const int16_t* reference, int32_t stride,
                         const int16_t* residual)
    {
        for (int x = 0; x < kSize; x += 8) {
            CColumn<kCode> column(reference + x, stride);
            StoreColumn<kSize>(destination + x, stride, residual, x, [&] { return column.Next(); });
        }
    }

    template <int kCodeA, int kCodeB, int kSize>
    static void StoreTwo(int16_t* destination, const int16_t* referenceA, const int16_t* referenceB,
                         int32_t stride, const int16_t* residual)
    {
        for (int x = 0; x < kSize; x += 8) {
            CColumn<kCodeA> a(referenceA + x, stride);
            CColumn<kCodeB> b(referenceB + x, stride);
            StoreColumn<kSize>(destination + x, stride, residual, x,
                               [&] { return HalfSum(a.Next(), b.Next()); });
        }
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
