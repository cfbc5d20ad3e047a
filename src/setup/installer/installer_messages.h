// The installer's messages and the store paths of the keys an install writes.
#pragma once

#include <string>

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/common/install_settings.h"

struct InstallContext;

// Store paths of the two keys the install writes.
std::string InstallKeyPath(const InstallSettings& settings);
std::string UninstallKeyPath(const InstallSettings& settings);

// Shows the message, or collects it while the install thread runs; always false.
bool ReportInstallError(InstallContext& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ShowInstallerMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int AskInstallerYesNo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message box captioned "Installer" over `owner` (none: no owner); gives the answer.
int ShowInstallerBox(DialogWindow* owner, const std::string& text, MessageButtons buttons);
// The main dialog while it is open (owner of the messages).
DialogWindow* InstallerMessageOwner();
void SetInstallerMessageOwner(DialogWindow* owner);
