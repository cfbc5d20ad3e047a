#include "images/decode_tga.h"

#include "images/picture_bytes.h"

namespace decodecg {

namespace {

constexpr int kMinimumLength = 17;
constexpr int kPixelStart = 18;
constexpr int kTypeTrueColour = 2;
constexpr int kTypeRunLengthTrueColour = 10;
constexpr int64_t kMaxPacketPixels = 128;

// One stored pixel (blue, green, red and, for 32 bits, alpha) to the surface's red, green, blue, alpha.
inline void PutPixel(uint8_t* dst, const uint8_t* src, int bytes_per_pixel)
{
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = bytes_per_pixel == 4 ? src[3] : 255;
}

}  // namespace

bool CDecodeTGA::GetInfo(const uint8_t* data, int length, int& width, int& height)
{
    if (data == nullptr || length < kMinimumLength) {
        return false;
    }
    width = static_cast<int>(ReadLE16(data + 12));
    height = static_cast<int>(ReadLE16(data + 14));
    return true;
}

ICGSurface* CDecodeTGA::Decode(const uint8_t* data, int length, ISurfaceFactory* factory)
{
    if (data == nullptr || length < kMinimumLength || factory == nullptr) {
        return nullptr;
    }
    image_type_ = data[2];
    width_ = static_cast<int>(ReadLE16(data + 12));
    height_ = static_cast<int>(ReadLE16(data + 14));
    bits_per_pixel_ = data[16];
    if ((image_type_ != kTypeTrueColour && image_type_ != kTypeRunLengthTrueColour) || width_ < 1 ||
        height_ < 1 || (bits_per_pixel_ != 24 && bits_per_pixel_ != 32)) {
        return nullptr;
    }
    // Data too short for the pixels the header claims is refused before a surface of that size is
    // made: stored rows take every pixel's bytes, and a run-length packet covers at most 128 pixels.
    const int bytes_per_pixel = bits_per_pixel_ / 8;
    const int64_t pixels = static_cast<int64_t>(width_) * height_;
    const int64_t available = length - kPixelStart;
    const int64_t needed = image_type_ == kTypeTrueColour
                               ? pixels * bytes_per_pixel
                               : (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + bytes_per_pixel);
    if (needed > available) {
        return nullptr;
    }
    ISurface* surface = MakeFactorySurface(
        *factory, width_, height_,
        bits_per_pixel_ == 32 ? SurfaceVariant::ColourAndAlpha : SurfaceVariant::ColourOnly);
    if (surface == nullptr) {
        return nullptr;
    }
    const uint8_t* src = data + kPixelStart;
    const uint8_t* const end = data + length;
    // Data that runs out before the last pixel fails the decode: nothing is read past the end.
    bool complete = true;
    if (image_type_ == kTypeTrueColour) {
        const int64_t row_length = static_cast<int64_t>(width_) * bytes_per_pixel;
        if (row_length * height_ > end - src) {
            complete = false;
        } else {
            for (int row = 0; row < height_; ++row) {
                uint8_t* dst = surface->GetPixelAddress(0, height_ - 1 - row);
                for (int x = 0; x < width_; ++x, src += bytes_per_pixel, dst += 4) {
                    PutPixel(dst, src, bytes_per_pixel);
                }
            }
        }
    } else {
        int row = 0;
        int x = 0;
        int repeat = 0;  // pixels left of the current packet
        bool run = false;
        while (row < height_) {
            if (repeat == 0) {
                if (src >= end) {
                    complete = false;
                    break;
                }
                const uint8_t header = *src++;
                repeat = (header & 0x7F) + 1;
                run = (header & 0x80) != 0;
                if (run && end - src < bytes_per_pixel) {
                    complete = false;
                    break;
                }
            }
            if (!run && end - src < bytes_per_pixel) {
                complete = false;
                break;
            }
            PutPixel(surface->GetPixelAddress(x, height_ - 1 - row), src, bytes_per_pixel);
            --repeat;
            if (!run || repeat == 0) {
                src += bytes_per_pixel;
            }
            if (++x == width_) {
                x = 0;
                ++row;
            }
        }
    }
    if (!complete) {
        surface->Release();
        return nullptr;
    }
    return WrapSurface(surface);
}

}  // namespace decodecg
