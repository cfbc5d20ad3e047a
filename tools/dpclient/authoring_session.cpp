/*
 * Receives debug texts from engines over local connections and prints them. Open starts the
 * listening server and must succeed before Serve is called repeatedly. Each Serve waits once for
 * input, takes in new engines, reads what every engine has already sent, acknowledges each text,
 * and finally drops the connections that closed.
 */
#include "dpclient/authoring_session.h"

#include <algorithm>

#include "debugtools/authoring_output.h"
#include "debugtools/tool_hub.h"
#include "platform/codepage.h"

namespace dpclient {

const char* CAuthoringSession::Usage()
{
    return "Authoring tool:\n"
           "  dpclient --authoring NUMBER  print the debug texts of an engine started with\n"
           "                               -H NUMBER (hexadecimal), until ended\n";
}

bool CAuthoringSession::Open(std::uint64_t number)
{
    // An empty folder name means that none could be had, and the server is then not opened.
    const std::string folder = platform::AuthoringToolFolder(number, true);
    return !folder.empty() && m_server.Open(folder);
}

int CAuthoringSession::Serve(int timeoutMs)
{
    // The listening handle is in the set too, so a new engine ends the wait just as a text does.
    std::vector<int> handles{m_server.NativeHandle()};
    for (const auto& engine : m_engines) {
        handles.push_back(engine->NativeHandle());
    }
    platform::WaitForDebugInput(handles, timeoutMs);
    for (;;) {
        auto engine = std::make_unique<platform::DebugConnection>();
        // Takes every engine already waiting. Their first texts are read in this same call.
        if (!m_server.Accept(*engine)) {
            break;
        }
        m_engines.push_back(std::move(engine));
    }
    int texts = 0;
    for (auto& engine : m_engines) {
        platform::DebugFrame frame;
        std::string reason;
        // Whatever has come already; the next Serve waits for more.
        for (;;) {
            const auto result = engine->Receive(frame, reason, 0);
            if (result == platform::DebugConnection::ReceiveResult::Timeout) {
                break;
            }
            if (result != platform::DebugConnection::ReceiveResult::Frame) {
                // Neither a frame nor a timeout means that the connection is of no more use. It is
                // closed here but erased only after the loop, since erasing now would upset the
                // iteration over m_engines.
                engine->Close();
                break;
            }
            if (frame.message != dptransport::kAuthoringDebugText) {
                // Other messages are passed over without an acknowledgement.
                continue;
            }
            // The text ends at its NUL, or at the block's end without one.
            const auto end = std::find(frame.block.begin(), frame.block.end(), std::uint8_t{0});
            std::string utf8;
            platform::SjisToUtf8(std::string(frame.block.begin(), end), utf8);
            m_out << utf8;
            m_out.flush();
            ++texts;
            platform::DebugFrame acknowledge;
            acknowledge.message = dptransport::kAcknowledge;
            // The acknowledgement names the message it answers. It goes out after the text has
            // been printed and counted, so a failed send does not lose the text.
            acknowledge.wParam = frame.message;
            if (!engine->Send(acknowledge)) {
                engine->Close();
                break;
            }
        }
    }
    std::erase_if(m_engines, [](const auto& engine) { return !engine->IsOpen(); });
    return texts;
}

}  // namespace dpclient
