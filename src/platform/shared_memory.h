// Named shared memory that other processes can open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
public:
    // Larger mappings are refused before anything is allocated.
    static constexpr std::size_t kMaxSize = 64u << 20;

    SharedMemory() = default;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    // Closes first, then makes a new object of `size` bytes (zero-filled, mode
    // 0600) and maps it. False, with nothing left open, when the name is in use,
    // when `size` is 0 or above kMaxSize, or when the system refuses.
    bool Create(std::string_view name, std::size_t size);
    // Closes first, then maps an existing object whole; its size comes from the
    // system, so readers never run past it.
    bool Open(std::string_view name);
    // Unmaps the view only; the creator keeps the name until Close.
    void Unmap();
    // Unmaps and closes; the creator also removes the name, so that a later
    // Create of the same name succeeds while openers keep their mapping.
    void Close();

    std::uint8_t* Data() const { return view_; }
    std::size_t Size() const { return size_; }
    const std::string& Name() const { return name_; }
    bool IsOpen() const { return view_ != nullptr; }

    // The NUL-terminated text at the start of the mapping, cut at its end when
    // no NUL is found within it; empty when nothing is mapped.
    std::string ReadText() const;
    // Copies `text` and a NUL; false when that does not fit.
    bool WriteText(std::string_view text);

private:
    std::uint8_t* view_ = nullptr;
    std::size_t size_ = 0;
    std::string name_;
    std::string hostName_;
    bool owner_ = false;
};

// The host name of a shared-memory object: the program's name is escaped and
// prefixed per user, so users never see each other's objects.
std::string SharedMemoryHostName(std::string_view name);

}  // namespace platform
