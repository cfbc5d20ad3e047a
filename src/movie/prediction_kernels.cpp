/*
 * Predicts 8 x 8 and 16 x 16 blocks of 16-bit samples from one or two reference pictures, in
 * scalar, SSE2 and AVX2 forms that give equal results. A code picks the filter: 0 copies, 1
 * averages with the right neighbour, 2 with the row below, 3 averages all four. Each code, or pair
 * of codes for two references, is its own template instance, and the addresses of these instances
 * fill tables indexed by code. One set of tables is chosen at start-up from what the processor
 * supports. Strides count samples, and a kernel uses one stride for its destination and its
 * references.
 */
#include "movie/prediction_kernels.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qmov {

namespace {

// The scalar set states the arithmetic that the vector sets match bit for bit, so a change of
// rounding here has to be made in all of them. Codes 1 and 3 read one column past the block, and
// codes 2 and 3 one row past it: a 16 x 16 block with code 3 needs 17 x 17 readable samples.
struct SPlain {
    // Division truncates toward zero, as the format's averages do: the
    // horizontal half of -3 and -1 is -1.
    template <int kCode>
    static int32_t Predict(const int16_t* __restrict r, int32_t stride)
    {
        if constexpr (kCode == 0) {
            return r[0];
        } else if constexpr (kCode == 1) {
            // The sum is formed in 32 bits and cannot overflow. A positive half rounds up: 3 and 4
            // give 8 / 2 = 4.
            return (r[0] + r[1] + 1) / 2;
        } else if constexpr (kCode == 2) {
            return (r[0] + r[stride] + 1) / 2;
        } else {
            // The four samples are rounded once, not as an average of two averages: 0, 1, 0, 0
            // gives 3 / 4 = 0, where averaging each row first would give 1 and 0, and then 1.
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
                // The cast keeps the low 16 bits, as the vector additions do, so 32767 + 1 becomes
                // -32768. Saturating here would make the sets differ.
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
                // Each reference is filtered and rounded on its own before the two are averaged,
                // and the vector kernels keep this order. Predictions of 5 and 8 give 14 / 2 = 7.
                const int32_t average =
                    (Predict<kCodeA>(a + x, stride) + Predict<kCodeB>(b + x, stride) + 1) / 2;
                d[x] = static_cast<int16_t>(d[x] + average);
            }
        }
    }

    template <int kSize>
    static int32_t Residual(const int16_t* residual, int x, int y)
    {
        // The residual is stored as whole 8 x 8 blocks of 64 samples, left to right and then down,
        // not as rows of the full block. For kSize 16, x = 10 and y = 9 fall in block 3, at index
        // 3 * 64 + 8 + 2 = 202. Null stands for a residual of zeros.
        return residual == nullptr ? 0 : residual[((y / 8) * (kSize / 8) + x / 8) * 64 + (y % 8) * 8 + x % 8];
    }

