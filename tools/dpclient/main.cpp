// dpclient [SOCKET] [SCRIPT] [--game FOLDER]: the script debugger and the parts
// and sound viewers on a terminal; dpclient --authoring NUMBER: the debug texts
// an engine sends its authoring tool. Commands come from SCRIPT, or from the
// keyboard; the engine starts it as its debugger tool with the socket as the one
// argument. Without SOCKET it finds the game's link itself. Each tool links on
// its first command.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dpclient/authoring_session.h"
#include "dpclient/debugger_session.h"
#include "dpclient/game_link.h"
#include "dpclient/viewer_session.h"
#include "platform/host_fs.h"

namespace {

constexpr char kUsage[] =
    "usage: dpclient [SOCKET] [SCRIPT] [--game FOLDER]\n"
    "       dpclient --help\n"
    "\n"
    "The script debugger and the parts and sound viewers of a game running in\n"
    "development mode, on a terminal, over SOCKET, the game's private link. Each\n"
    "game has its own, named from the boot name of its VeyraStart.ini:\n"
    "$XDG_RUNTIME_DIR/veyrarun/debug-BOOTNAME.sock (characters other than\n"
    "A-Z, a-z, 0-9, _ and - written as %XX). Without SOCKET dpclient takes the\n"
    "link of the game in FOLDER, else that of the one game that runs; when\n"
    "several run it lists their links. A single argument is SOCKET when it\n"
    "names a socket, else SCRIPT. Put in the game folder as DP/DPAnalysis in\n"
    "place of the debugger window, it is started by the engine with SOCKET as\n"
    "the one argument. Commands are read from SCRIPT, or else from standard\n"
    "input, one a line; texts are UTF-8. --game names the game folder, where\n"
    "conditions of breakpoints are written. Ending dpclient lets a stopped game\n"
    "run on.\n"
    "\n";

// The command lines, read ahead on a thread of their own so that a "pause" can
// reach a game that runs while the debugger waits for it to stop.
class CLineQueue {
public:
    explicit CLineQueue(std::istream& in)
        : m_reader([this, &in] {
              std::string line;
              while (std::getline(in, line)) {
                  std::lock_guard guard(m_lock);
                  m_lines.push_back(line);
                  m_changed.notify_all();
              }
              std::lock_guard guard(m_lock);
              m_ended = true;
              m_changed.notify_all();
          })
    {
        // A terminal's reader cannot be woken once it waits; it ends with the process.
        m_reader.detach();
    }

    bool Next(std::string& line)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return !m_lines.empty() || m_ended; });
        if (m_lines.empty()) {
            return false;
        }
        line = std::move(m_lines.front());
        m_lines.pop_front();
        return true;
    }

    // Takes a waiting "pause" line, waiting up to the time given for one.
    bool TakePause(int milliseconds)
    {
        std::unique_lock guard(m_lock);
        const auto isPause = [this] {
            return !m_lines.empty() && m_lines.front().find_first_not_of(' ') != std::string::npos &&
                   m_lines.front().substr(m_lines.front().find_first_not_of(' ')).rfind("pause", 0) == 0;
        };
        m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isPause);
        if (!isPause()) {
            return false;
        }
        m_lines.pop_front();
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_lines;
    bool m_ended = false;
    std::thread m_reader;
};

int RunAuthoring(const std::string& number)
{
    std::uint64_t value = 0;
    const char* end = number.c_str();
    if (!number.empty()) {
        char* stop = nullptr;
        value = std::strtoull(number.c_str(), &stop, 16);
        end = stop;
    }
    if (number.empty() || *end != '\0' || value == 0) {
        std::cerr << "usage: dpclient --authoring NUMBER (hexadecimal, not 0; the engine's -H)\n";
        return 2;
    }
    dpclient::CAuthoringSession session(std::cout);
    if (!session.Open(value)) {
        std::cerr << "cannot listen for the engine's debug texts\n";
        return 1;
    }
    std::cerr << "waiting for the debug texts of an engine started with -H " << number << " at "
              << session.GetPath() << "\n";
    for (;;) {
        session.Serve(1000);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage << dpclient::CDebuggerSession::Usage() << "Viewers:\n"
                      << dpclient::CViewerSession::Usage() << dpclient::CAuthoringSession::Usage();
            return 0;
        }
        if (argument == "--authoring") {
            return RunAuthoring(i + 1 < argc ? argv[i + 1] : "");
        }
    }
    std::vector<std::string> plain;
    std::string game;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--game" && i + 1 < argc) {
            game = argv[++i];
        } else {
            plain.push_back(argument);
        }
    }
    if (plain.size() > 2) {
        std::cerr << "usage: dpclient [SOCKET] [SCRIPT] [--game FOLDER] (dpclient --help for more)\n";
        return 2;
    }
    std::string socket;
    std::string script;
    std::error_code ignored;
    if (plain.size() == 2 || (plain.size() == 1 && std::filesystem::is_socket(plain[0], ignored))) {
        socket = plain[0];
    }
    if (plain.size() == 2 || (plain.size() == 1 && socket.empty())) {
        script = plain.back();
    }
    std::string gameFolder;
    if (!game.empty() && !platform::ToEnginePath(game, gameFolder)) {
        std::cerr << "not a folder: " << game << "\n";
        return 2;
    }
    static std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::cerr << "cannot read " << script << "\n";
            return 2;
        }
    }
    socket = dpclient::ChooseLink(socket, game, std::cerr);
    if (socket.empty()) {
        return 1;
    }
    std::istream& in = script.empty() ? std::cin : file;
    // The viewers print what the engine sends them from their own threads.
    std::mutex outLock;
    dpclient::CViewerSession viewers(std::cout, outLock, socket);
    std::unique_ptr<dpclient::CDebuggerSession> debugger;
    // Kept to the process's end with the stream it reads: a reader waiting on a
    // terminal is not woken.
    static CLineQueue& lines = *new CLineQueue(in);
    std::string line;
    while (lines.Next(line)) {
        if (viewers.Execute(line)) {
            continue;
        }
        if (!debugger) {
            debugger = std::make_unique<dpclient::CDebuggerSession>(std::cout, gameFolder);
            if (!debugger->Connect(socket)) {
                return 1;
            }
            debugger->SetInterrupt([](int milliseconds) { return lines.TakePause(milliseconds); });
        }
        debugger->Execute(line);
        std::cout.flush();
        if (!debugger->IsOpen()) {
            break;
        }
    }
    viewers.Close();
    return 0;
}
