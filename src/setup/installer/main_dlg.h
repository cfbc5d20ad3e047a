// Installer's main dialog: the install folder, the desktop entries and the
// place of the save folder.
#pragma once

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/installer/install_context.h"

DialogTemplate MainDialogTemplate();

bool IsValidInstallFolder(const std::string& folder);
// The first shortcut (the menu's, then the desktop's when `desktop` is set)
// whose target below `folder` no desktop entry could start (see
// IsLaunchableShortcutTarget); null when every one can be started.
const ShortcutEntry* FindUnlaunchableShortcut(const std::string& folder, const InstallSettings& settings,
                                              bool desktop);
// The refusals of such a target, naming it: one the medium's own names make
// (a '%' in the game's folder or the target), and one the chosen folder makes.
std::string UnlaunchableShortcutMessage(const InstallSettings& settings, const ShortcutEntry& shortcut);
std::string UnlaunchableFolderMessage(const std::string& installFolder, const ShortcutEntry& shortcut);
bool ConfirmInstallDrive(DialogWindow& owner, const std::string& folder);
bool BrowseInstallFolder(DialogWindow& owner, const std::string& initial, std::string& chosen);

class CMainDlg : public IDialogCallback {
public:
    explicit CMainDlg(InstallContext& context) : context_(context) {}
    std::intptr_t DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;

    bool InstallStarted() const { return started_; }
    bool InstallSucceeded() const { return succeeded_; }

private:
    void OnStart(DialogWindow& window);

    InstallContext& context_;
    DialogCheckButton desktop_;
    DialogCheckButton myDocuments_;
    DialogCheckButton appData_;
    DialogCheckButton installFolder_;
    bool started_ = false;
    bool succeeded_ = false;
};
