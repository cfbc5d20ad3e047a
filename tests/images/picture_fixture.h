// Decoding helpers and byte builders for the picture format tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/zlib_compressor.h"
#include "graphics/surface_factory.h"
#include "images/cg_decoder.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "surface_fixture.h"

namespace picturefixture {

struct ReleaseInterface {
    void operator()(IInterface* object) const { object->Release(); }
};
using CGSurfaceRef = std::unique_ptr<ICGSurface, ReleaseInterface>;

using Bytes = std::vector<uint8_t>;

inline ISurfaceFactory* Factory()
{
    static surfacefactory::CSurfaceFactory* factory = new surfacefactory::CSurfaceFactory;
    return factory;
}

// Through a fresh decoder object of the type, as the service would call it.
template <class Decoder>
CGSurfaceRef DecodeWith(const Bytes& bytes, int length = -1)
{
    auto* decoder = new Decoder;
    CGSurfaceRef result(
        decoder->Decode(bytes.data(), length < 0 ? static_cast<int>(bytes.size()) : length, Factory()));
    decoder->Release();
    return result;
}

// Through a service over its own factory.
inline CGSurfaceRef DecodeWithService(const Bytes& bytes)
{
    Factory()->AddRef();
    auto* service = new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(Factory()));
    CGSurfaceRef result(service->Decode(bytes.data(), static_cast<int>(bytes.size())));
    service->Release();
    return result;
}

// Through the encoder the ID names; empty when it makes nothing.
inline Bytes EncodeWith(const common::InterfaceId& id, ISurface& surface)
{
    IEncodeCG* encoder = encodecg::CreateEncodeCG(id);
    IMemory* memory = encoder->Encode(&surface);
    encoder->Release();
    if (memory == nullptr) {
        return {};
    }
    Bytes bytes(memory->GetData(), memory->GetData() + memory->GetSize());
    memory->Release();
    return bytes;
}

// Each prefix shorter than the whole file decodes to nothing; the sanitizers watch the reads.
template <class Decoder>
size_t CountDecodedPrefixes(const Bytes& bytes)
{
    size_t decoded = 0;
    for (size_t length = 0; length < bytes.size(); ++length) {
        Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        if (DecodeWith<Decoder>(prefix)) {
            ++decoded;
        }
    }
    return decoded;
}

// zlib's stream of the bytes, as the compressed picture formats hold their planes.
inline Bytes Deflate(const Bytes& plain)
{
    auto compressor = grendo::CreateZlibCompressor(0);
    auto packed = compressor->Compress(plain.data(), static_cast<int32_t>(plain.size()));
    return Bytes(packed->GetData(), packed->GetData() + packed->GetSize());
}

inline void PutLE16(Bytes& bytes, size_t offset, uint32_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(Bytes& bytes, size_t offset, int64_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

inline int32_t GetLE32(const Bytes& bytes, size_t offset)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
        (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24));
}

// Every pixel of a decoded surface, in row order.
inline std::vector<testfixture::Pixel> Pixels(ISurface& surface)
{
    std::vector<testfixture::Pixel> pixels;
    for (int y = 0; y < surface.GetHeight(); ++y) {
        for (int x = 0; x < surface.GetWidth(); ++x) {
            pixels.push_back(testfixture::Get(surface, x, y));
        }
    }
    return pixels;
}

}  // namespace picturefixture
