#include "images/decode_qjf.h"

#include <vector>

#include "base/zlib_compressor.h"
#include "graphics/software_surface.h"
#include "images/decode_jpeg.h"
#include "images/picture_bytes.h"
#include "images/qjf_format.h"

namespace decodecg {

namespace {

struct Stream {
    int32_t offset = 0;
    int32_t length = 0;
    // A length of at least 1 and an offset that is not negative. The offset may still lie at or past
    // the end: that is a file cut short, not a file without the stream.
    bool Present() const { return length >= 1 && offset >= 0; }
    // Only a present stream that lies wholly inside the file is read.
    bool Fits(int file_length) const { return static_cast<int64_t>(offset) + length <= file_length; }
};

struct SurfaceHolder {
    ISurface* surface = nullptr;
    ~SurfaceHolder()
    {
        if (surface != nullptr) {
            surface->Release();
        }
    }
};

}  // namespace

bool CDecodeQJF::GetInfo(const uint8_t* data, int length, int& width, int& height)
{
    if (data == nullptr || length < qjf::kInfoLength) {
        return false;
    }
    width = ReadLE32(data + 12);
    height = ReadLE32(data + 16);
    return true;
}

ICGSurface* CDecodeQJF::Decode(const uint8_t* data, int length, ISurfaceFactory* factory)
{
    if (data == nullptr || length < qjf::kVersionFieldEnd || factory == nullptr ||
        ReadLE32(data + 4) != qjf::kVersion || length < qjf::kHeaderSize) {
        return nullptr;
    }
    const int width = ReadLE32(data + 12);
    const int height = ReadLE32(data + 16);
    const Stream jpeg{ReadLE32(data + 20), ReadLE32(data + 24)};
    const Stream mask{ReadLE32(data + 28), ReadLE32(data + 32)};
    const int32_t mask_unpacked = ReadLE32(data + 36);
    const bool has_jpeg = jpeg.Present();
    const bool has_mask = mask.Present();
    if ((!has_jpeg && !has_mask) || (has_jpeg && !jpeg.Fits(length)) || (has_mask && !mask.Fits(length))) {
        return nullptr;
    }

    SurfaceHolder colour;
    if (has_jpeg) {
        std::vector<uint8_t> stream(data + jpeg.offset, data + jpeg.offset + jpeg.length);
        qjf::ScrambleStreamHead(stream.data(), stream.size());
        colour.surface = DecodeJPEGSurface(stream.data(), jpeg.length, *factory);
        if (colour.surface == nullptr) {
            return nullptr;
        }
        if (!has_mask) {
            ICGSurface* result = WrapSurface(colour.surface);
            colour.surface = nullptr;
            return result;
        }
    }

    // The mask is read as width bytes a row; the buffer covers the whole target even when the stored
    // unpacked length is shorter, and a longer one is refused rather than allocated. A target larger than
    // the packed mask could ever unpack to is refused too: its buffer and surface would be sized by the
    // header alone.
    if (width < 1 || height < 1 || width > surfacefactory::kMaxSurfaceSide ||
        height > surfacefactory::kMaxSurfaceSide || mask_unpacked < 0 ||
        mask_unpacked > static_cast<int64_t>(width) * height ||
        !grendo::CanInflateTo(static_cast<uint64_t>(width) * static_cast<uint64_t>(height),
                              static_cast<uint64_t>(mask.length))) {
        return nullptr;
    }
    std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
    {
        std::vector<uint8_t> stream(data + mask.offset, data + mask.offset + mask.length);
        qjf::ScrambleStreamHead(stream.data(), stream.size());
        common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
        if (!decompressor ||
            !decompressor->Decompress(alpha.data(), mask_unpacked, stream.data(), mask.length)) {
            return nullptr;
        }
    }

    SurfaceHolder target;
    target.surface = MakeFactorySurface(
        *factory, width, height, has_jpeg ? SurfaceVariant::ColourAndAlpha : SurfaceVariant::AlphaOnly);
    if (target.surface == nullptr) {
        return nullptr;
    }
    const bool copy_colour = colour.surface != nullptr && colour.surface->GetWidth() == width &&
                             colour.surface->GetHeight() == height;
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = target.surface->GetPixelAddress(0, y);
        const uint8_t* src = copy_colour ? colour.surface->GetPixelAddress(0, y) : nullptr;
        const uint8_t* mask_row = alpha.data() + static_cast<size_t>(width) * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x, dst += 4) {
            if (src != nullptr) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                src += 4;
            }
            dst[3] = mask_row[x];
        }
    }
    ICGSurface* result = WrapSurface(target.surface);
    target.surface = nullptr;
    return result;
}

}  // namespace decodecg
