/*
 * Runs viewer commands by exchanging frames with the engine over a socket, one connection for
 * parts and one for sound, each opened by the first command that needs it. Once connected, a link
 * thread does all sending and receiving: a caller leaves its request in shared fields under a lock
 * and sleeps until that thread posts the answer or the link ends. The same thread acknowledges
 * frames that arrive unasked. It prints to the stream the commands also use, so a second lock,
 * handed in by the creator, guards output.
 */
#include "dpclient/viewer_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/file_image.h"
#include "debugtools/dp_parts.h"
#include "debugtools/dp_sound.h"
#include "debugtools/tool_hub.h"
#include "platform/codepage.h"

namespace dpclient {
namespace {

// How long the link thread waits for a frame before it looks for a request.
constexpr int kPollMs = 20;
// Applies to each frame awaited during a request, not to the whole exchange; when it runs out the
// link is given up.
constexpr int kAnswerTimeoutMs = 10000;

// The text as UTF-8; as it was when it is no Shift_JIS.
std::string Utf8OrAsIs(const std::string& sjis)
{
    std::string utf8;
    return platform::SjisToUtf8(sjis, utf8) ? utf8 : sjis;
}

// Every blank-separated word of the line.
std::vector<std::string> AllWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

CViewerLink::CViewerLink(std::ostream& out, std::mutex& outLock) : m_out(out), m_outLock(outLock) {}

CViewerLink::~CViewerLink()
{
    Close();
}

// Starts from a closed link, since assigning to a joinable std::thread would terminate the
// program, and a thread that has returned stays joinable until Close joins it. The hello goes
// through Request like any other message, so the thread must run first. If the hello fails, the
// link is closed again.
bool CViewerLink::Connect(const std::string& socketPath, std::uint32_t hello, std::uint32_t closed)
{
    Close();
    m_closed = closed;
    if (!m_link.Connect(socketPath)) {
        return false;
    }
    {
        // Close left the stop flag set; uncleared, it would make the new thread return at once.
        std::lock_guard guard(m_lock);
        m_ended = false;
        m_stopping = false;
        m_pending = false;
    }
    m_thread = std::thread([this] { Run(); });
    std::vector<platform::DebugFrame> replies;
    if (!Request(hello, 0, replies)) {
        Close();
        return false;
    }
    return true;
}

// The thread stays joinable after the link has ended, so m_ended is needed to tell the two apart.
bool CViewerLink::IsOpen()
{
    std::lock_guard guard(m_lock);
    return m_thread.joinable() && !m_ended;
}

// Harmless on a link that is already closed. The thread sees the flag between rounds, so the join
// takes about one poll when idle and longer while a request awaits its answer.
void CViewerLink::Close()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Closed only after the join, because the thread uses the socket without a lock.
    m_link.Close();
}

// Blocks until the exchange is over. True only when the engine acknowledged this very message; a
// refusal gives false but keeps the link open, and an ended link gives false and leaves `replies`
// untouched. There is one slot for a request, so calls must not overlap.
bool CViewerLink::Request(std::uint32_t message, std::int32_t lParam,
                          std::vector<platform::DebugFrame>& replies)
{
    std::unique_lock lock(m_lock);
    if (m_ended || m_stopping || !m_thread.joinable()) {
        return false;
    }
    m_message = message;
    m_lParam = lParam;
    m_pending = true;
    // The thread takes a request only while it is pending and unanswered. It may be inside a
    // receive just now, so up to kPollMs can pass before the request is sent.
    m_answered = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_answered || m_ended; });
    m_pending = false;
    if (!m_answered) {
        return false;
    }
    replies = std::move(m_replies);
    m_replies.clear();
    return m_result;
}

// Cuts the block at its first zero byte, drops carriage returns and ends the last line: A, CR, LF,
// B, zero prints as A and B on two lines. The text is prepared before the lock is taken, so other
// output waits only for the write.
void CViewerLink::PrintSceneText(const std::vector<std::uint8_t>& block)
{
    // An empty text arrives as one zero byte.
    std::string text(block.begin(), block.end());
    if (const std::size_t end = text.find('\0'); end != std::string::npos) {
        text.resize(end);
    }
    std::string lines;
    for (char c : Utf8OrAsIs(text)) {
        if (c != '\r') {
            lines += c;
        }
    }
    if (!lines.empty() && lines.back() != '\n') {
        lines += '\n';
    }
    std::lock_guard guard(m_outLock);
    m_out << "scene text:\n" << lines;
    m_out.flush();
}

// The acknowledgement names the frame by its message number and goes out before any printing.
// False means the link is over: the send failed or the frame was the closing message.
bool CViewerLink::Take(platform::DebugFrame& frame)
{
    platform::DebugFrame acknowledge;
    acknowledge.message = dptransport::kAcknowledge;
    acknowledge.wParam = frame.message;
    const bool sent = m_link.Send(acknowledge);
    if (frame.message == dpparts::kSceneText) {
        PrintSceneText(frame.block);
    }
    return sent && frame.message != m_closed;
}

