#include "setup/installer/installer_app.h"

#include "base/sjis_literal.h"
#include "platform/registry_store.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_path.h"
#include "setup/installer/installer_messages.h"
#include "setup/installer/main_dlg.h"

bool InstallerLoadSettings(InstallContext& context)
{
    context.settingsFilePath = PathJoin(GetCurrentFolder(), "Installer.ini");
    if (!IsExistingFile(context.settingsFilePath)) {
        platform::SetSetupCurrentFolder(PathFolderPart(platform::GetSetupProgramPath()));
        context.settingsFilePath = PathJoin(GetCurrentFolder(), "Installer.ini");
        if (!IsExistingFile(context.settingsFilePath)) {
            bool found = false;
            for (const std::string& medium : platform::GetSetupMediumRoots()) {
                std::string candidate = PathJoin(PathJoin(medium, "InstallSet"), "Installer.ini");
                if (IsExistingFile(candidate)) {
                    context.settingsFilePath = candidate;
                    platform::SetSetupCurrentFolder(PathFolderPart(candidate));
                    found = true;
                    break;
                }
            }
            if (!found) {
                return ReportInstallError(context, "インストーラ設定ファイルが見つかりませんでした"_sj);
            }
        }
    }
    if (!ReadInstallSettings(context.settings, context.settingsFilePath)) {
        return ReportInstallError(
            context, "インストーラ設定ファイルの読み込みに失敗しました\n\n【 %s 】が存在しません"_sj,
            EngineToShownPath(context.settingsFilePath).c_str());
    }
    // A name of the medium that no menu entry could start is refused before
    // the dialog offers to install it, naming it.
    if (const ShortcutEntry* shortcut =
            FindUnlaunchableShortcut(context.settings.gameFolderName, context.settings, true)) {
        return ReportInstallError(context, "%s",
                                  UnlaunchableShortcutMessage(context.settings, *shortcut).c_str());
    }
    context.fileListPath = PathJoin(GetCurrentFolder(), "InstallFiles.ini");
    if (!ReadInstallFileList(context.fileList, context.fileListPath)) {
        return ReportInstallError(
            context,
            "インストールファイル情報リストファイルの読み込みに失敗しました\n\n【 %s 】が存在しません"_sj,
            EngineToShownPath(context.fileListPath).c_str());
    }
    context.installFolder = PathJoin(GetProgramFilesFolder(), context.settings.makerName);
    return true;
}

bool InstallerRun()
{
    InstallContext context;
    if (!InstallerLoadSettings(context)) {
        return false;
    }
    if (!context.settings.registryKey.empty() &&
        platform::RegistryStore().KeyExists(InstallKeyPath(context.settings))) {
        return ReportInstallError(context, "【 %s 】\nは既にインストールされています"_sj,
                                  context.settings.gameName.c_str());
    }
    CMainDlg dialog(context);
    GetDialogRunner().RunModal(MainDialogTemplate(), dialog, nullptr);
    // Quitting is a success; a started install counts by its own result.
    return !dialog.InstallStarted() || dialog.InstallSucceeded();
}
