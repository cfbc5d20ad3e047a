#include "debugtools/tool_launch.h"

#include <climits>
#include <string>

#include "base/file.h"
#include "debugtools/tool_hub.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace dptransport {
namespace {

// The tools started and not collected yet. The collector is the launcher's
// own: at the process's end it stops its thread before it goes, so nothing
// of the launcher is left touching it, whatever the tools are doing then.
platform::ChildCollector& StartedTools()
{
    static platform::ChildCollector tools;
    return tools;
}

}  // namespace

std::string FindToolPath(const char* toolProgram)
{
    // "X.exe" is looked for as "X" first; only a file under the base folder is started.
    const std::string program = toolProgram;
    const std::string stem = program.size() > 4 ? program.substr(0, program.size() - 4) : program;
    for (const std::string& name : {stem, program}) {
        std::string host;
        if (filesystem::GameFileExists(name) && platform::ToHostPath(filesystem::MakeGamePath(name), host) &&
            !host.empty() && host[0] == '/') {
            return host;
        }
    }
    return {};
}

std::uint32_t StartToolProgram(const std::vector<std::string>& args)
{
    const int pid = StartedTools().Start(args);
    return pid > 0 ? static_cast<std::uint32_t>(pid) : 0;
}

std::uint32_t StartToolProcess(const char* toolProgram)
{
    const std::string path = FindToolPath(toolProgram);
    CToolHub& hub = ProcessToolHub();
    if (path.empty() || !hub.Open()) {
        return 0;
    }
    // The tool says hello on the socket; its connection then stands for its window.
    return StartToolProgram({path, hub.GetPath()});
}

bool ToolProcessRuns(std::uint32_t processId)
{
    return processId <= static_cast<std::uint32_t>(INT_MAX) &&
           StartedTools().Runs(static_cast<int>(processId));
}

CToolLaunch::CToolLaunch(const char* toolProgram, SLinks links) : m_links(std::move(links))
{
    if (!m_links.start) {
        m_links.start = [toolProgram] { return StartToolProcess(toolProgram); };
    }
    if (!m_links.runs) {
        m_links.runs = ToolProcessRuns;
    }
    if (!m_links.bringToFront) {
        m_links.bringToFront = [](std::uint32_t processId) {
            return ProcessToolHub().BringProcessToFront(processId);
        };
    }
    if (!m_links.processOf) {
        m_links.processOf = [](std::uint64_t tool) { return ProcessToolHub().GetProcessId(tool); };
    }
}

std::uint32_t CToolLaunch::ComingUp()
{
    if (m_process != 0 && !m_links.runs(m_process)) {
        // It ended before it linked: a later choice starts it anew.
        m_process = 0;
        m_frontWanted = false;
    }
    return m_process;
}

bool CToolLaunch::Start()
{
    if (const std::uint32_t process = ComingUp()) {
        m_frontWanted = !m_links.bringToFront(process);
        return true;
    }
    m_process = m_links.start();
    m_frontWanted = false;
    return m_process != 0;
}

void CToolLaunch::Linked(std::uint64_t tool)
{
    if (m_process == 0 || m_links.processOf(tool) != m_process) {
        return;
    }
    const std::uint32_t process = m_process;
    const bool front = m_frontWanted;
    m_process = 0;
    m_frontWanted = false;
    if (front) {
        m_links.bringToFront(process);
    }
}

void CToolLaunch::Forget()
{
    m_process = 0;
    m_frontWanted = false;
}

}  // namespace dptransport
