// Opening the playing manual and web pages for the game's program: pages are
// handed to the desktop's opener, web addresses only after the player agreed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/sjis_literal.h"
#include "mainsystem/window_interfaces.h"

class IMainWindow;

class IOpenWeb {
public:
    // Asks the player, then opens the address in the browser.
    virtual void OpenWeb(const char* address) = 0;
    // Opens a local web page (".html" or ".htm"); anything else is ignored.
    virtual void OpenFile(const char* path) = 0;
    virtual ~IOpenWeb() = default;
};

namespace mainwindow {

class COpenWeb : public IOpenWeb {
public:
    static constexpr std::uint32_t kLeaveFullScreenPause = 200;
    static constexpr auto& kInternetTitle = "インターネット接続確認"_sj;
    static constexpr auto& kInternetQuestion = "インターネットに接続します。よろしいですか？"_sj;
    static constexpr auto& kBrowserTitle = "webブラウザ起動確認"_sj;
    static constexpr auto& kBrowserQuestion = "webブラウザを開きます。よろしいですか？"_sj;
    // Nothing on the desktop opens the address or page.
    static constexpr auto& kNothingOpens = "【 %s 】\nを開くプログラムが見つかりませんでした"_sj;

    // Hands an engine path or an address to the desktop; the platform's opener
    // by default. False when nothing opens it.
    using Opener = std::function<bool(const std::string& target)>;
    // Asks the player (title, address, question); true to open.
    using Confirm = std::function<bool(const std::string& title, const std::string& address,
                                       const std::string& question)>;
    using Sleep = std::function<void(std::uint32_t milliseconds)>;

    explicit COpenWeb(IMainWindow& window);

    void OpenWeb(const char* address) override;
    void OpenFile(const char* path) override;

    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    void SetSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    static bool IsWebPage(const std::string& path);
    static bool IsInternetAddress(const std::string& address);

private:
    // Hands the target to the opener; says so when nothing opens it.
    void Open(const std::string& target);

    IMainWindow& window_;
    Opener opener_;
    Confirm confirm_;
    Sleep sleep_;
};

}  // namespace mainwindow
