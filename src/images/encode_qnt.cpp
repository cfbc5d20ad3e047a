/*
 * Turns a surface into a QNT file image: a header, then the deflated colour block, then the
 * deflated alpha block. Encode takes the plane pointers and dimensions from CBMPInfo, has
 * PackColour and PackAlpha predict and compress the planes that are present, and appends the
 * results in file order to one CFileImageMaker. Both blocks are packed before the header is
 * written, because the header stores their compressed sizes.
 */
#include "images/encode_qnt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "images/bmp_info.h"
#include "images/qnt_format.h"

namespace encodecg {

namespace {

constexpr int kReservedField = 1;
constexpr int kReservedTail = 24;

// Level 9, the zlib wrapper and a 15-bit window: the packing every QNT reader expects.
common::CInterfacePtr<IMemory> Deflate(const std::vector<uint8_t>& bytes)
{
    // The compressor takes 32-bit sizes and needs room for twice its input.
    if (bytes.size() > static_cast<size_t>(INT32_MAX / 2 - 1024)) {
        // The largest accepted input is 1073741823 - 1024 = 1073740799 bytes; doubled, that is
        // 2147481598, which still fits a signed 32-bit size.
        return {};
    }
    common::CInterfacePtr<ICompressor> compressor =
        grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Smallest));
    if (!compressor) {
        return {};
    }
    return compressor->Compress(bytes.data(), static_cast<int32_t>(bytes.size()));
}

common::CInterfacePtr<IMemory> PackColour(const CBMPInfo& info)
{
    const int64_t grid_width = qnt::GridSide(info.GetWidth());
    const int64_t grid_height = qnt::GridSide(info.GetHeight());
    const int64_t section = grid_width * grid_height;
    std::vector<uint8_t> plane(static_cast<size_t>(section));
    std::vector<uint8_t> blocks(static_cast<size_t>(section * 3));
    // One plane buffer serves all three channels, so it is zeroed each time to keep one channel's
    // values out of the next. The blocks of channel 2 start at section * 2.
    for (int channel = 0; channel < 3; ++channel) {
        std::fill(plane.begin(), plane.end(), 0);
        qnt::PredictPlane(info.GetColourBytes() + channel, info.GetPitch(), 4, info.GetWidth(),
                          info.GetHeight(), plane.data(), grid_width);
        qnt::PlaneToBlocks(plane.data(), blocks.data() + section * channel, grid_width, grid_height);
    }
    return Deflate(blocks);
}

// Alpha is deflated straight from its predicted plane, without the block rearrangement that colour
// goes through.
common::CInterfacePtr<IMemory> PackAlpha(const CBMPInfo& info)
{
    const int64_t grid_width = qnt::GridSide(info.GetWidth());
    std::vector<uint8_t> plane(static_cast<size_t>(grid_width * qnt::GridSide(info.GetHeight())));
    qnt::PredictPlane(info.GetAlphaBytes(), info.GetPitch(), 4, info.GetWidth(), info.GetHeight(),
                      plane.data(), grid_width);
    return Deflate(plane);
}

}  // namespace

IMemory* CEncodeQNT::Encode(ISurface* surface)
{
    CBMPInfo info;
    if (surface == nullptr || !info.Fill(*surface)) {
        return nullptr;
    }
    common::CInterfacePtr<IMemory> colour;
    common::CInterfacePtr<IMemory> alpha;
    if (info.HasColour() && !(colour = PackColour(info))) {
        return nullptr;
    }
    if (info.HasAlpha() && !(alpha = PackAlpha(info))) {
        return nullptr;
    }
    // An absent plane leaves its pointer empty, so it is recorded as size 0 and adds no bytes
    // after the header.
    const int32_t colour_size = colour ? colour->GetSize() : 0;
    const int32_t alpha_size = alpha ? alpha->GetSize() : 0;
    fileimage::CFileImageMaker maker;
    // Length 4 takes in the literal's terminating zero.
    maker.WriteBytes("QNT", 4);
    maker.WriteInt(qnt::kWrittenVersion);
    maker.WriteInt(qnt::kWrittenHeaderSize);
    maker.WriteInt(0);
    maker.WriteInt(0);
    maker.WriteInt(info.GetWidth());
    maker.WriteInt(info.GetHeight());
    maker.WriteInt(qnt::kColourBitsPerPixel);
    maker.WriteInt(kReservedField);
    maker.WriteInt(colour_size);
    maker.WriteInt(alpha_size);
    maker.bytes.resize(maker.bytes.size() + kReservedTail, 0);
    if (colour) {
        maker.WriteBytes(colour->GetData(), colour_size);
    }
    if (alpha) {
        maker.WriteBytes(alpha->GetData(), alpha_size);
    }
    // Two blocks that each fit a 32-bit size can still exceed it once joined with the header.
    if (maker.bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    return new common::CIMemory(maker.bytes.data(), static_cast<int32_t>(maker.bytes.size()));
}

}  // namespace encodecg
