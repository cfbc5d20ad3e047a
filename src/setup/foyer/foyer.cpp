/*
 * Runs the start menu of an install medium: it shows a picture and buttons that install, start or
 * uninstall the game. DialogProc receives the dialog's messages; the first one leads to FoyerInit,
 * which finds the medium, makes its root the current folder if needed, reads the settings and sets
 * the buttons. OnCommand later builds program paths from that folder or from the install path in
 * the registry store, and starts them through FoyerLaunch. A successful launch from a button
 * closes the menu, apart from the registry cleaner, after which it stays open.
 */
#include "setup/foyer/foyer.h"

#include <algorithm>
#include <cstring>

#include "base/sjis_literal.h"
#include "platform/registry_store.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_path.h"

namespace {

// While this is empty, FoyerLaunch uses the platform's own launch; once set, it takes over every
// launch of the menu.
FoyerLauncher g_launcher;

void Show(DialogWindow& window, const std::string& text)
{
    MessageRequest request;
    request.caption = "Foyer";
    request.text = text;
    GetDialogRunner().ShowMessage(&window, request);
}

// Little-endian, with no range check: the caller must make sure that four bytes exist at the
// offset. The bytes are widened to unsigned first, so shifting a high byte by 24 cannot overflow a
// signed int.
std::int32_t Read32(const std::vector<std::uint8_t>& file, std::size_t at)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
        static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24);
}

std::uint16_t Read16(const std::vector<std::uint8_t>& file, std::size_t at)
{
    return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}

// A picture file is small; a huge one is not Foyer's.
constexpr std::uint64_t kMaxPictureFile = 64u << 20;
// The 14-byte file header and the 40-byte info header of a BMP file.
constexpr std::size_t kPixelOffset = 54;

}  // namespace

void SetFoyerLauncher(FoyerLauncher launcher)
{
    g_launcher = std::move(launcher);
}

DialogTemplate MenuDialogTemplate()
{
    DialogTemplate dialog;
    dialog.caption = "Foyer";
    dialog.width = 282;
    dialog.height = 141;
    dialog.fontPoints = 12;
    // The numbers tie the controls to the code: OnCommand and UpdateFoyerButtons use 1001 to 1005,
    // and DialogProc draws 1006. A changed number has to change there too.
    dialog.controls = {
        {1006, ControlKind::Picture, "", 5, 5, 130, 130},
        {1001, ControlKind::Button, "ｲﾝｽﾄｰﾙ(&I)"_sj, 145, 8, 130, 20},
        {1002, ControlKind::Button, "ｹﾞｰﾑをはじめる(&R)"_sj, 145, 34, 130, 20},
        {1003, ControlKind::Button, "DirectXのｲﾝｽﾄｰﾙ(&D)"_sj, 145, 60, 130, 20},
        {1004, ControlKind::Button, "ｱﾝｲﾝｽﾄｰﾙ(&U)"_sj, 145, 86, 130, 20},
        {1005, ControlKind::Button, "終了(&Q)"_sj, 145, 112, 130, 20},
    };
    return dialog;
}

bool FoyerLaunch(const std::string& program, const std::string& parameters)
{
    // The name is resolved here, so callers may pass "X.exe" even where only "X" exists. The
    // parent folder is taken from the resolved path.
    std::string path = ResolveProgramPath(program);
    std::string folder = PathParent(path);
    if (g_launcher) {
        return g_launcher(path, parameters, folder);
    }
    std::vector<std::string> arguments;
    // The parameters are passed as one argument and are not split at spaces. An empty text gives
    // no argument at all, not an empty one.
    if (!parameters.empty()) {
        arguments.push_back(parameters);
    }
    return platform::LaunchSetupProgram(path, arguments, folder);
}

