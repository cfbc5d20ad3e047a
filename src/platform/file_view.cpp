#include "platform/file_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

#include "platform/host_fs.h"

namespace platform {

CFileView::CFileView(CFileView&& other) noexcept
    : m_area(std::exchange(other.m_area, nullptr)),
      m_areaBytes(std::exchange(other.m_areaBytes, 0)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0))
{
}

CFileView& CFileView::operator=(CFileView&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_area = std::exchange(other.m_area, nullptr);
        m_areaBytes = std::exchange(other.m_areaBytes, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool CFileView::Map(const std::string& enginePath, std::uint64_t offset, std::size_t bytes)
{
    Reset();
    std::string host;
    if (bytes == 0 || !ToHostPath(enginePath, host)) {
        return false;
    }
    // Non-blocking only while opening, so that a FIFO in the file's place cannot hold the reader up;
    // anything but a regular file is refused before it is mapped.
    const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset & ~(page - 1);
    const std::uint64_t lead = offset - start;
    const bool fits = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                      offset <= static_cast<std::uint64_t>(st.st_size) &&
                      bytes <= static_cast<std::uint64_t>(st.st_size) - offset && bytes <= SIZE_MAX - lead;
    void* area = MAP_FAILED;
    if (fits) {
        area =
            mmap(nullptr, lead + bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(start));
    }
    if (area != MAP_FAILED) {
        // The cached pages present at once, shared until written: one request instead of a fault for every
        // few pages as the bytes are first read. (Populating for writing would copy every page.) Where the
        // kernel lacks the request the pages fault in as they are read.
        madvise(area, lead + bytes, MADV_POPULATE_READ);
    }
    // The mapping keeps the file; the descriptor is no longer needed.
    close(fd);
    if (area == MAP_FAILED) {
        return false;
    }
    m_area = area;
    m_areaBytes = lead + bytes;
    m_data = static_cast<unsigned char*>(area) + lead;
    m_size = bytes;
    return true;
}

void CFileView::Reset() noexcept
{
    if (m_area != nullptr) {
        munmap(m_area, m_areaBytes);
    }
    m_area = nullptr;
    m_areaBytes = 0;
    m_data = nullptr;
    m_size = 0;
}

}  // namespace platform
