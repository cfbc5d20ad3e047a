// Feeds the archive table reader. The first byte picks the form: a whole
// archive as given, or the rest of the input compressed and wrapped as the
// table of a version-2 or version-3 archive, so that the table parsers are
// reached without the fuzzer having to produce a valid zlib stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "data/qpa_format.h"
#include "data/qpa_name.h"
#include "data/qpa_table.h"

namespace {

// Appends four bytes, lowest first, whatever the byte order of the machine: 0x00000102 goes out as
// 02 01 00 00.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Touches packed only on success. A compressor that cannot be made and a compression that yields
// no memory both end as false, on which the caller drops the input.
bool Deflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& packed)
{
    auto compressor = grendo::CreateZlibCompressor(1);
    auto memory = compressor ? compressor->Compress(data, static_cast<std::int32_t>(size))
                             : common::CInterfacePtr<IMemory>();
    if (!memory) {
        return false;
    }
    packed.assign(memory->GetData(), memory->GetData() + memory->GetSize());
    return true;
}

std::vector<std::uint8_t> WrapV2(const std::vector<std::uint8_t>& packed, std::uint32_t tableSize,
                                 std::uint32_t count)
{
    std::vector<std::uint8_t> image(qpafactory::kSignature, qpafactory::kSignature + 4);
    PutWord(image, 0);
    image.insert(image.end(), qpafactory::kArchiveTag, qpafactory::kArchiveTag + 8);
    PutWord(image, qpafactory::kVersion2);
    PutWord(image, 1);
    PutWord(image, 0);
    image.insert(image.end(), qpafactory::kTableBlockTag, qpafactory::kTableBlockTag + 4);
    // The block size counts from the tag on: 4 bytes of tag plus three words (this size, the table
    // size, the count) make 16, and the packed table follows.
    PutWord(image, static_cast<std::uint32_t>(16 + packed.size()));
    PutWord(image, tableSize);
    PutWord(image, count);
    image.insert(image.end(), packed.begin(), packed.end());
    return image;
}

// The head of this form is a bit stream, so it is built first and in full; only then is its byte
// length known, which has to stand between the signature and the stream.
std::vector<std::uint8_t> WrapV3(const std::vector<std::uint8_t>& packed, std::uint32_t tableSize,
                                 std::uint8_t charMapSize)
{
    fileimage::CFileImageBitMaker bits;
    bits.WriteInt(static_cast<std::int32_t>(qpafactory::kVersion3));
    bits.WriteBitBool(true);
    bits.WriteInt(charMapSize);
    // One filler stream serves the whole loop, because each gap depends on where the sequence has
    // got to. Zeros are written into the gaps; fillWord itself is not used.
    qpafactory::CFillerStream fillers(charMapSize);
    for (int i = 0; i < charMapSize; ++i) {
        std::uint32_t fillWord = 0;
        bits.WriteBits(0, fillers.Next(fillWord));
        // The character map is the identity: entry i holds byte i, so a size of 3 gives 0, 1, 2.
        bits.WriteByte(static_cast<std::uint8_t>(i));
    }
    bits.WriteInt(static_cast<std::int32_t>(packed.size()));
    bits.WriteInt(static_cast<std::int32_t>(tableSize));
    for (std::uint8_t b : packed) {
        bits.WriteByte(b);
    }
    std::vector<std::uint8_t> image(qpafactory::kSignature, qpafactory::kSignature + 4);
    PutWord(image, static_cast<std::uint32_t>(bits.bytes.size()));
    image.insert(image.end(), bits.bytes.begin(), bits.bytes.end());
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Three bytes are the least that leave a table of one byte after the form byte and data[1].
    if (size < 3) {
        return 0;
    }
    // 0 takes the input as an archive, 1 wraps it as version 2, 2 as version 3; a first byte of 7
    // gives 1.
    const std::uint8_t form = data[0] % 3;
    std::vector<std::uint8_t> image;
    if (form == 0) {
        image.assign(data + 1, data + size);
    } else {
        std::vector<std::uint8_t> packed;
        const std::uint8_t* table = data + 2;
        const std::size_t tableSize = size - 2;
        if (!Deflate(table, tableSize, packed)) {
            return 0;
        }
        // The stated size is sometimes off, to reach the short and long inflate paths.
        const std::uint32_t stated = static_cast<std::uint32_t>(tableSize) + (data[1] & 3) - 1;
        // data[1] does two jobs. Its low two bits move the stated size by -1 to +2, and the whole
        // byte is the entry count or the map size. With data[1] = 6 the stated size is one too
        // large and the count is 6.
        image = form == 1 ? WrapV2(packed, stated, data[1]) : WrapV3(packed, stated, data[1]);
    }
    qpafactory::CMemoryArchiveSource source(image.data(), image.size());
    qpafactory::SArchiveTable table;
    // The result is not looked at: the loop below runs over whatever entries the table holds,
    // perhaps none.
    qpafactory::ReadArchiveTable(source, table);
    std::string key;
    for (const auto& entry : table.entries) {
        qpafactory::MakeNameKey(entry.name, key);
    }
    return 0;
}
