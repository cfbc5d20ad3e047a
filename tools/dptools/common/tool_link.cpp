/*
 * Carries requests and engine frames over one socket. Request queues a message and SendNext puts
 * only the front of the queue on the wire; Drain, run when the socket is readable, passes each
 * frame to Take, which finishes the front request, hands a notice on or collects a reply. A
 * connection that fails or closes goes through End, which answers what still waits with false and
 * reports the end once for each Open.
 */
#include "dptools/common/tool_link.h"

#include <glib-unix.h>
#include <glib.h>

#include "debugtools/tool_hub.h"

namespace dptools {
namespace {

gboolean OnReadable(gint, GIOCondition, gpointer data)
{
    static_cast<CToolLink*>(data)->Drain();
    // Drain may have ended the link and destroyed this source; GLib does not revive it whatever is
    // returned.
    return G_SOURCE_CONTINUE;
}

}  // namespace

// End is not called, so neither waiting answers nor the ended handler run from here.
CToolLink::~CToolLink()
{
    RemoveWatch();
    m_connection.Close();
}

bool CToolLink::Open(const std::string& socketPath, std::uint32_t hello, std::uint32_t close, Answer linked,
                     GMainContext* context)
{
    if (m_connection.IsOpen() || !m_connection.Connect(socketPath)) {
        return false;
    }
    m_close = close;
    m_ended = false;
    m_endedReported = false;
    m_watch = g_unix_fd_source_new(m_connection.NativeHandle(),
                                   static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(m_watch, G_SOURCE_FUNC(OnReadable), this, nullptr);
    g_source_attach(m_watch, context);
    Request(hello, 0, 0, std::move(linked));
    return true;
}

void CToolLink::RemoveWatch()
{
    if (m_watch != nullptr) {
        g_source_destroy(m_watch);
        g_source_unref(m_watch);
        m_watch = nullptr;
    }
}

void CToolLink::Close()
{
    if (IsOpen()) {
        // No acknowledgement is awaited: the engine forgets the tool either way.
        platform::DebugFrame frame;
        frame.message = m_close;
        m_connection.Send(frame);
    }
    End();
}

void CToolLink::Request(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam, Answer answer,
                        const std::string& mapping, std::vector<std::uint8_t> block)
{
    if (!IsOpen()) {
        if (answer) {
            answer(false, {});
        }
        return;
    }
    SRequest request;
    request.frame.message = message;
    request.frame.wParam = wParam;
    request.frame.lParam = lParam;
    request.frame.mapping = mapping;
    request.frame.block = std::move(block);
    request.answer = std::move(answer);
    m_requests.push_back(std::move(request));
    SendNext();
}

void CToolLink::SendNext()
{
    if (m_requests.empty() || m_requests.front().sent || !IsOpen()) {
        return;
    }
    m_requests.front().sent = true;
    if (!m_connection.Send(m_requests.front().frame)) {
        End();
    }
}

void CToolLink::Drain()
{
    while (IsOpen()) {
        platform::DebugFrame frame;
        std::string reason;
        const auto result = m_connection.Receive(frame, reason, 0);
        if (result == platform::DebugConnection::ReceiveResult::Timeout) {
            return;
        }
        // A refused frame alone does not end the link: while the connection is still readable, the
        // loop goes on to the next frame.
        if (result == platform::DebugConnection::ReceiveResult::Closed ||
            (result == platform::DebugConnection::ReceiveResult::Refused && !m_connection.IsReadable())) {
            End();
            return;
        }
        if (result == platform::DebugConnection::ReceiveResult::Frame) {
            Take(frame);
        }
    }
}

void CToolLink::Take(platform::DebugFrame& frame)
{
    if (frame.message == dptransport::kAcknowledge) {
        if (!m_requests.empty() && m_requests.front().sent) {
            // An acknowledgement that names another message still ends the front request, but as
            // failed.
            Finish(frame.wParam == m_requests.front().frame.message);
        }
        return;
    }
    if (frame.message == dptransport::kRefusal) {
        m_refusal.assign(frame.block.begin(), frame.block.end());
        if (!m_requests.empty() && m_requests.front().sent) {
            Finish(false);
        }
        return;
    }
    // Acknowledged before anything else is done with it: the engine waits.
    platform::DebugFrame acknowledge;
    acknowledge.message = dptransport::kAcknowledge;
    acknowledge.wParam = frame.message;
    if (!m_connection.Send(acknowledge)) {
        End();
        return;
    }
    if (frame.message == m_close) {
        End();
        return;
    }
    if (frame.message == dptransport::kLinkTaken || frame.message == dptransport::kLinkFree) {
        if (m_notice) {
            m_notice(frame);
        }
        return;
    }
    if (!m_requests.empty() && m_requests.front().sent) {
        // Whatever reaches this point while a request is out counts as its reply, even a frame
        // unrelated to it, so an answer has to check each frame's message.
        m_requests.front().replies.push_back(frame);
    }
    if (m_listener) {
        m_listener(frame);
    }
}

void CToolLink::Finish(bool ok)
{
    // Taken off the queue first, because the answer may make new requests or close the link.
    // SendNext runs before the answer, so the next request is not held up by it.
    SRequest done = std::move(m_requests.front());
    m_requests.pop_front();
    SendNext();
    if (done.answer) {
        done.answer(ok, done.replies);
    }
}

void CToolLink::End()
{
    if (m_ended && !m_connection.IsOpen()) {
        return;
    }
    m_ended = true;
    RemoveWatch();
    m_connection.Close();
    // Moved out so that an answer calling Request or Close cannot change the list being walked;
    // with m_ended set, such a request is answered with false at once.
    std::deque<SRequest> waiting = std::move(m_requests);
    m_requests.clear();
    for (SRequest& request : waiting) {
        if (request.answer) {
            request.answer(false, request.replies);
        }
    }
    if (!m_endedReported) {
        m_endedReported = true;
        if (m_endedHandler) {
            m_endedHandler();
        }
    }
}

}  // namespace dptools
