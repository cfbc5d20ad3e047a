#include "setup/sweeper/sweeper.h"

#include <string>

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
        platform::SetSetupCurrentFolder(PathFolderPart(platform::GetSetupProgramPath()));
        path = PathJoin(GetCurrentFolder(), "Installer.ini");
    }
    InstallSettings settings;
    if (!ReadInstallSettings(settings, path)) {
        Show("インストーラ設定ファイルの読み込みに失敗しました\n\n【 " + EngineToShownPath(path) +
                 " 】が存在しません",
             MessageIcon::Warning);
        return false;
    }
    if (settings.registryKey.empty()) {
        Show("レジストリ名が見つかりませんでした", MessageIcon::None);
        return true;
    }
    bool deleted = platform::RegistryStore().DeleteKey("HKEY_LOCAL_MACHINE\\" +
                                                       PathRemoveSeparator(settings.registryKey));
    Show(deleted ? "レジストリ情報を削除しました" : "レジストリ情報の削除に失敗しました", MessageIcon::None);
    return deleted;
}
