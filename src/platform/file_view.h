// A part of a host file seen in place: the file's cached pages are mapped into
// the process instead of being copied into fresh memory, which the kernel would
// first have to clear. Reading a large entry of an archive this way costs the
// same in a fresh process as in one that has read before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class CFileView {
public:
    CFileView() = default;
    ~CFileView() { Reset(); }
    CFileView(CFileView&& other) noexcept;
    CFileView& operator=(CFileView&& other) noexcept;
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    // Views `bytes` bytes (at least one) at `offset` of the regular file at the
    // engine path, every page present at once. The view is private: writes to
    // it change only this process's copy of the page written, never the file.
    // False, and empty, when the file cannot be opened or mapped or is shorter
    // than offset + bytes; the caller then reads the bytes as usual.
    bool Map(const std::string& enginePath, std::uint64_t offset, std::size_t bytes);
    void Reset() noexcept;

    unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void* m_area = nullptr;
    std::size_t m_areaBytes = 0;
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace platform
