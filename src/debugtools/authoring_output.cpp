#include "debugtools/authoring_output.h"

#include <memory>
#include <vector>

#include "base/debug_output.h"
#include "debugtools/tool_hub.h"
#include "platform/shared_memory.h"

namespace dptransport {

CAuthoringOutput::CAuthoringOutput(std::string socketPath) : m_path(std::move(socketPath)) {}

bool CAuthoringOutput::Send(const std::string& text)
{
    std::unique_lock guard(m_lock, std::try_to_lock);
    if (!guard.owns_lock() || m_givenUp || m_path.empty()) {
        return false;
    }
    if (!m_link.IsOpen()) {
        // Only a socket in a folder of this user's alone can be the tool's.
        const std::size_t slash = m_path.rfind('/');
        if (slash == std::string::npos || !platform::IsPrivateFolder(m_path.substr(0, slash)) ||
            !m_link.Connect(m_path)) {
            return false;
        }
        m_link.SetSendTimeout(m_ackTimeoutMs);
    }
    platform::DebugFrame frame;
    frame.message = kAuthoringDebugText;
    frame.mapping = common::kIDEOutputMappingName;
    frame.block.assign(text.begin(), text.end());
    frame.block.push_back(0);
    if (!m_link.Send(frame)) {
        // Gone since the last text, or not reading: the next text connects anew.
        m_link.Close();
        return false;
    }
    for (;;) {
        platform::DebugFrame answer;
        std::string reason;
        const auto result = m_link.Receive(answer, reason, m_ackTimeoutMs);
        if (result == platform::DebugConnection::ReceiveResult::Frame) {
            if (answer.message == kAcknowledge && answer.wParam == kAuthoringDebugText) {
                return true;
            }
            // Nothing else is asked of the tool on this link; anything else is passed over.
            continue;
        }
        if (result == platform::DebugConnection::ReceiveResult::Timeout) {
            m_givenUp = true;
        }
        m_link.Close();
        return false;
    }
}

namespace {

std::mutex g_installLock;
std::shared_ptr<CAuthoringOutput> g_output;

}  // namespace

void InstallAuthoringOutput(std::uint64_t number)
{
    std::shared_ptr<CAuthoringOutput> output;
    if (number != 0) {
        // Made here when the tool has not made it yet: it is this user's either way.
        const std::string folder = platform::AuthoringToolFolder(number, true);
        output = std::make_shared<CAuthoringOutput>(
            folder.empty() ? std::string() : folder + "/" + platform::kDebugSocketName);
    }
    {
        std::lock_guard guard(g_installLock);
        g_output = output;
    }
    if (!output) {
        common::SetIDENotifier({});
        return;
    }
    // Told while the mapping holds the text: the text is read from it and sent.
    common::SetIDENotifier([output](std::uint64_t) {
        platform::SharedMemory mapping;
        if (mapping.Open(common::kIDEOutputMappingName)) {
            output->Send(mapping.ReadText());
        }
    });
}

}  // namespace dptransport