// Gives the folder the game was installed into, from the "InstallPath" value under the settings'
// key. The folder argument is changed only on success.
bool ReadInstallPath(const InstallSettings& settings, std::string& folder)
{
    if (settings.registryKey.empty()) {
        return false;
    }
    std::string text;
    // IsRegistryKey allows one trailing separator in the settings, so it is removed before the
    // lookup. A text of 2048 bytes or more is refused like a missing one.
    if (!platform::RegistryStore().GetString(
            "HKEY_LOCAL_MACHINE\\" + PathRemoveSeparator(settings.registryKey), "InstallPath", text) ||
        text.empty() || text.size() >= 2048) {
        return false;
    }
    folder = PathRemoveSeparator(text);
    return true;
}

// Accepts only uncompressed 24-bit BMP files with a 40-byte info header. The old picture is
// released first, so a refused file leaves the surface empty.
bool DecodeFoyerPicture(CDIBSurface& surface, const std::vector<std::uint8_t>& file)
{
    surface.Release();
    // The size is tested first because the header reads, here and below, rely on all 54 bytes
    // being there.
    if (file.size() < kPixelOffset || file[0] != 'B' || file[1] != 'M' || Read16(file, 28) != 24) {
        return false;
    }
    std::int32_t width = Read32(file, 18);
    std::int32_t height = Read32(file, 22);
    // Pixels right after the two headers, uncompressed, rows bottom-up.
    if (static_cast<std::uint32_t>(Read32(file, 10)) != kPixelOffset || Read32(file, 14) != 40 ||
        Read32(file, 30) != 0 || width <= 0 || height <= 0 || width > CDIBSurface::kMaxSide ||
        height > CDIBSurface::kMaxSide) {
        return false;
    }
    // File rows are padded to 4 bytes and surface rows to 16: at width 6 a row takes 20 bytes in
    // the file and 32 in the surface. The two strides must not be mixed in the copy below.
    std::uint64_t rowSize = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
    // The sum is 64-bit and both sides are already limited, so it cannot wrap. Bytes after the
    // last row are allowed.
    if (kPixelOffset + rowSize * static_cast<std::uint64_t>(height) > file.size()) {
        return false;
    }
    if (!surface.Create(width, height, 24)) {
        return false;
    }
    for (std::int32_t row = 0; row < height; ++row) {
        // Only the pixel bytes are copied; the padding of the surface keeps the zeros from Create.
        std::memcpy(surface.Pixels() + static_cast<std::size_t>(row) * surface.BytesPerRow(),
                    file.data() + kPixelOffset + static_cast<std::size_t>(row) * rowSize,
                    static_cast<std::size_t>(width) * 3);
    }
    return true;
}

bool LoadFoyerPicture(CDIBSurface& surface, const std::string& path)
{
    std::vector<std::uint8_t> file;
    if (!platform::ReadSetupFile(path, file, kMaxPictureFile)) {
        // DecodeFoyerPicture is not reached here, so the old picture has to be released
        // separately.
        surface.Release();
        return false;
    }
    return DecodeFoyerPicture(surface, file);
}