    // Unlike One, this never reads the old content of the destination, so the block need not be
    // filled beforehand.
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
    // The unaligned load is needed because the horizontal codes load from a sample and again from
    // the one after it, and both addresses cannot be 16-byte aligned.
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
        // For -3 and -1 the biased samples are 32765 and 32767, their average is 32766 and floor
        // is -2. The sum with its rounding term, -3, is odd and negative, so the shifted sign bit
        // adds 1 and gives -1, as -3 / 2 does.
        return _mm_add_epi16(floor, _mm_and_si128(odd, _mm_srli_epi16(floor, 15)));
    }

    // Flipping the sign bit adds 32768 and maps -32768..32767 onto 0..65535 in the same order.
    // This lets the unsigned average serve signed samples, as SSE2 has no signed one.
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
        // The arithmetic shift rounds down and the mask gives the matching remainder, for negative
        // samples too: -5 splits into -2 and 3, and 4 * -2 + 3 = -5. A logical shift would break
        // this.
        return {_mm_add_epi16(_mm_srai_epi16(a, 2), _mm_srai_epi16(b, 2)),
                _mm_add_epi16(_mm_and_si128(a, three), _mm_and_si128(b, three))};
    }

    // (a + b + c + d + 2) / 4 truncated toward zero, for the pairs a, b and
    // c, d.
    static __m128i QuarterSum(const SPair& top, const SPair& bottom)
    {
        const __m128i three = _mm_set1_epi16(3);
        // Each quarter lies in -8192..8191, so four of them sum to -32768..32764. The low part
        // carries at most 14 >> 2 = 3 into that, which still ends at 32767.
        const __m128i high = _mm_add_epi16(top.high, bottom.high);
        const __m128i low = _mm_add_epi16(_mm_add_epi16(top.low, bottom.low), _mm_set1_epi16(2));
        const __m128i floor = _mm_add_epi16(high, _mm_srli_epi16(low, 2));
        const __m128i inexact = _mm_cmpgt_epi16(_mm_and_si128(low, three), _mm_setzero_si128());
        // For -1, -2, -3 and -3, high is -4 and low is 7 + 2 = 9, so floor is -4 + 2 = -2. The
        // remainder 9 & 3 = 1 marks it inexact, and subtracting the sign mask of -1 gives -1, as
        // -7 / 4 does.
        return _mm_sub_epi16(floor, _mm_and_si128(inexact, _mm_srai_epi16(floor, 15)));
    }

    // The predicted samples of one column of eight, row after row from the
    // top. Each reference row is read once: the vertical codes keep what a
    // row gives the row above for the row below.
    template <int kCode>
    class CColumn {
    public:
        // The vertical codes load the top row here, so that the first Next finds it as the row
        // above. Each code sets only the state that its own branch of Next reads.
        CColumn(const int16_t* reference, int32_t stride) : r_(reference), stride_(stride)
        {
            if constexpr (kCode == 2) {
                above_ = Biased(Load(r_));
            } else if constexpr (kCode == 3) {
                pair_ = Pair(Load(r_), Load(r_ + 1));
            }
        }

        // Every call yields one row and moves r_ down by one stride, so it has to be called
        // exactly once for each row, from the top. After eight calls codes 2 and 3 have loaded
        // nine rows, the same ones the scalar kernels read.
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
                // The row is kept in biased form, which saves the next call both the load and the
                // sign flip.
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
            // This addition wraps like the cast in the scalar kernels; a saturating one would not
            // give the same results.
            Store(d, _mm_add_epi16(Load(d), next()));
        }
    }

    // The same storing next() plus the residual at column x instead.
    template <int kSize, class Next>
    [[gnu::always_inline]] static void StoreColumn(int16_t* destination, int32_t stride,
                                                   const int16_t* residual, int x, Next next)
    {
        // The null test is made once for the column and not for each row.
        if (residual == nullptr) {
            for (int y = 0; y < kSize; ++y) {
                Store(destination + y * stride, next());
            }
            return;
        }
        for (int y = 0; y < kSize; ++y) {
            // The destination has already been moved to the column, but the residual has not, so x
            // is needed to find the block. For kSize 16, x = 8 and y = 9 the row starts at 3 * 64
            // + 8 = 200.
            const int16_t* r = residual + ((y / 8) * (kSize / 8) + x / 8) * 64 + (y % 8) * 8;
            Store(destination + y * stride, _mm_add_epi16(Load(r), next()));
        }
    }

    template <int kCode, int kSize>
    static void One(int16_t* destination, const int16_t* reference, int32_t stride)
    {
        // A block 16 wide is done as two columns of eight, each from top to bottom with a fresh
        // CColumn, because the state kept between rows belongs to one column.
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
            // The two columns hold separate state, so it does not matter which Next is evaluated
            // first.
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

// The 16 x 16 kernels with AVX2: a whole row of the four luma blocks in one
// register, with the arithmetic of the SSE2 kernels. Every function carries
// the target, so nothing outside them needs AVX2; the set that uses them is
// chosen only on a processor that has it.
#if defined(__clang__)
#define QMOV_AVX2_KERNEL __attribute__((target("avx2")))
#else
// GCC's generic tuning would split each unaligned 256-bit access in two.
#define QMOV_AVX2_KERNEL __attribute__((target("avx2,tune=haswell")))
#endif
// The helpers carry the target as well, because a function can be forced inline only into a caller
// whose instruction set covers its own. They can therefore be used just from functions marked with
// one of these two macros.
#define QMOV_WIDE [[gnu::always_inline]] inline QMOV_AVX2_KERNEL

// These kernels have no size parameter: a register is one row of 16 samples and the loops run over
// 16 rows, so they cannot stand in for the 8 x 8 entries of a table.
struct SAvx2 {
    QMOV_WIDE static __m256i Load(const int16_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    QMOV_WIDE static void Store(int16_t* p, __m256i v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }

    QMOV_WIDE static __m256i Biased(__m256i v) { return _mm256_xor_si256(v, _mm256_set1_epi16(-32768)); }

    // Each 16-bit lane is worked out alone and the two halves of the register never mix. The
    // chroma kernels rely on this when they put a different plane in each half.
    QMOV_WIDE static __m256i BiasedHalfSum(__m256i biasedA, __m256i biasedB)
    {
        const __m256i bias = _mm256_set1_epi16(-32768);
        const __m256i floor = _mm256_xor_si256(_mm256_avg_epu16(biasedA, biasedB), bias);
        const __m256i odd = _mm256_andnot_si256(_mm256_xor_si256(biasedA, biasedB), _mm256_set1_epi16(1));
        return _mm256_add_epi16(floor, _mm256_and_si256(odd, _mm256_srli_epi16(floor, 15)));
    }

    QMOV_WIDE static __m256i HalfSum(__m256i a, __m256i b) { return BiasedHalfSum(Biased(a), Biased(b)); }

    struct SPair {
        __m256i high;
        __m256i low;
    };

    QMOV_WIDE static SPair Pair(__m256i a, __m256i b)
    {
        const __m256i three = _mm256_set1_epi16(3);
        return {_mm256_add_epi16(_mm256_srai_epi16(a, 2), _mm256_srai_epi16(b, 2)),
                _mm256_add_epi16(_mm256_and_si256(a, three), _mm256_and_si256(b, three))};
    }

    QMOV_WIDE static __m256i QuarterSum(const SPair& top, const SPair& bottom)
    {
        const __m256i three = _mm256_set1_epi16(3);
        const __m256i high = _mm256_add_epi16(top.high, bottom.high);
        const __m256i low = _mm256_add_epi16(_mm256_add_epi16(top.low, bottom.low), _mm256_set1_epi16(2));
        const __m256i floor = _mm256_add_epi16(high, _mm256_srli_epi16(low, 2));
        const __m256i inexact = _mm256_cmpgt_epi16(_mm256_and_si256(low, three), _mm256_setzero_si256());
        return _mm256_sub_epi16(floor, _mm256_and_si256(inexact, _mm256_srai_epi16(floor, 15)));
    }

    // The predicted rows of the 16 columns, from the top; each reference row
    // is read once, as in the SSE2 column.
    template <int kCode>
    struct SRows {
        const int16_t* r;
        int32_t stride;
        __m256i above;
        SPair pair;

        // This must run before the first Next, since the members have no initial values. It does
        // the work of the CColumn constructor.
        QMOV_WIDE void Start(const int16_t* reference, int32_t rowStride)
        {
            r = reference;
            stride = rowStride;
            if constexpr (kCode == 2) {
                above = Biased(Load(r));
            } else if constexpr (kCode == 3) {
                pair = Pair(Load(r), Load(r + 1));
            }
        }

        QMOV_WIDE __m256i Next()
        {
            if constexpr (kCode == 0) {
                const __m256i v = Load(r);
                r += stride;
                return v;
            } else if constexpr (kCode == 1) {
                const __m256i v = HalfSum(Load(r), Load(r + 1));
                r += stride;
                return v;
            } else if constexpr (kCode == 2) {
                // The step comes before the load because the row at r is already held in above.
                // Codes 0 and 1 keep nothing between rows, so they load first and step afterwards.
                r += stride;
                const __m256i below = Biased(Load(r));
                const __m256i v = BiasedHalfSum(above, below);
                above = below;
                return v;
            } else {
                r += stride;
                const SPair below = Pair(Load(r), Load(r + 1));
                const __m256i v = QuarterSum(pair, below);
                pair = below;
                return v;
            }
        }
    };

    // Row y of a 16 x 16 residual held as four 8 x 8 blocks.
    QMOV_WIDE static __m256i ResidualRow(const int16_t* residual, int y)
    {
        // The left and right blocks start 64 samples apart, and the lower pair starts 128 after
        // the upper. Row 9 takes its left half at 128 + 8 = 136 and its right half at 200.
        const int16_t* left = residual + (y / 8) * 128 + (y % 8) * 8;
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 64));
        // The cast leaves the upper half undefined, and the insert then fills it.
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    template <int kCode>
    QMOV_AVX2_KERNEL static void One(int16_t* destination, const int16_t* reference, int32_t stride)
    {
        SRows<kCode> rows;
        rows.Start(reference, stride);
        for (int y = 0; y < 16; ++y) {
            int16_t* d = destination + y * stride;
            Store(d, _mm256_add_epi16(Load(d), rows.Next()));
        }
    }

    template <int kCodeA, int kCodeB>
    QMOV_AVX2_KERNEL static void Two(int16_t* destination, const int16_t* referenceA,
                                     const int16_t* referenceB, int32_t stride)
    {
        SRows<kCodeA> a;
        SRows<kCodeB> b;
        a.Start(referenceA, stride);
        b.Start(referenceB, stride);
        for (int y = 0; y < 16; ++y) {
            int16_t* d = destination + y * stride;
            Store(d, _mm256_add_epi16(Load(d), HalfSum(a.Next(), b.Next())));
        }
    }

    template <int kCode>
    QMOV_AVX2_KERNEL static void StoreOne(int16_t* destination, const int16_t* reference, int32_t stride,
                                          const int16_t* residual)
    {
        SRows<kCode> rows;
        rows.Start(reference, stride);
        if (residual == nullptr) {
            for (int y = 0; y < 16; ++y) {
                Store(destination + y * stride, rows.Next());
            }
            return;
        }
        // A residual that is not null must hold all four blocks, 256 samples, because the 16 rows
        // read every one of them.
        for (int y = 0; y < 16; ++y) {
            Store(destination + y * stride, _mm256_add_epi16(ResidualRow(residual, y), rows.Next()));
        }
    }

    template <int kCodeA, int kCodeB>
    QMOV_AVX2_KERNEL static void StoreTwo(int16_t* destination, const int16_t* referenceA,
                                          const int16_t* referenceB, int32_t stride, const int16_t* residual)
    {
        SRows<kCodeA> a;
        SRows<kCodeB> b;
        a.Start(referenceA, stride);
        b.Start(referenceB, stride);
        if (residual == nullptr) {
            for (int y = 0; y < 16; ++y) {
                Store(destination + y * stride, HalfSum(a.Next(), b.Next()));
            }
            return;
        }
        for (int y = 0; y < 16; ++y) {
            Store(destination + y * stride,
                  _mm256_add_epi16(ResidualRow(residual, y), HalfSum(a.Next(), b.Next())));
        }
    }
};

// Both chroma blocks with AVX2: each register holds a row of Cb in its low
// half and the same row of Cr in its high half, with the arithmetic of the
// 16 x 16 kernels.
struct SAvx2Chroma {
    // A row of each plane at the same place.
    struct SPlanes {
        const int16_t* cb;
        const int16_t* cr;
    };

    // The planes may lie anywhere in memory, but the one offset applies to both, so they must
    // share a stride.
    QMOV_WIDE static __m256i Load(SPlanes p, int32_t at)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.cb + at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.cr + at));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    QMOV_WIDE static void Store(int16_t* cb, int16_t* cr, int32_t at, __m256i v)
    {
        // Two 128-bit stores write exactly eight samples in each plane and leave the neighbouring
        // blocks alone.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + at), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + at), _mm256_extracti128_si256(v, 1));
    }

    template <int kCode>
    struct SRows {
        SPlanes r;
        int32_t stride;
        // Offset in samples of the current row from the start of either plane; this one counter
        // moves both planes down.
        int32_t at;
        __m256i above;
        SAvx2::SPair pair;

        QMOV_WIDE void Start(SPlanes reference, int32_t rowStride)
        {
            r = reference;
            stride = rowStride;
            at = 0;
            if constexpr (kCode == 2) {
                above = SAvx2::Biased(Load(r, 0));
            } else if constexpr (kCode == 3) {
                pair = SAvx2::Pair(Load(r, 0), Load(r, 1));
            }
        }

        QMOV_WIDE __m256i Next()
        {
            if constexpr (kCode == 0) {
                const __m256i v = Load(r, at);
                at += stride;
                return v;
            } else if constexpr (kCode == 1) {
                const __m256i v = SAvx2::HalfSum(Load(r, at), Load(r, at + 1));
                at += stride;
                return v;
            } else if constexpr (kCode == 2) {
                at += stride;
                const __m256i below = SAvx2::Biased(Load(r, at));
                const __m256i v = SAvx2::BiasedHalfSum(above, below);
                above = below;
                return v;
            } else {
                at += stride;
                const SAvx2::SPair below = SAvx2::Pair(Load(r, at), Load(r, at + 1));
                const __m256i v = SAvx2::QuarterSum(pair, below);
                pair = below;
                return v;
            }
        }
    };

    // Residual rows of both blocks; a block of zeros stands in for an
    // uncoded one beside a coded one.
    struct SResidual {
        const int16_t* cb;
        const int16_t* cr;
    };

    static constexpr int16_t kZeros[64] = {};

    QMOV_WIDE static bool Residual(const int16_t* residualCb, const int16_t* residualCr, SResidual& residual)
    {
        // False means that neither block has a residual, and the output is then left unset, so the
        // result must be tested before the output is read.
        if (residualCb == nullptr && residualCr == nullptr) {
            return false;
        }
        residual = {residualCb != nullptr ? residualCb : kZeros, residualCr != nullptr ? residualCr : kZeros};
        return true;
    }

    template <int kCode>
    QMOV_AVX2_KERNEL static void StoreOne(int16_t* cb, int16_t* cr, const int16_t* referenceCb,
                                          const int16_t* referenceCr, int32_t stride,
                                          const int16_t* residualCb, const int16_t* residualCr)
    {
        SRows<kCode> rows;
        rows.Start({referenceCb, referenceCr}, stride);
        SResidual residual;
        if (!Residual(residualCb, residualCr, residual)) {
            for (int y = 0; y < 8; ++y) {
                Store(cb, cr, y * stride, rows.Next());
            }
            return;
        }
        for (int y = 0; y < 8; ++y) {
            // Residual rows are packed eight samples apart while the rows of the planes are a
            // stride apart, hence two different offsets from the same y.
            Store(cb, cr, y * stride, _mm256_add_epi16(Load({residual.cb, residual.cr}, 8 * y), rows.Next()));
        }
    }

    template <int kCodeA, int kCodeB>
    QMOV_AVX2_KERNEL static void StoreTwo(int16_t* cb, int16_t* cr, const int16_t* referenceCbA,
                                          const int16_t* referenceCrA, const int16_t* referenceCbB,
                                          const int16_t* referenceCrB, int32_t stride,
                                          const int16_t* residualCb, const int16_t* residualCr)
    {
        SRows<kCodeA> a;
        SRows<kCodeB> b;
        // Reference A of both planes goes into one SRows and reference B into the other, so that a
        // single HalfSum averages Cb with Cb and Cr with Cr.
        a.Start({referenceCbA, referenceCrA}, stride);
        b.Start({referenceCbB, referenceCrB}, stride);
        SResidual residual;
        if (!Residual(residualCb, residualCr, residual)) {
            for (int y = 0; y < 8; ++y) {
                Store(cb, cr, y * stride, SAvx2::HalfSum(a.Next(), b.Next()));
            }
            return;
        }
        for (int y = 0; y < 8; ++y) {
            Store(cb, cr, y * stride,
                  _mm256_add_epi16(Load({residual.cb, residual.cr}, 8 * y),
                                   SAvx2::HalfSum(a.Next(), b.Next())));
        }
    }
};

