#include "mainsystem/open_web.h"

#include <thread>

#include "base/file.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "platform/codepage.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace mainwindow {

namespace {

bool OpenWithDesktop(const std::string& target)
{
    // A local page goes to the opener as a host path; an address as it is.
    std::string host;
    if (!COpenWeb::IsInternetAddress(target)) {
        return platform::ToHostPath(target, host) && platform::OpenWithDesktop(host);
    }
    // The desktop reads addresses as UTF-8; one that Shift_JIS text cannot
    // carry whole is not opened half-right.
    std::string address;
    return platform::SjisToUtf8(target, address) && platform::OpenWithDesktop(address);
}

bool StartsWithLower(const std::string& text, const char* prefix)
{
    const std::string lower = common::ToLower(text);
    return lower.rfind(prefix, 0) == 0;
}

}  // namespace

COpenWeb::COpenWeb(IMainWindow& window)
    : window_(window),
      opener_(OpenWithDesktop),
      confirm_([&window](const std::string& title, const std::string& address, const std::string& question) {
          usernotice::COpenWebDlg dialog;
          dialog.title = title;
          dialog.address = address;
          dialog.question = question;
          return dialog.Show(window.GetWindowHandle()) == 1;
      }),
      sleep_([](std::uint32_t milliseconds) {
          std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      })
{
}

bool COpenWeb::IsWebPage(const std::string& path)
{
    if (path.size() < 4) {
        return false;
    }
    const std::string lower = common::ToLower(path);
    return lower.compare(lower.size() - 4, 4, "html") == 0 || lower.compare(lower.size() - 3, 3, "htm") == 0;
}

bool COpenWeb::IsInternetAddress(const std::string& address)
{
    return StartsWithLower(address, "http://") || StartsWithLower(address, "https://");
}

void COpenWeb::Open(const std::string& target)
{
    if (!opener_(target)) {
        // A local page is named where it is on the host.
        const std::string shown = IsInternetAddress(target) ? target : platform::ShownHostPath(target);
        usernotice::ShowMessage(common::Format(kNothingOpens, shown.c_str()));
    }
}

void COpenWeb::OpenWeb(const char* address)
{
    const std::string text = address != nullptr ? address : "";
    window_.LeaveFullScreen();
    const bool internet = IsInternetAddress(text);
    const bool localPage = !internet && filesystem::FileExists(text);
    // A local page is shown (and copied) where it is on the host.
    if (!confirm_(internet ? kInternetTitle : kBrowserTitle, localPage ? platform::ShownHostPath(text) : text,
                  internet ? kInternetQuestion : kBrowserQuestion)) {
        return;
    }
    // A local page opens as the file it names; anything else only as a web
    // address, so that no other kind of address reaches the desktop.
    if (internet || localPage) {
        Open(text);
    } else {
        Open("http://" + text);
    }
}

void COpenWeb::OpenFile(const char* path)
{
    const std::string text = path != nullptr ? path : "";
    if (!IsWebPage(text)) {
        return;
    }
    window_.LeaveFullScreen();
    sleep_(kLeaveFullScreenPause);
    Open(text);
}

}  // namespace mainwindow
