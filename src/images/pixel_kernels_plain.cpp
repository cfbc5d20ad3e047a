/*
 * Computes the pixel operations byte by byte on 4-byte pixels, with colour in bytes 0-2 and alpha
 * in byte 3. The functions keep no state and are reached through the kPlain table; a count of zero
 * or less changes nothing. The SSE2 kernels call them for the unaligned start and the last pixels
 * of a row, so a change of rounding here must be made there too, or pixels within one row would
 * differ.
 */
#include <algorithm>
#include <cstring>

#include "images/pixel_kernels.h"

namespace graph {

namespace {

using u8 = std::uint8_t;

// Row i of the product table, the multiples of i / 255. i must be in 0..255; nothing checks it.
inline const unsigned char* Row(const KernelArgs& args, int i)
{
    return args.product + i * 256;
}

void CopyColour(u8* d, const u8* s, int n, const KernelArgs&)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

void CopyPixels(u8* d, const u8* s, int n, const KernelArgs&)
{
    // A negative count would become a huge size in the cast below.
    if (n > 0) {
        std::memmove(d, s, static_cast<std::size_t>(n) * 4);
    }
}

void CopyAlpha(u8* d, const u8* s, int n, const KernelArgs&)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        d[3] = s[3];
    }
}

void BlendRate(u8* d, const u8* s, int n, const KernelArgs& a)
{
    // With rate 128, s = 200 and d = 100 the terms are 100 and 49, giving 149. The weights add up
    // to 255, so the sum never exceeds a byte.
    const unsigned char* src_weight = Row(a, a.rate);
    const unsigned char* dst_weight = Row(a, 255 - a.rate);
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<u8>(src_weight[s[c]] + dst_weight[d[c]]);
        }
    }
}

void AddColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        for (int c = 0; c < 3; ++c) {
            d[c] = a.saturation[d[c] + s[c]];
        }
    }
}

// Divides by 256, not 255, so full alpha does not quite reach the source: 255 over 0 gives 65025
// >> 8 = 254. For a darker source the shift rounds down: 0 over 10 at alpha 255 gives 10 - 10 = 0.
inline u8 BlendByAlpha(int dst, int src, int alpha)
{
    return static_cast<u8>(dst + (((src - dst) * alpha) >> 8));
}

void BlendAlpha(u8* d, const u8* s, int n, const KernelArgs&)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        const int alpha = s[3];
        for (int c = 0; c < 3; ++c) {
            d[c] = BlendByAlpha(d[c], s[c], alpha);
        }
    }
}

void BlendAlphaHalved(u8* d, const u8* s, int n, const KernelArgs&)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        // The halved alpha is at most 127 and goes with a shift by 7: 255 over 0 at full alpha
        // gives 32385 >> 7 = 253.
        const int alpha = s[3] >> 1;
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<u8>(d[c] + (((s[c] - d[c]) * alpha) >> 7));
        }
        d[3] = 0;
    }
}

void BlendColourByAlpha(u8* d, const u8* s, int n, const KernelArgs& a)
{
    const int colour[3] = {a.red, a.green, a.blue};
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        const int alpha = s[3];
        // Both shortcuts give what the tables would: alpha 0 keeps d and adds 0, alpha 255 drops d
        // and adds the whole colour.
        if (alpha == 0) {
            continue;
        }
        if (alpha == 255) {
            d[0] = static_cast<u8>(colour[0]);
            d[1] = static_cast<u8>(colour[1]);
            d[2] = static_cast<u8>(colour[2]);
            continue;
        }
        const unsigned char* keep = Row(a, 255 - alpha);
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<u8>(keep[d[c]] + Row(a, colour[c])[alpha]);
        }
    }
}

void BlendAlphaMax(u8* d, const u8* s, int n, const KernelArgs&)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        const int alpha = s[3];
        for (int c = 0; c < 3; ++c) {
            d[c] = BlendByAlpha(d[c], s[c], alpha);
        }
        d[3] = std::max(d[3], s[3]);
    }
}

void MultiplyColour(u8* d, const u8* s, int n, const KernelArgs& a)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        for (int c = 0; c < 3; ++c) {
            // 255 in the source keeps d and 0 clears it; 128 times 128 gives 64.
            d[c] = Row(a, d[c])[s[c]];
        }
    }
}

void FillColour(u8* d, const u8*, int n, const KernelArgs& a)
{
    for (int i = 0; i < n; ++i, d += 4) {
        d[0] = static_cast<u8>(a.red);
        d[1] = static_cast<u8>(a.green);
        d[2] = static_cast<u8>(a.blue);
    }
}

void FillPixels(u8* d, const u8*, int n, const KernelArgs& a)
{
    for (int i = 0; i < n; ++i, d += 4) {
        d[0] = static_cast<u8>(a.red);
        d[1] = static_cast<u8>(a.green);
        d[2] = static_cast<u8>(a.blue);
        d[3] = static_cast<u8>(a.alpha);
    }
}

void FillAlpha(u8* d, const u8*, int n, const KernelArgs& a)
{
    for (int i = 0; i < n; ++i, d += 4) {
        d[3] = static_cast<u8>(a.alpha);
    }
}

void BlendFillColour(u8* d, const u8*, int n, const KernelArgs& a)
{
    const unsigned char* fill = Row(a, a.rate);
    const unsigned char* keep = Row(a, 255 - a.rate);
    // The fill's share is the same for every pixel, so it is looked up once before the loop.
    const int part[3] = {fill[a.red], fill[a.green], fill[a.blue]};
    for (int i = 0; i < n; ++i, d += 4) {
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<u8>(part[c] + keep[d[c]]);
        }
    }
}

// The entries are matched by position to the members of PixelKernels. All have the same type, so a
// swapped pair would still compile and run the wrong operation.
const PixelKernels kPlain = {
    CopyColour,         CopyPixels,    CopyAlpha,      BlendRate,  AddColour,  BlendAlpha, BlendAlphaHalved,
    BlendColourByAlpha, BlendAlphaMax, MultiplyColour, FillColour, FillPixels, FillAlpha,  BlendFillColour,
};

}  // namespace

const PixelKernels& PlainKernels()
{
    return kPlain;
}

}  // namespace graph