#undef QMOV_WIDE
#undef QMOV_AVX2_KERNEL

#endif

// The chroma pair as two calls of the 8 x 8 store kernels.
template <class K>
struct SChromaByPlane {
    // These wrappers take the same parameters as the SAvx2Chroma kernels, which lets the same
    // table builders serve both. Each residual is passed on separately, so either may be null
    // while the other is not.
    template <int kCode>
    static void StoreOne(int16_t* cb, int16_t* cr, const int16_t* referenceCb, const int16_t* referenceCr,
                         int32_t stride, const int16_t* residualCb, const int16_t* residualCr)
    {
        K::template StoreOne<kCode, 8>(cb, referenceCb, stride, residualCb);
        K::template StoreOne<kCode, 8>(cr, referenceCr, stride, residualCr);
    }

    template <int kCodeA, int kCodeB>
    static void StoreTwo(int16_t* cb, int16_t* cr, const int16_t* referenceCbA, const int16_t* referenceCrA,
                         const int16_t* referenceCbB, const int16_t* referenceCrB, int32_t stride,
                         const int16_t* residualCb, const int16_t* residualCr)
    {
        K::template StoreTwo<kCodeA, kCodeB, 8>(cb, referenceCbA, referenceCbB, stride, residualCb);
        K::template StoreTwo<kCodeA, kCodeB, 8>(cr, referenceCrA, referenceCrB, stride, residualCr);
    }
};

