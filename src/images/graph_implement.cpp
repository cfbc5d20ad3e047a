/*
 * Carries out pixel operations on rectangles of 32-bit surfaces, with colour in the first three
 * bytes of a pixel and alpha in the fourth. The copies, blends and fills choose a row kernel, fill
 * a KernelArgs and pass both to SurfaceToSurface or FillRect, which check the rectangles once and
 * then run the kernel row by row. Scaling, mirroring and blurring loop over the pixels themselves
 * in NearestScale, AreaAverage, MirrorRect, BoxBlur and StretchBilinear. The constructor builds
 * the lookup tables that Args hands to the kernels and decides whether vector kernels can be used.
 */
#include "images/graph_implement.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace graph {

namespace {

using u8 = std::uint8_t;

int ClampByte(int v)
{
    return std::clamp(v, 0, 255);
}

// A rectangle is usable when it lies wholly inside a 32-bit surface. The sums are taken in 64 bits so
// that no argument can wrap its way inside.
bool Fits(ISurface* surface, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
{
    return surface && surface->GetBitsPerPixel() == 32 && surface->GetPixelAddress(0, 0) && x >= 0 &&
           y >= 0 && x + width <= surface->GetWidth() && y + height <= surface->GetHeight();
}

// Callers own the rectangles: the check build stops at the first one that does not fit, and the release
// build leaves the surfaces alone rather than writing outside them.
bool Accept(bool fits)
{
    assert(fits && "pixel operation rectangle outside its surface");
    return fits;
}

// The row is widened before it is multiplied by the pitch, so the offset is worked out at pointer
// width.
u8* RowAt(ISurface* surface, int x, int y, int row)
{
    return surface->GetPixelAddress(x, y) + static_cast<std::ptrdiff_t>(row) * surface->GetPitch();
}

// 16.16 fixed point of a float, each part truncated toward zero, in single precision.
std::int64_t Fixed(float v)
{
    // The whole part is scaled as an integer and stays exact; only the fraction goes through
    // float. 1.5 gives 65536 + 32768 = 98304.
    const float whole = std::trunc(v);
    return static_cast<std::int64_t>(whole) * 65536 +
           static_cast<std::int64_t>(std::trunc((v - whole) * 65536.0f));
}

// Float coordinates beyond this cannot address any surface; refusing them keeps every conversion to an
// integer defined.
constexpr float kMaxCoordinate = 1048576.0f;

// The finite test turns away NaN and infinities, whose conversion to an integer is undefined.
bool FiniteIn(float v, float low, float high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

}  // namespace

CGraphImplement::CGraphImplement() : product_(256, 256), saturation_(511)
{
    for (int i = 0; i < 256; ++i) {
        // This is i * j / 255 rounded down: 128 * 128 gives 32769 / 510 = 64. A factor of 255
        // gives the other value back unchanged, and a factor of 0 gives 0.
        for (int j = 0; j < 256; ++j) {
            product_[i][j] = static_cast<unsigned char>((2 * i * j + 1) / 510);
        }
    }
    // Two bytes add up to 510 at most, so the table has an entry for each possible sum and holds
    // it at 255: 200 + 100 reads entry 300 and gets 255.
    for (int k = 0; k <= 510; ++k) {
        saturation_[static_cast<std::size_t>(k)] = static_cast<unsigned char>(std::min(k, 255));
    }
    if (ProcessorHasFastPath()) {
        vector_ = VectorKernels();
    }
    // The fast path starts switched on wherever vector kernels were found. vector_ itself is not
    // changed by EnableFastPath, so the path can be switched off and on again.
    fast_path_ = vector_ != nullptr;
}

// The object deletes itself when its last reference goes, so it must be made with new, as
// CreateGraph does, and never live on the stack or as a member.
void CGraphImplement::OnCountChanged(int32_t count)
{
    if (count == 0) {
        delete this;
    }
}

bool CGraphImplement::ProcessorHasFastPath()
{
#if defined(__x86_64__) || defined(__i386__)
    // Objects made before main still see the processor's features.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse") && __builtin_cpu_supports("sse2") && VectorKernels() != nullptr;
#else
    return false;
#endif
}

// Asking for the fast path where there are no vector kernels quietly leaves it off.
void CGraphImplement::EnableFastPath(bool enable)
{
    fast_path_ = enable && vector_ != nullptr;
}

// The pointers lead into this object's own tables, so the result must not outlive it. Callers add
// the rate, colours or alpha their kernel needs.
KernelArgs CGraphImplement::Args() const
{
    KernelArgs args;
    args.product = product_.Data();
    args.saturation = saturation_.data();
    return args;
}

// Runs the kernel once per row, stepping each surface by its own pitch, so the two may differ in
// size and layout. An empty rectangle returns before the check, so it never trips the assertion,
// even with null surfaces.
void CGraphImplement::SurfaceToSurface(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                       int width, int height, RowKernel kernel, const KernelArgs& args)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    // The check has to come before the addresses are taken: Fits is also what catches a null
    // surface.
    if (!Accept(Fits(dst, x, y, width, height) && Fits(src, src_x, src_y, width, height))) {
        return;
    }
    u8* d = dst->GetPixelAddress(x, y);
    const u8* s = src->GetPixelAddress(src_x, src_y);
    const std::ptrdiff_t dst_pitch = dst->GetPitch();
    const std::ptrdiff_t src_pitch = src->GetPitch();
    for (int row = 0; row < height; ++row, d += dst_pitch, s += src_pitch) {
        kernel(d, s, width, args);
    }
}

// The one-surface form of SurfaceToSurface. The kernel gets a null source, so only kernels that
// never read their source may be passed here.
void CGraphImplement::FillRect(ISurface* dst, int x, int y, int width, int height, RowKernel kernel,
                               const KernelArgs& args)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    if (!Accept(Fits(dst, x, y, width, height))) {
        return;
    }
    u8* d = dst->GetPixelAddress(x, y);
    const std::ptrdiff_t pitch = dst->GetPitch();
    for (int row = 0; row < height; ++row, d += pitch) {
        kernel(d, nullptr, width, args);
    }
}

