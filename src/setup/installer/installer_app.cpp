#include <cstdarg>
#include <cstdio>

#include "base/sjis_literal.h"
#include "platform/registry_store.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_path.h"
#include "setup/installer/installer.h"
#include "setup/installer/main_dlg.h"

namespace {

DialogWindow* g_messageOwner = nullptr;

std::string FormatMessage(const char* format, va_list args)
{
    char buffer[16384];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

int ShowBox(DialogWindow* owner, const std::string& text, MessageButtons buttons)
{
    MessageRequest request;
    request.caption = "Installer";
    request.text = text;
    request.buttons = buttons;
    return GetDialogRunner().ShowMessage(owner, request);
}

}  // namespace

std::string InstallKeyPath(const InstallSettings& settings)
{
    return "HKEY_LOCAL_MACHINE\\" + PathRemoveSeparator(settings.registryKey);
}

std::string UninstallKeyPath(const InstallSettings& settings)
{
    return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelGame_" +
           PathFileNamePart(PathRemoveSeparator(settings.registryKey));
}

DialogWindow* InstallerMessageOwner()
{
    return g_messageOwner;
}

void SetInstallerMessageOwner(DialogWindow* owner)
{
    g_messageOwner = owner;
}

bool ReportInstallError(InstallContext& context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    if (context.threadRunning) {
        context.errorText.Append(text);
    } else {
        ShowBox(context.owner, text, MessageButtons::Ok);
    }
    return false;
}

void ShowInstallerMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    ShowBox(g_messageOwner, text, MessageButtons::Ok);
}

int AskInstallerYesNo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    return ShowBox(g_messageOwner, text, MessageButtons::YesNo);
}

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
