// A debug tool's link to the running engine, driven by GLib's main loop: it
// connects to the socket the engine started the tool with, says the tool's
// hello, and from then on acknowledges every frame the engine sends the moment
// it arrives, whether or not the tool is waiting for an answer, so the engine's
// own messages (the close on exit or reload, the scene text every frame) never
// wait for the tool. Requests are sent one at a time, in the order made; each
// ends with the engine's acknowledgement and hands back the frames the engine
// sent while handling it.
//
// Everything runs on the thread that iterates the link's main context; a
// handler may make new requests or close the link, but not destroy it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug_socket.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace dptools {

class CToolLink {
public:
    // ok: the engine acknowledged the request (false when it refused it or the
    // link ended first); replies: what it sent while handling it, in order.
    using Answer = std::function<void(bool ok, const std::vector<platform::DebugFrame>& replies)>;
    // Every frame the engine sends, after it has been acknowledged.
    using Listener = std::function<void(const platform::DebugFrame& frame)>;
    // The link ended: the engine sent the tool's close message or went away.
    using Ended = std::function<void()>;

    CToolLink() = default;
    CToolLink(const CToolLink&) = delete;
    CToolLink& operator=(const CToolLink&) = delete;
    ~CToolLink();

    // Connects to `socketPath`, watches the connection on `context` (null: the
    // default context) and sends `hello`, whose answer goes to `linked`; `close`
    // is the tool's close message, both ways. False when the engine cannot be reached.
    bool Open(const std::string& socketPath, std::uint32_t hello, std::uint32_t close, Answer linked = {},
              GMainContext* context = nullptr);
    // The tool goes by itself: the engine is told with the close message and
    // the connection ends. Requests still waiting are answered with false.
    void Close();
    bool IsOpen() const { return m_connection.IsOpen() && !m_ended; }
    // Whether a request waits for its answer (refresh timers skip a round then).
    bool IsBusy() const { return !m_requests.empty(); }
    // The last refusal's reason, empty when none came.
    const std::string& GetRefusal() const { return m_refusal; }

    void SetListener(Listener listener) { m_listener = std::move(listener); }
    // The engine's notices about the link itself (taken by another tool, free
    // again): they go here, not to the listener nor among a request's replies.
    void SetNoticeHandler(Listener notice) { m_notice = std::move(notice); }
    void SetEnded(Ended ended) { m_endedHandler = std::move(ended); }

    // Queues the message; `answer` (may be empty) is called once it has been
    // handled. A block travels under `mapping` in the message's own frame.
    void Request(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam, Answer answer = {},
                 const std::string& mapping = {}, std::vector<std::uint8_t> block = {});

    // Handles whatever the engine has sent; the watch calls it (tests may too).
    void Drain();

private:
    struct SRequest {
        platform::DebugFrame frame;
        Answer answer;
        bool sent = false;
        std::vector<platform::DebugFrame> replies;
    };

    void SendNext();
    void Take(platform::DebugFrame& frame);
    void Finish(bool ok);
    void End();
    void RemoveWatch();

    platform::DebugConnection m_connection;
    GSource* m_watch = nullptr;
    std::uint32_t m_close = 0;
    bool m_ended = false;
    bool m_endedReported = false;
    std::deque<SRequest> m_requests;
    std::string m_refusal;
    Listener m_listener;
    Listener m_notice;
    Ended m_endedHandler;
};

}  // namespace dptools
