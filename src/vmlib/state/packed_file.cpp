/*
 * Wraps contents in an eight-byte head and a zlib stream, and undoes that again. Read and Write
 * move whole files through the save-folder access and leave the format to Unpack and Pack, while
 * ReadPrefix checks the head itself and inflates only the beginning. Init has to succeed first,
 * since Read, Unpack, Pack and Write refuse to run without their codec; ReadPrefix asks only for
 * the save-folder access.
 */
#include "vmlib/state/packed_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "base/memory.h"
#include "platform/large_pages.h"

namespace ryn3vm {

CPackedFile::CPackedFile(common::CInterfacePtr<ISaveData> saveData) : m_saveData(std::move(saveData)) {}

CPackedFile::~CPackedFile()
{
    ReleaseCodecs();
    m_saveData.Reset();
}

void CPackedFile::ReleaseCodecs()
{
    m_compressor.Reset();
    m_decompressor.Reset();
}

bool CPackedFile::Init()
{
    // Both go first, so a second Init that fails leaves no codec of the earlier one in use.
    ReleaseCodecs();
    m_decompressor = grendo::CreateZlibDecompressor();
    if (!m_decompressor) {
        return false;
    }
    m_compressor = grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Fastest));
    return static_cast<bool>(m_compressor);
}

bool CPackedFile::Unpack(const std::uint8_t* file, std::size_t fileSize, memory::CFastMemory& block)
{
    // The length test stands before the byte tests, so a file shorter than the head is never
    // indexed. Both version bytes must match exactly; a higher minor version is refused too.
    if (!m_decompressor || file == nullptr || fileSize < kPackedHeadSize || file[0] != 0x47 ||
        file[1] != 0x44 || file[2] != m_major || file[3] != m_minor) {
        return false;
    }
    // Low byte first, put together from single bytes so that alignment and host byte order do not
    // matter: 00 01 00 00 gives 256.
    const std::uint32_t size =
        static_cast<std::uint32_t>(file[4]) | static_cast<std::uint32_t>(file[5]) << 8 |
        static_cast<std::uint32_t>(file[6]) << 16 | static_cast<std::uint32_t>(file[7]) << 24;
    // An empty body has nothing to inflate into and never reads, as the stored form always had it.
    // A head may not commit more memory than its packed bytes could ever inflate to.
    const std::size_t packedSize = fileSize - kPackedHeadSize;
    // The cap of 1 GiB also keeps the cast of the size to a signed 32-bit number in range.
    if (size == 0 || size > kMaxPackedContents || !grendo::CanInflateTo(size, packedSize) ||
        packedSize > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        !block.Resize(static_cast<std::int32_t>(size))) {
        return false;
    }
    // A resume of tens of megabytes would otherwise fault its fresh block in page by page.
    platform::PreferLargePages(block.GetData(), size);
    // The stream must fill the block exactly: one that ends early would leave stale
    // bytes behind it, and its checksum covers only what it really holds.
    return grendo::InflateExact(block.GetData(), size, file + kPackedHeadSize, packedSize);
}

bool CPackedFile::Read(const std::string& name, memory::CFastMemory& block)
{
    if (!m_decompressor || !m_saveData) {
        return false;
    }
    std::vector<std::uint8_t> file;
    if (!m_saveData->Read(name, file)) {
        return false;
    }
    return Unpack(file.data(), file.size(), block);
}

bool CPackedFile::ReadPrefix(const std::string& name, memory::CFastMemory& block, std::int32_t limit)
{
    std::vector<std::uint8_t> file;
    if (!m_saveData || limit <= 0 || !m_saveData->Read(name, file) || file.size() < kPackedHeadSize ||
        file[0] != 0x47 || file[1] != 0x44 || file[2] != m_major || file[3] != m_minor) {
        return false;
    }
    const std::uint32_t size =
        static_cast<std::uint32_t>(file[4]) | static_cast<std::uint32_t>(file[5]) << 8 |
        static_cast<std::uint32_t>(file[6]) << 16 | static_cast<std::uint32_t>(file[7]) << 24;
    if (size == 0 || size > kMaxPackedContents) {
        return false;
    }
    // The caller's limit bounds the allocation, whatever the head promises: with a limit of 65536,
    // a stored size of 1000 gives a block of 1000 bytes and one of 5000000 a block of 65536.
    const std::uint32_t wanted = std::min(size, static_cast<std::uint32_t>(limit));
    if (file.size() - kPackedHeadSize > std::numeric_limits<std::uint32_t>::max() ||
        !block.Resize(static_cast<std::int32_t>(wanted))) {
        return false;
    }
    return grendo::InflatePrefix(block.GetData(), wanted, file.data() + kPackedHeadSize,
                                 file.size() - kPackedHeadSize);
}

bool CPackedFile::Pack(const void* data, std::int32_t size, std::vector<std::uint8_t>& file)
{
    // Null data is accepted only together with size 0. The head then says 0, which Unpack and
    // ReadPrefix refuse to read.
    if (!m_compressor || size < 0 || (data == nullptr && size > 0)) {
        return false;
    }
    common::CInterfacePtr<IMemory> packed = m_compressor->Compress(data, size);
    if (!packed) {
        return false;
    }
    const std::int32_t packedSize = packed->GetSize();
    file.resize(static_cast<std::size_t>(packedSize) + kPackedHeadSize);
    // The head records the unpacked size, not the packed one: 70000 is 0x00011170 and goes out as
    // 70 11 01 00.
    const std::uint32_t unpacked = static_cast<std::uint32_t>(size);
    const std::uint8_t head[kPackedHeadSize] = {0x47,
                                                0x44,
                                                m_major,
                                                m_minor,
                                                static_cast<std::uint8_t>(unpacked),
                                                static_cast<std::uint8_t>(unpacked >> 8),
                                                static_cast<std::uint8_t>(unpacked >> 16),
                                                static_cast<std::uint8_t>(unpacked >> 24)};
    std::memcpy(file.data(), head, kPackedHeadSize);
    if (packedSize > 0) {
        std::memcpy(file.data() + kPackedHeadSize, packed->GetData(), static_cast<std::size_t>(packedSize));
    }
    return true;
}

bool CPackedFile::Write(const std::string& name, const void* data, std::int32_t size)
{
    std::vector<std::uint8_t> file;
    // Packing comes before the save folder is touched, so a failed compression leaves an earlier
    // file of that name as it was.
    if (!m_saveData || !Pack(data, size, file)) {
        return false;
    }
    return m_saveData->Write(name, file);
}

}  // namespace ryn3vm
