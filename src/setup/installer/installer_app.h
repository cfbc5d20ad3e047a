// The installer program: reads the install settings and file list, refuses a
// second install of the same game and runs the main dialog.
#pragma once

#include "setup/installer/install_context.h"

bool InstallerRun();
bool InstallerLoadSettings(InstallContext& context);
