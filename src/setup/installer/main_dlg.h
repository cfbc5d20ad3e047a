// Installer's main dialog: the install folder, the desktop entries and the
// place of the save folder.
#pragma once

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/installer/install_context.h"

DialogTemplate MainDialogTemplate();

bool IsValidInstallFolder(const std::string& folder);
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
    bool FolderSuitsShortcuts() const;

    InstallContext& context_;
    DialogCheckButton desktop_;
    DialogCheckButton myDocuments_;
    DialogCheckButton appData_;
    DialogCheckButton installFolder_;
    bool started_ = false;
    bool succeeded_ = false;
};
