// A command-line debugger speaking the engine's debugger link: breakpoints,
// running and stepping, and reading and changing variables, one command a line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "debugtools/tool_client.h"

namespace dpclient {

class CDebuggerSession {
public:
    // `gameFolder` (engine path, may be empty) is where the breakpoint file lives;
    // only conditions need it.
    CDebuggerSession(std::ostream& out, std::string gameFolder = {});

    // Connects and says hello.
    bool Connect(const std::string& socketPath);
    // Runs one command line; false once the session is over (close, or the link ended).
    bool Execute(const std::string& line);
    bool IsOpen() const { return m_client.IsOpen() && !m_ended; }

    // Waits between two questions whether the machine has stopped.
    void SetPollInterval(int milliseconds) { m_pollMs = milliseconds; }

private:
    struct SVariable {
        std::string type;
        std::string name;
        std::string text;
        std::int32_t page = -1;
        std::int32_t slot = -1;
    };

    bool LoadProgram();
    int FileIndex(const std::string& name);
    std::string FileName(int index) const;
    bool Request(std::uint32_t message, std::uint32_t wParam = 0, std::int32_t lParam = 0,
                 const std::string& mapping = {}, const std::vector<std::uint8_t>* block = nullptr);
    bool Command(int command);
    bool WaitForStop();
    void ShowPosition();
    bool ReadPage(int page, std::vector<SVariable>& variables);
    bool FindVariable(const std::string& name, SVariable& found);

    std::ostream& m_out;
    std::string m_gameFolder;
    dptransport::CToolClient m_client;
    std::vector<std::string> m_files;
    bool m_programLoaded = false;
    bool m_ended = false;
    int m_pollMs = 20;
};

}  // namespace dpclient
