// Reads the table of contents of one ".qpa" archive, version 2 or 3, checking
// every size and count against the bytes that are really there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filesystem {
class CFile;
}

namespace qpafactory {

// One table entry with its name as stored (extension and case intact).
struct SArchiveEntry {
    std::string name;
    std::uint32_t kept1 = 0;
    std::uint32_t kept2 = 0;
    // Absolute position of the data in the archive file; 64 bits, so a stored
    // offset near 4 GiB cannot wrap round to the head.
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

struct SArchiveTable {
    std::uint32_t version = 0;
    bool flag = false;
    // On a damaged table, the entries read before the damage.
    std::vector<SArchiveEntry> entries;
};

// Each failure matches one of the reader's messages.
enum class EArchiveError { None, Version, Header, FileInfo };

// Random access to the archive's bytes.
class IArchiveSource {
public:
    virtual ~IArchiveSource() = default;
    virtual std::uint64_t GetSize() const = 0;
    // Exactly n bytes at offset, or false.
    virtual bool ReadAt(std::uint64_t offset, void* destination, std::uint32_t n) = 0;
};

// Over bytes the caller keeps alive.
class CMemoryArchiveSource : public IArchiveSource {
public:
    CMemoryArchiveSource(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size)
    {
    }
    std::uint64_t GetSize() const override { return m_size; }
    bool ReadAt(std::uint64_t offset, void* destination, std::uint32_t n) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// Over an engine path (Shift_JIS, '\\', relative to the current folder).
class CFileArchiveSource : public IArchiveSource {
public:
    CFileArchiveSource();
    ~CFileArchiveSource() override;
    bool Open(const std::string& path);
    std::uint64_t GetSize() const override;
    bool ReadAt(std::uint64_t offset, void* destination, std::uint32_t n) override;

private:
    std::unique_ptr<filesystem::CFile> m_file;
};

EArchiveError ReadArchiveTable(IArchiveSource& source, SArchiveTable& table);

}  // namespace qpafactory
