// A system-wide named mutex that one process at a time can hold (single instance).
#pragma once

#include <string>
#include <string_view>

namespace platform {

class NamedMutex {
public:
    NamedMutex() = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    // Releases a mutex held from before, then claims `name`. False when any
    // holder already exists, in this process or another, or when the lock file
    // cannot be made.
    bool Create(std::string_view name);
    // The same on the lock file at `path`, made (mode 0600) when missing.
    bool Lock(const std::string& path);
    void Close();
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
