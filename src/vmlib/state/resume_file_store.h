// The machine's resume files: names that begin with "<memory>" live in memory for
// the machine's lifetime, any other name is a file of the save folder.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/sjis_literal.h"

namespace memory {
class CFastMemory;
}

namespace ryn3vm {

class CPackedFile;

inline constexpr char kMemoryPrefix[] = "<memory>";
inline constexpr auto& kMemoryDumpName = "<memory>ダンプファイル_メモリ"_sj;
inline constexpr auto& kMemoryDumpFile = "ダンプファイル_メモリ.qsv"_sj;
inline constexpr char kSystemSuspendFile[] = "SystemSuspend.qsv";

class CResumeFileStore {
public:
    explicit CResumeFileStore(CPackedFile& packed) : m_packed(packed) {}

    static bool IsMemoryName(const std::string& name);

    // The stream's bytes from its start up to its position; `packed` picks the
    // packed form for save-folder files.
    bool Write(const std::string& name, const memory::CFastMemory& stream, bool packed);
    bool WriteBytes(const std::string& name, const std::uint8_t* data, std::int32_t size, bool packed);
    // Replaces the stream's contents; the position is 0 afterwards. A packed file
    // with empty contents does not read.
    bool Read(const std::string& name, memory::CFastMemory& stream, bool packed);
    bool Exists(const std::string& name);
    // True also when there is nothing of that name.
    bool Delete(const std::string& name);
    void Clear() { m_files.clear(); }

    CPackedFile& GetPackedFile() { return m_packed; }

private:
    CPackedFile& m_packed;
    std::unordered_map<std::string, std::vector<std::uint8_t>> m_files;
};

// Save-folder to save-folder copies the packed bytes unchanged; a memory side is
// unpacked or packed on the way.
bool CopyResumeFile(CResumeFileStore& store, const std::string& destination, const std::string& source);

// After an error report: copies the game's in-memory resume file to the dump file of
// the save folder and tells the player; false when there is nothing to copy or the
// copy failed.
bool WriteMemoryDump(CResumeFileStore& store);

}  // namespace ryn3vm
