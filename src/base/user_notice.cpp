/*
 * Shows notices to the player and falls back to debug text or a cautious answer when no box
 * appears. Error, ErrorOkCancel and ShowMessage go through Show, which reports "not shown" in
 * console mode without asking the platform; they then print the text in a frame. The two dialog
 * classes first try a full dialog and then a plain message box, and turn the outcome into 1 or 0.
 * Console mode, owner window and game name are shared by the whole process and read at the time of
 * each notice.
 */
#include "base/user_notice.h"

#include <atomic>
#include <mutex>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "platform/clipboard.h"
#include "platform/control_dialog.h"
#include "platform/gtk_host.h"
#include "platform/message_box.h"

namespace usernotice {

namespace {

std::atomic<bool> g_consoleMode{false};
std::atomic<std::uint64_t> g_ownerWindow{0};

// The name is a string and cannot be atomic like the two values above, so it carries its own
// mutex.
struct GameName {
    std::mutex lock;
    std::string name;
};

GameName& Name()
{
    // Built on the first call, so the name can be set or read even while other static objects are
    // still being constructed.
    static GameName name;
    return name;
}

// In console mode, and whenever no box can be put in front of a person, the
// notice becomes framed debug text, so an unattended run never waits.
void Frame(const char* start, const std::string& text, const char* extra, const char* end)
{
    common::DebugOutputLine(start);
    common::DebugOutputLine(text);
    // Extra is an optional line after the text; ErrorOkCancel uses it to record the answer it
    // forces.
    if (extra != nullptr) {
        common::DebugOutputLine(extra);
    }
    common::DebugOutputLine(end);
}

// Returns the platform's answer, or kMessageBoxNotShown, which callers must handle by printing the
// text themselves.
int Show(const std::string& text, platform::MessageBoxButtons buttons, bool topmost)
{
    if (IsConsoleMode()) {
        return platform::kMessageBoxNotShown;
    }
    platform::MessageBoxRequest request;
    request.caption = GetGameName();
    request.text = text;
    request.buttons = buttons;
    request.topmost = topmost;
    request.owner = GetOwnerWindow();
    return platform::ShowMessageBox(request);
}

}  // namespace

bool Error(const std::string& text)
{
    if (Show(text, platform::MessageBoxButtons::Ok, true) == platform::kMessageBoxNotShown) {
        Frame(".============== usernotice::Error 出力開始"_sj, text, nullptr,
              ".============== usernotice::Error 出力終了"_sj);
    }
    return false;
}

int ErrorOkCancel(const std::string& text)
{
    int answer = Show(text, platform::MessageBoxButtons::OkCancel, true);
    if (answer == platform::kMessageBoxNotShown) {
        Frame(".============== usernotice::ErrorOkCancel 出力開始"_sj, text,
              ".============== 強制的にIDOKを返します"_sj,
              ".============== usernotice::ErrorOkCancel 出力終了"_sj);
        return kIdOk;
    }
    // Only an explicit cancel counts as cancel; any other answer from a shown box becomes kIdOk.
    return answer == platform::kMessageBoxCancel ? kIdCancel : kIdOk;
}

void ShowMessage(const std::string& text)
{
    if (Show(text, platform::MessageBoxButtons::Ok, false) == platform::kMessageBoxNotShown) {
        Frame(".============== usernotice::ShowMessage 出力開始"_sj, text, nullptr,
              ".============== usernotice::ShowMessage 出力終了"_sj);
    }
}

// Tries three ways in turn: the dialog, a message box, then debug text. Each step runs only if the
// one before it could not be shown, and console mode goes straight to the text.
int CVMErrorDialog::Open(std::uint64_t moduleInstance, std::uint64_t owner,
                         std::vector<std::string>& callStackLines)
{
    instance = moduleInstance;
    callStack = std::move(callStackLines);
    // A moved-from vector has no guaranteed content, so the clear is what makes the caller's list
    // surely empty.
    callStackLines.clear();
    // Reset on each opening, so a tick from an earlier error does not carry over. Only the
    // dialog's continue command can set it; the box and the text leave it false.
    skipFromNowOn = false;

    int answer = platform::kDialogNotShown;
    if (!IsConsoleMode()) {
        platform::ControlDialog dialog = MakeDialog(owner != 0 ? owner : GetOwnerWindow());
        answer = platform::RunControlDialog(dialog);
        if (answer == platform::kDialogNotShown) {
            answer = AskWithBox(owner);
        }
    }
    if (answer == platform::kDialogNotShown) {
        common::DebugOutputLine(".============== CVMErrorDialog::Open 出力開始"_sj);
        common::DebugOutput(GetReportText() + "\n");
        common::DebugOutputLine(".============== CVMErrorDialog::Open 出力終了"_sj);
        answer = 1;
    }
    result = answer;
    return result;
}

// The command handler keeps a pointer to this object, so the returned dialog must not be used
// after the object is gone. Open runs it while the object is alive.
platform::ControlDialog CVMErrorDialog::MakeDialog(std::uint64_t owner)
{
    using platform::DialogControl;
    using platform::DialogControlKind;
    platform::ControlDialog dialog;
    dialog.caption = "Ryn3VMｴﾗｰ"_sj;
    dialog.width = 263;
    dialog.height = 165;
    dialog.closeBox = false;
    dialog.owner = owner;
    dialog.focus = kIdStop;
    // Cancelling counts as the stop command and so answers 0. Focus and the default button are on
    // stop as well, so continuing takes a deliberate choice.
    dialog.cancelCommand = kIdStop;

    DialogControl text = platform::MakeControl(kIdErrorText, DialogControlKind::Edit, 5, 5, 255, 50, message);
    text.multiLine = true;
    DialogControl title =
        platform::MakeControl(0, DialogControlKind::Label, 5, 60, 55, 8, "関数呼び出しｽﾀｯｸ"_sj);
    DialogControl list = platform::MakeControl(kIdCallStack, DialogControlKind::List, 5, 70, 155, 50);
    list.lines = callStack;
    DialogControl skip = platform::MakeControl(kIdSkip, DialogControlKind::CheckBox, 6, 126, 106, 10,
                                               "次回以降このｴﾗｰはｽｷｯﾌﾟする"_sj);
    DialogControl copy =
        platform::MakeControl(kIdCopy, DialogControlKind::Button, 102, 144, 65, 14, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"_sj);
    DialogControl goOn =
        platform::MakeControl(kIdContinue, DialogControlKind::Button, 172, 144, 40, 14, "続行"_sj);
    // The button stays visible but disabled when the program cannot go on, which leaves stop as
    // the only way out.
    goOn.enabled = continueAllowed;
    DialogControl stop =
        platform::MakeControl(kIdStop, DialogControlKind::Button, 217, 144, 40, 14, "停止"_sj);
    stop.isDefault = true;
    dialog.controls = {text, title, list, skip, copy, goOn, stop};

    dialog.onCommand = [this](int command, platform::ControlDialog& shown) {
        switch (command) {
            case kIdContinue:
                // The tick is read only here, so ticking it and then pressing stop leaves
                // skipFromNowOn false.
                skipFromNowOn = shown.IsChecked(kIdSkip);
                shown.End(1);
                break;
            case kIdStop:
                shown.End(0);
                break;
            case kIdCopy:
                // Does not end the dialog, so the person can copy the report and still choose.
                platform::SetClipboardText(GetReportText());
                break;
            default:
                break;
        }
    };
    return dialog;
}

// Where no dialog can be drawn but a box can: the report as the box's text.
int CVMErrorDialog::AskWithBox(std::uint64_t owner)
{
    platform::MessageBoxRequest request;
    request.caption = "Ryn3VMｴﾗｰ"_sj;
    request.text = GetReportText();
    // When continuing is not allowed the box has just the cancel button, which carries the stop
    // label set below.
    request.buttons =
        continueAllowed ? platform::MessageBoxButtons::OkCancel : platform::MessageBoxButtons::Cancel;
    request.topmost = true;
    request.owner = owner;
    request.okLabel = "続行"_sj;
    request.cancelLabel = "停止"_sj;
    request.cancelIsDefault = true;
    const int answer = platform::ShowMessageBox(request);
    if (answer == platform::kMessageBoxNotShown) {
        // Translates the box's "not shown" into the dialog's value, which is the one Open tests
        // before it prints the report.
        return platform::kDialogNotShown;
    }
    // The condition groups as (OK and continueAllowed) ? 1 : 0, so closing the box in some other
    // way means stop.
    return answer == platform::kMessageBoxOk && continueAllowed ? 1 : 0;
}

// Lines "a" and "b" give the heading followed by "a\nb\n"; an empty stack gives the heading alone.
std::string CVMErrorDialog::GetCallStackText() const
{
    std::string text = "関数呼び出しスタック:\n"_sj;
    for (const std::string& line : callStack) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string CVMErrorDialog::GetReportText() const
{
    return message + "\n\n" + GetCallStackText();
}

// Asks with a dialog and, if that cannot be shown, with a message box. The result is 1 only for a
// definite OK, so a cancel or an unshown box gives 0.
int COpenWebDlg::Show(std::uint64_t owner)
{
    using platform::DialogControl;
    using platform::DialogControlKind;
    platform::ControlDialog dialog;
    dialog.caption = title;
    dialog.width = 330;
    dialog.height = 83;
    dialog.owner = owner != 0 ? owner : GetOwnerWindow();
    dialog.focus = kIdAddress;
    dialog.cancelCommand = kIdCancel;
    DialogControl shownAddress =
        platform::MakeControl(kIdAddress, DialogControlKind::Edit, 6, 6, 318, 30, address);
    DialogControl shownQuestion = platform::MakeControl(0, DialogControlKind::Label, 6, 48, 318, 8, question);
    DialogControl ok = platform::MakeControl(kIdOk, DialogControlKind::Button, 144, 60, 50, 18, "O  K");
    ok.isDefault = true;
    DialogControl cancel =
        platform::MakeControl(kIdCancel, DialogControlKind::Button, 199, 60, 50, 18, "ｷｬﾝｾﾙ"_sj);
    DialogControl copy = platform::MakeControl(kIdCopyAddress, DialogControlKind::Button, 253, 60, 72, 18,
                                               "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"_sj);
    dialog.controls = {shownAddress, shownQuestion, ok, cancel, copy};
    dialog.onCommand = [this](int command, platform::ControlDialog& shown) {
        if (command == kIdOk) {
            shown.End(1);
        } else if (command == kIdCancel) {
            shown.End(0);
        } else if (command == kIdCopyAddress) {
            // Copies the address member, not the edit field's current content, and keeps the
            // dialog open.
            platform::SetClipboardText(address);
        }
    };
    int answer = platform::RunControlDialog(dialog);
    if (answer == platform::kDialogNotShown) {
        platform::MessageBoxRequest request;
        request.caption = title;
        // The box has no field for the address, so it is placed under the question for the person
        // to see what would be opened.
        request.text = question + "\n\n" + address;
        request.buttons = platform::MessageBoxButtons::OkCancel;
        request.owner = dialog.owner;
        request.okLabel = "O  K";
        request.cancelLabel = "ｷｬﾝｾﾙ"_sj;
        // An unshown box is not an OK and therefore gives 0, unlike ErrorOkCancel, which assumes
        // consent.
        answer = platform::ShowMessageBox(request) == platform::kMessageBoxOk ? 1 : 0;
    }
    // Reduces whatever the dialog returned to 0 or 1, so callers need not know the platform's
    // values.
    result = answer == 1 ? 1 : 0;
    return result;
}

void SetConsoleMode(bool console)
{
    g_consoleMode.store(console);
}

bool IsConsoleMode()
{
    return g_consoleMode.load();
}

void SetOwnerWindow(std::uint64_t window)
{
    g_ownerWindow.store(window);
    // Every box and dialog of the engine belongs to this window.
    platform::SetDefaultDialogOwner(window);
}

std::uint64_t GetOwnerWindow()
{
    return g_ownerWindow.load();
}

void SetGameName(const std::string& name)
{
    GameName& game = Name();
    std::lock_guard guard(game.lock);
    game.name = name;
}

std::string GetGameName()
{
    GameName& game = Name();
    std::lock_guard guard(game.lock);
    // Returns a copy made under the lock, so the caller's text stays valid if another thread sets
    // a new name.
    return game.name;
}

}  // namespace usernotice
