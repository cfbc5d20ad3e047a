#include "base/user_notice.h"

#include <atomic>
#include <mutex>

#include "base/debug_output.h"
#include "platform/message_box.h"

namespace usernotice {

namespace {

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
    if (common::IsConsoleMode()) {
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
        Frame(".============== usernotice::Error 出力開始", text, nullptr,
              ".============== usernotice::Error 出力終了");
    }
    return false;
}

int ErrorOkCancel(const std::string& text)
{
    int answer = Show(text, platform::MessageBoxButtons::OkCancel, true);
    if (answer == platform::kMessageBoxNotShown) {
        Frame(".============== usernotice::ErrorOkCancel 出力開始", text,
              ".============== 強制的にIDOKを返します", ".============== usernotice::ErrorOkCancel 出力終了");
        return kIdOk;
    }
    return answer == platform::kMessageBoxCancel ? kIdCancel : kIdOk;
}

void ShowMessage(const std::string& text)
{
    if (Show(text, platform::MessageBoxButtons::Ok, false) == platform::kMessageBoxNotShown) {
        Frame(".============== usernotice::ShowMessage 出力開始", text, nullptr,
              ".============== usernotice::ShowMessage 出力終了");
    }
}

void SetOwnerWindow(std::uint64_t window)
{
    g_ownerWindow.store(window);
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
