// The uninstaller: finds the install from the journal beside it, asks, undoes
// it and reports.
#pragma once

#include <string>

// True when the install was removed.
bool RunUninstall(const std::string& installFolder);
// The install folder of an uninstaller started from `programPath`; empty when none.
std::string FindInstallOfUninstaller(const std::string& programPath);
