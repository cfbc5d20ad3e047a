// dpclient SOCKET [SCRIPT] [--game FOLDER]: the script debugger and the parts
// and sound viewers on a terminal. Commands come from SCRIPT, or from the
// keyboard; the engine starts it as its debugger tool with the socket as the one
// argument. Each tool links on its first command.
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "dpclient/debugger_session.h"
#include "dpclient/viewer_session.h"
#include "platform/host_fs.h"

int main(int argc, char** argv)
{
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
        std::cerr << "usage: dpclient SOCKET [SCRIPT] [--game FOLDER]\n";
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