void CGraphImplement::CopyColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                 int height)
{
    // Without an alpha plane in the destination the fourth byte need not be kept, so whole pixels
    // can be copied. dst is tested here because Fits has not yet looked at it.
    const bool whole = fast_path_ && dst && !dst->HasAlpha();
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height,
                     whole ? Kernels().copy_pixels : Kernels().copy_colour, Args());
}

void CGraphImplement::CopyAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                int height)
{
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().copy_alpha, Args());
}

void CGraphImplement::CopyAlpha2(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                 int height)
{
    CopyAlpha(dst, x, y, src, src_x, src_y, width, height);
}

void CGraphImplement::Copy(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                           int height)
{
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().copy_pixels, Args());
}

void CGraphImplement::BlendRate(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                int height, int rate)
{
    KernelArgs args = Args();
    // Rates are limited, not wrapped: 300 acts as 255 and -5 as 0.
    args.rate = ClampByte(rate);
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().blend_rate, args);
}

void CGraphImplement::AddColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                int height)
{
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().add_colour, Args());
}

void CGraphImplement::BlendAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                 int height)
{
    // The kernel is chosen by the fast-path flag and by the destination's alpha plane; whether the
    // source has one plays no part.
    const bool halved = fast_path_ && dst && !dst->HasAlpha();
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height,
                     halved ? Kernels().blend_alpha_halved : Kernels().blend_alpha, Args());
}

// The colour comes from the arguments and is limited to a byte per channel before it reaches the
// kernel.
void CGraphImplement::BlendColourByAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                         int width, int height, int red, int green, int blue)
{
    KernelArgs args = Args();
    args.red = ClampByte(red);
    args.green = ClampByte(green);
    args.blue = ClampByte(blue);
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().blend_colour_by_alpha, args);
}

