#include "movie/prediction_kernels.h"

#include <cstring>

namespace qmov {

namespace {

// Division truncates toward zero, as the format's averages do: the
// horizontal half of -3 and -1 is -1.
template <int kCode>
inline int32_t Predict(const int16_t* __restrict r, int32_t stride)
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
// vector operations; wrapping 16-bit sums and truncating divisions give the
// same results either way.
template <int kCode, int kSize>
void AddPrediction(int16_t* __restrict destination, const int16_t* __restrict reference, int32_t stride)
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
void AddAveragedPrediction(int16_t* __restrict destination, const int16_t* __restrict referenceA,
                           const int16_t* __restrict referenceB, int32_t stride)
{
    for (int y = 0; y < kSize; ++y) {
        int16_t* __restrict d = destination + y * stride;
        const int16_t* __restrict a = referenceA + y * stride;
        const int16_t* __restrict b = referenceB + y * stride;
        for (int x = 0; x < kSize; ++x) {
            const int32_t average = (Predict<kCodeA>(a + x, stride) + Predict<kCodeB>(b + x, stride) + 1) / 2;
            d[x] = static_cast<int16_t>(d[x] + average);
        }
    }
}

template <int kSize>
constexpr AddPredictionKernel kOne[4] = {AddPrediction<0, kSize>, AddPrediction<1, kSize>,
                                         AddPrediction<2, kSize>, AddPrediction<3, kSize>};

template <int kSize>
constexpr AddAveragedPredictionKernel kTwo[16] = {
    AddAveragedPrediction<0, 0, kSize>, AddAveragedPrediction<0, 1, kSize>,
    AddAveragedPrediction<0, 2, kSize>, AddAveragedPrediction<0, 3, kSize>,
    AddAveragedPrediction<1, 0, kSize>, AddAveragedPrediction<1, 1, kSize>,
    AddAveragedPrediction<1, 2, kSize>, AddAveragedPrediction<1, 3, kSize>,
    AddAveragedPrediction<2, 0, kSize>, AddAveragedPrediction<2, 1, kSize>,
    AddAveragedPrediction<2, 2, kSize>, AddAveragedPrediction<2, 3, kSize>,
    AddAveragedPrediction<3, 0, kSize>, AddAveragedPrediction<3, 1, kSize>,
    AddAveragedPrediction<3, 2, kSize>, AddAveragedPrediction<3, 3, kSize>};

}  // namespace

const AddPredictionKernel kAddPredictionKernels[4] = {kOne<8>[0], kOne<8>[1], kOne<8>[2], kOne<8>[3]};
const AddPredictionKernel kAddPredictionKernels16[4] = {kOne<16>[0], kOne<16>[1], kOne<16>[2], kOne<16>[3]};
const AddAveragedPredictionKernel kAddAveragedPredictionKernels[16] = {
    kTwo<8>[0], kTwo<8>[1], kTwo<8>[2],  kTwo<8>[3],  kTwo<8>[4],  kTwo<8>[5],  kTwo<8>[6],  kTwo<8>[7],
    kTwo<8>[8], kTwo<8>[9], kTwo<8>[10], kTwo<8>[11], kTwo<8>[12], kTwo<8>[13], kTwo<8>[14], kTwo<8>[15]};
const AddAveragedPredictionKernel kAddAveragedPredictionKernels16[16] = {
    kTwo<16>[0],  kTwo<16>[1],  kTwo<16>[2],  kTwo<16>[3], kTwo<16>[4],  kTwo<16>[5],
    kTwo<16>[6],  kTwo<16>[7],  kTwo<16>[8],  kTwo<16>[9], kTwo<16>[10], kTwo<16>[11],
    kTwo<16>[12], kTwo<16>[13], kTwo<16>[14], kTwo<16>[15]};

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        std::memcpy(destination + y * stride, reference + y * stride, 8 * sizeof(int16_t));
    }
}

}  // namespace qmov
