#include "images/decode_qnt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/zlib_compressor.h"
#include "images/picture_bytes.h"
#include "images/qnt_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decodecg {

namespace {

// Bytes of plane taken apart per round: little enough to stay in the cache while the rows are restored.
constexpr int64_t kPieceSize = 256 * 1024;

// Bytes of a plane each thread keeps from one decode to the next: fresh memory faults its pages in on
// first touch, which costs more than inflating into it, and a run decodes picture after picture. A
// picture with both planes holds two at once (its colour, then its alpha).
constexpr size_t kKeptPlaneBytes = 16 * 1024 * 1024;
constexpr int kKeptPlanes = 2;

// A plane's storage: a kept buffer of the thread when one is free and the plane is small enough to be
// kept, else its own.
class CPlane {
public:
    explicit CPlane(size_t size)
    {
        for (int i = 0; i < kKeptPlanes && size <= kKeptPlaneBytes; ++i) {
            Kept& kept = t_kept[i];
            if (kept.inUse) {
                continue;
            }
            if (kept.size < size) {
                kept.data.reset();
                kept.data.reset(new (std::nothrow) uint8_t[size]);
                kept.size = kept.data ? size : 0;
            }
            if (kept.data) {
                kept.inUse = true;
                m_borrowed = &kept;
                m_data = kept.data.get();
                return;
            }
        }
        m_owned.reset(new uint8_t[size]);
        m_data = m_owned.get();
    }
    ~CPlane()
    {
        if (m_borrowed != nullptr) {
            m_borrowed->inUse = false;
        }
    }
    CPlane(const CPlane&) = delete;
    CPlane& operator=(const CPlane&) = delete;

    uint8_t* get() const { return m_data; }

private:
    struct Kept {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        bool inUse = false;
    };
    static thread_local Kept t_kept[kKeptPlanes];

