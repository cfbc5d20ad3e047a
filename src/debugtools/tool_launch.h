// A debug tool from the developer's choice of its menu item until it links.
// The engine remembers the tool's process from the moment it starts it, before
// the tool has a window or has said hello, so that a tool is started once
// however fast its item is chosen: a choice while that process still comes up
// brings it to the front instead, at once when its window shows, else as soon
// as it says hello.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dptransport {

// The host path of the debug tool "DP\X.exe" under the base folder: "DP/X",
// else "DP/X.exe"; empty when neither is a file there.
std::string FindToolPath(const char* toolProgram);

// Starts the program with its argument vector; its process id, 0 when it did
// not start. The process is collected when it ends; until then
// ToolProcessRuns says it runs.
std::uint32_t StartToolProgram(const std::vector<std::string>& args);
// Starts the debug tool "DP\X.exe", found under the base folder as "DP/X" (then
// "DP/X.exe"), by its absolute path with the tools' socket as its one argument.
// Its process id, 0 when there is no such program or it did not start.
std::uint32_t StartToolProcess(const char* toolProgram);
// Whether a process StartToolProgram started has not ended yet.
bool ToolProcessRuns(std::uint32_t processId);

class CToolLaunch {
public:
    // What the launch reaches outside itself; an empty member takes the engine's own.
    struct SLinks {
        // Starts the tool; its process id, 0 when it did not start.
        std::function<std::uint32_t()> start;
        // Whether the process started still runs.
        std::function<bool(std::uint32_t processId)> runs;
        // Brings the process's window to the front; false while it shows none.
        std::function<bool(std::uint32_t processId)> bringToFront;
        // The process of a linked tool (the peer of its connection), 0 when unknown.
        std::function<std::uint32_t(std::uint64_t tool)> processOf;
    };

    // `toolProgram` ("DP\X.exe") is what the engine's own start starts.
    CToolLaunch(const char* toolProgram, SLinks links);

    // The developer chose the tool while it is not linked. The tool started
    // last still coming up is brought to the front (or will be, once it says
    // hello); otherwise the tool is started. False when it did not start.
    bool Start();
    // A tool said hello: when it is the one coming up, its start is over, and
    // it comes to the front if it was chosen again meanwhile.
    void Linked(std::uint64_t tool);
    // The plug-in stopped: a tool still coming up is no longer waited for.
    void Forget();

    // The process started and not linked yet, while it runs; 0 for none.
    std::uint32_t ComingUp();
    // The process started last and not linked yet, whether or not it still runs.
    std::uint32_t GetProcess() const { return m_process; }

private:
    SLinks m_links;
    std::uint32_t m_process = 0;
    // Chosen again while its window did not show yet.
    bool m_frontWanted = false;
};

}  // namespace dptransport