// Each round serves a waiting request to its end, or else listens for kPollMs, so unasked frames
// are taken even when no command runs. When the link ends, m_ended is set and a waiting Request is
// woken before the thread returns.
void CViewerLink::Run()
{
    for (;;) {
        std::uint32_t message = 0;
        std::int32_t lParam = 0;
        bool request = false;
        {
            // The request is copied so that the lock is free during the socket calls, which can
            // block for seconds.
            std::lock_guard guard(m_lock);
            if (m_stopping) {
                return;
            }
            // An answered request stays pending until its caller wakes; the second test keeps it
            // from being sent twice.
            if (m_pending && !m_answered) {
                request = true;
                message = m_message;
                lParam = m_lParam;
            }
        }
        bool ended = false;
        if (request) {
            platform::DebugFrame frame;
            frame.message = message;
            frame.lParam = lParam;
            std::vector<platform::DebugFrame> replies;
            bool result = false;
            bool done = false;
            ended = !m_link.Send(frame);
            while (!ended && !done) {
                platform::DebugFrame answer;
                std::string reason;
                if (m_link.Receive(answer, reason, kAnswerTimeoutMs) !=
                    platform::DebugConnection::ReceiveResult::Frame) {
                    ended = true;
                } else if (answer.message == dptransport::kAcknowledge) {
                    // An acknowledgement finishes the exchange whatever it names, but one naming
                    // another message makes the request fail.
                    result = answer.wParam == message;
                    done = true;
                } else if (answer.message == dptransport::kRefusal) {
                    std::lock_guard guard(m_outLock);
                    m_out << "refused: " << std::string(answer.block.begin(), answer.block.end()) << "\n";
                    done = true;
                } else {
                    // Data frames come ahead of the acknowledgement and are collected as replies.
                    // Scene text can fall in between; it is printed and kept out of them.
                    ended = !Take(answer);
                    if (answer.message != dpparts::kSceneText) {
                        replies.push_back(std::move(answer));
                    }
                }
            }
            std::lock_guard guard(m_lock);
            // Posted in one locked step, so the caller sees replies, result and flag together. If
            // the link ended first, m_answered stays false and the caller gets no partial replies.
            m_replies = std::move(replies);
            m_result = result;
            m_answered = done;
            m_ended = ended;
            m_changed.notify_all();
            if (ended) {
                return;
            }
            continue;
        }
        platform::DebugFrame frame;
        std::string reason;
        const auto received = m_link.Receive(frame, reason, kPollMs);
        if (received == platform::DebugConnection::ReceiveResult::Frame) {
            ended = !Take(frame);
        } else if (received != platform::DebugConnection::ReceiveResult::Timeout) {
            // A timeout is just a quiet poll. Another failure ends the link only if it was closed
            // or is no longer readable; otherwise listening goes on.
            ended = received == platform::DebugConnection::ReceiveResult::Closed || !m_link.IsReadable();
        }
        if (ended) {
            std::lock_guard guard(m_lock);
            m_ended = true;
            m_changed.notify_all();
            return;
        }
    }
}

CViewerSession::CViewerSession(std::ostream& out, std::mutex& outLock, std::string socketPath)
    : m_out(out),
      m_outLock(outLock),
      m_socketPath(std::move(socketPath)),
      m_parts(out, outLock),
      m_sound(out, outLock)
{
}

// Takes the output lock itself, so it must not be called with that lock held.
void CViewerSession::Say(const std::string& text)
{
    std::lock_guard guard(m_outLock);
    m_out << text << "\n";
    m_out.flush();
}

// A link that has ended is connected anew here, so a later command can reach the engine again.
bool CViewerSession::Link(CViewerLink& link, std::uint32_t hello, std::uint32_t closed)
{
    if (link.IsOpen()) {
        return true;
    }
    if (!link.Connect(m_socketPath, hello, closed)) {
        Say("cannot reach the engine at " + m_socketPath);
        return false;
    }
    return true;
}

const char* CViewerSession::Usage()
{
    return "  parts tree FILE              write the parts tree to FILE\n"
           "  parts part N FILE            write part N's details and picture to FILE\n"
           "  parts text on|off            print the scene text every frame, or stop\n"
           "  parts option on|off          the scene text's option\n"
           "  sound                        show the sound channels\n"
           "  sleep MILLISECONDS           let the scene text flow for a while\n";
}