    std::unique_ptr<uint8_t[]> m_owned;
    uint8_t* m_data = nullptr;
    Kept* m_borrowed = nullptr;
};

thread_local CPlane::Kept CPlane::t_kept[kKeptPlanes];

// A plane inflated whole, in one call, which is about twice as fast as inflating it in pieces.
// A complete stream that ends early leaves zeros behind it, as the format has always allowed; a
// damaged or cut stream, or one holding more than the plane, gives nothing.
std::unique_ptr<CPlane> InflatePlane(const uint8_t* source, int32_t size, int64_t plane_size)
{
    if (source == nullptr || size < 0 || plane_size <= 0) {
        return nullptr;
    }
    // Not cleared first: the stream writes what it holds and the rest is cleared below.
    auto plane = std::make_unique<CPlane>(static_cast<size_t>(plane_size));
    size_t produced = 0;
    if (!grendo::InflateWhole(plane->get(), static_cast<size_t>(plane_size), source,
                              static_cast<size_t>(size), produced)) {
        return nullptr;
    }
    std::memset(plane->get() + produced, 0, static_cast<size_t>(plane_size) - produced);
    return plane;
}

constexpr uint64_t kMaxBlankPixels = uint64_t{1} << 22;

// Rows restored together. Each value waits on its left neighbour, so one row is one long chain of
// dependent steps; running several rows a step apart (row k at x - k) lets those chains overlap.
constexpr int kRowsTogether = 4;

// Row 0: the first value is stored as itself, each other one predicted from its left neighbour.
void RestoreFirstRow(const uint8_t* residuals, uint8_t* row, int width)
{
    uint8_t left = residuals[0];
    row[0] = left;
    for (int x = 1; x < width; ++x) {
        left = static_cast<uint8_t>(left - residuals[x]);
        row[static_cast<ptrdiff_t>(x) * 4] = left;
    }
}

// Count rows below row 0, their residuals `residual_stride` apart and their channel bytes `pitch`
// apart (pixels 4 bytes apart); `above` is the restored row over the first. Column 0 is predicted from
// above, the rest from (above + left) / 2 with the sum taken in full (255 and 255 predict 255).
// Padding pixels lie right of and below the picture, where no prediction of a picture pixel looks, so
// only the picture's own pixels are restored.
template <int Count>
void RestoreRows(const uint8_t* residuals, ptrdiff_t residual_stride, uint8_t* rows, ptrdiff_t pitch,
                 const uint8_t* above, int width)
{
    // current[k]: the last value row k produced. At step s row k handles x = s - k, so the value above
    // it, (x, row k - 1), is what row k - 1 produced at the previous step: still in current[k - 1]
    // while the rows are taken from the bottom up. Locals only: the byte stores cannot alias them.
    unsigned current[Count] = {};
    const auto step = [&current, residuals, residual_stride, rows, pitch, above](int k, int x) {
        const unsigned over = k == 0 ? above[static_cast<ptrdiff_t>(x) * 4] : current[k - 1];
        const unsigned prediction = x == 0 ? over : (over + current[k]) >> 1;
        current[k] = (prediction - residuals[residual_stride * k + x]) & 0xFF;
        rows[pitch * k + static_cast<ptrdiff_t>(x) * 4] = static_cast<uint8_t>(current[k]);
    };
    // The first and last steps, where some rows have no pixel or reach column 0.
    const auto edge_step = [&step, width](int s) {
        for (int k = Count - 1; k >= 0; --k) {
            if (s - k >= 0 && s - k < width) {
                step(k, s - k);
            }
        }
    };
    const int last_step = width - 1 + Count - 1;
    int s = 0;
    for (; s < Count && s <= last_step; ++s) {
        edge_step(s);
    }
    // From step Count on, every row has a pixel at the step and none is in column 0.
    for (; s < width; ++s) {
#pragma GCC unroll 4
        for (int k = Count - 1; k >= 0; --k) {
            const int x = s - k;
            const unsigned over = k == 0 ? above[static_cast<ptrdiff_t>(x) * 4] : current[k - 1];
            current[k] = (((over + current[k]) >> 1) - residuals[residual_stride * k + x]) & 0xFF;
            rows[pitch * k + static_cast<ptrdiff_t>(x) * 4] = static_cast<uint8_t>(current[k]);
        }
    }
    for (; s <= last_step; ++s) {
        edge_step(s);
    }
}

// Collects consecutive rows of one channel and restores them kRowsTogether at a time. The residual
// rows of a group lie `residual_stride` apart and must stay valid until the group is restored.
class RowRestorer {
public:
    RowRestorer(ISurface& surface, int byte, ptrdiff_t residual_stride)
        : surface_(surface),
          byte_(byte),
          width_(surface.GetWidth()),
          pitch_(surface.GetPitch()),
          residual_stride_(residual_stride)
    {
    }

    void Add(int y, const uint8_t* residuals)
    {
        if (count_ == 0) {
            first_y_ = y;
            first_residuals_ = residuals;
        }
        if (++count_ == kRowsTogether) {
            Flush();
        }
    }

