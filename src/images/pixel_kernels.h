// Row kernels of the software pixel operations: one row of 32-bit RGBA pixels at a time.
#pragma once

#include <cstdint>

namespace graph {

// What a kernel may read besides the pixels. The plain kernels blend through the tables; the vector
// kernels compute the same values with multiplies and shifts.
struct KernelArgs {
    const unsigned char* product = nullptr;     // 256 x 256, product[i * 256 + j] = floor(i * j / 255)
    const unsigned char* saturation = nullptr;  // 511 entries, min(k, 255)
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int rate = 0;
};

// dst and src point at the first pixel of the row; count pixels are processed. Fill kernels ignore src.
using RowKernel = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count, const KernelArgs& args);

struct PixelKernels {
    RowKernel copy_colour;            // colour bytes from src, alpha kept
    RowKernel copy_pixels;            // all four bytes from src
    RowKernel copy_alpha;             // alpha byte from src, colour kept
    RowKernel blend_rate;             // T[rate][s] + T[255 - rate][d]
    RowKernel add_colour;             // S[d + s]
    RowKernel blend_alpha;            // d + ((s - d) * a_s >> 8)
    RowKernel blend_alpha_halved;     // d + ((s - d) * (a_s >> 1) >> 7), alpha byte cleared
    RowKernel blend_colour_by_alpha;  // T[255 - a_s][d] + T[colour][a_s]
    RowKernel blend_alpha_max;        // blend_alpha colours, alpha = max(a_d, a_s)
    RowKernel multiply_colour;        // T[d][s]
    RowKernel fill_colour;            // colour bytes set, alpha kept
    RowKernel fill_pixels;            // all four bytes set
    RowKernel fill_alpha;             // alpha byte set
    RowKernel blend_fill_colour;      // T[rate][colour] + T[255 - rate][d]
};

// One pixel at a time; runs on every machine.
const PixelKernels& PlainKernels();

// 16 bytes at a time once the destination is 16-byte aligned, with results identical to the plain
// kernels. Null on machines without a vector unit the engine knows.
const PixelKernels* VectorKernels();

}  // namespace graph
