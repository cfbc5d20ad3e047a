/*
 * Creates or opens POSIX shared-memory objects and maps them for reading and writing, with helpers
 * that keep one NUL-terminated text at the start. Create marks the object as owned and Open does
 * not; that mark alone decides whether Close removes the host name, even after Unmap has dropped
 * the view.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/object_name.h"

namespace platform {

std::string SharedMemoryHostName(std::string_view name)
{
    return "/veyrarun-" + std::to_string(geteuid()) + "-" + ObjectStem(name);
}

SharedMemory::~SharedMemory()
{
    Close();
}

bool SharedMemory::Create(std::string_view name, std::size_t size)
{
    Close();
    if (size == 0 || size > kMaxSize) {
        return false;
    }
    std::string hostName = SharedMemoryHostName(name);
    // O_EXCL makes a name already in use fail here instead of joining the other object.
    int fd = shm_open(hostName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    void* view = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    // The mapping stays valid without its descriptor, so this runs on success and failure alike.
    close(fd);
    if (view == MAP_FAILED) {
        // This call made the name, so a failed setup removes it; otherwise the next Create would
        // find it taken.
        shm_unlink(hostName.c_str());
        return false;
    }
    view_ = static_cast<std::uint8_t*>(view);
    size_ = size;
    name_ = std::string(name);
    hostName_ = std::move(hostName);
    owner_ = true;
    return true;
}

bool SharedMemory::Open(std::string_view name)
{
    Close();
    std::string hostName = SharedMemoryHostName(name);
    int fd = shm_open(hostName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    void* view = MAP_FAILED;
    // An object that its creator has not sized yet has size 0 and is refused, as is one that
    // belongs to another user.
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= kMaxSize) {
        view = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (view == MAP_FAILED) {
        return false;
    }
    view_ = static_cast<std::uint8_t*>(view);
    size_ = static_cast<std::size_t>(st.st_size);
    name_ = std::string(name);
    hostName_ = std::move(hostName);
    owner_ = false;
    return true;
}

void SharedMemory::Unmap()
{
    if (view_ != nullptr) {
        munmap(view_, size_);
        view_ = nullptr;
    }
}

void SharedMemory::Close()
{
    Unmap();
    if (owner_) {
        shm_unlink(hostName_.c_str());
        owner_ = false;
    }
    size_ = 0;
    name_.clear();
    hostName_.clear();
}

std::string SharedMemory::ReadText() const
{
    if (view_ == nullptr) {
        return {};
    }
    const void* nul = std::memchr(view_, 0, size_);
    std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - view_) : size_;
    return std::string(reinterpret_cast<const char*>(view_), length);
}

bool SharedMemory::WriteText(std::string_view text)
{
    // Equality is refused too, because the NUL needs a byte: a 16-byte mapping takes at most 15
    // bytes of text.
    if (view_ == nullptr || text.size() >= size_) {
        return false;
    }
    std::memcpy(view_, text.data(), text.size());
    view_[text.size()] = 0;
    return true;
}

}  // namespace platform