    void Flush()
    {
        if (count_ == 0) {
            return;
        }
        int y = first_y_;
        const uint8_t* residuals = first_residuals_;
        int count = count_;
        count_ = 0;
        if (y == 0) {
            RestoreFirstRow(residuals, surface_.GetPixelAddress(0, 0) + byte_, width_);
            ++y;
            residuals += residual_stride_;
            --count;
        }
        if (count == 0) {
            return;
        }
        uint8_t* rows = surface_.GetPixelAddress(0, y) + byte_;
        const uint8_t* above = surface_.GetPixelAddress(0, y - 1) + byte_;
        switch (count) {
            case 4:
                RestoreRows<4>(residuals, residual_stride_, rows, pitch_, above, width_);
                break;
            case 3:
                RestoreRows<3>(residuals, residual_stride_, rows, pitch_, above, width_);
                break;
            case 2:
                RestoreRows<2>(residuals, residual_stride_, rows, pitch_, above, width_);
                break;
            default:
                RestoreRows<1>(residuals, residual_stride_, rows, pitch_, above, width_);
                break;
        }
    }

private:
    ISurface& surface_;
    int byte_;
    int width_;
    ptrdiff_t pitch_;
    ptrdiff_t residual_stride_;
    int count_ = 0;
    int first_y_ = 0;
    const uint8_t* first_residuals_ = nullptr;
};

#if defined(__SSE2__)

uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

void Store32(uint8_t* p, uint32_t value)
{
    std::memcpy(p, &value, 4);
}

// One block row of the three sections as pixels of residuals in the surface's byte order (red, green,
// blue, alpha): grid_width pixels of the top row and as many of the bottom row. The alpha residuals
// come from the alpha plane's two rows, or are 0 without them.
void BlocksToPixels(const uint8_t* blue, const uint8_t* green, const uint8_t* red, const uint8_t* alpha_top,
                    const uint8_t* alpha_bottom, int64_t grid_width, uint8_t* top, uint8_t* bottom)
{
    int64_t x = 0;
    for (; x + 8 <= grid_width; x += 8) {
        const int64_t at = x * 2;
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + at));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + at));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + at));
        const __m128i rg_low = _mm_unpacklo_epi8(r, g);
        const __m128i rg_high = _mm_unpackhi_epi8(r, g);
        // The alpha of the 8 columns in block order: top x, bottom x, top x + 1, ...
        const __m128i a =
            alpha_top == nullptr
                ? _mm_setzero_si128()
                : _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha_top + x)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha_bottom + x)));
        const __m128i b_low = _mm_unpacklo_epi8(b, a);
        const __m128i b_high = _mm_unpackhi_epi8(b, a);
        // Pixels in block order (top x, bottom x, top x + 1, bottom x + 1), then tops before bottoms.
        const auto split = [](__m128i pixels) { return _mm_shuffle_epi32(pixels, _MM_SHUFFLE(3, 1, 2, 0)); };
        const __m128i q0 = split(_mm_unpacklo_epi16(rg_low, b_low));
        const __m128i q1 = split(_mm_unpackhi_epi16(rg_low, b_low));
        const __m128i q2 = split(_mm_unpacklo_epi16(rg_high, b_high));
        const __m128i q3 = split(_mm_unpackhi_epi16(rg_high, b_high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(top + x * 4), _mm_unpacklo_epi64(q0, q1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + x * 4), _mm_unpackhi_epi64(q0, q1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(top + x * 4 + 16), _mm_unpacklo_epi64(q2, q3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + x * 4 + 16), _mm_unpackhi_epi64(q2, q3));
    }
    for (; x < grid_width; x += 2) {
        // Within a block: top-left, bottom-left, top-right, bottom-right.
        for (int i = 0; i < 4; ++i) {
            const int64_t column = x + (i >> 1);
            const bool lower = (i & 1) != 0;
            uint8_t* pixel = (lower ? bottom : top) + column * 4;
            pixel[0] = red[x * 2 + i];
            pixel[1] = green[x * 2 + i];
            pixel[2] = blue[x * 2 + i];
            pixel[3] = alpha_top == nullptr ? 0 : lower ? alpha_bottom[column] : alpha_top[column];
        }
    }
}

// The first `channels` bytes of one pixel of a row below row 0, from the pixels above and left of it.
void RestorePixel(uint8_t* row, const uint8_t* above, const uint8_t* residual, int x, int channels)
{
    for (int c = 0; c < channels; ++c) {
        const unsigned over = above[x * 4 + c];
        const unsigned prediction = x == 0 ? over : (over + row[(x - 1) * 4 + c]) >> 1;
        row[x * 4 + c] = static_cast<uint8_t>(prediction - residual[x * 4 + c]);
    }
}