// The sequence 0 to 3 expands to one function address for each code in ascending order, so the
// index into the table is the code itself.
template <class C, int... kCodes>
constexpr std::array<StoreChromaKernel, 4> StoreChromas(std::integer_sequence<int, kCodes...>)
{
    return {C::template StoreOne<kCodes>...};
}

// The index is the first code times four plus the second: entry 6 is StoreTwo<1, 2>, where A is
// averaged with its right neighbour and B with the row below. Whoever looks up an entry has to
// form the index in the same way.
template <class C, int... kSelectors>
constexpr std::array<StoreAveragedChromaKernel, 16> StoreTwoChromas(std::integer_sequence<int, kSelectors...>)
{
    return {C::template StoreTwo<kSelectors / 4, kSelectors % 4>...};
}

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

// The index is formed as in StoreTwoChromas; the first code belongs to reference A and the second
// to reference B.
template <class K, int kSize, int... kSelectors>
constexpr std::array<StoreAveragedPredictionKernel, 16> StoreTwos(std::integer_sequence<int, kSelectors...>)
{
    return {K::template StoreTwo<kSelectors / 4, kSelectors % 4, kSize>...};
}

template <class K>
constexpr SPredictionKernels MakeKernels()
{
    // The values are matched to the members by position alone. The 8 and 16 versions of a table
    // have the same type, so swapping them would compile and still call a kernel of the wrong
    // size.
    return {Ones<K, 8>(std::make_integer_sequence<int, 4>()),
            Ones<K, 16>(std::make_integer_sequence<int, 4>()),
            Twos<K, 8>(std::make_integer_sequence<int, 16>()),
            Twos<K, 16>(std::make_integer_sequence<int, 16>()),
            StoreOnes<K, 8>(std::make_integer_sequence<int, 4>()),
            StoreOnes<K, 16>(std::make_integer_sequence<int, 4>()),
            StoreTwos<K, 8>(std::make_integer_sequence<int, 16>()),
            StoreTwos<K, 16>(std::make_integer_sequence<int, 16>()),
            StoreChromas<SChromaByPlane<K>>(std::make_integer_sequence<int, 4>()),
            StoreTwoChromas<SChromaByPlane<K>>(std::make_integer_sequence<int, 16>())};
}

