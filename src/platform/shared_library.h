// Shared objects loaded by absolute path only.
#pragma once

#include <string>

namespace platform {

// The host file of a library name: "X.dll" (any case) becomes "X.so" in the same
// folder; any other name is kept.
std::string SharedLibraryFileName(const std::string& path);

class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // Closes first. Refuses a relative or bare name, so the system's search path
    // never decides which code runs.
    bool Load(const std::string& path);
    // Closes first. Holds a library that is already loaded, never loading one;
    // a bare name matches a loaded library of that name.
    bool AttachLoaded(const std::string& path);
    void Close();

    bool IsLoaded() const { return handle_ != nullptr; }
    // Null when the library lacks the symbol or nothing is loaded.
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace platform