// Four rows below row 0 (width at least 4), the bytes of a pixel in one 32-bit lane and the rows a
// step apart as in RestoreRows: lane k holds row k at x = s - k. Without alpha residuals the alpha
// lane is kept 0, for the opaque fill to write afterwards.
void RestorePixelRows(uint8_t* const rows[4], const uint8_t* above, const uint8_t* const residuals[4],
                      int width, bool with_alpha)
{
    const int channels = with_alpha ? 4 : 3;
    // Each row up to the first step where all four have a pixel and none is in column 0.
    for (int k = 0; k < 4; ++k) {
        for (int x = 0; x <= 3 - k; ++x) {
            RestorePixel(rows[k], k == 0 ? above : rows[k - 1], residuals[k], x, channels);
        }
    }
    const uint32_t kept = with_alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    const __m128i colour = _mm_set1_epi32(static_cast<int>(kept));
    const __m128i ones = _mm_set1_epi8(1);
    __m128i current = _mm_and_si128(
        _mm_setr_epi32(static_cast<int>(Load32(rows[0] + 12)), static_cast<int>(Load32(rows[1] + 8)),
                       static_cast<int>(Load32(rows[2] + 4)), static_cast<int>(Load32(rows[3]))),
        colour);
    for (int s = 4; s < width; ++s) {
        const __m128i top = _mm_cvtsi32_si128(static_cast<int>(Load32(above + s * 4) & kept));
        const __m128i over = _mm_or_si128(_mm_slli_si128(current, 4), top);
        const __m128i residual = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(residuals[0] + s * 4))),
                               _mm_cvtsi32_si128(static_cast<int>(Load32(residuals[1] + (s - 1) * 4)))),
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(residuals[2] + (s - 2) * 4))),
                               _mm_cvtsi32_si128(static_cast<int>(Load32(residuals[3] + (s - 3) * 4)))));
        // (over + left) / 2 rounded down, from the rounded-up average.
        const __m128i mean =
            _mm_sub_epi8(_mm_avg_epu8(over, current), _mm_and_si128(_mm_xor_si128(over, current), ones));
        current = _mm_sub_epi8(mean, residual);
        Store32(rows[0] + s * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(current)));
        Store32(rows[1] + (s - 1) * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(current, 4))));
        Store32(rows[2] + (s - 2) * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(current, 8))));
        Store32(rows[3] + (s - 3) * 4, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(current, 12))));
    }
    // The last pixels of the lower rows, row by row from the top.
    for (int k = 1; k < 4; ++k) {
        for (int x = width - k; x < width; ++x) {
            RestorePixel(rows[k], rows[k - 1], residuals[k], x, channels);
        }
    }
}

#endif

