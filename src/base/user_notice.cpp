#include "base/user_notice.h"

#include <atomic>
#include <mutex>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "platform/gtk_host.h"
#include "platform/message_box.h"

namespace usernotice {

namespace {

std::atomic<bool> g_consoleMode{false};
std::atomic<std::uint64_t> g_ownerWindow{0};

struct GameName {
    std::mutex lock;
    std::string name;
};

GameName& Name()
{
    static GameName name;
    return name;
}

// In console mode, and whenever no box can be put in front of a person, the
// notice becomes framed debug text, so an unattended run never waits.
void Frame(const char* start, const std::string& text, const char* extra, const char* end)
{
    common::DebugOutputLine(start);
    common::DebugOutputLine(text);
    if (extra != nullptr) {
        common::DebugOutputLine(extra);
    }
    common::DebugOutputLine(end);
}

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
    return answer == platform::kMessageBoxCancel ? kIdCancel : kIdOk;
}

void ShowMessage(const std::string& text)
{
    if (Show(text, platform::MessageBoxButtons::Ok, false) == platform::kMessageBoxNotShown) {
        Frame(".============== usernotice::ShowMessage 出力開始"_sj, text, nullptr,
              ".============== usernotice::ShowMessage 出力終了"_sj);
    }
}

int CVMErrorDialog::Open(std::uint64_t moduleInstance, std::uint64_t owner,
                         std::vector<std::string>& callStackLines)
{
    instance = moduleInstance;
    callStack = std::move(callStackLines);
    callStackLines.clear();
    skipFromNowOn = false;

    int answer = platform::kMessageBoxNotShown;
    if (!IsConsoleMode()) {
        platform::MessageBoxRequest request;
        request.caption = "Ryn3VMｴﾗｰ"_sj;
        request.text = GetReportText();
        request.buttons =
            continueAllowed ? platform::MessageBoxButtons::OkCancel : platform::MessageBoxButtons::Cancel;
        request.topmost = true;
        request.owner = owner;
        request.okLabel = "続行"_sj;
        request.cancelLabel = "停止"_sj;
        request.cancelIsDefault = true;
        answer = platform::ShowMessageBox(request);
    }
    if (answer == platform::kMessageBoxNotShown) {
        common::DebugOutputLine(".============== CVMErrorDialog::Open 出力開始"_sj);
        common::DebugOutput(GetReportText() + "\n");
        common::DebugOutputLine(".============== CVMErrorDialog::Open 出力終了"_sj);
        result = 1;
    } else {
        result = answer == platform::kMessageBoxOk && continueAllowed ? 1 : 0;
    }
    return result;
}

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

int COpenWebDlg::Show(std::uint64_t owner)
{
    platform::MessageBoxRequest request;
    request.caption = title;
    request.text = question + "\n\n" + address;
    request.buttons = platform::MessageBoxButtons::OkCancel;
    request.owner = owner;
    request.okLabel = "O  K";
    request.cancelLabel = "ｷｬﾝｾﾙ"_sj;
    result = platform::ShowMessageBox(request) == platform::kMessageBoxOk ? 1 : 0;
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
    return game.name;
}

}  // namespace usernotice
