// The tool's side of the debug tools' link: connects to the engine's socket,
// says hello, and sends requests, acknowledging every frame the engine sends
// back while it handles one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/debug_socket.h"

namespace dptransport {

class CToolClient {
public:
    bool Connect(const std::string& socketPath);
    void Close() { m_link.Close(); }
    bool IsOpen() const { return m_link.IsOpen(); }

    // Sends the message and collects what the engine sends before acknowledging
    // it. False when the link closed, the engine fell silent or refused the
    // message (`refusal` then holds its reason).
    bool Request(std::uint32_t message, std::uint32_t wParam = 0, std::int32_t lParam = 0,
                 const std::string& mapping = {}, const std::vector<std::uint8_t>* block = nullptr);
    // Raw bytes (tests of the engine's refusals), then the same wait as Request.
    bool RequestBytes(const std::vector<std::uint8_t>& bytes, std::uint32_t message);

    // What the last request brought back: replies in order, and a refusal's reason.
    const std::vector<platform::DebugFrame>& GetReplies() const { return m_replies; }
    const std::string& GetRefusal() const { return m_refusal; }
    // The last reply of that message, or null.
    const platform::DebugFrame* FindReply(std::uint32_t message) const;

    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // The link's descriptor, for a tool's main loop to watch between requests.
    int NativeHandle() const { return m_link.NativeHandle(); }
    // Takes, without waiting, the frames the engine sent outside a request (its
    // close message), acknowledging each; false once the link has closed.
    bool Poll(std::vector<platform::DebugFrame>& frames);

private:
    bool Collect(std::uint32_t message);

    platform::DebugConnection m_link;
    std::vector<platform::DebugFrame> m_replies;
    std::string m_refusal;
    int m_timeoutMs = 10000;
};

}  // namespace dptransport
