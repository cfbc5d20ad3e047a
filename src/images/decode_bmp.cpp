#include "images/decode_bmp.h"

#include "images/picture_bytes.h"

namespace decodecg {

namespace {

constexpr int kHeaderSize = 54;
constexpr int kPaletteEntrySize = 4;

}  // namespace

bool CDecodeBMP::ParseHeader(const uint8_t* data, int length)
{
    if (data == nullptr || length < kHeaderSize) {
        return false;
    }
    bits_per_pixel_ = static_cast<int>(ReadLE16(data + 28));
    width_ = ReadLE32(data + 18);
    height_ = ReadLE32(data + 22);
    const uint32_t colours = static_cast<uint32_t>(ReadLE32(data + 46));
    int64_t start = kHeaderSize;
    switch (bits_per_pixel_) {
        case 8:
            // The palette is skipped, never used: the pixel bytes are alpha values.
            start += (colours == 0 ? int64_t{256} : int64_t{colours}) * kPaletteEntrySize;
            break;
        case 24:
        case 32:
            break;
        default:
            return false;
    }
    // The pixels must at least begin inside the data; each row is checked against the end later.
    if (start > length) {
        return false;
    }
    pixels_ = data + start;
    available_ = length - start;
    return true;
}

bool CDecodeBMP::GetInfo(const uint8_t* data, int length, int& width, int& height)
{
    if (!ParseHeader(data, length)) {
        return false;
    }
    width = width_;
    height = height_;
    return true;
}

ICGSurface* CDecodeBMP::Decode(const uint8_t* data, int length, ISurfaceFactory* factory)
{
    if (!ParseHeader(data, length) || factory == nullptr) {
        return nullptr;
    }
    const SurfaceVariant variant = bits_per_pixel_ == 8    ? SurfaceVariant::AlphaOnly
                                   : bits_per_pixel_ == 24 ? SurfaceVariant::ColourOnly
                                                           : SurfaceVariant::ColourAndAlpha;
    const int bytes_per_pixel = bits_per_pixel_ / 8;
    // A file cut short would make the last rows read past the data; it is refused whole, before a
    // surface of the size its header claims is made. Sides below 1 are the factory's to refuse.
    const int64_t row_length = (static_cast<int64_t>(bytes_per_pixel) * width_ + 3) & ~int64_t{3};
    if (width_ > 0 && height_ > 0 && row_length > static_cast<int64_t>(available_) / height_) {
        return nullptr;
    }
    // The factory bounds the sides, which keeps every product below in range.
    ISurface* surface = MakeFactorySurface(*factory, width_, height_, variant);
    if (surface == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = pixels_ + row_length * (height_ - 1 - y);
        uint8_t* dst = surface->GetPixelAddress(0, y);
        if (bytes_per_pixel == 1) {
            for (int x = 0; x < width_; ++x, dst += 4) {
                dst[0] = 255;
                dst[1] = 255;
                dst[2] = 255;
                dst[3] = src[x];
            }
        } else {
            for (int x = 0; x < width_; ++x, src += bytes_per_pixel, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
        }
    }
    return WrapSurface(surface);
}

}  // namespace decodecg