void CGraphImplement::BlendAlphaMax(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                    int width, int height)
{
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().blend_alpha_max, Args());
}

void CGraphImplement::MultiplyColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                     int width, int height)
{
    SurfaceToSurface(dst, x, y, src, src_x, src_y, width, height, Kernels().multiply_colour, Args());
}

void CGraphImplement::FillColour(ISurface* dst, int x, int y, int width, int height, int red, int green,
                                 int blue)
{
    KernelArgs args = Args();
    // Fill colours are masked, unlike the blend colours: 256 becomes 0, 300 becomes 44 and -1
    // becomes 255.
    args.red = red & 255;
    args.green = green & 255;
    args.blue = blue & 255;
    // Matters when fill_pixels is chosen below, the kernel that Fill also runs with an alpha of
    // its own.
    args.alpha = 255;
    const bool opaque = fast_path_ && dst && !dst->HasAlpha();
    FillRect(dst, x, y, width, height, opaque ? Kernels().fill_pixels : Kernels().fill_colour, args);
}

void CGraphImplement::FillAlpha(ISurface* dst, int x, int y, int width, int height, int alpha)
{
    KernelArgs args = Args();
    args.alpha = alpha & 255;
    FillRect(dst, x, y, width, height, Kernels().fill_alpha, args);
}

void CGraphImplement::Fill(ISurface* dst, int x, int y, int width, int height, int red, int green, int blue,
                           int alpha)
{
    KernelArgs args = Args();
    args.red = red & 255;
    args.green = green & 255;
    args.blue = blue & 255;
    args.alpha = alpha & 255;
    FillRect(dst, x, y, width, height, Kernels().fill_pixels, args);
}

// Takes its colour and rate through ClampByte, so out-of-range values stop at 0 or 255 here, where
// Fill and FillColour would wrap them.
void CGraphImplement::BlendFillColour(ISurface* dst, int x, int y, int width, int height, int red, int green,
                                      int blue, int rate)
{
    KernelArgs args = Args();
    args.red = ClampByte(red);
    args.green = ClampByte(green);
    args.blue = ClampByte(blue);
    args.rate = ClampByte(rate);
    FillRect(dst, x, y, width, height, Kernels().blend_fill_colour, args);
}

void CGraphImplement::StretchColour(ISurface* dst, int x, int y, int width, int height, ISurface* src,
                                    float src_x, float src_y, float src_width, float src_height)
{
    NearestScale(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, false);
}

void CGraphImplement::Stretch(ISurface* dst, int x, int y, int width, int height, ISurface* src, float src_x,
                              float src_y, float src_width, float src_height)
{
    NearestScale(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, true);
}

