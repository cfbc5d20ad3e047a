// Feeds the QNT decoder. The first byte picks the form: the rest of the input as a whole file, or a
// version-2 header with a small size from the next bytes and the remainder split into two planes that
// are deflated here, so the prediction and block code is reached without a valid zlib stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/zlib_compressor.h"
#include "graphics/surface_factory.h"
#include "images/decode_qnt.h"

namespace {

void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size)
{
    auto compressor = grendo::CreateZlibCompressor(1);
    auto memory = compressor->Compress(data, static_cast<int32_t>(size));
    return memory ? std::vector<uint8_t>(memory->GetData(), memory->GetData() + memory->GetSize())
                  : std::vector<uint8_t>();
}

std::vector<uint8_t> Wrap(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return {};
    }
    const uint32_t width = 1 + data[0] % 64;
    const uint32_t height = 1 + data[1] % 64;
    const bool colour = (data[2] & 1) != 0;
    const bool alpha = (data[2] & 2) != 0;
    const size_t split = size > 4 ? 4 + data[3] % (size - 4) : 4;
    const std::vector<uint8_t> colour_plane = colour ? Deflate(data + 4, split - 4) : std::vector<uint8_t>();
    const std::vector<uint8_t> alpha_plane =
        alpha ? Deflate(data + split, size - split) : std::vector<uint8_t>();
    std::vector<uint8_t> file = {'Q', 'N', 'T', 0};
    for (uint32_t value :
         {2u, 68u, 0u, 0u, width, height, 24u, 1u, static_cast<uint32_t>(colour_plane.size()),
          static_cast<uint32_t>(alpha_plane.size())}) {
        PutWord(file, value);
    }
    file.resize(68, 0);
    file.insert(file.end(), colour_plane.begin(), colour_plane.end());
    file.insert(file.end(), alpha_plane.begin(), alpha_plane.end());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    static auto* factory = new surfacefactory::CSurfaceFactory;
    const std::vector<uint8_t> file =
        (data[0] & 1) != 0 ? std::vector<uint8_t>(data + 1, data + size) : Wrap(data + 1, size - 1);
    auto* decoder = new decodecg::CDecodeQNT;
    if (ICGSurface* surface = decoder->Decode(file.data(), static_cast<int>(file.size()), factory)) {
        surface->Release();
    }
    int width = 0;
    int height = 0;
    decoder->GetInfo(file.data(), static_cast<int>(file.size()), width, height);
    decoder->Release();
    return 0;
}
