#include "parts/core/parts_save_data.h"

#include <cstring>
#include <limits>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/zlib_compressor.h"
#include "parts/core/gui_model.h"
#include "parts/core/parts_services.h"

namespace partsengine {

namespace {

bool Pack(const uint8_t* data, size_t size, int32_t head, std::vector<int32_t>& array)
{
    const size_t elements = (size + 3) / 4 + 1;
    if (elements > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    array.assign(elements, 0);
    array[0] = head;
    if (size > 0) {
        std::memcpy(array.data() + 1, data, size);
    }
    return true;
}

}  // namespace

bool StorePartsStream(const std::vector<uint8_t>& stream, bool compress, std::vector<int32_t>& array)
{
    if (stream.size() > static_cast<size_t>(kMaxPartsStreamSize)) {
        return false;
    }
    if (!compress) {
        return Pack(stream.data(), stream.size(), 0, array);
    }
    auto compressor = grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Default));
    if (!compressor) {
        return false;
    }
    auto packed = compressor->Compress(stream.data(), static_cast<int32_t>(stream.size()));
    if (!packed || packed->GetSize() <= 0) {
        return false;
    }
    return Pack(packed->GetData(), static_cast<size_t>(packed->GetSize()),
                static_cast<int32_t>(stream.size()), array);
}

bool TakePartsStream(const std::vector<int32_t>& array, std::vector<uint8_t>& stream)
{
    if (array.size() < 2) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(array.data() + 1);
    const size_t stored = (array.size() - 1) * 4;
    const int32_t unpacked = array[0];
    if (unpacked == 0) {
        stream.assign(bytes, bytes + stored);
        return true;
    }
    if (unpacked < 0 || unpacked > kMaxPartsStreamSize ||
        static_cast<int64_t>(unpacked) > kMaxInflateRatio * static_cast<int64_t>(stored)) {
        return false;
    }
    std::vector<uint8_t> out(static_cast<size_t>(unpacked));
    // The padding after the compressed block belongs to it, so only an
    // inflate that stops by itself and fills the size exactly is accepted.
    size_t produced = 0;
    if (!grendo::InflateWhole(out.data(), out.size(), bytes, stored, produced) || produced != out.size()) {
        return false;
    }
    stream = std::move(out);
    return true;
}

bool ReadPartsVersion(fileimage::CFileImageAnalyser& in, int32_t& version, CPartsServices& services)
{
    if (!in.ReadInt(version)) {
        return false;
    }
    if (version < kPartsOldestSaveVersion) {
        services.ShowProgramError("バージョン３４未満のパーツデータはロードすることが出来ません"_sj);
        return false;
    }
    return true;
}

}  // namespace partsengine