// Each destination pixel takes the value of one source pixel, with no mixing. Enlarging the whole
// source by whole factors goes through a block copy; everything else steps through the source in
// 16.16 fixed point. whole_pixel decides whether alpha is copied too, and it is also a condition
// for the block copy.
void CGraphImplement::NearestScale(ISurface* dst, int x, int y, int width, int height, ISurface* src,
                                   float src_x, float src_y, float src_width, float src_height,
                                   bool whole_pixel)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    // Only the right and bottom edges are clamped while reading, so the start must lie on the source
    // and the steps must run forward.
    const bool source_ok =
        Fits(src, 0, 0, 1, 1) && FiniteIn(src_x, 0.0f, static_cast<float>(src->GetWidth())) &&
        FiniteIn(src_y, 0.0f, static_cast<float>(src->GetHeight())) &&
        FiniteIn(src_width, 0.0f, kMaxCoordinate) && FiniteIn(src_height, 0.0f, kMaxCoordinate);
    // Only the destination has to fit whole. The source rectangle may start on or run past the
    // right and bottom edges, where the last column or row is repeated.
    if (!Accept(Fits(dst, x, y, width, height) && source_ok)) {
        return;
    }
    const int source_width = src->GetWidth();
    const int source_height = src->GetHeight();
    const std::ptrdiff_t dst_pitch = dst->GetPitch();
    const std::ptrdiff_t src_pitch = src->GetPitch();
    u8* const dst_base = dst->GetPixelAddress(x, y);
    const u8* const src_base = src->GetPixelAddress(0, 0);

    // Whole factors get exact blocks here, which truncated steps would miss. For 100 columns onto
    // 300 the step would be 21845, so column 3 would sit at 65535 and still read source column 0;
    // the division by block_w = 3 reads column 1. A start below 1 counts as 0.
    if (whole_pixel && std::trunc(src_x) == 0.0f && std::trunc(src_y) == 0.0f &&
        src_width == static_cast<float>(source_width) && src_height == static_cast<float>(source_height) &&
        width > source_width && height > source_height && width % source_width == 0 &&
        height % source_height == 0) {
        const int block_w = width / source_width;
        const int block_h = height / source_height;
        for (int row = 0; row < height; ++row) {
            const u8* s = src_base + (row / block_h) * src_pitch;
            u8* d = dst_base + row * dst_pitch;
            for (int col = 0; col < width; ++col) {
                std::memcpy(d + col * 4, s + (col / block_w) * 4, 4);
            }
        }
        return;
    }

    // The step is how far the source position moves per destination pixel. 200 source columns onto
    // 300 give 43690, so destination columns 0 to 3 read source columns 0, 0, 1 and 1.
    const std::int64_t step_x = Fixed(src_width / static_cast<float>(width));
    const std::int64_t step_y = Fixed(src_height / static_cast<float>(height));
    const std::int64_t start_x = Fixed(src_x);
    // Positions past the last column or row read that column or row; holding them there keeps long
    // runs of large steps from growing without bound.
    const std::int64_t end_x = std::int64_t{source_width} << 16;
    const std::int64_t end_y = std::int64_t{source_height} << 16;
    std::int64_t pos_y = Fixed(src_y);
    for (int row = 0; row < height; ++row, pos_y = std::min(pos_y + step_y, end_y)) {
        // A position held at end_y shifts down to source_height, one past the last row, so the
        // index still has to be limited.
        const std::int64_t source_row = std::min<std::int64_t>(pos_y >> 16, source_height - 1);
        const u8* s = src_base + source_row * src_pitch;
        u8* d = dst_base + row * dst_pitch;
        std::int64_t pos_x = start_x;
        for (int col = 0; col < width; ++col, pos_x = std::min(pos_x + step_x, end_x)) {
            const std::int64_t column = std::min<std::int64_t>(pos_x >> 16, source_width - 1);
            // Copying three bytes leaves the destination's alpha as it was.
            std::memcpy(d + col * 4, s + column * 4, whole_pixel ? 4 : 3);
        }
    }
}

// Averages three channels, so the destination keeps its alpha; AreaScale averages the fourth as
// well.
void CGraphImplement::AreaScaleColour(ISurface* dst, int x, int y, int width, int height, ISurface* src,
                                      int src_x, int src_y, int src_width, int src_height)
{
    AreaAverage(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, 3);
}

void CGraphImplement::AreaScale(ISurface* dst, int x, int y, int width, int height, ISurface* src, int src_x,
                                int src_y, int src_width, int src_height)
{
    AreaAverage(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, 4);
}