// The colour plane holds blue, green and red sections one after the other, each in 2 × 2 blocks:
// a block row of a section is two picture rows; the alpha plane, when there is one, holds a byte a
// grid pixel in row order. Rows are taken four at a time, every channel of them while they are in the
// cache, instead of one pass over the surface a channel.
bool DecodeColour(const uint8_t* source, int32_t size, const uint8_t* alpha_source, int32_t alpha_size,
                  bool has_alpha, ISurface& surface)
{
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int64_t grid_width = qnt::GridSide(width);
    const int64_t block_rows = qnt::GridSide(height) / 2;
    const int64_t block_row_size = grid_width * 2;
    const int64_t section_size = block_row_size * block_rows;
    constexpr int64_t kBlockRowsTogether = kRowsTogether / 2;
    const std::unique_ptr<CPlane> plane = InflatePlane(source, size, section_size * 3);
    if (!plane) {
        return false;
    }
    std::unique_ptr<CPlane> alpha;
    if (has_alpha) {
        alpha = InflatePlane(alpha_source, alpha_size, grid_width * block_rows * 2);
        if (!alpha) {
            return false;
        }
    }
    // One channel's rows of a group taken apart from their blocks, or a group's rows as pixels.
    const int64_t channel_residuals = block_row_size * kBlockRowsTogether;
    std::vector<uint8_t> residuals(static_cast<size_t>(channel_residuals * 4));
    // Channel 0 is blue: the third byte of the red, green, blue, alpha pixel.
    RowRestorer restorers[4] = {RowRestorer(surface, 2, static_cast<ptrdiff_t>(grid_width)),
                                RowRestorer(surface, 1, static_cast<ptrdiff_t>(grid_width)),
                                RowRestorer(surface, 0, static_cast<ptrdiff_t>(grid_width)),
                                RowRestorer(surface, 3, static_cast<ptrdiff_t>(grid_width))};
    for (int64_t first = 0; first < block_rows; first += kBlockRowsTogether) {
        const int64_t count = std::min(kBlockRowsTogether, block_rows - first);
        const uint8_t* sections[3];
        for (int channel = 0; channel < 3; ++channel) {
            sections[channel] = plane->get() + section_size * channel + block_row_size * first;
        }
        const uint8_t* alpha_rows = alpha ? alpha->get() + block_row_size * first : nullptr;
        const int y = static_cast<int>(first * 2);
#if defined(__SSE2__)
        // Row 0 has no row above it, and the last group may be short.
        if (y > 0 && y + kRowsTogether <= height && width >= 4) {
            uint8_t* pixel_rows[kRowsTogether];
            const uint8_t* residual_rows[kRowsTogether];
            for (int k = 0; k < kRowsTogether; ++k) {
                pixel_rows[k] = surface.GetPixelAddress(0, y + k);
                residual_rows[k] = residuals.data() + grid_width * 4 * k;
            }
            for (int64_t b = 0; b < kBlockRowsTogether; ++b) {
                const int64_t at = block_row_size * b;
                BlocksToPixels(sections[0] + at, sections[1] + at, sections[2] + at,
                               alpha_rows ? alpha_rows + at : nullptr,
                               alpha_rows ? alpha_rows + at + grid_width : nullptr, grid_width,
                               residuals.data() + grid_width * 8 * b,
                               residuals.data() + grid_width * (8 * b + 4));
            }
            RestorePixelRows(pixel_rows, surface.GetPixelAddress(0, y - 1), residual_rows, width,
                             alpha != nullptr);
            continue;
        }
#endif
        for (int channel = 0; channel < 3; ++channel) {
            const uint8_t* blocks = sections[channel];
            uint8_t* rows = residuals.data() + channel_residuals * channel;
            for (int64_t b = 0; b < count; ++b) {
                uint8_t* top = rows + block_row_size * b;
                uint8_t* bottom = top + grid_width;
                // Within a block: top-left, bottom-left, top-right, bottom-right.
                for (int64_t x = 0; x < grid_width; x += 2, blocks += 4) {
                    top[x] = blocks[0];
                    bottom[x] = blocks[1];
                    top[x + 1] = blocks[2];
                    bottom[x + 1] = blocks[3];
                }
            }
        }
        for (int channel = 0; channel < (alpha ? 4 : 3); ++channel) {
            // The alpha plane's rows are already in row order.
            const uint8_t* rows = channel == 3 ? alpha_rows : residuals.data() + channel_residuals * channel;
            for (int64_t b = 0; b < count; ++b) {
                const int row = y + static_cast<int>(b * 2);
                restorers[channel].Add(row, rows + block_row_size * b);
                if (row + 1 < height) {
                    restorers[channel].Add(row + 1, rows + block_row_size * b + grid_width);
                }
            }
            restorers[channel].Flush();
        }
    }
    return true;
}

// The alpha plane is one byte a grid pixel in row order, without blocks.
bool DecodeAlpha(const uint8_t* source, int32_t size, ISurface& surface)
{
    const int height = surface.GetHeight();
    const int64_t grid_width = qnt::GridSide(surface.GetWidth());
    const int64_t grid_height = qnt::GridSide(height);
    const int64_t rows_per_piece = std::max<int64_t>(1, kPieceSize / grid_width);
    const std::unique_ptr<CPlane> plane = InflatePlane(source, size, grid_width * grid_height);
    if (!plane) {
        return false;
    }
    RowRestorer restorer(surface, 3, static_cast<ptrdiff_t>(grid_width));
    for (int64_t first = 0; first < grid_height; first += rows_per_piece) {
        const int64_t count = std::min(rows_per_piece, grid_height - first);
        const uint8_t* piece = plane->get() + grid_width * first;
        for (int64_t r = 0; r < count && first + r < height; ++r) {
            restorer.Add(static_cast<int>(first + r), piece + grid_width * r);
        }
        restorer.Flush();
    }
    return true;
}

