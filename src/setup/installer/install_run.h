// One install run: asks about the folder, starts the install thread under the
// progress dialog, copies the files, writes the entries and rolls back on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/common/install_settings.h"
#include "setup/installer/install_context.h"

// Whether a program menu entry opens a manual; the completion message points to it only then.
bool MenuHasManual(const InstallSettings& settings);
bool RunInstall(DialogWindow& owner, InstallContext& context, bool desktopShortcuts,
                std::int32_t saveFolderMode);
bool StartInstall(bool desktopShortcuts, std::int32_t saveFolderMode, InstallContext& context,
                  DialogWindow* owner);
bool InstallThread(InstallContext& context);
bool WriteSaveFolderSetting(InstallContext& context, const std::string& relativeFolder);
bool CopyInstallFiles(const std::string& sourceRoot, InstallContext& context,
                      const std::vector<InstallFileEntry>& list);
// The destination is relative to the install folder.
bool CopyInstallFile(const std::string& source, InstallContext& context, const std::string& destination,
                     std::uint64_t expectedSize, std::uint32_t expectedCrc, std::uint64_t totalSize);
