#include "setup/installer/main_dlg.h"

#include "base/sjis_literal.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_path.h"
#include "setup/installer/install_run.h"
#include "setup/installer/installer_messages.h"

namespace {

// Folder names longer than the host allows are refused, never cut.
constexpr std::size_t kMaxFolderText = 4095;

std::string ReadFolderEdit(DialogWindow& window)
{
    std::string shown = window.GetItemText(1001);
    if (shown.size() > kMaxFolderText) {
        return {};
    }
    return PathRemoveSeparator(ShownToEnginePath(shown));
}

}  // namespace

DialogTemplate MainDialogTemplate()
{
    DialogTemplate dialog;
    dialog.caption = "Installer";
    dialog.width = 320;
    dialog.height = 151;
    dialog.fontPoints = 9;
    dialog.controls = {
        {0, ControlKind::Label, "インストールするフォルダ :"_sj, 7, 7, 200, 10},
        {1001, ControlKind::Edit, "", 7, 20, 278, 14},
        {1002, ControlKind::Button, "..", 289, 20, 24, 14},
        {1003, ControlKind::CheckBox, "デスクトップにショートカットを作成する"_sj, 7, 40, 300, 12},
        {0, ControlKind::GroupBox, "セーブフォルダの場所"_sj, 7, 56, 306, 60},
        {1006, ControlKind::RadioButton, "マイドキュメントフォルダ"_sj, 15, 68, 280, 12},
        {1007, ControlKind::RadioButton, "アプリケーションデータフォルダ"_sj, 15, 82, 280, 12},
        {1008, ControlKind::RadioButton, "インストールフォルダ"_sj, 15, 96, 280, 12},
        {1004, ControlKind::Button, "インストールを始める(&S)"_sj, 120, 128, 110, 16},
        {1005, ControlKind::Button, "終了(&Q)"_sj, 236, 128, 77, 16},
    };
    return dialog;
}

bool IsValidInstallFolder(const std::string& folder)
{
    if (folder.empty() || folder.size() <= 1 || folder[0] != '\\') {
        return false;
    }
    bool previousSeparator = false;
    bool ok = true;
    for (std::size_t at = 0; at < folder.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(folder[at]);
        if (((c >= 0x81 && c <= 0x9F) || c >= 0xE0) && at + 1 < folder.size()) {
            previousSeparator = false;
            ++at;
            continue;
        }
        bool separator = c == '\\';
        if (separator && previousSeparator) {
            ok = false;
        }
        // Hidden folders are where this system keeps per-user data, so only
        // the components "." and ".." are refused.
        if (c == '.' && previousSeparator) {
            std::size_t end = folder.find('\\', at);
            std::string component =
                folder.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (component == "." || component == "..") {
                ok = false;
            }
        }
        if (c < 0x20 || c == 0x7F) {
            ok = false;
        }
        previousSeparator = separator;
    }
    if (!ok) {
        return false;
    }
    for (const std::string& system : GetWindowsFolders()) {
        if (PathIsWithin(folder, system)) {
            return false;
        }
    }
    return true;
}

bool ConfirmInstallDrive(DialogWindow& owner, const std::string& folder)
{
    if (platform::IsOnHomeFileSystem(folder)) {
        return true;
    }
    MessageRequest request;
    request.caption = "Installer";
    request.text =
        "インストール先がポータブルHDDなどの場合、接続状況により\nドライブ文字が変わることがあり、\nアンイン"_sj
        "ストールやアップ"_sj
        "デートが出来なくなる可能性があります\n\nこのままインストールを進めてもいいですか？"_sj;
    request.buttons = MessageButtons::YesNo;
    request.icon = MessageIcon::Warning;
    return GetDialogRunner().ShowMessage(&owner, request) == kAnswerYes;
}

bool BrowseInstallFolder(DialogWindow& owner, const std::string& initial, std::string& chosen)
{
    return GetDialogRunner().BrowseFolder(&owner, "インストールするフォルダを選択して下さい"_sj, initial,
                                          chosen);
}

const ShortcutEntry* FindUnlaunchableShortcut(const std::string& folder, const InstallSettings& settings,
                                              bool desktop)
{
    const auto find = [&folder](const std::vector<ShortcutEntry>& shortcuts) -> const ShortcutEntry* {
        for (const ShortcutEntry& entry : shortcuts) {
            if (!IsLaunchableShortcutTarget(folder, entry.target)) {
                return &entry;
            }
        }
        return nullptr;
    };
    const ShortcutEntry* found = find(settings.menuShortcuts);
    return found != nullptr || !desktop ? found : find(settings.desktopShortcuts);
}

