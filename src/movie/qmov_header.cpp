/*
 * Parses the header block into an SQmovHeader and finds restart offsets in its index.
 * ParseQmovHeader reads fields in block order and stops at the first failure, which can leave the
 * header partly overwritten. The lookups return 0 for an empty index, which the decoder takes as
 * no seek.
 */
#include "movie/qmov_header.h"

#include "base/file_image.h"
#include "movie/picture.h"

namespace qmov {

uint32_t SQmovHeader::FindEntryAtOrBefore(uint32_t t) const
{
    if (index.empty()) {
        return 0;
    }
    // With times 0, 1000 and 2000, t = 1500 finds 2000 here, and the step back gives 1000.
    auto it = index.upper_bound(t);
    if (it == index.begin()) {
        return it->second;
    }
    return std::prev(it)->second;
}

uint32_t SQmovHeader::FindEntryAtOrAfter(uint32_t t) const
{
    if (index.empty()) {
        return 0;
    }
    auto it = index.lower_bound(t);
    if (it == index.end()) {
        return std::prev(it)->second;
    }
    return it->second;
}

EHeaderResult ParseQmovHeader(const uint8_t* data, size_t size, SQmovHeader& header)
{
    fileimage::CFileImageAnalyser reader(data, size);
    if (!reader.ReadUInt(header.version)) {
        return EHeaderResult::Malformed;
    }
    if (header.version != 3 && header.version != 5) {
        return EHeaderResult::BadVersion;
    }
    uint8_t size16[4];
    uint32_t count = 0;
    if (!reader.ReadBytes(size16, 4) || !reader.ReadBytes(header.intraMatrix, 64) ||
        !reader.ReadBytes(header.nonIntraMatrix, 64) || !reader.ReadUInt(header.duration) ||
        !reader.ReadUInt(count)) {
        return EHeaderResult::Malformed;
    }
    // The low byte comes first: 0x80, 0x07 gives 1920.
    header.width = static_cast<uint32_t>(size16[0] | size16[1] << 8);
    header.height = static_cast<uint32_t>(size16[2] | size16[3] << 8);
    // A picture the decoder cannot hold is refused here, before anyone
    // sizes buffers from it.
    const uint64_t roundedWidth = (header.width + 15) / 16 * 16;
    const uint64_t roundedHeight = (header.height + 15) / 16 * 16;
    if (roundedWidth * roundedHeight > kMaxPictureSamples) {
        return EHeaderResult::Malformed;
    }
    // An entry takes 8 bytes. The 64-bit product keeps a count of 0x20000000 from wrapping to 0,
    // and passing this check is why the reads below go untested.
    if (static_cast<uint64_t>(count) * 8 > reader.GetRemaining()) {
        return EHeaderResult::Malformed;
    }
    header.index.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t time = 0;
        uint32_t offset = 0;
        reader.ReadUInt(time);
        reader.ReadUInt(offset);
        header.index.emplace(time, offset);
    }
    return EHeaderResult::Ok;
}

}  // namespace qmov