// Sets each destination pixel to the mean of the source pixels it covers, weighted by the covered
// area. The weight of a source pixel is its column overlap times its row overlap, which is why the
// two axes can be worked out apart.
void CGraphImplement::AreaAverage(ISurface* dst, int x, int y, int width, int height, ISurface* src,
                                  int src_x, int src_y, int src_width, int src_height, int channel_count)
{
    if (width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0) {
        return;
    }
    // Surfaces of another depth are passed over quietly here, unlike in the other operations.
    if (dst == nullptr || src == nullptr || dst->GetBitsPerPixel() != 32 || src->GetBitsPerPixel() != 32) {
        return;
    }
    if (!Accept(Fits(dst, x, y, width, height) && Fits(src, src_x, src_y, src_width, src_height))) {
        return;
    }
    using i64 = std::int64_t;
    // Source column u covers [u * width, (u + 1) * width) and destination column j covers
    // [j * src_width, (j + 1) * src_width); rows likewise. Each destination column's source columns and
    // their overlaps are found once. The overlaps of a 32-bit original overflow on large scales; 64 bits
    // hold every product.
    struct Tap {
        int index;
        i64 weight;
    };
    // Lists the source cells under destination cell j. For 3 cells onto 2, cell 0 gets source 0
    // with weight 2 and source 1 with weight 1; cell 1 gets source 1 with weight 1 and source 2
    // with weight 2. The weights of a cell add up to src_size.
    auto taps_of = [](int j, int size, int src_size, std::vector<Tap>& out) {
        out.clear();
        const int first = static_cast<int>(i64{j} * src_size / size);
        const int end = static_cast<int>(i64{j + 1} * src_size / size + 1);
        for (int u = first; u < end; ++u) {
            const i64 overlap = std::min(i64{u + 1} * size, i64{j + 1} * src_size) -
                                std::max(i64{u} * size, i64{j} * src_size);
            // end may be one cell too far, even past the source: in the 3 onto 2 case cell 1 also
            // tries source 3. Its overlap is 0, so stopping here keeps that index out of the list.
            if (overlap < 1) {
                break;
            }
            out.push_back({u, overlap});
        }
    };
    // All columns share one flat list. The taps of column j run from column_start[j] up to
    // column_start[j + 1], so one extra entry is needed to close the last column.
    std::vector<std::size_t> column_start(static_cast<std::size_t>(width) + 1);
    std::vector<Tap> column_taps;
    std::vector<Tap> scratch;
    for (int j = 0; j < width; ++j) {
        column_start[static_cast<std::size_t>(j)] = column_taps.size();
        taps_of(j, width, src_width, scratch);
        column_taps.insert(column_taps.end(), scratch.begin(), scratch.end());
    }
    column_start[static_cast<std::size_t>(width)] = column_taps.size();

    const std::ptrdiff_t dst_pitch = dst->GetPitch();
    const std::ptrdiff_t src_pitch = src->GetPitch();
    const u8* const src_base = src->GetPixelAddress(src_x, src_y);
    // Column weights add up to src_width and row weights to src_height, so this product is the
    // total weight of every destination pixel.
    const double area = static_cast<double>(src_width) * src_height;
    std::vector<Tap> row_taps;
    for (int i = 0; i < height; ++i) {
        taps_of(i, height, src_height, row_taps);
        u8* d = dst->GetPixelAddress(x, y) + i * dst_pitch;
        for (int j = 0; j < width; ++j, d += 4) {
            i64 sum[4] = {0, 0, 0, 0};
            for (const Tap& row : row_taps) {
                const u8* s_row = src_base + row.index * src_pitch;
                for (std::size_t t = column_start[static_cast<std::size_t>(j)];
                     t < column_start[static_cast<std::size_t>(j) + 1]; ++t) {
                    const i64 w = column_taps[t].weight * row.weight;
                    const u8* p = s_row + column_taps[t].index * 4;
                    for (int c = 0; c < channel_count; ++c) {
                        sum[c] += w * p[c];
                    }
                }
            }
            // A correctly rounded division of doubles truncates exactly here: the sums stay below 2^53,
            // and a quotient short of a whole number is short by at least 1 / area, far above the rounding.
            for (int c = 0; c < channel_count; ++c) {
                // No sum can exceed 255 * area, so the quotient fits a byte without a clamp.
                d[c] = static_cast<u8>(static_cast<double>(sum[c]) / area);
            }
        }
    }
}

