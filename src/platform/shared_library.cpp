/*
 * Opens shared objects through dlopen under names that may still end in ".dll", and keeps one
 * handle for symbol lookups until it is closed. Both ways of opening drop the earlier handle
 * first, so a failed call leaves nothing loaded.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

std::string SharedLibraryFileName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // At least one character must stand before the extension: "/a/x.dll" (name at 3, size 8) is
    // mapped to ".so", while "/a/.dll" (size 7) is kept.
    if (path.size() >= nameStart + 5) {
        std::string tail = path.substr(path.size() - 4);
        for (char& c : tail) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + ('a' - 'A'));
            }
        }
        if (tail == ".dll") {
            return path.substr(0, path.size() - 4) + ".so";
        }
    }
    return path;
}

SharedLibrary::~SharedLibrary()
{
    Close();
}

bool SharedLibrary::Load(const std::string& path)
{
    Close();
    if (path.empty() || path[0] != '/') {
        return false;
    }
    handle_ = dlopen(SharedLibraryFileName(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

bool SharedLibrary::AttachLoaded(const std::string& path)
{
    Close();
    if (path.empty()) {
        return false;
    }
    // A successful RTLD_NOLOAD open still takes a reference of its own, which Close gives back.
    handle_ = dlopen(SharedLibraryFileName(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle_ != nullptr;
}

void SharedLibrary::Close()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* SharedLibrary::Symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

}  // namespace platform
