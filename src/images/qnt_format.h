// The QNT layout shared by its reader and writer: the header, the padded grid and the prediction.
#pragma once

#include <cstdint>
#include <vector>

namespace qnt {

inline constexpr int kWrittenVersion = 2;
inline constexpr int kWrittenHeaderSize = 68;
// Version 0 has no header-size field; its fields start 4 bytes earlier and its planes at 48.
inline constexpr int kVersion0HeaderSize = 48;
inline constexpr int kColourBitsPerPixel = 24;

struct Header {
    int32_t version = 0;
    int32_t header_size = 0;
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    int32_t colour_size = 0;
    int32_t alpha_size = 0;
};

// The fields in the stored order; false for null data, a short header or an unknown version. Sizes
// and offsets are not checked against the data here.
bool ParseHeader(const uint8_t* data, int length, Header& header);

// The side of the grid the planes cover: rounded up to even.
inline int64_t GridSide(int side)
{
    return static_cast<int64_t>(side) + (side & 1);
}

// The residuals of the width × height top-left values of `values` (row pitch `pitch`, `step` bytes
// from one value to the next) into a grid_width × grid_height plane in row order; padding stays 0.
void PredictPlane(const uint8_t* values, int64_t pitch, int step, int width, int height, uint8_t* residuals,
                  int64_t grid_width);

// A plane in row order to its 2×2 block order (top-left, bottom-left, top-right, bottom-right).
void PlaneToBlocks(const uint8_t* plane, uint8_t* blocks, int64_t grid_width, int64_t grid_height);

}  // namespace qnt
