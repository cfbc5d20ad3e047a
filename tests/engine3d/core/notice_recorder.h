// Records the player's notices instead of showing them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/user_notice.h"
#include "platform/message_box.h"

namespace engine3dtest {

// Holds the message box responder from construction to destruction. The destructor installs an
// empty responder and does not restore an earlier one.
class CNoticeRecorder {
public:
    CNoticeRecorder()
    {
        usernotice::SetConsoleMode(false);
        // The lambda keeps a bare this, so copying is deleted and the destructor must clear the
        // responder before the members die.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            std::lock_guard lock(m_lock);
            m_texts.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    ~CNoticeRecorder() { platform::SetMessageBoxResponder({}); }
    CNoticeRecorder(const CNoticeRecorder&) = delete;
    CNoticeRecorder& operator=(const CNoticeRecorder&) = delete;

    // Returns a copy made under the lock, so the caller can compare it while notices still arrive.
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

}  // namespace engine3dtest
