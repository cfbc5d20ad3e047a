// The main window's menus and the commands of its menus and accelerator keys:
// full screen, return to the title, screenshots, snapshots, reload, the manual
// and the version box.
#include "mainsystem/main_window.h"

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/system_objects.h"
#include "base/user_notice.h"
#include "mainsystem/screenshot.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

namespace mainwindow {

namespace {

using namespace platform;

// The %s takes the picture's host path in the form ShownHostPath gives it, not the engine path the
// file was saved under.
constexpr auto& kScreenshotSaved = "スクリーンショットを保存しました\n【 %s 】"_sj;
constexpr auto& kScreenshotFailed = "スクリーンショットの保存に失敗しました"_sj;
constexpr auto& kBmpFilter = "ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ (*.bmp)"_sj;
constexpr auto& kJpegFilter = "jpegﾌｧｲﾙ (*.jpg)"_sj;
constexpr auto& kSnapshotFilter = "セーブファイル (*.qsv)"_sj;
// This name ends with a separator because the proposed file name follows it directly; the snapshot
// one starts with a separator because it is appended to the game's save folder, and Snapshot adds
// the closing one.
constexpr char kScreenshotSaveFolder[] = "Screenshot\\";
constexpr char kSnapshotSaveFolder[] = "\\Snapshot";
constexpr char kManualPath[] = "Manual\\index.html";
// AddDebugMenu gives these three numbers to its items and OnCommand switches on them, so both must
// change together.
constexpr int kMenuCommandReload = 43011;
constexpr int kMenuCommandSnapshotSave = 43012;
constexpr int kMenuCommandSnapshotLoad = 43013;
// The plug-in at index i gets 40120 + i, so the third menu text sends 40122.
constexpr int kFirstPluginCommand = 40120;

}  // namespace

// Builds the three menus before anything can show them. The manual item is settled here from the
// path the system service gives; without that service the path is empty.
void CMainWindow::OnCreate()
{
    mainMenu_ = CMenu::MakeMainMenu();
    systemMenu_ = CMenu::MakeSystemMenu();
    panelSystemMenu_ = CMenu::MakePanelSystemMenu();
    if (!filesystem::FileExists(GetManualPath())) {
        mainMenu_->DisableManualItem();
    }
}

void CMainWindow::AddDebugMenu()
{
    // The debug items go into the pop-up of the bar's first title, so a bar that is missing, empty
    // or starts with a plain item is left as it is.
    if (!mainMenu_ || mainMenu_->Items().empty() || !mainMenu_->Items()[0].popup) {
        return;
    }
    CMenu& system = *mainMenu_->Items()[0].popup;
    // The positions count the entries just inserted: separator 3, reload 4, separator 5, snapshots
    // 6 and 7. What stood at 3 before ends up at 8, so the order of these calls matters.
    system.InsertSeparator(3);
    system.InsertItem(4, "リロード(&L)\tAlt+L"_sj, kMenuCommandReload);
    system.InsertSeparator(5);
    system.InsertItem(6, "スナップショット(&N)..."_sj, kMenuCommandSnapshotSave);
    system.InsertItem(7, "スナップショットの読み込み(&P)..."_sj, kMenuCommandSnapshotLoad);
    RefreshMenu();
}

void CMainWindow::LoadDebugPlugins(bool buildMenu, bool)
{
    if (!buildMenu || links_.plugins == nullptr || !mainMenu_) {
        return;
    }
    const std::vector<std::string> texts = links_.plugins->GetMenuTexts();
    if (texts.empty()) {
        return;
    }
    auto popup = std::make_shared<CMenu>();
    // At most ten plug-ins get an item, with commands 40120 to 40129. The index in GetMenuTexts is
    // what ties a command to its plug-in, so the texts keep their order.
    for (std::size_t i = 0; i < texts.size() && i < 10; ++i) {
        popup->InsertItem(-1, texts[i], kFirstPluginCommand + static_cast<int>(i));
    }
    mainMenu_->InsertSubMenu("デバッグプラグイン(&P)"_sj, popup);
    RefreshMenu();
}

// Accelerator and menu commands are separate sets of numbers, so the flag picks the switch and is
// passed on to the handler as well. Numbers unknown to both fall through to the handler, which is
// how the plug-in commands get out of the window.
void CMainWindow::OnCommand(int command, bool accelerator)
{
    if (accelerator) {
        switch (command) {
            case CAccelerator::kToggleFullScreen:
            case CAccelerator::kToggleFullScreenKey:
                // With the full-screen panel down the toggle does nothing, though the handler
                // below still hears of it.
                if (!IsFullScreenMenuOpen()) {
                    if (fullScreen_) {
                        LeaveFullScreen();
                    } else {
                        EnterFullScreen();
                    }
                }
                break;
            case CAccelerator::kReturnToTitle:
                ReturnToTitle();
                break;
            case CAccelerator::kSaveScreenshot:
                SaveScreenshot();
                break;
            case CAccelerator::kReload:
                Reload();
                break;
            default:
                break;
        }
    } else {
        switch (command) {
            case CMenu::kSaveScreenshot:
                SaveScreenshot();
                // The dialog may have moved the input method's windows.
                UpdateInputPlacement();
                break;
            case CMenu::kReturnToTitle:
                ReturnToTitle();
                break;
            case CMenu::kQuit:
                // Posted rather than carried out, so closing takes the same path as the window's
                // own close message once this call has returned. The return also keeps this
                // command from the handler.
                window_.PostMessage(WM_CLOSE, 0, 0);
                return;
            case CMenu::kManual:
                OpenManual();
                break;
            case CMenu::kVersion:
                ShowVersion();
                break;
            case kMenuCommandReload:
                Reload();
                break;
            case kMenuCommandSnapshotSave:
                Snapshot(true);
                break;
            case kMenuCommandSnapshotLoad:
                Snapshot(false);
                break;
            default:
                break;
        }
    }
    // Told of every command after the window's own part: the debug tools'
    // commands are carried out there.
    if (commandHandler_) {
        commandHandler_(command, accelerator);
    }
}

// Empty when the path service or its root is missing. Callers append folder names without adding a
// separator, so the root has to bring its own.
std::string CMainWindow::SaveRoot()
{
    auto* path = SystemInterface<IRynxPath>(IID_IRynxPath);
    return path != nullptr && path->GetSaveRoot() != nullptr ? path->GetSaveRoot() : "";
}

std::string CMainWindow::GetManualPath()
{
    auto* path = SystemInterface<IRynxPath>(IID_IRynxPath);
    if (path == nullptr || path->GetBaseFolder() == nullptr) {
        return "";
    }
    return common::AddSeparator(path->GetBaseFolder()) + kManualPath;
}

void CMainWindow::OpenManual()
{
    const std::string path = GetManualPath();
    // Checked again although OnCreate may have disabled the item, since the file can disappear
    // while the game runs.
    if (!path.empty() && filesystem::FileExists(path)) {
        openWeb_.OpenFile(path.c_str());
    }
}

void CMainWindow::ShowVersion()
{
    auto* ini = SystemInterface<IRyn0Ini2>(IID_IRyn0Ini2);
    if (ini == nullptr) {
        return;
    }
    // A non-null ini means mainSystem_ is set, because SystemInterface answers null without it.
    usernotice::ShowMessage(std::string(ini->GetGameName()) + "\r\n\r\nVersion " +
                            mainSystem_->GetVersionString());
}

bool CMainWindow::AskYesNo(const std::string& question)
{
    MessageBoxRequest request;
    request.caption = title_;
    request.text = question;
    request.buttons = MessageBoxButtons::OkCancel;
    request.icon = MessageBoxIcon::Question;
    request.owner = window_.Handle();
    request.okLabel = QuestionYesLabel();
    request.cancelLabel = QuestionNoLabel();
    // The box takes the focus from a full-screen window without its leaving
    // for another program.
    ownDialogShown_ = true;
    // Any answer other than OK counts as no.
    return ShowMessageBox(request) == kMessageBoxOk;
}

void CMainWindow::ReturnToTitle()
{
    // With the confirmation switched off the question is skipped and the return happens at once.
    if (setting_.confirmReturnToTitle && !AskYesNo(kReturnQuestion)) {
        return;
    }
    // The game's own hiding of the cursor is lifted before the restart is requested, and stays
    // untouched when the player answers no.
    hideCursorByGame_.Hide(false);
    if (mainSystem_ != nullptr) {
        mainSystem_->RequestRestart();
    }
}

void CMainWindow::Reload()
{
    // Outside development mode both the accelerator and the menu item end here without an event.
    if (IsDevelopmentMode() && links_.events != nullptr) {
        links_.events->PushEvent(kEventReload);
    }
}

// Paths are engine paths on the outside and host paths in the dialog; this converts both ways.
// False means cancelled, no dialog to ask, or a choice that has no engine path.
bool CMainWindow::ChooseFile(platform::FileDialogRequest request, const std::string& enginePath,
                             std::string& chosen, int* filterIndex)
{
    std::string host;
    // A path that cannot be converted only costs the dialog its starting place; it still opens.
    if (!enginePath.empty() && ToHostPath(enginePath, host)) {
        request.initialPath = host;
    }
    request.owner = window_.Handle();
    FileDialogAnswer answer;
    // Its focus changes are read only after it has closed.
    ownDialogShown_ = true;
    if (!links_.fileDialog || !links_.fileDialog(request, answer) || answer.path.empty()) {
        return false;
    }
    // Written only after a real choice, so on a cancel the caller's value stands.
    if (filterIndex != nullptr) {
        *filterIndex = answer.filterIndex;
    }
    return ToEnginePath(answer.path, chosen);
}

void CMainWindow::Snapshot(bool save)
{
    auto* ini = SystemInterface<IRyn0Ini2>(IID_IRyn0Ini2);
    const std::string folder =
        SaveRoot() + (ini != nullptr ? ini->GetSaveFolder() : "") + kSnapshotSaveFolder;
    platform::FileDialogRequest request;
    request.kind = save ? FileDialogKind::Save : FileDialogKind::Open;
    request.filters.push_back({kSnapshotFilter, "*.qsv"});
    std::string initial = folder + "\\";
    platform::HostLocalTime now;
    // Only saving proposes a name, made from the local time; loading, or a clock that fails, opens
    // on the bare folder.
    if (save && links_.localTime(now)) {
        initial += SnapshotFileName(now);
    }
    std::string chosen;
    if (!ChooseFile(request, initial, chosen) || links_.events == nullptr) {
        return;
    }
    // The program writes or reads the snapshot itself, by the name alone.
    if (links_.events->PushEvent(save ? kEventSnapshotSave : kEventSnapshotLoad)) {
        links_.events->PushTextEvent(common::GetFileName(chosen));
    }
}

// Wraps the real work so that the input method is restored on each of its early returns too.
void CMainWindow::SaveScreenshot()
{
    SaveScreenshotFile();
    // The save dialog may have moved the input method; give it the program's font and point again.
    input_.GetInputString().Reapply();
}

void CMainWindow::SaveScreenshotFile()
{
    CScreenshotFolderPath folderPath;
    folderPath.Load();
    // A remembered folder that has since been deleted falls back to the default one under the save
    // root.
    if (folderPath.folder.empty() || !filesystem::FolderExists(folderPath.folder)) {
        folderPath.folder = SaveRoot() + kScreenshotSaveFolder;
    }
    std::int32_t stored = 0;
    if (!ReadScreenshotSaveType(stored)) {
        stored = 0;
    }
    // The stored type is 0 for bmp and 1 for jpg, with a failed read taken as 0. Any other value
    // ends the command before a dialog opens.
    if (stored != 0 && stored != 1) {
        return;
    }
    platform::FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.filters = {{kBmpFilter, "*.bmp"}, {kJpegFilter, "*.jpg"}};
    // The dialog counts its types from 1, so a stored 1 preselects entry 2, the jpg filter.
    request.filterIndex = stored + 1;
    // Picking the other type changes the name's extension with it.
    request.nameForFilter = win32only::CSaveFileNameDlg::HostNameForFileType;
    platform::HostLocalTime now;
    links_.localTime(now);
    const std::string proposed =
        ScreenshotFileName(folderPath.folder, title_, now, stored == 1 ? "jpg" : "bmp");
    // The dialog opens in the folder it proposes, made when it is not there yet.
    filesystem::CreateFolderTree(common::RemoveTrailingSeparator(folderPath.folder));
    std::string chosen;
    int filterIndex = 0;
    if (!ChooseFile(request, proposed, chosen, &filterIndex)) {
        return;
    }
    // The chosen type decides the picture's format, whatever the name says.
    if (filterIndex != 1 && filterIndex != 2) {
        return;
    }
    const ScreenshotType type = filterIndex == 2 ? ScreenshotType::Jpeg : ScreenshotType::Bmp;
    // A name typed without an extension gets the type's, as the dialog's default.
    if (common::GetExtension(chosen).empty()) {
        // With the jpg type "shot" becomes "shot.jpg", while "shot.bmp" keeps its name and still
        // gets jpeg data.
        chosen += type == ScreenshotType::Jpeg ? ".jpg" : ".bmp";
    }
    // Taken after the dialog has closed, so the picture is the whole view as it stands then, not
    // as it was when the command came.
    common::CInterfacePtr<ISurface> picture =
        links_.capture ? links_.capture(0, 0, viewWidth_, viewHeight_)
                       : CaptureView(viewWidth_, viewHeight_, 0, 0, viewWidth_, viewHeight_);
    // A failed capture and a failed write give the same message, and neither changes the
    // remembered type or folder.
    if (!picture || !SaveSurface(*picture.Get(), type, chosen)) {
        usernotice::ShowMessage(kScreenshotFailed);
        return;
    }
    usernotice::ShowMessage(common::Format(kScreenshotSaved, ShownHostPath(chosen).c_str()));
    // The enum's number is what the next screenshot reads back and checks against 0 and 1.
    WriteScreenshotSaveType(static_cast<std::int32_t>(type));
    folderPath.folder = common::RemoveFileName(chosen);
    folderPath.Save();
}

// Writes a bmp whatever extension the path has, and reports failure only through its result, with
// no message box.
bool CMainWindow::SaveViewImage(const char* path, int x, int y, int width, int height)
{
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    // The link takes just the rectangle; CaptureView wants the view's size ahead of it.
    common::CInterfacePtr<ISurface> picture = links_.capture
                                                  ? links_.capture(x, y, width, height)
                                                  : CaptureView(viewWidth_, viewHeight_, x, y, width, height);
    return picture && SaveSurface(*picture.Get(), ScreenshotType::Bmp, path);
}

}  // namespace mainwindow
