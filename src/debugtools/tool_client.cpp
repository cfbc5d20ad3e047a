/*
 * Runs one request at a time over a single link and gathers what comes back until an
 * acknowledgement or a refusal ends it. Request and RequestBytes both empty the results of the
 * last call, send, then block in Collect, which fills the reply list and the refusal text. Poll
 * serves the time between requests: it takes what has arrived without blocking and leaves those
 * stored results alone.
 */
#include "debugtools/tool_client.h"

#include "debugtools/tool_hub.h"

namespace dptransport {

bool CToolClient::Connect(const std::string& socketPath)
{
    return m_link.Connect(socketPath);
}

const platform::DebugFrame* CToolClient::FindReply(std::uint32_t message) const
{
    for (auto at = m_replies.rbegin(); at != m_replies.rend(); ++at) {
        if (at->message == message) {
            return &*at;
        }
    }
    return nullptr;
}

bool CToolClient::Request(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                          const std::string& mapping, const std::vector<std::uint8_t>* block)
{
    platform::DebugFrame frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    frame.mapping = mapping;
    if (block != nullptr) {
        frame.block = *block;
    }
    // Clearing ends the life of any pointer FindReply gave out, so a reply must be used or copied
    // before the next request.
    m_replies.clear();
    m_refusal.clear();
    return m_link.Send(frame) && Collect(message);
}

bool CToolClient::RequestBytes(const std::vector<std::uint8_t>& bytes, std::uint32_t message)
{
    m_replies.clear();
    m_refusal.clear();
    return m_link.SendBytes(bytes.data(), bytes.size()) && Collect(message);
}

bool CToolClient::Poll(std::vector<platform::DebugFrame>& frames)
{
    while (m_link.IsOpen()) {
        platform::DebugFrame frame;
        std::string reason;
        const auto result = m_link.Receive(frame, reason, 0);
        if (result == platform::DebugConnection::ReceiveResult::Timeout) {
            return true;
        }
        if (result != platform::DebugConnection::ReceiveResult::Frame) {
            m_link.Close();
            return false;
        }
        // These can be left from a request Collect has stopped waiting for, so they are dropped
        // without an acknowledgement.
        if (frame.message == kAcknowledge || frame.message == kRefusal) {
            continue;
        }
        platform::DebugFrame acknowledge;
        acknowledge.message = kAcknowledge;
        acknowledge.wParam = frame.message;
        // Stored before the acknowledgement is sent, so the list can hold new frames even when the
        // result is false.
        frames.push_back(std::move(frame));
        if (!m_link.Send(acknowledge)) {
            m_link.Close();
            return false;
        }
    }
    return false;
}

bool CToolClient::Collect(std::uint32_t message)
{
    for (;;) {
        platform::DebugFrame frame;
        std::string reason;
        // The timeout covers one wait, not the whole request: at 10000 ms, replies 9 seconds apart
        // keep it going.
        const auto result = m_link.Receive(frame, reason, m_timeoutMs);
        if (result != platform::DebugConnection::ReceiveResult::Frame) {
            return false;
        }

        // An acknowledgement of some other message also ends the wait, as a failure.
        if (frame.message == kAcknowledge) {
            return frame.wParam == message;
        }
        if (frame.message == kRefusal) {
            m_refusal.assign(frame.block.begin(), frame.block.end());
            return false;
        }
        m_replies.push_back(frame);
        platform::DebugFrame acknowledge;
        acknowledge.message = kAcknowledge;
        acknowledge.wParam = frame.message;
        if (!m_link.Send(acknowledge)) {
            return false;
        }
    }
}

}  // namespace dptransport
