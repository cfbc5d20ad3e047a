// A command-line debugger speaking the engine's debugger link: breakpoints with
// their conditions, running, pausing and stepping, the call stack, and reading
// and changing variables, one command a line.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dpdebugger/debugger_link.h"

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
    bool IsOpen() const { return m_link.IsOpen(); }

    // While the session waits for the game to stop, this is asked, with the time
    // it may take, whether the person wants it paused now; by default it only waits.
    void SetInterrupt(std::function<bool(int milliseconds)> interrupt) { m_interrupt = std::move(interrupt); }
    // Waits between two questions whether the machine has stopped.
    void SetPollInterval(int milliseconds) { m_pollMs = milliseconds; }

    static const char* Usage();

private:
    bool WaitForStop();
    void ShowPosition(const dpdebugger::SPosition& position);
    void Run(int command, bool wait);
    // The variables of the chosen frame, then the globals.
    bool FindVariable(const std::string& name, dpdebugger::SVariable& found);
    // NAME, then .member or [index] steps through structures and arrays.
    bool ResolvePath(const std::string& path, dpdebugger::SVariable& found);
    void PrintMembers(const dpdebugger::SPageImage& image, const std::string& indent);
    void PrintPage(const dpdebugger::SPageImage& image);
    bool Place(const std::string& fileName, const std::string& lineText, int& file, int& line);
    std::string FileName(int file) const;

    std::ostream& m_out;
    dpdebugger::CDebuggerLink m_link;
    std::function<bool(int)> m_interrupt;
    dpdebugger::SPosition m_position;
    // The frame `frame` chose, counted as `stack` shows it (0 the current function).
    int m_frame = 0;
    int m_pollMs = 20;
};

}  // namespace dpclient