void CGraphImplement::MirrorColourH(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                    int width, int height)
{
    MirrorRect(dst, x, y, src, src_x, src_y, width, height, Mirror::Horizontal, Channels::Colour);
}

void CGraphImplement::MirrorColourV(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                    int width, int height)
{
    MirrorRect(dst, x, y, src, src_x, src_y, width, height, Mirror::Vertical, Channels::Colour);
}

void CGraphImplement::MirrorAlphaH(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                   int width, int height)
{
    MirrorRect(dst, x, y, src, src_x, src_y, width, height, Mirror::Horizontal, Channels::Alpha);
}

void CGraphImplement::MirrorAlphaV(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                   int width, int height)
{
    MirrorRect(dst, x, y, src, src_x, src_y, width, height, Mirror::Vertical, Channels::Alpha);
}

// Copies the chosen channels while reading the rows or the columns from the far end. Source and
// destination must not overlap, since pixels are written while others are still to be read: a row
// A B C mirrored onto itself would end as C B C.
void CGraphImplement::MirrorRect(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                 int height, Mirror mirror, Channels channels)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    if (!Accept(Fits(dst, x, y, width, height) && Fits(src, src_x, src_y, width, height))) {
        return;
    }
    // Colour covers bytes 0 to 2 and Alpha byte 3 alone; any other value of Channels would cover
    // all four.
    const int first = channels == Channels::Alpha ? 3 : 0;
    const int last = channels == Channels::Colour ? 2 : 3;
    for (int j = 0; j < height; ++j) {
        u8* d = RowAt(dst, x, y, j);
        // In a rectangle 4 rows high, destination row 0 reads source row 3. The columns below are
        // turned round in the same way.
        const u8* s = RowAt(src, src_x, src_y, mirror == Mirror::Vertical ? height - 1 - j : j);
        for (int i = 0; i < width; ++i) {
            const u8* p = s + (mirror == Mirror::Horizontal ? width - 1 - i : i) * 4;
            for (int c = first; c <= last; ++c) {
                d[i * 4 + c] = p[c];
            }
        }
    }
}

void CGraphImplement::BlurHorizontal(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                     int width, int height, int radius)
{
    BoxBlur(dst, x, y, src, src_x, src_y, width, height, radius, true);
}

void CGraphImplement::BlurVertical(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                   int width, int height, int radius)
{
    BoxBlur(dst, x, y, src, src_x, src_y, width, height, radius, false);
}

