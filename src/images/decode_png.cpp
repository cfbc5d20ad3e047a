#include "images/decode_png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "graphics/software_surface.h"
#include "images/picture_bytes.h"

namespace decodecg {

namespace {

constexpr int kMinimumInfoLength = 24;

// Everything the libpng calls touch lives here, outside the frames that call setjmp: a longjmp from
// libpng's error handler lands in a frame that owns no C++ object, so nothing is skipped on the way.
struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end_info = nullptr;
    CDecodePNG::ReadSource* source = nullptr;
    char message[256] = {};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    png_bytepp rows = nullptr;
    size_t row_capacity = 0;  // bytes each row pointer may receive
};

// Keeps libpng's text and returns to the setjmp of the running step.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::strncpy(job->message, message != nullptr ? message : "", sizeof(job->message) - 1);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// A request the data cannot fill is an error, not a quiet short read: libpng would otherwise decode
// whatever its buffer held before.
void ReadFromMemory(png_structp png, png_bytep destination, size_t count)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    CDecodePNG::ReadSource& source = *job->source;
    if (count > source.remaining) {
        png_error(png, "Read past the end of the PNG data");
    }
    std::memcpy(destination, source.cursor, count);
    source.cursor += count;
    source.remaining -= count;
}

// Frames below call setjmp and own no objects with destructors; the caller frees the libpng state.
bool CreateReader(PngJob* job)
{
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
    if (job->png == nullptr) {
        return false;
    }
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    job->info = png_create_info_struct(job->png);
    job->end_info = png_create_info_struct(job->png);
    if (job->info == nullptr || job->end_info == nullptr) {
        return false;
    }
    png_set_read_fn(job->png, job, ReadFromMemory);
    png_set_user_limits(job->png, surfacefactory::kMaxSurfaceSide, surfacefactory::kMaxSurfaceSide);
    return true;
}

bool ReadHeader(PngJob* job)
{
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bit_depth, &job->colour_type, nullptr,
                 nullptr, nullptr);
    return true;
}

// Colour files come out as red, green, blue, alpha (a filler 255 when the file has none); masks as one
// byte a pixel. Either way a row fits the surface row it is read into.
bool ReadPixels(PngJob* job, bool mask)
{
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    if (job->bit_depth == 16) {
        png_set_strip_16(job->png);
    }
    if (!mask && (job->colour_type & PNG_COLOR_MASK_ALPHA) == 0) {
        png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    if (png_get_rowbytes(job->png, job->info) > job->row_capacity) {
        png_error(job->png, "Row larger than the surface row");
    }
    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->end_info);
    return true;
}

class PngJobOwner {
public:
    explicit PngJobOwner(PngJob& job) : job_(job) {}
    ~PngJobOwner()
    {
        if (job_.png != nullptr) {
            png_destroy_read_struct(&job_.png, job_.info != nullptr ? &job_.info : nullptr,
                                    job_.end_info != nullptr ? &job_.end_info : nullptr);
        }
    }
    PngJobOwner(const PngJobOwner&) = delete;
    PngJobOwner& operator=(const PngJobOwner&) = delete;

private:
    PngJob& job_;
};

}  // namespace

bool CDecodePNG::GetInfo(const uint8_t* data, int length, int& width, int& height)
{
    if (data == nullptr || length < kMinimumInfoLength) {
        return false;
    }
    width = static_cast<int>(ReadBE32(data + 16));
    height = static_cast<int>(ReadBE32(data + 20));
    return true;
}

ICGSurface* CDecodePNG::Decode(const uint8_t* data, int length, ISurfaceFactory* factory)
{
    error_text_.clear();
    if (data == nullptr || length <= 0 || factory == nullptr) {
        return nullptr;
    }
    source_ = {data, static_cast<size_t>(length)};
    PngJob job;
    job.source = &source_;
    PngJobOwner owner(job);
    if (!CreateReader(&job) || !ReadHeader(&job)) {
        error_text_ = job.message;
        return nullptr;
    }
    bool mask = false;
    bool alpha = false;
    switch (job.colour_type) {
        case PNG_COLOR_TYPE_GRAY:
            mask = job.bit_depth == 8 || job.bit_depth == 16;
            if (!mask) {
                return nullptr;
            }
            break;
        case PNG_COLOR_TYPE_PALETTE:
            mask = true;
            if (job.bit_depth != 8) {
                return nullptr;
            }
            break;
        case PNG_COLOR_TYPE_RGB:
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            alpha = true;
            if (job.bit_depth == 16) {
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    const SurfaceVariant variant = mask    ? SurfaceVariant::AlphaOnly
                                   : alpha ? SurfaceVariant::ColourAndAlpha
                                           : SurfaceVariant::ColourOnly;
    // libpng's own limits keep both sides within the factory's bound.
    ISurface* surface =
        MakeFactorySurface(*factory, static_cast<int>(job.width), static_cast<int>(job.height), variant);
    if (surface == nullptr) {
        return nullptr;
    }
    const int width = surface->GetWidth();
    const int height = surface->GetHeight();
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = surface->GetPixelAddress(0, y);
    }
    job.rows = rows.data();
    job.row_capacity = static_cast<size_t>(width) * 4;
    if (!ReadPixels(&job, mask)) {
        error_text_ = job.message;
        surface->Release();
        return nullptr;
    }
    if (mask) {
        // Each row holds its samples in its first bytes; spreading from the right never overwrites a
        // sample before it is read.
        for (int y = 0; y < height; ++y) {
            uint8_t* row = rows[static_cast<size_t>(y)];
            for (int x = width - 1; x >= 0; --x) {
                const uint8_t value = row[x];
                uint8_t* dst = row + static_cast<ptrdiff_t>(x) * 4;
                dst[0] = 255;
                dst[1] = 255;
                dst[2] = 255;
                dst[3] = value;
            }
        }
    }
    return WrapSurface(surface);
}

}  // namespace decodecg
