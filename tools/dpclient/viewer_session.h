// The parts and sound viewers on a terminal: each speaks over a link of its
// own, on which a thread acknowledges whatever the engine sends at once, so a
// game that sends its scene text every frame never waits for the keyboard.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_socket.h"

namespace dpclient {

class CViewerLink {
public:
    // `out` and `outLock` are shared with whoever else writes to the terminal.
    CViewerLink(std::ostream& out, std::mutex& outLock);
    ~CViewerLink();
    CViewerLink(const CViewerLink&) = delete;
    CViewerLink& operator=(const CViewerLink&) = delete;

    // Connects and says `hello`; `closed` is the message with which the engine tells it to go.
    bool Connect(const std::string& socketPath, std::uint32_t hello, std::uint32_t closed);
    bool IsOpen();
    // Sends the message and collects the frames the engine sends before its
    // acknowledgement (scene text is printed, not collected). False when the
    // link ended or the engine refused.
    bool Request(std::uint32_t message, std::int32_t lParam, std::vector<platform::DebugFrame>& replies);
    // Ends the link: the engine takes the closed connection for the viewer's close.
    void Close();

private:
    void Run();
    // Acknowledges and files one frame; false when the link ended.
    bool Take(platform::DebugFrame& frame);
    void PrintSceneText(const std::vector<std::uint8_t>& block);

    std::ostream& m_out;
    std::mutex& m_outLock;
    platform::DebugConnection m_link;
    std::uint32_t m_closed = 0;

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    bool m_stopping = false;
    bool m_pending = false;
    bool m_answered = false;
    bool m_result = false;
    std::uint32_t m_message = 0;
    std::int32_t m_lParam = 0;
    std::vector<platform::DebugFrame> m_replies;
    std::thread m_thread;
};

// "parts ..." and "sound" commands, each viewer linked on first use.
class CViewerSession {
public:
    CViewerSession(std::ostream& out, std::mutex& outLock, std::string socketPath);

    // The viewer commands, a line each, for the usage text.
    static const char* Usage();
    // True when the line is a viewer command (handled, well or not).
    bool Execute(const std::string& line);
    // Closes both links, which stops the scene text.
    void Close();

private:
    bool Parts(const std::vector<std::string>& words);
    bool Sound();
    bool Link(CViewerLink& link, std::uint32_t hello, std::uint32_t closed);
    void Say(const std::string& text);

    std::ostream& m_out;
    std::mutex& m_outLock;
    std::string m_socketPath;
    CViewerLink m_parts;
    CViewerLink m_sound;
};

}  // namespace dpclient