// Replaces each colour by the mean of the 2r + 1 pixels around it along one axis. A running sum
// gains the pixel entering the window and loses the one leaving it, so the cost per pixel does not
// grow with the radius. Alpha is neither blurred nor written.
void CGraphImplement::BoxBlur(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                              int height, int radius, bool horizontal)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    if (!Accept(Fits(dst, x, y, width, height) && Fits(src, src_x, src_y, width, height))) {
        return;
    }
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    // A radius below 1 is raised to 1, and one of half the line or more is cut to length / 2 - 1.
    // On a line of 10 a radius of 8 becomes 4; on a line of 3 a radius of 1 becomes 0.
    int r = radius;
    if (r < 1) {
        r = 1;
    } else if (r >= length / 2) {
        r = length / 2 - 1;
    }
    const std::ptrdiff_t dst_pitch = dst->GetPitch();
    const std::ptrdiff_t src_pitch = src->GetPitch();
    u8* const dst_base = dst->GetPixelAddress(x, y);
    const u8* const src_base = src->GetPixelAddress(src_x, src_y);

    // The line is too short for the radius asked for, so the colour is copied unblurred.
    if (r < 1) {
        for (int row = 0; row < height; ++row) {
            u8* d = dst_base + row * dst_pitch;
            const u8* s = src_base + row * src_pitch;
            for (int col = 0; col < width; ++col) {
                std::memcpy(d + col * 4, s + col * 4, 3);
            }
        }
        return;
    }

    // The window reaches past the line's ends, where it repeats the end pixels; clamping each read
    // keeps a window wider than a short line on the line.
    const int window = 2 * r + 1;
    // A window full of 255 sums to (2r + 1) * 255 = 510r + 255, the last index needed. With r = 2
    // the table has 1276 entries, and entry 1275 gives 1275 / 5 = 255. Means are rounded down.
    std::vector<unsigned char> divide(static_cast<std::size_t>(r) * 510 + 256);
    for (std::size_t k = 0; k < divide.size(); ++k) {
        divide[k] = static_cast<unsigned char>(k / static_cast<std::size_t>(window));
    }
    auto clamped = [&](int k) { return std::clamp(k, 0, length - 1); };
    if (horizontal) {
        for (int line = 0; line < lines; ++line) {
            const u8* s = src_base + line * src_pitch;
            u8* d = dst_base + line * dst_pitch;
            int sum[3];
            for (int c = 0; c < 3; ++c) {
                // Builds the window around pixel 0. The r places before the line repeat pixel 0,
                // and the loop adds pixels 0 to r; with r = 1 the sum is s0 + s0 + s1.
                sum[c] = r * s[c];
                for (int k = 0; k <= r; ++k) {
                    sum[c] += s[clamped(k) * 4 + c];
                }
            }
            for (int k = 0; k < length; ++k) {
                const u8* enter = s + clamped(k + r + 1) * 4;
                const u8* leave = s + clamped(k - r) * 4;
                for (int c = 0; c < 3; ++c) {
                    d[k * 4 + c] = divide[static_cast<std::size_t>(sum[c])];
                    // The sum moves on only after its mean is written. With r = 1, step 0 adds s2
                    // and drops the repeated s0, leaving s0 + s1 + s2 for pixel 1. The leaving
                    // pixel is read r steps after its own place was written, so blurring in place
                    // would subtract blurred values.
                    sum[c] += enter[c] - leave[c];
                }
            }
        }
        return;
    }
    // Down the columns, a row at a time: one running sum per column and channel keeps the reads in
    // row order.
    const std::size_t channels = static_cast<std::size_t>(lines) * 3;
    std::vector<int> sum(channels, 0);
    // Gathers the window around row 0, with rows above the rectangle read as row 0. The index i
    // walks the colour bytes and skips alpha: i = 7 is column 2, channel 1, at byte 9.
    for (int k = -r; k <= r; ++k) {
        const u8* s = src_base + clamped(k) * src_pitch;
        for (std::size_t i = 0; i < channels; ++i) {
            sum[i] += s[(i / 3) * 4 + i % 3];
        }
    }
    // The same slide as in the horizontal case, but a whole row of sums moves at once. Every sum
    // must be used for row k before it is moved on to row k + 1.
    for (int k = 0; k < length; ++k) {
        u8* d = dst_base + k * dst_pitch;
        const u8* enter = src_base + clamped(k + r + 1) * src_pitch;
        const u8* leave = src_base + clamped(k - r) * src_pitch;
        for (int col = 0; col < lines; ++col) {
            for (int c = 0; c < 3; ++c) {
                int& v = sum[static_cast<std::size_t>(col) * 3 + static_cast<std::size_t>(c)];
                d[col * 4 + c] = divide[static_cast<std::size_t>(v)];
                v += enter[col * 4 + c] - leave[col * 4 + c];
            }
        }
    }
}

