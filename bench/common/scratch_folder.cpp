/*
 * Makes a uniquely named folder under the system's temp folder and deletes it with all its
 * contents when the object goes. On a failure the constructor prints the reason and returns before
 * the engine path is set.
 */
#include "scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/host_fs.h"

namespace bench {

CScratchFolder::CScratchFolder(const std::string& stem)
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) {
        std::fprintf(stderr, "no temp folder: %s\n", error.message().c_str());
        return;
    }
    const std::string pattern = (temp / (stem + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder or fails, so a name another process holds is never taken.
    if (mkdtemp(name.data()) == nullptr) {
        std::perror(pattern.c_str());
        return;
    }
    m_hostPath = name.data();
    std::string engine;
    if (!platform::ToEnginePath(m_hostPath.string(), engine)) {
        std::fprintf(stderr, "%s has no engine name\n", m_hostPath.c_str());
        return;
    }
    // The closing backslash lets callers append a file name directly.
    m_enginePath = engine + "\\";
}

CScratchFolder::~CScratchFolder()
{
    if (!m_hostPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_hostPath, ignored);
    }
}

}  // namespace bench
