// The install settings file "Installer.ini" and the file list "InstallFiles.ini".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShortcutEntry {
    std::string target;  // relative to the install folder
    std::string name;    // file name of the shortcut, without extension
};

struct InstallSettings {
    std::string gameName;
    std::string registryKey;
    std::string makerName;
    std::string makerMenuName;
    std::string gameFolderName;
    std::string gameProgram;
    std::string uninstallerProgram;
    std::vector<ShortcutEntry> menuShortcuts;
    std::vector<ShortcutEntry> desktopShortcuts;
};

struct InstallFileEntry {
    std::string path;        // relative, the same below the source and the install folder
    std::uint64_t size = 0;  // bytes
    std::uint32_t crc = 0;   // CRC-32 of the contents; 0: not checked
};

// Larger settings files are not read.
inline constexpr std::uint64_t kMaxSettingsFileSize = 16u << 20;

// False when the file cannot be opened or read whole; an empty file is true.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data);

// Every name that becomes part of a path is checked: a value that would leave
// its folder fails the read like a syntax error.
bool ReadInstallSettings(InstallSettings& settings, const std::string& path);
bool ParseInstallSettings(InstallSettings& settings, std::vector<std::uint8_t> data);
bool ReadInstallFileList(std::vector<InstallFileEntry>& list, const std::string& path);
bool ParseInstallFileList(std::vector<InstallFileEntry>& list, std::vector<std::uint8_t> data);