// Mixes the four source pixels around each sample position, alpha included. The destination
// rectangle and the source size are cut to whole pixels; only the start in the source keeps its
// fraction, in steps of 1/256.
void CGraphImplement::StretchBilinear(ISurface* dst, float x, float y, float width, float height,
                                      ISurface* src, float src_x, float src_y, float src_width,
                                      float src_height)
{
    const float values[] = {x, y, width, height, src_x, src_y, src_width, src_height};
    // This must come before the casts below, because turning a NaN or a huge float into an int is
    // undefined.
    if (!Accept(std::all_of(std::begin(values), std::end(values),
                            [](float v) { return FiniteIn(v, -kMaxCoordinate, kMaxCoordinate); }))) {
        return;
    }
    const int dst_w = static_cast<int>(width);
    const int dst_h = static_cast<int>(height);
    // A destination smaller than one pixel is quietly nothing to do, while a source smaller than
    // one pixel fails the Accept check further down.
    if (dst_w <= 0 || dst_h <= 0) {
        return;
    }
    const int dst_x = static_cast<int>(x);
    const int dst_y = static_cast<int>(y);
    const int base_x = static_cast<int>(src_x);
    const int base_y = static_cast<int>(src_y);
    const int src_w = static_cast<int>(src_width);
    const int src_h = static_cast<int>(src_height);
    if (!Accept(Fits(dst, dst_x, dst_y, dst_w, dst_h) && src_w >= 1 && src_h >= 1 &&
                Fits(src, base_x, base_y, src_w, src_h))) {
        return;
    }
    // A src_x of 2.25 gives base 2 and offset 64. One of -0.5 gives base 0 and offset -128, so the
    // first positions can be negative.
    const int offset_x = static_cast<int>((src_x - std::trunc(src_x)) * 256.0f);
    const int offset_y = static_cast<int>((src_y - std::trunc(src_y)) * 256.0f);

    // A sample's pixel, its neighbour (the pixel itself past the rectangle's edge) and the weight.
    struct Tap {
        int near;
        int far;
        int weight;
    };
    // Splits a position in 1/256 pixels: 640 is pixel 2 with weight 128, halfway to pixel 3. At or
    // past the last pixel, and before the first, both neighbours are the same pixel, so the weight
    // has no effect and nothing outside the source rectangle is read.
    auto tap = [](std::int64_t position, int size) {
        const int weight = static_cast<int>(position & 255);
        const std::int64_t index = position >> 8;
        if (index < 0) {
            return Tap{0, 0, weight};
        }
        if (index >= size - 1) {
            return Tap{size - 1, size - 1, weight};
        }
        return Tap{static_cast<int>(index), static_cast<int>(index) + 1, weight};
    };
    std::vector<Tap> columns(static_cast<std::size_t>(dst_w));
    for (int j = 0; j < dst_w; ++j) {
        // Multiplying before dividing keeps rounding errors from adding up along the row, and 64
        // bits keep the product from overflowing. For 4 columns onto 8, column 3 sits at 3 * 4 *
        // 256 / 8 = 384, halfway between source columns 1 and 2.
        columns[static_cast<std::size_t>(j)] = tap(offset_x + std::int64_t{j} * src_w * 256 / dst_w, src_w);
    }
    for (int i = 0; i < dst_h; ++i) {
        const Tap row = tap(offset_y + std::int64_t{i} * src_h * 256 / dst_h, src_h);
        const u8* upper = RowAt(src, base_x, base_y, row.near);
        const u8* lower = RowAt(src, base_x, base_y, row.far);
        u8* d = RowAt(dst, dst_x, dst_y, i);
        for (int j = 0; j < dst_w; ++j, d += 4) {
            const Tap& col = columns[static_cast<std::size_t>(j)];
            for (int c = 0; c < 4; ++c) {
                const int p00 = upper[col.near * 4 + c];
                const int p01 = upper[col.far * 4 + c];
                const int p10 = lower[col.near * 4 + c];
                const int p11 = lower[col.far * 4 + c];
                // Mixes along the row first and then between the two rows. 100 and 200 with weight
                // 64 give 100 + (6400 >> 8) = 125. Weights stay below 256, so each result lies
                // between its two inputs and fits a byte.
                const int top = p00 + (((p01 - p00) * col.weight) >> 8);
                const int bottom = p10 + (((p11 - p10) * col.weight) >> 8);
                d[c] = static_cast<u8>(top + (((bottom - top) * row.weight) >> 8));
            }
        }
    }
}

}  // namespace graph
