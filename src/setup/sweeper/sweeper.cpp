/*
 * Reads Installer.ini from the current folder or, failing that, from the program's folder, and
 * deletes the registry key it names under HKEY_LOCAL_MACHINE. Each outcome is shown in a message
 * box through the current dialog runner, so that runner must be set before SweeperRun is called.
 */
#include "setup/sweeper/sweeper.h"

#include <string>

#include "base/sjis_literal.h"
#include "platform/registry_store.h"
#include "platform/setup/dialog/dialog_layer.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/install_settings.h"
#include "setup/common/setup_path.h"

namespace {

void Show(const std::string& text, MessageIcon icon)
{
    MessageRequest request;
    request.caption = "Sweeper";
    request.text = text;
    request.icon = icon;
    GetDialogRunner().ShowMessage(nullptr, request);
}

}  // namespace

bool SweeperRun()
{
    std::string path = PathJoin(GetCurrentFolder(), "Installer.ini");
    if (!IsExistingFile(path)) {
        // This moves the current folder of the whole process, and the path is rebuilt from it. If
        // the file is missing here too, the read below fails and the message names this second
        // path.
        platform::SetSetupCurrentFolder(PathFolderPart(platform::GetSetupProgramPath()));
        path = PathJoin(GetCurrentFolder(), "Installer.ini");
    }
    InstallSettings settings;
    if (!ReadInstallSettings(settings, path)) {
        Show("インストーラ設定ファイルの読み込みに失敗しました\n\n【 "_sj + EngineToShownPath(path) +
                 " 】が存在しません"_sj,
             MessageIcon::Warning);
        return false;
    }
    if (settings.registryKey.empty()) {
        Show("レジストリ名が見つかりませんでした"_sj, MessageIcon::None);
        return true;
    }
    bool deleted = platform::RegistryStore().DeleteKey("HKEY_LOCAL_MACHINE\\" +
                                                       PathRemoveSeparator(settings.registryKey));
    Show(deleted ? "レジストリ情報を削除しました"_sj : "レジストリ情報の削除に失敗しました"_sj,
         MessageIcon::None);
    return deleted;
}
