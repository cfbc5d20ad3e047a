// Writes ".qpa" archives, version 2 or 3. Besides the packer program, the tests
// of every reader of archives make their fixtures with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpapack {

struct SPackEntry {
    // Shift_JIS, as stored in the table (extension and case kept).
    std::string name;
    // The bytes, or, when sourcePath is set, read from that engine path at write time.
    std::vector<std::uint8_t> data;
    std::string sourcePath;
    std::uint32_t size = 0;
    std::uint32_t kept1 = 0;
    std::uint32_t kept2 = 0;
};

class CArchiveWriter {
public:
    // Version 2 or 3; any other version makes every Build and Write fail.
    explicit CArchiveWriter(std::uint32_t version = 3) : m_version(version) {}

    void SetFlag(bool flag) { m_flag = flag; }
    void Add(std::string name, std::vector<std::uint8_t> data, std::uint32_t kept1 = 0,
             std::uint32_t kept2 = 0);
    // False when the file cannot be sized or is too large for an archive.
    bool AddFile(std::string name, const std::string& sourcePath);

    const std::vector<SPackEntry>& GetEntries() const { return m_entries; }

    // The whole archive in memory.
    bool Build(std::vector<std::uint8_t>& image) const;
    // Head and table: everything before the first entry's data.
    bool BuildHead(std::vector<std::uint8_t>& head) const;
    // The file at the engine path is replaced only once every byte is written.
    bool Write(const std::string& path) const;

private:
    bool BuildHeadV2(std::vector<std::uint8_t>& head) const;
    bool BuildHeadV3(std::vector<std::uint8_t>& head) const;
    bool ReadEntryData(const SPackEntry& entry, std::vector<std::uint8_t>& bytes) const;

    std::uint32_t m_version;
    bool m_flag = true;
    std::vector<SPackEntry> m_entries;
};

}  // namespace qpapack
