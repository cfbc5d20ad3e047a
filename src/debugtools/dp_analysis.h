// The script debugger's plug-in: it starts the debugger tool, keeps the page
// model and the breakpoints, and answers the tool's requests and commands. One
// exists per process and survives restarts of the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "debugtools/break_point.h"
#include "debugtools/controller.h"
#include "debugtools/debug_plugin.h"
#include "debugtools/model.h"
#include "debugtools/tool_hub.h"
#include "debugtools/tool_launch.h"

class IDebugFile;
class IVM;

namespace dpanalysis {

inline constexpr char kToolProgram[] = "DP\\DPAnalysis.exe";
inline constexpr auto& kMenuText = "デバッガ(&D)"_sj;
inline constexpr char kOpenSourceMapping[] = "RynxOpenSourceFile";
// What a debugger tool whose link another took is told, and the refusal of its
// requests while the other holds the link.
inline constexpr char kLinkTakenReason[] = "another debugger took the link to the game";
inline constexpr int kToolSearchRounds = 5;
inline constexpr int kToolSearchRoundMs = 1000;

class CDPAnalysis : public common::SuicideRefCounter<ITesselDebugPlugin> {
public:
    // What the plug-in takes from the engine; each may be replaced in tests.
    struct SLinks {
        // The main system's interface lookup; the process's by default.
        std::function<void*(const common::InterfaceId&)> lookup;
        // The running machine; the process's current one by default.
        std::function<IVM*()> machine;
        // The link to the tools; the process's hub by default.
        dptransport::CToolHub* hub = nullptr;
        // Starts the tool with its argument vector; the process id, or 0 when it did not start.
        std::function<std::uint32_t(const std::vector<std::string>&)> startProgram;
        // Whether a process started still runs.
        std::function<bool(std::uint32_t processId)> processRuns;
        // One round of the tool search: waits up to the time given.
        std::function<void(int milliseconds)> wait;
        // The authoring environment is asked to open a file at a line; by default
        // the peer that announced itself as one on the tools' link.
        std::function<void(const std::string& fileName, int line)> openSource;
    };

    CDPAnalysis(std::uint64_t mainWindow, std::uint64_t instance);
    CDPAnalysis(std::uint64_t mainWindow, std::uint64_t instance, SLinks links);
    ~CDPAnalysis() override;

    bool Initialize() override;
    bool IsRunning() override { return m_link && m_tool != 0; }
    bool Start() override;
    bool Stop() override;
    const char* GetMenuText() override { return kMenuText; }
    void* GetInterface(const common::InterfaceId&) override { return nullptr; }
    void OnMessage(std::uint64_t window, std::uint32_t message, std::uint32_t wParam,
                   std::int32_t lParam) override;

    CController* GetController() { return m_controller.get(); }
    CModel* GetModel() { return m_model.get(); }
    std::uint64_t GetToolWindow() const { return m_tool; }
    std::uint32_t GetToolProcessId() const { return m_toolProcess; }
    // Tools whose link another debugger took and that have not gone, the latest last.
    const std::vector<std::uint64_t>& GetDisplacedTools() const { return m_displaced; }

private:
    void* Lookup(const common::InterfaceId& id) const;
    // A hello: the tool takes the link; the one that held it is told.
    void TakeLink(std::uint64_t tool);
    // The link is free: the latest tool it was taken from may take it back.
    void OfferLinkBack();
    bool OfferLink(std::uint64_t tool);
    void Forget(std::uint64_t tool);
    void Connect();
    void RefreshPosition();
    void SendPosition();
    void SendRunningState();
    bool Reply(std::uint32_t message, const char* mapping, const std::vector<std::uint8_t>& payload,
               std::uint32_t wParam, std::int32_t lParam);
    void Locate(int page, int slot);
    void OpenSource(int file, int line);
    void SendToAuthoring(const std::string& fileName, int line);
    std::string FindToolProgram() const;

    // What the plug-in was made with; the tool is started with the link's
    // socket instead of the window, and the instance names nothing here.
    [[maybe_unused]] std::uint64_t m_mainWindow;
    [[maybe_unused]] std::uint64_t m_instance;
    SLinks m_links;
    IDebugFile* m_debugFile = nullptr;
    std::unique_ptr<CModel> m_model;
    std::unique_ptr<CController> m_controller;
    std::unique_ptr<CBreakPointFile> m_breakPointFile;
    // The tool link exists from Initialize to Stop; the tool is known from its hello.
    bool m_link = false;
    std::uint64_t m_tool = 0;
    std::uint32_t m_toolProcess = 0;
    // The link holds one debugger: the tools another took it from wait here, the latest last.
    std::vector<std::uint64_t> m_displaced;
    // The process of the tool this plug-in started last, 0 for none, and that
    // tool's link once it said hello: the one its menu item brings back.
    std::uint32_t m_startedProcess = 0;
    std::uint64_t m_startedTool = 0;
    // The tool from its start until it links: chosen again meanwhile, it is not started twice.
    std::unique_ptr<dptransport::CToolLaunch> m_launch;
    // The authoring environment's connection, 0 while none has announced itself.
    std::uint64_t m_authoring = 0;
    int m_pendingPage = -1;
    int m_pendingSlot = -1;
};

// The process's debugger plug-in, made on first call; each call adds a reference.
CDPAnalysis* GetPlugin(std::uint64_t mainWindow, std::uint64_t instance);
// Starts the debugger's tool when the plug-in exists.
void StartAtOnce();
// Drops the process's reference (at the end of the process or of a test).
void ReleasePlugin();

}  // namespace dpanalysis
