// The log-viewer debug plug-in: it owns the engine's log channels and links them
// to the external log tool "DP\DPLogViewer.exe", which asks for every channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin.h"
#include "debugtools/dp_log.h"
#include "debugtools/tool_launch.h"

namespace dplogviewer {

inline constexpr char kToolProgram[] = "DP\\DPLogViewer.exe";
inline constexpr auto& kMenuText = "ログビューア(&L)"_sj;
inline constexpr char kChannelMapping[] = "RynxVMLogViewer";
inline constexpr std::uint32_t kToolHello = 0x600;
inline constexpr std::uint32_t kToolClosed = 0x601;
inline constexpr std::uint32_t kChannelRequest = 0x602;
inline constexpr std::uint32_t kClearChannel = 0x603;

// The tool program as it exists on this host, relative to the base folder: "X.exe"
// is looked for as "X", then as "X.exe". Empty when neither is a file.
std::string FindToolProgram();

class CDPLogViewer : public common::SuicideRefCounter<ITesselDebugPlugin> {
public:
    // Hands a block to the tool: through the named mapping, announced with the message.
    using BlockSender = std::function<void(std::uint64_t tool, const char* mapping, std::uint32_t message,
                                           const std::vector<std::uint8_t>& block)>;

    // Brings the running tool's window to the front; false when it shows none.
    using FrontRequest = std::function<bool(std::uint64_t tool)>;

    // Without a front request the process's link to the tools is asked; without
    // launch links the engine starts the tool itself.
    explicit CDPLogViewer(BlockSender sender = {}, FrontRequest front = {},
                          dptransport::CToolLaunch::SLinks launch = {});
    ~CDPLogViewer() override;

    bool Initialize() override { return true; }
    bool IsRunning() override { return toolWindow_ != 0; }
    // Brings a running tool's window, or that of the one coming up, to the
    // front; otherwise starts the tool by its absolute path with the debug
    // tools' socket as its one argument. False when it did not start.
    bool Start() override;
    bool Stop() override;
    const char* GetMenuText() override { return kMenuText; }
    void* GetInterface(const common::InterfaceId& id) override;
    void OnMessage(std::uint64_t window, std::uint32_t message, std::uint32_t wParam,
                   std::int32_t lParam) override;

    // The log itself, whether or not the tool exists.
    CDPLog* GetLog() { return static_cast<CDPLog*>(log_.Get()); }

private:
    std::uint64_t toolWindow_ = 0;
    common::CInterfacePtr<IOutputLog> log_;
    BlockSender sender_;
    FrontRequest front_;
    dptransport::CToolLaunch launch_;
};

// Blocks to the tool over the process's link to the debug tools.
CDPLogViewer::BlockSender HubSender();

}  // namespace dplogviewer