#if defined(__SSE2__)

// The SSE2 set with the 16 x 16 kernels of AVX2.
constexpr SPredictionKernels MakeAvx2Kernels()
{
    // Starting from the full SSE2 set keeps the 8 x 8 entries that are not replaced below. Only
    // addresses are taken here, so building the table runs no AVX2 instruction.
    SPredictionKernels k = MakeKernels<SSse2>();
    k.one16 = {SAvx2::One<0>, SAvx2::One<1>, SAvx2::One<2>, SAvx2::One<3>};
    k.store16 = {SAvx2::StoreOne<0>, SAvx2::StoreOne<1>, SAvx2::StoreOne<2>, SAvx2::StoreOne<3>};
    // Written out because Twos passes a block size that these templates do not take. The order
    // must stay the first code times four plus the second, one first code to a line.
    k.two16 = {SAvx2::Two<0, 0>, SAvx2::Two<0, 1>, SAvx2::Two<0, 2>, SAvx2::Two<0, 3>,
               SAvx2::Two<1, 0>, SAvx2::Two<1, 1>, SAvx2::Two<1, 2>, SAvx2::Two<1, 3>,
               SAvx2::Two<2, 0>, SAvx2::Two<2, 1>, SAvx2::Two<2, 2>, SAvx2::Two<2, 3>,
               SAvx2::Two<3, 0>, SAvx2::Two<3, 1>, SAvx2::Two<3, 2>, SAvx2::Two<3, 3>};
    k.storeTwo16 = {
        SAvx2::StoreTwo<0, 0>, SAvx2::StoreTwo<0, 1>, SAvx2::StoreTwo<0, 2>, SAvx2::StoreTwo<0, 3>,
        SAvx2::StoreTwo<1, 0>, SAvx2::StoreTwo<1, 1>, SAvx2::StoreTwo<1, 2>, SAvx2::StoreTwo<1, 3>,
        SAvx2::StoreTwo<2, 0>, SAvx2::StoreTwo<2, 1>, SAvx2::StoreTwo<2, 2>, SAvx2::StoreTwo<2, 3>,
        SAvx2::StoreTwo<3, 0>, SAvx2::StoreTwo<3, 1>, SAvx2::StoreTwo<3, 2>, SAvx2::StoreTwo<3, 3>};
    // The generic builders fit here, since SAvx2Chroma takes only codes as template arguments.
    k.storeChroma = StoreChromas<SAvx2Chroma>(std::make_integer_sequence<int, 4>());
    k.storeTwoChroma = StoreTwoChromas<SAvx2Chroma>(std::make_integer_sequence<int, 16>());
    return k;
}