std::string UnlaunchableShortcutMessage(const InstallSettings& settings, const ShortcutEntry& shortcut)
{
    const std::string installed = settings.gameFolderName.empty()
                                      ? shortcut.target
                                      : PathJoin(settings.gameFolderName, shortcut.target);
    return "ショートカットのリンク先名が不正です\n\n【 "_sj + EngineToShownPath(installed) +
           " 】\n\nリンク先に「=」と「%」の両方を含むプログラムは\nメニューやデスクトップから起動できません"_sj;
}

std::string UnlaunchableFolderMessage(const std::string& installFolder, const ShortcutEntry& shortcut)
{
    return "インストールフォルダ名が不正です\n\n【 "_sj + EngineToShownPath(installFolder) +
           " 】\n\n「%」を含むフォルダからは、リンク先に「=」を含むプログラム「"_sj +
           EngineToShownPath(shortcut.target) + "」を\nメニューやデスクトップから起動できません"_sj;
}

void CMainDlg::OnStart(DialogWindow& window)
{
    context_.installFolder = ReadFolderEdit(window);
    auto warn = [&](const std::string& text) {
        MessageRequest request;
        request.caption = "Installer";
        request.text = text;
        request.icon = MessageIcon::Warning;
        GetDialogRunner().ShowMessage(&window, request);
    };
    if (!IsValidInstallFolder(context_.installFolder)) {
        warn("インストールフォルダ名が不正です"_sj);
        return;
    }
    // The medium's names were checked at the start: a '%' here is the chosen folder's.
    if (const ShortcutEntry* shortcut =
            FindUnlaunchableShortcut(PathJoin(context_.installFolder, context_.settings.gameFolderName),
                                     context_.settings, desktop_.IsChecked())) {
        warn(UnlaunchableFolderMessage(context_.installFolder, *shortcut));
        return;
    }
    std::int32_t mode = 0;
    if (myDocuments_.IsChecked()) {
        mode = 0;
    } else if (appData_.IsChecked()) {
        mode = 1;
    } else if (installFolder_.IsChecked()) {
        mode = 2;
    }
    std::string programFiles = GetProgramFilesFolder();
    if (mode == 2 && !programFiles.empty() && PathIsWithin(context_.installFolder, programFiles)) {
        warn(
            "ProgramFilesフォルダ以下へインストールする場合は、\nインストールフォルダ以下にセーブフォルダは作"_sj
            "成できません。"_sj
            "\nそれ以外の場所に変更してください"_sj);
        return;
    }
    if (!ConfirmInstallDrive(window, context_.installFolder)) {
        return;
    }
    started_ = true;
    succeeded_ = RunInstall(window, context_, desktop_.IsChecked(), mode);
    SetInstallerMessageOwner(nullptr);
    window.End(0);
}

std::intptr_t CMainDlg::DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                                   std::intptr_t)
{
    switch (message) {
        case kDialogInit:
            SetInstallerMessageOwner(&window);
            window.SetItemText(1001, EngineToShownPath(context_.installFolder));
            desktop_ = {&window, 1003};
            myDocuments_ = {&window, 1006};
            appData_ = {&window, 1007};
            installFolder_ = {&window, 1008};
            window.SetChecked(1003, true);
            window.SetChecked(1006, true);
            window.SetFocusItem(1002);
            return 0;
        case kDialogCommand:
            switch (wParam) {
                case 1002: {
                    std::string chosen;
                    if (BrowseInstallFolder(window, window.GetItemText(1001), chosen)) {
                        std::string engine = PathRemoveSeparator(ShownToEnginePath(chosen));
                        if (!engine.empty()) {
                            context_.installFolder = engine;
                            window.SetItemText(1001, EngineToShownPath(engine));
                        }
                    }
                    return 1;
                }
                case 1004:
                    OnStart(window);
                    return 1;
                case 1005:
                    SetInstallerMessageOwner(nullptr);
                    window.End(0);
                    return 1;
                default:
                    return 0;
            }
        case kDialogClose:
            SetInstallerMessageOwner(nullptr);
            window.End(0);
            return 1;
        default:
            return 0;
    }
}
