// The progress dialog shown while the install thread copies.
#pragma once

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/installer/install_context.h"

DialogTemplate ProgressDialogTemplate();

class CProgressDlg : public IDialogCallback {
public:
    // Only the address of context is kept, so the InstallContext must outlive this dialog and may
    // not be a temporary that dies before DialogProc runs.
    explicit CProgressDlg(InstallContext& context) : context_(&context) {}
    std::intptr_t DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;

private:
    void Stop();

    InstallContext* context_;
};