// As constants, the tables are complete before any start-up code runs, so the choice made during
// start-up can copy from them.
constexpr SPredictionKernels kAvx2Kernels = MakeAvx2Kernels();
constexpr SPredictionKernels kSse2Kernels = MakeKernels<SSse2>();

#endif

constexpr SPredictionKernels kPlainKernels = MakeKernels<SPlain>();

// Widest first: the decoder uses the first set the processor supports.
const SPredictionKernelSet kSets[] = {
#if defined(__SSE2__)
    {"avx2", &kAvx2Kernels, "avx2"},
    {"sse2", &kSse2Kernels, nullptr},
#endif
    {"plain", &kPlainKernels, nullptr},
};

}  // namespace

// The span refers to a static array and stays valid for the whole run. It also lists sets that
// this processor may lack, so a set has to pass PredictionKernelSetSupported before its kernels
// are called.
std::span<const SPredictionKernelSet> PredictionKernelSets()
{
    return kSets;
}

bool PredictionKernelSetSupported(const SPredictionKernelSet& set, ProcessorFeatureTest has)
{
    // A null feature marks a set that needs nothing beyond what the build already assumes, and the
    // test function is then not called.
    return set.feature == nullptr || has(set.feature);
}

const SPredictionKernels& ChoosePredictionKernels(ProcessorFeatureTest has)
{
    // The first match wins, so the order of kSets decides. In a build with SSE2 the sse2 entry has
    // no feature and matches whenever avx2 does not, so the plain entry is chosen only in builds
    // without SSE2.
    for (const SPredictionKernelSet& set : kSets) {
        if (PredictionKernelSetSupported(set, has)) {
            return *set.kernels;
        }
    }
    // Control does not get here as long as kSets holds an entry without a feature.
    return kPlainKernels;
}

// The scalar kernels stay reachable under this name whichever set was chosen.
const SPredictionKernels kPlainPredictionKernels = kPlainKernels;
// A function call at start-up fills this copy, so static objects in other source files cannot
// count on it in their own constructors.
const SPredictionKernels kPredictionKernels = ChoosePredictionKernels(ProcessorHas);

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        // A row is eight samples, or 16 bytes. memcpy requires that the two rows do not overlap,
        // so the reference must be a different block from the destination.
        std::memcpy(destination + y * stride, reference + y * stride, 8 * sizeof(int16_t));
    }
}

}  // namespace qmov
