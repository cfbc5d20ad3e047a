// dpclient SOCKET [SCRIPT] [--game FOLDER]: the script debugger on a terminal.
// Commands come from SCRIPT, or from the keyboard; the engine starts it as its
// debugger tool with the socket as the one argument.
#include <fstream>
#include <iostream>
#include <string>

#include "dpclient/debugger_session.h"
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
    dpclient::CDebuggerSession session(std::cout, gameFolder);
    if (!session.Connect(socket)) {
        return 1;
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
    std::string line;
    while (session.IsOpen() && std::getline(in, line)) {
        session.Execute(line);
        std::cout.flush();
    }
    return 0;
}
