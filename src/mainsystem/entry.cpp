#include "mainsystem/entry.h"

#include <cstdint>

#include "base/file.h"
#include "base/path_text.h"
#include "base/system_objects.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/main_system.h"
#include "mainsystem/process_values.h"

namespace mainsystem {

namespace {

constexpr std::uint64_t kInstance = 0;
constexpr std::uint64_t kPreviousInstance = 0;
constexpr int kShowNormal = 1;

// The folder of the running program; empty when it cannot be found.
std::string GetProgramFolder()
{
    filesystem::CFilePath module;
    if (!module.SetModulePath()) {
        return {};
    }
    return module.GetParent();
}

// The base folder is the current folder, unless only the program's folder holds
// the start-up settings.
void ChooseBaseFolder(const std::string& programFolder)
{
    std::string current;
    filesystem::GetCurrentFolder(current);
    filesystem::SetBaseFolder(common::RemoveTrailingSeparator(current));
    if (filesystem::GameFileExists(startup::CIniFile::kStartIniName) || programFolder.empty()) {
        return;
    }
    if (filesystem::FileExists(common::AddSeparator(programFolder) + startup::CIniFile::kStartIniName) &&
        filesystem::SetCurrentFolder(programFolder)) {
        filesystem::SetBaseFolder(common::RemoveTrailingSeparator(programFolder));
    }
}

// The patch library lies in the base folder, the game's own (found by its
// start-up settings); a folder of that name is not one.
bool PatchPresent(const win32only::CVeyraRunPatch& patch)
{
    const std::string& path = patch.GetPath();
    return !path.empty() && path[0] == '\\' &&
           (filesystem::FileExists(path) || filesystem::FileExists(common::ChangeExtension(path, ".so")));
}

}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        if (!line.empty()) {
            line += ' ';
        }
        const bool isSwitch =
            argument.size() >= 3 && (argument[0] == '-' || argument[0] == '/') && argument[2] == '=';
        const std::size_t valueStart = isSwitch ? 3 : 0;
        if (argument.find(' ', valueStart) != std::string::npos) {
            line += argument.substr(0, valueStart) + '"' + argument.substr(valueStart) + '"';
        } else {
            line += argument;
        }
    }
    return line;
}

int RunEntry(const std::string& commandLine)
{
    GetStartupText();
    const std::string programFolder = GetProgramFolder();
    ChooseBaseFolder(programFolder);

    // A patch that cannot take over (a Windows library, or one without its
    // entry point) leaves the run to the engine instead of ending it unseen.
    win32only::CVeyraRunPatch patch;
    int patchResult = 0;
    if (PatchPresent(patch) &&
        patch.TryRun(kInstance, kPreviousInstance, commandLine, kShowNormal, GetStartupText(), patchResult)) {
        return patchResult;
    }

    CMainSystem mainSystem;
    if (!mainSystem.Init(kInstance, commandLine)) {
        mainSystem.Terminate();
        return kStartupFailedExitCode;
    }
    return mainSystem.Run();
}

}  // namespace mainsystem
