// Foyer: the menu of the install medium. It starts Installer, the installed
// game, its uninstaller or Sweeper.
#pragma once

#include <functional>
#include <string>

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/common/install_settings.h"
#include "setup/foyer/dib_surface.h"

DialogTemplate MenuDialogTemplate();

class CMenuDlg : public IDialogCallback {
public:
    std::intptr_t DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;

    const InstallSettings& Settings() const { return settings_; }
    CDIBSurface& Picture() { return picture_; }

private:
    friend bool FoyerInit(DialogWindow& window, CMenuDlg& dialog);
    friend void UpdateFoyerButtons(DialogWindow& window, CMenuDlg& dialog);
    void OnCommand(DialogWindow& window, int id);
    bool DrawPicture(const DrawItemTarget& target) const;

    CDIBSurface picture_;
    InstallSettings settings_;
};

bool FoyerInit(DialogWindow& window, CMenuDlg& dialog);
void UpdateFoyerButtons(DialogWindow& window, CMenuDlg& dialog);
// Starts the program ("X.exe" tried as "X" first) in its own folder.
bool FoyerLaunch(const std::string& program, const std::string& parameters);
bool ReadInstallPath(const InstallSettings& settings, std::string& folder);
// A 24-bit Windows bitmap, checked against its own length before any read.
bool LoadFoyerPicture(CDIBSurface& surface, const std::string& path);
bool DecodeFoyerPicture(CDIBSurface& surface, const std::vector<std::uint8_t>& file);

// Replaces the program starts (tests record them); an empty function restores them.
using FoyerLauncher =
    std::function<bool(const std::string& program, const std::string& parameters, const std::string& folder)>;
void SetFoyerLauncher(FoyerLauncher launcher);
