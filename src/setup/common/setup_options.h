// The command line the setup programs share:
//   PROGRAM [--headless] [--respond SCRIPT] [--uninstall FOLDER]
// With a display the dialogs are GTK windows (driven by the script when one
// is given); with --headless or without a display the script answers alone.
#pragma once

#include <memory>
#include <string>

#include "platform/setup/dialog/dialog_layer.h"

struct SetupOptions {
    bool headless = false;
    std::string script;           // host path
    std::string uninstallFolder;  // host path; Installer only
    bool uninstall = false;
};

// False (after saying why on standard error) on an argument it does not know.
bool ParseSetupOptions(int argc, char** argv, bool allowUninstall, SetupOptions& options);
// The runner the options ask for; null (after saying why) when the script cannot be read.
std::unique_ptr<DialogRunner> MakeSetupDialogRunner(const SetupOptions& options, const char* program);
