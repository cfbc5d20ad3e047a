// The packed "GD" form of the machine's own save files: an 8-byte head (signature,
// version 1.1, unpacked size) and a zlib stream of the contents.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface_ptr.h"
#include "base/zlib_compressor.h"
#include "vmlib/savedata/save_data.h"

namespace memory {
class CFastMemory;
}

namespace ryn3vm {

inline constexpr int kPackedHeadSize = 8;
// A head may not promise more than this; larger contents are refused before any allocation.
inline constexpr std::uint32_t kMaxPackedContents = 1u << 30;

class CPackedFile {
public:
    // Adopts the save-folder access.
    explicit CPackedFile(common::CInterfacePtr<ISaveData> saveData);
    ~CPackedFile();
    CPackedFile(const CPackedFile&) = delete;
    CPackedFile& operator=(const CPackedFile&) = delete;

    // Makes the codecs (compression level 1, the fastest); replaces any held.
    bool Init();
    void ReleaseCodecs();

    // The block is sized to the stored size and filled; its position is left alone.
    bool Read(const std::string& name, memory::CFastMemory& block);
    bool Write(const std::string& name, const void* data, std::int32_t size);
    // Only the first `limit` bytes of the contents (all of them when fewer), for
    // callers that need just a file's head; nothing is checked beyond them.
    bool ReadPrefix(const std::string& name, memory::CFastMemory& block, std::int32_t limit);

    // The same over bytes already in memory, for callers that hold a file's image.
    bool Unpack(const std::uint8_t* file, std::size_t fileSize, memory::CFastMemory& block);
    bool Pack(const void* data, std::int32_t size, std::vector<std::uint8_t>& file);

    ISaveData* GetSaveData() const { return m_saveData.Get(); }

private:
    common::CInterfacePtr<ISaveData> m_saveData;
    std::uint8_t m_major = 1;
    std::uint8_t m_minor = 1;
    common::CInterfacePtr<IDecompressor> m_decompressor;
    common::CInterfacePtr<ICompressor> m_compressor;
};

}  // namespace ryn3vm
