// The uninstaller: Installer started under the uninstaller's name inside an
// install folder, or with "--uninstall FOLDER".
#include "setup/installer/uninstaller.h"

#include "base/sjis_literal.h"
#include "platform/setup/host/rooted_folder.h"
#include "setup/common/install_settings.h"
#include "setup/common/setup_path.h"
#include "setup/installer/install_registration.h"
#include "setup/installer/installer_messages.h"

namespace {

int Ask(const std::string& text)
{
    return ShowInstallerBox(nullptr, text, MessageButtons::YesNo);
}

void Tell(const std::string& text)
{
    ShowInstallerBox(nullptr, text, MessageButtons::Ok);
}

// Drops a trailing ".exe" in any letter case. A name of four characters or fewer is returned
// whole, so ".exe" alone does not become an empty name.
std::string WithoutExe(const std::string& path)
{
    if (path.size() > 4 && PathLowerAscii(path.substr(path.size() - 4)) == ".exe") {
        return path.substr(0, path.size() - 4);
    }
    return path;
}

}  // namespace

std::string FindInstallOfUninstaller(const std::string& programPath)
{
    // Both sides of the comparison below are stripped and lowered in the same way, so
    // "Uninstall.EXE" started by the user still matches "Uninstall" or "uninstall.exe" in the
    // settings.
    std::string program = PathLowerAscii(WithoutExe(programPath));
    // Climbs from the program's own folder towards the root, since the settings may name an
    // uninstaller in a subfolder of the install. An empty part or a lone separator ends the climb.
    for (std::string folder = PathFolderPart(programPath); !folder.empty() && folder != "\\";
         folder = PathFolderPart(folder)) {
        InstallSettings settings;
        std::string settingsPath = PathJoin(folder, "InstallInfo\\Installer.ini");
        if (IsExistingFile(settingsPath) && ReadInstallSettings(settings, settingsPath) &&
            !settings.uninstallerProgram.empty() &&
            PathLowerAscii(WithoutExe(PathJoin(folder, settings.uninstallerProgram))) == program) {
            return folder;
        }
    }
    return {};
}

bool RunUninstall(const std::string& installFolder)
{
    std::string folder = PathRemoveSeparator(installFolder);
    InstallSettings settings;
    std::string settingsPath = PathJoin(folder, "InstallInfo\\Installer.ini");
    if (!ReadInstallSettings(settings, settingsPath)) {
        Tell("インストーラ設定ファイルの読み込みに失敗しました\n\n【 "_sj + EngineToShownPath(settingsPath) +
             " 】が存在しません"_sj);
        return false;
    }
    platform::RootedFolder root;
    InstallJournal journal;
    // The journal is read before the question is asked, so a folder that cannot be undone is
    // reported without the user having agreed to anything.
    if (!root.Open(folder) || !journal.Load(root)) {
        Tell("アンインストール情報【 "_sj + EngineToShownPath(PathJoin(folder, InstallJournal::kFileName)) +
             " 】\nの読み込みに失敗しました"_sj);
        return false;
    }
    if (Ask("【 "_sj + settings.gameName + " 】\nをアンインストールしますか？"_sj) != kAnswerYes) {
        return false;
    }
    // The settings were read into memory earlier, so the messages below can still name the game
    // after its files are gone.
    std::vector<std::string> left = UndoInstall(journal, folder, settings);
    if (!left.empty()) {
        std::string list;
        for (const std::string& what : left) {
            list += "\n" + what;
        }
        Tell("【 "_sj + settings.gameName +
             " 】\nのアンインストール中に、次のものを削除できませんでした\n"_sj + list);
        return false;
    }
    // A folder that still exists is not a failure: UndoInstall reported nothing left over, so the
    // user is told of the remaining files and the result is still true.
    if (IsExistingFolder(folder)) {
        Tell("【 "_sj + settings.gameName +
             " 】\nのアンインストールが完了しました\n\nインストールフォルダ【 "_sj +
             EngineToShownPath(folder) + " 】\nには、インストール後に作られたファイルが残っています"_sj);
    } else {
        Tell("【 "_sj + settings.gameName + " 】\nのアンインストールが完了しました"_sj);
    }
    return true;
}