bool FoyerInit(DialogWindow& window, CMenuDlg& dialog)
{
    // The current folder is tried first. Only when it holds no settings file is the place of the
    // program itself used.
    std::string path = PathJoin(PathJoin(GetCurrentFolder(), "InstallSet"), "Installer.ini");
    if (!IsExistingFile(path)) {
        std::string own = PathFolderPart(platform::GetSetupProgramPath());
        // Foyer lies on the medium either at its root or inside "InstallSet" itself;
        // either way the medium's root becomes the current folder.
        if (!IsExistingFile(PathJoin(PathJoin(own, "InstallSet"), "Installer.ini")) &&
            IsExistingFile(PathJoin(own, "Installer.ini")) &&
            PathLowerAscii(PathFileNamePart(PathRemoveSeparator(own))) == "installset") {
            // For a program in "\cd\InstallSet" this gives "\cd". The test above ignores ASCII
            // case in the folder name.
            own = PathFolderPart(PathRemoveSeparator(own));
        }
        // Must come before the path is built again, since GetCurrentFolder supplies its start.
        // OnCommand depends on the same folder later. It is set even if no settings file was
        // found, and the read below then fails.
        platform::SetSetupCurrentFolder(own);
        path = PathJoin(PathJoin(GetCurrentFolder(), "InstallSet"), "Installer.ini");
    }
    if (!ReadInstallSettings(dialog.settings_, path)) {
        Show(window, "インストーラ設定ファイルの読み込みに失敗しました\n\n【 "_sj + EngineToShownPath(path) +
                         " 】が存在しません"_sj);
        // The dialog ends with -1 before the picture, caption and buttons are set up.
        window.End(-1);
        return false;
    }
    // The result is not needed: without a picture DrawPicture returns false and the menu works as
    // usual.
    LoadFoyerPicture(dialog.picture_, PathJoin(GetCurrentFolder(), "InstallSet\\Foyer.bmp"));
    window.SetCaption("『"_sj + dialog.settings_.gameName + "』スタートメニュー"_sj);
    UpdateFoyerButtons(window, dialog);
    return true;
}

// Sets the buttons from one question: does the game's key exist in the registry store? Install is
// enabled only without the key, start and uninstall only with it.
void UpdateFoyerButtons(DialogWindow& window, CMenuDlg& dialog)
{
    const std::string& key = dialog.settings_.registryKey;
    // Only the key is tested here, not the "InstallPath" value. OnCommand therefore still has to
    // handle a failing ReadInstallPath.
    bool installed = !key.empty() &&
                     platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE\\" + PathRemoveSeparator(key));
    window.EnableItem(1001, !installed);
    for (int id : {1002, 1004}) {
        // Without a registry key in the settings an installation could never be found, so both
        // buttons are hidden, not just disabled.
        window.ShowItem(id, !key.empty());
        window.EnableItem(id, installed);
    }
    // There is no DirectX setup to start on this system.
    window.EnableItem(1003, false);
    window.EnableItem(1005, true);
}

void CMenuDlg::OnCommand(DialogWindow& window, int id)
{
    std::string installFolder;
    switch (id) {
        case 1001: {
            std::string program = PathJoin(GetCurrentFolder(), "InstallSet\\Installer.exe");
            // Existence is tested on the resolved name, because FoyerLaunch will start that one.
            // When there is no Installer, the Updater is tried without a test of its own, and a
            // failed launch brings up the message.
            if (!IsExistingFile(ResolveProgramPath(program))) {
                program = PathJoin(GetCurrentFolder(), "InstallSet\\Updater.exe");
            }
            // The menu closes only after a successful launch; on failure it stays open for another
            // choice.
            if (FoyerLaunch(program, {})) {
                window.End(0);
            } else {
                Show(window, "インストーラの実行に失敗しました"_sj);
            }
            break;
        }
        case 1002: {
            if (!ReadInstallPath(settings_, installFolder)) {
                Show(window, "ゲームの実行に失敗しました"_sj);
                break;
            }
            std::string program = PathJoin(installFolder, settings_.gameProgram);
            // Tested before the launch so that a missing program gets its own message, apart from
            // one that cannot be started.
            if (!IsExistingFile(ResolveProgramPath(program))) {
                Show(window, "ゲームの実行ファイルが存在しません"_sj);
            } else if (FoyerLaunch(program, {})) {
                window.End(0);
            } else {
                Show(window, "ゲームの実行に失敗しました"_sj);
            }
            break;
        }
        case 1003:
            if (FoyerLaunch(PathJoin(GetCurrentFolder(), "InstallSet\\DirectX\\DXSETUP.exe"), {})) {
                window.End(0);
            } else {
                Show(window, "DirectXインストーラの実行に失敗しました"_sj);
            }
            break;
        case 1004: {
            if (!ReadInstallPath(settings_, installFolder)) {
                Show(window, "アンインストーラの実行に失敗しました"_sj);
                break;
            }
            std::string program = PathJoin(installFolder, settings_.uninstallerProgram);
            // With the uninstaller present, the case ends here whether or not it starts. The
            // question about the registry entries is only for a missing program.
            if (IsExistingFile(ResolveProgramPath(program))) {
                if (FoyerLaunch(program, {})) {
                    window.End(0);
                } else {
                    Show(window, "アンインストーラの実行に失敗しました"_sj);
                }
                break;
            }
            MessageRequest request;
            request.caption = "Foyer";
            request.text =
                "アンインストーラの実行ファイルが見つかりませんでした。\nレジストリ情報を削除しますか？"_sj;
            request.buttons = MessageButtons::YesNo;
            request.icon = MessageIcon::Warning;
            // The order matters: && starts the cleaner only after a yes. If that launch fails, the
            // buttons keep their state.
            if (GetDialogRunner().ShowMessage(&window, request) == kAnswerYes &&
                !FoyerLaunch(PathJoin(PathJoin(GetCurrentFolder(), "InstallSet"), "Sweeper.exe"), {})) {
                Show(window, "レジストリクリーナーの実行に失敗しました"_sj);
                break;
            }
            // The buttons are switched directly, without asking the registry store again as
            // UpdateFoyerButtons would.
            window.EnableItem(1001, true);
            for (int other : {1002, 1004}) {
                if (settings_.registryKey.empty()) {
                    window.ShowItem(other, false);
                } else {
                    window.EnableItem(other, false);
                }
            }
            break;
        }
        case 1005:
            window.End(0);
            break;
        default:
            break;
    }
}

