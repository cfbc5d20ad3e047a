#include "movie/prediction_kernels.h"

#include <cstring>

namespace qmov {

namespace {

// Division truncates toward zero, as the format's averages do: the
// horizontal half of -3 and -1 is -1.
template <int kCode>
inline int32_t Predict(const int16_t* r, int32_t stride)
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

template <int kCode>
void AddPrediction(int16_t* destination, const int16_t* reference, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        int16_t* d = destination + y * stride;
        const int16_t* r = reference + y * stride;
        for (int x = 0; x < 8; ++x) {
            d[x] = static_cast<int16_t>(d[x] + Predict<kCode>(r + x, stride));
        }
    }
}

template <int kCodeA, int kCodeB>
void AddAveragedPrediction(int16_t* destination, const int16_t* referenceA, const int16_t* referenceB,
                           int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        int16_t* d = destination + y * stride;
        const int16_t* a = referenceA + y * stride;
        const int16_t* b = referenceB + y * stride;
        for (int x = 0; x < 8; ++x) {
            const int32_t average = (Predict<kCodeA>(a + x, stride) + Predict<kCodeB>(b + x, stride) + 1) / 2;
            d[x] = static_cast<int16_t>(d[x] + average);
        }
    }
}

}  // namespace

const AddPredictionKernel kAddPredictionKernels[4] = {AddPrediction<0>, AddPrediction<1>, AddPrediction<2>,
                                                      AddPrediction<3>};

const AddAveragedPredictionKernel kAddAveragedPredictionKernels[16] = {
    AddAveragedPrediction<0, 0>, AddAveragedPrediction<0, 1>, AddAveragedPrediction<0, 2>,
    AddAveragedPrediction<0, 3>, AddAveragedPrediction<1, 0>, AddAveragedPrediction<1, 1>,
    AddAveragedPrediction<1, 2>, AddAveragedPrediction<1, 3>, AddAveragedPrediction<2, 0>,
    AddAveragedPrediction<2, 1>, AddAveragedPrediction<2, 2>, AddAveragedPrediction<2, 3>,
    AddAveragedPrediction<3, 0>, AddAveragedPrediction<3, 1>, AddAveragedPrediction<3, 2>,
    AddAveragedPrediction<3, 3>};

void CopyBlockKernel(int16_t* destination, const int16_t* reference, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        std::memcpy(destination + y * stride, reference + y * stride, 8 * sizeof(int16_t));
    }
}

}  // namespace qmov
