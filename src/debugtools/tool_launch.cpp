#include "debugtools/tool_launch.h"

#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/file.h"
#include "debugtools/tool_hub.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace dptransport {
namespace {

// The tools started and not ended yet; each is taken out when it is collected.
std::mutex& StartedToolsLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::uint32_t>& StartedTools()
{
    static std::set<std::uint32_t> running;
    return running;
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
    // The lock is held from the start to the entry, so the collector cannot
    // take the process out before it is in.
    std::lock_guard guard(StartedToolsLock());
    int pid = 0;
    if (!platform::StartProgram(args, &pid) || pid <= 0) {
        return 0;
    }
    const auto process = static_cast<std::uint32_t>(pid);
    StartedTools().insert(process);
    // The tool outlives its start; it is collected whenever it ends.
    std::thread([pid, process] {
        int code = 0;
        platform::WaitProgram(pid, code);
        std::lock_guard ended(StartedToolsLock());
        StartedTools().erase(process);
    }).detach();
    return process;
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
    std::lock_guard guard(StartedToolsLock());
    return StartedTools().count(processId) != 0;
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