// Copies the part of the picture that fits the control, starting at the top left, with no scaling.
// The source has 3 bytes per pixel, as DecodeFoyerPicture creates it, and the target 4. False
// means that nothing was drawn.
bool CMenuDlg::DrawPicture(const DrawItemTarget& target) const
{
    if (!picture_.HasBitmap() || target.pixels == nullptr) {
        return false;
    }
    int rows = std::min(target.height, picture_.Height());
    int columns = std::min(target.width, picture_.Width());
    for (int y = 0; y < rows; ++y) {
        // The surface keeps its rows bottom-up; the control's go top-down.
        const std::uint8_t* from =
            picture_.Pixels() + static_cast<std::size_t>(picture_.Height() - 1 - y) * picture_.BytesPerRow();
        std::uint8_t* to = target.pixels + static_cast<std::size_t>(y) * target.stride;
        for (int x = 0; x < columns; ++x) {
            // The colour bytes keep their B, G, R order; the fourth byte is set to opaque.
            to[x * 4] = from[x * 3];
            to[x * 4 + 1] = from[x * 3 + 1];
            to[x * 4 + 2] = from[x * 3 + 2];
            to[x * 4 + 3] = 0xFF;
        }
    }
    return true;
}

// Returns 1 for a message it handled and 0 otherwise. An init that failed gives 0 too, after
// FoyerInit has already ended the dialog.
std::intptr_t CMenuDlg::DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                                   std::intptr_t lParam)
{
    switch (message) {
        case kDialogInit:
            return FoyerInit(window, *this) ? 1 : 0;
        case kDialogCommand:
            // For a command, wParam carries the number of the control.
            OnCommand(window, static_cast<int>(wParam));
            return 1;
        case kDialogClose:
            picture_.Release();
            window.End(0);
            return 1;
        case kDialogDrawItem: {
            // For a draw request, lParam carries the address of the target. It is tested for null
            // before its id is read, and requests for controls other than the picture give 0.
            const auto* target = reinterpret_cast<const DrawItemTarget*>(lParam);
            return target != nullptr && target->id == 1006 && DrawPicture(*target) ? 1 : 0;
        }
        default:
            return 0;
    }
}
