// A folder under the temp folder that belongs to one benchmark process alone,
// removed with everything in it when the object goes: two runs side by side
// (or a run beside a test) never write over each other's files.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

class CScratchFolder {
public:
    // The folder is named "<stem>-XXXXXX" with the last part chosen by the system.
    explicit CScratchFolder(const std::string& stem);
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // False when the folder could not be made or has no engine name.
    bool IsValid() const { return !m_enginePath.empty(); }
    const std::filesystem::path& HostPath() const { return m_hostPath; }
    // The engine's name for the folder, ending in a backslash.
    const std::string& EnginePath() const { return m_enginePath; }

private:
    std::filesystem::path m_hostPath;
    std::string m_enginePath;
};

}  // namespace bench
