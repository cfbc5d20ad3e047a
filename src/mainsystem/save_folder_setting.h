// "InstallInfo\\SaveFolderSetting.ini", written by Installer: where the save root lies.
#pragma once

#include <cstdint>
#include <string>

namespace mainsystem {

class CSaveFolderSetting {
public:
    static constexpr char kFileName[] = "InstallInfo\\SaveFolderSetting.ini";
    static constexpr char kSignature[] = "SFSF";
    static constexpr char kVendorFolder[] = "Corvel";

    enum Mode : std::uint32_t {
        kDocuments = 0,
        kAppData = 1,
        kBaseFolder = 2,
    };

    virtual ~CSaveFolderSetting() = default;

    // Reads the file in the base folder; a missing, unreadable or invalid file
    // gives kDocuments.
    Mode Load();
    // The save root for the mode, ending with a separator: the documents or the
    // roaming application-data folder followed by "Corvel" and the game name, or
    // the base folder.
    static std::string MakeSaveRoot(Mode mode, const std::string& gameName);
};

}  // namespace mainsystem
