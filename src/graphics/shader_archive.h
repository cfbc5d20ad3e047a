// Shader archives: "SLK" containers of shader texts by integer id, read from a
// file under the base folder or from a block of memory built into the program.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "base/zlib_compressor.h"

namespace graphengine {

struct SShaderArchiveEntry {
    uint32_t kind = 0;
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0;
    int32_t id = 0;
};

inline constexpr uint32_t kShaderArchiveVersion = 2;
inline constexpr uint32_t kShaderArchiveEntrySize = 20;
// Entry kinds.
inline constexpr uint32_t kShaderEntryStored = 0;
inline constexpr uint32_t kShaderEntryZlib = 1;
// No shader text comes near this; a larger unpacked size is damage, and
// refusing it keeps a forged size from allocating gigabytes.
inline constexpr uint32_t kMaxShaderUnpackedSize = 16u << 20;

class CShaderArchive {
public:
    enum class EState { None, File, Memory };

    CShaderArchive() = default;
    CShaderArchive(const CShaderArchive&) = delete;
    CShaderArchive& operator=(const CShaderArchive&) = delete;
    ~CShaderArchive() { Reset(); }

    // The path is relative to the base folder. The file is closed again; every
    // Read opens it anew.
    bool OpenFile(const std::string& path);
    bool OpenMemory(const std::vector<uint8_t>& bytes);
    bool OpenMemory(const uint8_t* data, size_t size);
    void Reset();

    // The entry's unpacked bytes. On failure the vector's size is unspecified.
    bool Read(int32_t id, std::vector<uint8_t>& out);

    EState GetState() const { return state_; }
    size_t GetEntryCount() const { return index_.size(); }
    // Why the last open failed ("its version is 3, not 2"); empty after one that succeeded.
    const std::string& OpenFailure() const { return failure_; }

private:
    // Forgets what the failed open read; false.
    bool Refuse(std::string why);
    bool ParseIndex(const uint8_t* data, size_t size);
    bool ReadFromFile(const SShaderArchiveEntry& entry, std::vector<uint8_t>& out);
    bool ReadFromMemory(const SShaderArchiveEntry& entry, std::vector<uint8_t>& out);
    bool Unpack(const SShaderArchiveEntry& entry, const uint8_t* stored, std::vector<uint8_t>& out);

    EState state_ = EState::None;
    std::string failure_;
    std::string path_;
    std::vector<uint8_t> bytes_;
    std::unordered_map<int32_t, SShaderArchiveEntry> index_;
    common::CInterfacePtr<IDecompressor> decompressor_;
};

}  // namespace graphengine
