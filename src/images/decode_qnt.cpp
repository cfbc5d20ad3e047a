#include "images/decode_qnt.h"

#include <vector>

#include "base/zlib_compressor.h"
#include "images/picture_bytes.h"
#include "images/qnt_format.h"

namespace decodecg {

namespace {

// Whole-buffer inflate into a zeroed buffer; a stream shorter than the buffer leaves zeros behind it.
bool Inflate(const uint8_t* source, int32_t source_size, std::vector<uint8_t>& buffer)
{
    common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
    return decompressor &&
           decompressor->Decompress(buffer.data(), static_cast<int32_t>(buffer.size()), source, source_size);
}

bool DecodeColour(const uint8_t* source, int32_t size, ISurface& surface)
{
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int64_t grid_width = qnt::GridSide(width);
    const int64_t grid_height = qnt::GridSide(height);
    const int64_t section = grid_width * grid_height;
    std::vector<uint8_t> blocks(static_cast<size_t>(section * 3));
    if (!Inflate(source, size, blocks)) {
        return false;
    }
    std::vector<uint8_t> plane(static_cast<size_t>(section));
    for (int channel = 0; channel < 3; ++channel) {
        qnt::BlocksToPlane(blocks.data() + section * channel, plane.data(), grid_width, grid_height);
        qnt::UnpredictPlane(plane.data(), grid_width, grid_height);
        // Channel 0 is blue: it goes to the third byte of the red, green, blue, alpha pixel.
        const int byte = 2 - channel;
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = plane.data() + grid_width * y;
            uint8_t* dst = surface.GetPixelAddress(0, y) + byte;
            for (int x = 0; x < width; ++x) {
                dst[static_cast<ptrdiff_t>(x) * 4] = src[x];
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = surface.GetPixelAddress(0, y) + 3;
        for (int x = 0; x < width; ++x) {
            dst[static_cast<ptrdiff_t>(x) * 4] = 255;
        }
    }
    return true;
}

bool DecodeAlpha(const uint8_t* source, int32_t size, ISurface& surface)
{
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int64_t grid_width = qnt::GridSide(width);
    const int64_t grid_height = qnt::GridSide(height);
    std::vector<uint8_t> plane(static_cast<size_t>(grid_width * grid_height));
    if (!Inflate(source, size, plane)) {
        return false;
    }
    qnt::UnpredictPlane(plane.data(), grid_width, grid_height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = plane.data() + grid_width * y;
        uint8_t* dst = surface.GetPixelAddress(0, y) + 3;
        for (int x = 0; x < width; ++x) {
            dst[static_cast<ptrdiff_t>(x) * 4] = src[x];
        }
    }
    return true;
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
    // The factory bounds both sides, which keeps every grid size below far inside 32 bits.
    ISurface* surface = MakeFactorySurface(*factory, header.width, header.height, variant);
    if (surface == nullptr) {
        return nullptr;
    }
    const uint8_t* colour = data + header.header_size;
    const uint8_t* alpha = colour + header.colour_size;
    if ((has_colour && !DecodeColour(colour, header.colour_size, *surface)) ||
        (has_alpha && !DecodeAlpha(alpha, header.alpha_size, *surface))) {
        surface->Release();
        return nullptr;
    }
    auto* result = new CCGSurface;
    result->SetSurface(surface);
    result->SetOrigin(header.origin_x, header.origin_y);
    return result;
}

}  // namespace decodecg
