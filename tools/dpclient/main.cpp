// dpclient SOCKET [SCRIPT] [--game FOLDER]: the script debugger and the parts
// and sound viewers on a terminal; dpclient --authoring NUMBER: the debug texts
// an engine sends its authoring tool. Commands come from SCRIPT, or from the
// keyboard; the engine starts it as its debugger tool with the socket as the one
// argument. Each tool links on its first command.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "dpclient/authoring_session.h"
#include "dpclient/debugger_session.h"
#include "dpclient/viewer_session.h"
#include "platform/host_fs.h"

namespace {

constexpr char kUsage[] =
    "usage: dpclient SOCKET [SCRIPT] [--game FOLDER]\n"
    "       dpclient --help\n"
    "\n"
    "The script debugger and the parts and sound viewers of a game running in\n"
    "development mode, on a terminal. The engine starts it as its debugger tool\n"
    "(DP/DPAnalysis in the game folder) with SOCKET, its private link, as the one\n"
    "argument. Commands are read from SCRIPT, or else from standard input, one a\n"
    "line; texts are UTF-8. --game names the game folder, which conditional\n"
    "breakpoints are written to. Ending dpclient lets a stopped game run on.\n"
    "\n"
    "Debugger:\n"
    "  break FILE LINE [CONDITION]  stop at a source line (when the condition holds)\n"
    "  wait                         wait until the game stops at a breakpoint\n"
    "  continue                     let the game run until it stops again\n"
    "  pause                        stop the game where it is\n"
    "  step | step over | step out  run to the next line; over calls; out of the function\n"
    "  print NAME | set NAME VALUE  show or change a variable of the function or a global\n"
    "  pages                        list the machine's pages\n"
    "  close                        end the link and let the game run on\n"
    "Viewers:\n";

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
            std::cout << kUsage << dpclient::CViewerSession::Usage() << dpclient::CAuthoringSession::Usage();
            return 0;
        }
        if (argument == "--authoring") {
            return RunAuthoring(i + 1 < argc ? argv[i + 1] : "");
        }
    }
    std::string socket;
    std::string script;
    std::string game;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--game" && i + 1 < argc) {
            game = argv[++i];
        } else if (socket.empty()) {
            socket = argument;
        } else {
            script = argument;
        }
    }
    if (socket.empty()) {
        std::cerr << "usage: dpclient SOCKET [SCRIPT] [--game FOLDER] (dpclient --help for more)\n";
        return 2;
    }
    std::string gameFolder;
    if (!game.empty() && !platform::ToEnginePath(game, gameFolder)) {
        std::cerr << "not a folder: " << game << "\n";
        return 2;
    }
    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::cerr << "cannot read " << script << "\n";
            return 2;
        }
    }
    std::istream& in = script.empty() ? std::cin : file;
    // The viewers print what the engine sends them from their own threads.
    std::mutex outLock;
    dpclient::CViewerSession viewers(std::cout, outLock, socket);
    std::unique_ptr<dpclient::CDebuggerSession> debugger;
    std::string line;
    while (std::getline(in, line)) {
        if (viewers.Execute(line)) {
            continue;
        }
        if (!debugger) {
            debugger = std::make_unique<dpclient::CDebuggerSession>(std::cout, gameFolder);
            if (!debugger->Connect(socket)) {
                return 1;
            }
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
