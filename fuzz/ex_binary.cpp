// Feeds the binary definition reader. The first byte picks the form: a whole
// file as given, or the rest of the input taken as record data and wrapped in a
// valid head and data chunk, so that the record parser is reached without the
// fuzzer having to produce a scrambled zlib stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "data/ex_binary_analyser.h"
#include "data/ex_binary_format.h"
#include "data/ex_mask.h"

namespace {

std::vector<std::uint8_t> Wrap(const std::uint8_t* records, std::size_t size, std::int32_t count)
{
    auto compressor = grendo::CreateZlibCompressor(1);
    auto packed = compressor ? compressor->Compress(records, static_cast<std::int32_t>(size))
                             : common::CInterfacePtr<IMemory>();
    if (!packed) {
        return {};
    }
    std::vector<std::uint8_t> scrambled(packed->GetData(), packed->GetData() + packed->GetSize());
    exfile::ScrambleData(scrambled.data(), scrambled.size());
    fileimage::CFileImageMaker file;
    file.WriteBytes(exfile::kBinaryHeadTag, 4);
    file.WriteInt(static_cast<std::int32_t>(exfile::kBinaryHeadBodySize));
    file.WriteBytes(exfile::kBinarySignature, 4);
    file.WriteInt(exfile::kBinaryVersion);
    file.WriteInt(count);
    file.WriteBytes(exfile::kBinaryDataTag, 4);
    file.WriteInt(static_cast<std::int32_t>(scrambled.size()));
    file.WriteInt(static_cast<std::int32_t>(size));
    file.WriteBytes(scrambled.data(), static_cast<std::int32_t>(scrambled.size()));
    return file.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::vector<std::uint8_t> file;
    if (data[0] & 1) {
        file = Wrap(data + 1, size - 1, 1 + (data[0] >> 1));
    } else {
        file.assign(data + 1, data + size);
    }
    std::string log;
    exfile::CDefineDataFactory set;
    exfile::CEXBinaryAnalyser analyser(log);
    analyser.Analyse(set, file.data(), file.size());
    return 0;
}
