// Developer text to the authoring tool the engine was started from (command-line
// switch "H"): each text travels as one frame of the tools' link, the window
// message 0x400 carrying the text and its NUL under "RynxVMOutput", and the
// engine waits for the tool to acknowledge it, never longer than a bound, so a
// tool that has stopped answering cannot hold the game.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/debug_socket.h"

namespace dptransport {

// The message of a debug text on the authoring tool's link.
inline constexpr std::uint32_t kAuthoringDebugText = 0x400;
// How long a text waits for the tool's acknowledgement.
inline constexpr int kAuthoringAckTimeoutMs = 1000;

class CAuthoringOutput {
public:
    // The tool's socket, "debug.sock" in its private folder.
    explicit CAuthoringOutput(std::string socketPath);
    CAuthoringOutput(const CAuthoringOutput&) = delete;
    CAuthoringOutput& operator=(const CAuthoringOutput&) = delete;

    void SetAckTimeout(int milliseconds) { m_ackTimeoutMs = milliseconds; }
    // Sends the text and waits for the acknowledgement. A tool that is not
    // there (yet, or any more) costs a refused connection and is tried again
    // at the next text; one that fails to answer in time is given up for the
    // rest of the run. Callable from any thread; a text sent while another is
    // on its way is dropped, as the shared mapping's name would be in use.
    bool Send(const std::string& text);
    bool IsGivenUp() const { return m_givenUp; }

private:
    std::mutex m_lock;
    std::string m_path;
    platform::DebugConnection m_link;
    int m_ackTimeoutMs = kAuthoringAckTimeoutMs;
    bool m_givenUp = false;
};

// Makes the authoring tool named `number` the receiver of the debug output's
// texts for the authoring environment (common::SetIDENotifier); 0 removes it.
void InstallAuthoringOutput(std::uint64_t number);

}  // namespace dptransport
