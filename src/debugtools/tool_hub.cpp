/*
 * Accepts tool connections and carries frames both ways between them and one receiver callback.
 * Pump takes in new connections and incoming frames, and Handle passes each tool message to the
 * receiver before answering it with an acknowledgement or a refusal. In the other direction Send
 * blocks until the tool acknowledges, while Post leaves the acknowledgement to be matched later. A
 * connection that fails is first only marked lost, which hides it from Find; Pump removes it
 * afterwards and gives the receiver the close message the tool did not send itself.
 */
#include "debugtools/tool_hub.h"

#include <algorithm>

#include "base/debug_output.h"
#include "platform/program_window.h"

namespace dptransport {
namespace {

// Both ends are inclusive, and close need not be the last message: the range from 0x900 closes
// with 0x901 but runs on to 0x913.
struct SToolRange {
    std::uint32_t hello;
    std::uint32_t close;
    std::uint32_t last;
};

// Hello, close and the last message of each tool's range; the first is the
// authoring environment's, which only announces itself and goes.
constexpr SToolRange kRanges[] = {
    {0x400, 0x402, 0x402}, {0x500, 0x506, 0x506}, {0x600, 0x601, 0x603},
    {0x700, 0x701, 0x702}, {0x900, 0x901, 0x913},
};

}  // namespace

// Matches the hello exactly, so 0x600 gives 0x601 while 0x601 itself gives 0. Handle relies on
// that zero to tell a hello from other messages.
std::uint32_t CloseMessageOf(std::uint32_t hello)
{
    for (const SToolRange& range : kRanges) {
        if (range.hello == hello) {
            return range.close;
        }
    }
    return 0;
}

// The gaps between ranges count as unknown: 0x602 passes, 0x403 does not.
bool IsToolMessage(std::uint32_t message)
{
    return std::any_of(std::begin(kRanges), std::end(kRanges), [message](const SToolRange& range) {
        return message >= range.hello && message <= range.last;
    });
}

CToolHub::~CToolHub()
{
    Close();
}

void CToolHub::SetGame(const std::string& bootName)
{
    m_linkName = platform::DebugLinkFileName(bootName);
}

// An open hub stays as it is, whatever folder is asked for. Without a folder the link name must
// have been set through SetGame first, or nothing is opened.
bool CToolHub::Open(const std::string& folder)
{
    if (IsOpen()) {
        return true;
    }
    if (!folder.empty()) {
        return m_server.Open(folder);
    }
    if (m_linkName.empty()) {
        return false;
    }
    if (!m_server.Open({}, m_linkName)) {
        common::DebugOutputLine("debug tool link: cannot listen on " + m_linkName);
        return false;
    }
    return true;
}

void CToolHub::Close()
{
    // The receiver gets no close messages here, unlike when Drop removes a tool; queued frames and
    // pending posts go with the connections.
    m_connections.clear();
    m_server.Close();
}

// A lost connection counts as absent at once, although it stays in the list until Pump reaches it.
// Drop therefore searches by id alone.
CToolHub::SConnection* CToolHub::Find(std::uint64_t tool) const
{
    for (const auto& connection : m_connections) {
        if (connection->id == tool && !connection->lost) {
            return connection.get();
        }
    }
    return nullptr;
}

bool CToolHub::IsConnected(std::uint64_t tool) const
{
    return Find(tool) != nullptr;
}

std::uint32_t CToolHub::GetProcessId(std::uint64_t tool) const
{
    const SConnection* connection = Find(tool);
    return connection != nullptr ? connection->processId : 0;
}

void CToolHub::Wait(int milliseconds)
{
    std::vector<int> handles{m_server.NativeHandle()};
    for (const auto& connection : m_connections) {
        // A queued frame has already been read from its socket, so waiting on the handles could
        // sleep while there is work for Pump.
        if (!connection->waiting.empty()) {
            return;
        }
        handles.push_back(connection->link.NativeHandle());
    }
    platform::WaitForDebugInput(handles, milliseconds);
}

// The reason travels as the raw bytes of the block. A failed send only marks the connection,
// because callers up the stack still hold references to it.
void CToolHub::Refuse(SConnection& connection, const std::string& reason, bool told)
{
    if (told) {
        common::DebugOutputLine("debug tool link: frame refused: " + reason);
    }
    platform::DebugFrame refusal;
    refusal.message = kRefusal;
    refusal.block.assign(reason.begin(), reason.end());
    if (connection.link.IsOpen() && !connection.link.Send(refusal)) {
        connection.lost = true;
    }
}

// Uses up one pending post for a matching acknowledgement. False means the frame was not the
// answer to a post and the caller must deal with it.
bool CToolHub::TakePosted(SConnection& connection, const platform::DebugFrame& frame)
{
    if (frame.message != kAcknowledge) {
        return false;
    }
    const auto at = connection.posted.find(frame.wParam);
    if (at == connection.posted.end()) {
        return false;
    }
    connection.posted.erase(at);
    return true;
}

void CToolHub::Handle(SConnection& connection, platform::DebugFrame& frame)
{
    if (TakePosted(connection, frame)) {
        return;
    }
    if (!IsToolMessage(frame.message)) {
        Refuse(connection, "unknown message");
        return;
    }
    if (CloseMessageOf(frame.message) != 0) {
        // A tool is known by its connection; whatever window it names is not ours to trust.
        frame.lParam = static_cast<std::int32_t>(connection.id);
        // Remembered so that Drop can work out the close message later: a hello of 0x500 leads to
        // 0x506.
        connection.hello = frame.message;
    }
    const std::uint64_t id = connection.id;
    // The receiver may pump again and bring another frame through here, so the outer frame's state
    // is kept aside and put back afterwards. Without that, m_current would point at a finished
    // inner frame.
    const platform::DebugFrame* outer = m_current;
    const std::uint64_t outerSender = m_sender;
    const bool outerRefuse = m_refuseCurrent;
    std::string outerRefusal = std::move(m_refusalOfCurrent);
    m_current = &frame;
    m_sender = id;
    m_refuseCurrent = false;
    m_refusalOfCurrent.clear();
    if (m_receiver) {
        m_receiver(id, frame.message, frame.wParam, frame.lParam);
    }
    const bool refuse = m_refuseCurrent;
    const std::string refusal = std::move(m_refusalOfCurrent);
    m_current = outer;
    m_sender = outerSender;
    m_refuseCurrent = outerRefuse;
    m_refusalOfCurrent = std::move(outerRefusal);
    // The receiver may have closed the hub or lost the tool.
    if (SConnection* still = Find(id)) {
        if (refuse) {
            // The receiver's own answer, not a fault of the frame's.
            Refuse(*still, refusal, false);
            return;
        }
        // Sent only after the receiver has returned, so whatever it sent to this tool meanwhile
        // arrives ahead of the acknowledgement that ends the tool's request.
        platform::DebugFrame acknowledge;
        acknowledge.message = kAcknowledge;
        acknowledge.wParam = frame.message;
        if (!still->link.Send(acknowledge)) {
            still->lost = true;
        }
    }
}

// Only records the refusal; Handle sends it once the receiver returns. A second call replaces the
// reason, and outside a receiver call for a frame it does nothing.
void CToolHub::RefuseCurrent(const std::string& reason)
{
    if (m_current != nullptr) {
        m_refuseCurrent = true;
        m_refusalOfCurrent = reason;
    }
}

bool CToolHub::BringToFront(std::uint64_t tool) const
{
    return BringProcessToFront(GetProcessId(tool));
}

// Zero is what GetProcessId gives for an absent or lost tool. A front request callback, when set,
// takes the place of the platform call.
bool CToolHub::BringProcessToFront(std::uint32_t processId) const
{
    if (processId == 0) {
        return false;
    }
    return m_frontRequest ? m_frontRequest(processId) : platform::BringProgramWindowToFront(processId);
}

void CToolHub::Drop(std::uint64_t tool)
{
    auto at = std::find_if(m_connections.begin(), m_connections.end(),
                           [tool](const auto& connection) { return connection->id == tool; });
    if (at == m_connections.end()) {
        return;
    }
    const std::uint32_t close = CloseMessageOf((*at)->hello);
    // Erased before the receiver is told, so during that call the tool is already unknown to Find
    // and sends to it fail. The close message must be read from the connection before this.
    m_connections.erase(at);
    if (close != 0 && m_receiver) {
        const std::uint64_t outerSender = m_sender;
        m_sender = tool;
        m_receiver(tool, close, 0, 0);
        m_sender = outerSender;
    }
}

void CToolHub::Pump()
{
    if (!IsOpen()) {
        return;
    }
    platform::DebugConnection accepted;
    while (m_server.Accept(accepted)) {
        auto connection = std::make_unique<SConnection>();
        connection->id = m_nextId++;
        connection->processId = accepted.PeerProcessId();
        connection->link = std::move(accepted);
        m_connections.push_back(std::move(connection));
    }
    // The receiver can change the connection list while a frame is handled, so the loop walks a
    // copy of the ids and looks each one up again on every turn.
    std::vector<std::uint64_t> ids;
    for (const auto& connection : m_connections) {
        ids.push_back(connection->id);
    }
    for (std::uint64_t id : ids) {
        for (;;) {
            auto at = std::find_if(m_connections.begin(), m_connections.end(),
                                   [id](const auto& connection) { return connection->id == id; });
            if (at == m_connections.end()) {
                break;
            }
            SConnection& connection = **at;
            // The branches below only set the mark and loop again, so a connection lost in this
            // pass is dropped here on the next turn.
            if (connection.lost) {
                Drop(id);
                break;
            }
            platform::DebugFrame frame;
            // Frames set aside by Send arrived before anything still in the socket, so they go
            // first to keep the tool's order. Each is moved out of the queue because handling it
            // may destroy the connection.
            if (!connection.waiting.empty()) {
                frame = std::move(connection.waiting.front());
                connection.waiting.pop_front();
                Handle(connection, frame);
                continue;
            }
            std::string reason;
            const auto result = connection.link.Receive(frame, reason, 0);
            if (result == platform::DebugConnection::ReceiveResult::Frame) {
                Handle(connection, frame);
            } else if (result == platform::DebugConnection::ReceiveResult::Refused) {
                Refuse(connection, reason);
                // A refused frame costs the tool its connection only if the stream can no longer
                // be read after it.
                if (!connection.link.IsReadable()) {
                    connection.lost = true;
                }
            } else if (result == platform::DebugConnection::ReceiveResult::Closed) {
                connection.lost = true;
            } else {
                break;
            }
        }
    }
}

bool CToolHub::Send(std::uint64_t tool, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                    const std::string& mapping, const std::vector<std::uint8_t>* block)
{
    SConnection* connection = Find(tool);
    if (connection == nullptr) {
        return false;
    }
    // The name is reserved until the wait below ends, whether or not the tool acknowledges.
    if (!mapping.empty() && !m_mappingsInUse.insert(mapping).second) {
        // The other side still holds a block of that name.
        return false;
    }
    platform::DebugFrame frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    frame.mapping = mapping;
    if (block != nullptr) {
        frame.block = *block;
    }
    bool acknowledged = false;
    if (connection->link.Send(frame)) {
        for (;;) {
            platform::DebugFrame answer;
            std::string reason;
            const auto result = connection->link.Receive(answer, reason, m_ackTimeoutMs);
            if (result == platform::DebugConnection::ReceiveResult::Frame) {
                // An earlier post may be answered first: after Post of 0x501 and Send of 0x502,
                // the acknowledgement of 0x501 is used up here and the wait goes on until that of
                // 0x502.
                if (answer.wParam != message && TakePosted(*connection, answer)) {
                    continue;
                }
                if (answer.message == kAcknowledge) {
                    acknowledged = answer.wParam == message;
                    break;
                }
                // The tool's own messages wait until the main thread pumps again.
                connection->waiting.push_back(std::move(answer));
                continue;
            }
            if (result == platform::DebugConnection::ReceiveResult::Refused &&
                connection->link.IsReadable()) {
                Refuse(*connection, reason);
                continue;
            }
            break;
        }
    }
    // Silence, a closed link and an acknowledgement that matches neither this message nor a post
    // all cost the tool its connection; Pump then drops it.
    if (!acknowledged) {
        connection->lost = true;
    }
    if (!mapping.empty()) {
        m_mappingsInUse.erase(mapping);
    }
    return acknowledged;
}

// True means the frame was sent, not that the tool has handled it. The acknowledgement is picked
// up later by Handle, or by a Send that is waiting.
bool CToolHub::Post(std::uint64_t tool, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                    const std::vector<std::uint8_t>* block)
{
    SConnection* connection = Find(tool);
    if (connection == nullptr) {
        return false;
    }
    platform::DebugFrame frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    if (block != nullptr) {
        frame.block = *block;
    }
    if (!connection->link.Send(frame)) {
        connection->lost = true;
        return false;
    }
    connection->posted.insert(message);
    return true;
}

// Works only while the receiver is handling a frame, and copies the block, since the frame is gone
// once Handle's caller moves on. An empty name matches a frame that carries none.
bool CToolHub::Receive(const std::string& mapping, std::vector<std::uint8_t>& block) const
{
    if (m_current == nullptr || m_current->mapping != mapping) {
        return false;
    }
    block = m_current->block;
    return true;
}

// Built on the first call and shared by the whole process; its destructor closes the link at exit.
CToolHub& ProcessToolHub()
{
    static CToolHub hub;
    return hub;
}

}  // namespace dptransport
