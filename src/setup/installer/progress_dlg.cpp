#include "setup/installer/progress_dlg.h"

#include <cstdio>

#include "base/sjis_literal.h"
#include "setup/common/setup_path.h"

DialogTemplate ProgressDialogTemplate()
{
    DialogTemplate dialog;
    dialog.caption = "インストール中 - Installer"_sj;
    dialog.width = 312;
    dialog.height = 96;
    dialog.fontPoints = 9;
    dialog.controls = {
        {0, ControlKind::Label, "コピー先 :"_sj, 7, 7, 60, 10},
        {1001, ControlKind::ReadOnlyEdit, "", 7, 19, 298, 13},
        {1005, ControlKind::ProgressBar, "", 7, 38, 240, 10},
        {1007, ControlKind::Label, "ファイル   0%"_sj, 252, 38, 56, 10},
        {1006, ControlKind::ProgressBar, "", 7, 54, 240, 10},
        {1008, ControlKind::Label, "トータル   0%"_sj, 252, 54, 56, 10},
        {1002, ControlKind::Button, "中 止"_sj, 130, 74, 50, 16},
    };
    return dialog;
}

void CProgressDlg::Stop()
{
    if (context_->threadRunning) {
        context_->stopRequested = true;
        if (context_->installThread.joinable()) {
            context_->installThread.join();
        }
    }
}

std::intptr_t CProgressDlg::DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                                       std::intptr_t)
{
    switch (message) {
        case kDialogInit: {
            window.StartTimer(1, 500);
            window.SetFocusItem(1005);
            // The destination shows from the start, not only from the first
            // tick: the folder until the first file is under way.
            const std::string file = context_ != nullptr ? context_->currentFile.Get() : std::string();
            window.SetItemText(1001, !file.empty() || context_ == nullptr
                                         ? file
                                         : EngineToShownPath(context_->installFolder));
            return 0;
        }
        case kDialogTimer: {
            if (context_ == nullptr) {
                return 1;
            }
            int file = context_->filePercent;
            int total = context_->totalPercent;
            char text[64];
            window.SetItemText(1001, context_->currentFile.Get());
            window.SetProgress(1005, file);
            window.SetProgress(1006, total);
            std::snprintf(text, sizeof(text), "ファイル %3d%%"_sj, file);
            window.SetItemText(1007, text);
            std::snprintf(text, sizeof(text), "トータル %3d%%"_sj, total);
            window.SetItemText(1008, text);
            if (!context_->threadRunning) {
                context_ = nullptr;
                window.StopTimer(1);
                window.End(0);
            }
            return 1;
        }
        case kDialogCommand:
            if (wParam == 1002 && context_ != nullptr) {
                Stop();
            }
            return 1;
        case kDialogClose:
            if (context_ != nullptr) {
                Stop();
                context_ = nullptr;
                window.StopTimer(1);
                window.End(0);
            }
            return 1;
        default:
            return 0;
    }
}
