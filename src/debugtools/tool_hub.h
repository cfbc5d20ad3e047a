// The engine's side of the link to the debug tools: every tool connects to the
// game's private socket, says hello with its plug-in's message and from then on is
// known by a small number that stands where a tool window would. A tool's message
// is handed to the plug-ins while the main thread pumps, and acknowledged once
// they have handled it; the engine's own messages wait for the tool's
// acknowledgement the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/debug_socket.h"

namespace dptransport {

// The acknowledgement of a handled message: wParam holds its number.
inline constexpr std::uint32_t kAcknowledge = 0;
// A frame the engine would not handle: the block holds the reason's text.
inline constexpr std::uint32_t kRefusal = 0xFFFFFFFFu;
// Notices the engine gives a tool outside its requests. Some links hold one
// tool of a kind at a time (the script debugger's): a tool whose link another
// took is told so (the block holds the reason's text), and its requests are
// refused while the other holds it; once the link is free again, or the
// developer asks for that tool, it is told that its hello takes the link back.
inline constexpr std::uint32_t kLinkTaken = 0xFFFFFFFEu;
inline constexpr std::uint32_t kLinkFree = 0xFFFFFFFDu;
// A tool that answers nothing for this long counts as closed.
inline constexpr int kDefaultAckTimeoutMs = 5000;

// The close message that matches a tool's hello, or 0 for no hello.
std::uint32_t CloseMessageOf(std::uint32_t hello);
// The debug tools' message ranges; anything else from a tool is refused.
bool IsToolMessage(std::uint32_t message);

class CToolHub {
public:
    // Called with the tool's number in place of a window: (tool, message, wParam, lParam).
    using Receiver = std::function<void(std::uint64_t, std::uint32_t, std::uint32_t, std::int32_t)>;

    CToolHub() = default;
    CToolHub(const CToolHub&) = delete;
    CToolHub& operator=(const CToolHub&) = delete;
    ~CToolHub();

    // The game the hub links: its boot name, which names its own socket in the
    // engine's private runtime folder, as it names the game's single-instance lock.
    void SetGame(const std::string& bootName);
    // Listens on "debug.sock" in `folder`, or on the game's own socket in the
    // engine's private runtime folder when it is empty (false before SetGame,
    // and while another live engine holds that socket).
    bool Open(const std::string& folder = {});
    void Close();
    bool IsOpen() const { return !m_server.Path().empty(); }
    // The socket's path, the one argument every tool is started with.
    const std::string& GetPath() const { return m_server.Path(); }

    void SetReceiver(Receiver receiver) { m_receiver = std::move(receiver); }
    void SetAckTimeout(int milliseconds) { m_ackTimeoutMs = milliseconds; }

    // Takes new connections and hands on every message that waits; refused frames
    // are answered with a refusal, closed connections with the tool's close message.
    void Pump();
    // Waits up to `milliseconds` for a connection or a frame to arrive.
    void Wait(int milliseconds);

    // Sends the message with an optional block and waits for the tool's
    // acknowledgement. False for an unknown tool, a mapping name still in use, or
    // a tool that closed or fell silent (its close message follows at the next pump).
    bool Send(std::uint64_t tool, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
              const std::string& mapping = {}, const std::vector<std::uint8_t>* block = nullptr);
    // Sends the message without waiting for the tool: a notice that needs no
    // answer, which an idle tool takes whenever it looks. Its acknowledgement
    // is taken whenever it comes. False for an unknown tool or a broken link.
    bool Post(std::uint64_t tool, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
              const std::vector<std::uint8_t>* block = nullptr);
    // The block carried under `mapping` by the tool's message now being handled.
    bool Receive(const std::string& mapping, std::vector<std::uint8_t>& block) const;

    bool IsConnected(std::uint64_t tool) const;
    // The tool's process id, 0 when unknown.
    std::uint32_t GetProcessId(std::uint64_t tool) const;

    // The tool whose message the receiver handles now (also the close the hub
    // hands on for a tool that went); 0 outside a message.
    std::uint64_t GetSender() const { return m_sender; }
    // The message being handled is answered with a refusal saying why instead
    // of its acknowledgement.
    void RefuseCurrent(const std::string& reason);

    // Brings the tool's window to the front, as the person's choice: its
    // process's window. False when the tool is unknown or shows no window.
    bool BringToFront(std::uint64_t tool) const;
    // The same for a process (a tool still coming up, which has no link yet).
    bool BringProcessToFront(std::uint32_t processId) const;
    // What asks the desktop, by process id (tests watch the requests); an empty
    // function restores the desktop's own.
    using FrontRequest = std::function<bool(std::uint32_t processId)>;
    void SetFrontRequest(FrontRequest request) { m_frontRequest = std::move(request); }

private:
    struct SConnection {
        std::uint64_t id = 0;
        platform::DebugConnection link;
        std::uint32_t processId = 0;
        std::uint32_t hello = 0;
        bool lost = false;
        // Frames that arrived while the engine waited for an acknowledgement.
        std::deque<platform::DebugFrame> waiting;
        // Messages posted whose acknowledgements have not come yet.
        std::multiset<std::uint32_t> posted;
    };

    // An acknowledgement of a posted message: taken off, true.
    static bool TakePosted(SConnection& connection, const platform::DebugFrame& frame);

    SConnection* Find(std::uint64_t tool) const;
    void Handle(SConnection& connection, platform::DebugFrame& frame);
    // `told`: the reason also goes to the debug output (a frame at fault).
    void Refuse(SConnection& connection, const std::string& reason, bool told = true);
    void Drop(std::uint64_t tool);

    platform::DebugSocketServer m_server;
    // The game's socket's file name; empty before SetGame.
    std::string m_linkName;
    std::vector<std::unique_ptr<SConnection>> m_connections;
    std::uint64_t m_nextId = 1;
    Receiver m_receiver;
    int m_ackTimeoutMs = kDefaultAckTimeoutMs;
    std::set<std::string> m_mappingsInUse;
    const platform::DebugFrame* m_current = nullptr;
    std::uint64_t m_sender = 0;
    // The refusal that answers the message being handled instead of its acknowledgement.
    std::string m_refusalOfCurrent;
    bool m_refuseCurrent = false;
    FrontRequest m_frontRequest;
};

// The process's hub, opened on first use by the plug-ins that start tools.
CToolHub& ProcessToolHub();

}  // namespace dptransport
