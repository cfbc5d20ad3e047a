/*
 * Finds the root for saves in two steps: Load reduces a small binary file to a mode, and
 * MakeSaveRoot turns a mode into a folder path.
 */
#include "mainsystem/save_folder_setting.h"

#include "base/file.h"
#include "base/path_text.h"

namespace mainsystem {

CSaveFolderSetting::Mode CSaveFolderSetting::Load()
{
    if (!filesystem::GameFileExists(kFileName)) {
        return kDocuments;
    }
    filesystem::CFile file;
    if (!file.OpenGameFile(kFileName)) {
        return kDocuments;
    }
    std::string signature;
    std::uint32_t reserved = 0;
    std::uint32_t mode = 0;
    // Reads in file order: four signature bytes, a zero, then the mode. The mode is unsigned, so
    // the one comparison with 2 covers its whole range before the cast.
    if (!file.ReadFixedString(signature, 4) || signature != kSignature || !file.ReadInt32(reserved) ||
        reserved != 0 || !file.ReadInt32(mode) || mode > kBaseFolder) {
        return kDocuments;
    }
    return static_cast<Mode>(mode);
}

std::string CSaveFolderSetting::MakeSaveRoot(Mode mode, const std::string& gameName)
{
    if (mode == kBaseFolder) {
        return common::AddSeparator(common::RemoveTrailingSeparator(filesystem::GetBaseFolder()));
    }
    filesystem::CFilePath path;
    if (mode == kAppData) {
        path.SetAppData();
    } else {
        path.SetMyDocuments();
    }
    path.AddSeparator();
    path.path += kVendorFolder;
    path.AddSeparator();
    path.path += gameName;
    return common::AddSeparator(path.path);
}

}  // namespace mainsystem