// True means the line was a viewer command, even one that failed; on false the caller can pass it
// to another interpreter. An ill-formed parts line is still claimed, while a blank line, or sound
// or sleep with the wrong number of words, is not.
bool CViewerSession::Execute(const std::string& line)
{
    const std::vector<std::string> words = AllWords(line);
    if (words.empty()) {
        return false;
    }
    if (words[0] == "parts") {
        if (!Parts(words)) {
            Say("usage: parts tree FILE | parts part N FILE | parts text on|off | parts option on|off");
        }
        return true;
    }
    if (words[0] == "sound" && words.size() == 1) {
        Sound();
        return true;
    }
    if (words[0] == "sleep" && words.size() == 2) {
        // Lets the scene text of a script's session flow for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(words[1].c_str())));
        return true;
    }
    return false;
}

// False means only that the words fit no command, which makes Execute print the usage; a failed
// link or request gives true.
bool CViewerSession::Parts(const std::vector<std::string>& words)
{
    std::vector<platform::DebugFrame> replies;
    // Finds the first reply with that number, or null when none came. It holds `replies` by
    // reference, so it sees what a later Request fills in.
    const auto reply = [&replies](std::uint32_t message) -> const platform::DebugFrame* {
        for (const platform::DebugFrame& frame : replies) {
            if (frame.message == message) {
                return &frame;
            }
        }
        return nullptr;
    };
    if (words.size() == 3 && words[1] == "tree") {
        if (!Link(m_parts, dpparts::kHello, dpparts::kClosed) ||
            !m_parts.Request(dpparts::kPartsTree, 0, replies)) {
            return true;
        }
        const platform::DebugFrame* tree = reply(dpparts::kPartsTree);
        if (tree == nullptr) {
            Say("no parts tree");
        } else if (!WriteBytes(words[2], tree->block)) {
            Say("cannot write " + words[2]);
        } else {
            Say("parts tree: " + std::to_string(tree->block.size()) + " bytes to " + words[2]);
        }
        return true;
    }
    if (words.size() == 4 && words[1] == "part") {
        std::int32_t number = 0;
        if (std::sscanf(words[2].c_str(), "%d", &number) != 1) {
            return false;
        }
        if (!Link(m_parts, dpparts::kHello, dpparts::kClosed) ||
            !m_parts.Request(dpparts::kPartDetails, number, replies)) {
            return true;
        }
        const platform::DebugFrame* part = reply(dpparts::kPartDetails);
        if (part == nullptr) {
            Say("no part " + words[2]);
        } else if (!WriteBytes(words[3], part->block)) {
            Say("cannot write " + words[3]);
        } else {
            Say("part " + words[2] + ": " + std::to_string(part->block.size()) + " bytes to " + words[3]);
        }
        return true;
    }
    if (words.size() == 3 && (words[1] == "text" || words[1] == "option") &&
        (words[2] == "on" || words[2] == "off")) {
        const std::uint32_t message =
            words[1] == "text" ? dpparts::kSceneTextSwitch : dpparts::kSceneTextOption;
        if (Link(m_parts, dpparts::kHello, dpparts::kClosed)) {
            m_parts.Request(message, words[2] == "on" ? 1 : 0, replies);
        }
        return true;
    }
    return false;
}

bool CViewerSession::Sound()
{
    std::vector<platform::DebugFrame> replies;
    if (!Link(m_sound, dpsound::kHello, dpsound::kClosed) ||
        !m_sound.Request(dpsound::kSoundState, 0, replies)) {
        return false;
    }
    const platform::DebugFrame* state = nullptr;
    for (const platform::DebugFrame& frame : replies) {
        if (frame.message == dpsound::kSoundState) {
            state = &frame;
        }
    }
    std::vector<dpsound::SSoundStateRecord> records;
    if (state == nullptr || !dpsound::ReadSoundStateBlock(state->block, records)) {
        Say("no sound state");
        return false;
    }
    // The whole table is built first and written under one lock, so scene text cannot land between
    // two channels.
    std::ostringstream text;
    text << records.size() << " channels\n";
    for (const dpsound::SSoundStateRecord& r : records) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers,
                      " top=%d playing=%d volume=%.3f position=%d length=%d chain=", r.top, r.playing ? 1 : 0,
                      static_cast<double>(r.volume), r.position, r.length);
        text << "single=" << (r.single ? 1 : 0) << " number=" << r.number << " name=\"" << Utf8OrAsIs(r.name)
             << "\"" << numbers;
        // A chain of 3 and 5 ends the line with chain=3,5, an empty one with a bare chain=.
        for (std::size_t i = 0; i < r.chain.size(); ++i) {
            text << (i > 0 ? "," : "") << r.chain[i];
        }
        text << "\n";
    }
    std::lock_guard guard(m_outLock);
    m_out << text.str();
    m_out.flush();
    return true;
}

// Joins both link threads, so neither prints after this returns.
void CViewerSession::Close()
{
    m_parts.Close();
    m_sound.Close();
}

}  // namespace dpclient