void FillOpaque(ISurface& surface)
{
    for (int y = 0; y < surface.GetHeight(); ++y) {
        uint8_t* alpha = surface.GetPixelAddress(0, y) + 3;
        for (int x = 0; x < surface.GetWidth(); ++x) {
            alpha[static_cast<ptrdiff_t>(x) * 4] = 255;
        }
    }
}

}  // namespace

bool CDecodeQNT::GetInfo(const uint8_t* data, int length, int& width, int& height)
{
    qnt::Header header;
    if (!qnt::ParseHeader(data, length, header)) {
        return false;
    }
    width = header.width;
    height = header.height;
    return true;
}

ICGSurface* CDecodeQNT::Decode(const uint8_t* data, int length, ISurfaceFactory* factory)
{
    qnt::Header header;
    if (!qnt::ParseHeader(data, length, header) || factory == nullptr) {
        return nullptr;
    }
    // Both planes must lie inside the data; the sums are taken in 64 bits so no field can wrap them.
    if (header.header_size < 0 || header.colour_size < 0 || header.alpha_size < 0 ||
        static_cast<int64_t>(header.header_size) + header.colour_size + header.alpha_size > length) {
        return nullptr;
    }
    const bool has_colour = header.colour_size > 0;
    const bool has_alpha = header.alpha_size > 0;
    SurfaceVariant variant = SurfaceVariant::AlphaOnly;
    if (has_colour || !has_alpha) {
        if (header.bits_per_pixel != qnt::kColourBitsPerPixel) {
            return nullptr;
        }
        variant = has_alpha ? SurfaceVariant::ColourAndAlpha : SurfaceVariant::ColourOnly;
    }
    // What a header claims must be what its planes could hold: a plane no packed stream of its size
    // could fill (deflate packs 1032 to 1 at best) is refused before its surface, as is a picture without
    // planes beyond a blank of 4 megapixels. A stream that ends early still leaves zeros behind it.
    if (header.width > 0 && header.height > 0) {
        const uint64_t grid = static_cast<uint64_t>(qnt::GridSide(header.width)) *
                              static_cast<uint64_t>(qnt::GridSide(header.height));
        if ((has_colour && !grendo::CanInflateTo(grid * 3, static_cast<uint64_t>(header.colour_size))) ||
            (has_alpha && !grendo::CanInflateTo(grid, static_cast<uint64_t>(header.alpha_size))) ||
            (!has_colour && !has_alpha && grid > kMaxBlankPixels)) {
            return nullptr;
        }
    }
    // The factory bounds both sides, which keeps every grid size below far inside 32 bits. A picture with
    // colour writes every byte of every pixel (its three colour planes, then the alpha plane or the
    // opaque fill), so its surface is not cleared first; an alpha-only picture relies on zero colour.
    ISurface* surface = has_colour
                            ? MakeFactorySurfaceForOverwrite(*factory, header.width, header.height, variant)
                            : MakeFactorySurface(*factory, header.width, header.height, variant);
    if (surface == nullptr) {
        return nullptr;
    }
    const uint8_t* colour = data + header.header_size;
    const uint8_t* alpha = colour + header.colour_size;
    if ((has_colour &&
         !DecodeColour(colour, header.colour_size, alpha, header.alpha_size, has_alpha, *surface)) ||
        (!has_colour && has_alpha && !DecodeAlpha(alpha, header.alpha_size, *surface))) {
        surface->Release();
        return nullptr;
    }
    // A colour picture without its own alpha is opaque; with one, the alpha plane has set every byte.
    if (has_colour && !has_alpha) {
        FillOpaque(*surface);
    }
    auto* result = new CCGSurface;
    result->SetSurface(surface);
    result->SetOrigin(header.origin_x, header.origin_y);
    return result;
}

}  // namespace decodecg
