/*
 * Connects the log channels to the external log tool. Start launches the tool, whose hello gives
 * the handle that marks it as running; from then on it can request all channels as one block or
 * clear one of them. Stop or the tool's close message drops the handle, while the log and its text
 * live on for the next tool.
 */
#include "debugtools/dp_log_viewer.h"

#include "base/file.h"
#include "base/string_util.h"
#include "debugtools/tool_hub.h"

namespace dplogviewer {

std::string FindToolProgram()
{
    const std::string program = kToolProgram;
    const std::string stem = program.substr(0, program.size() - 4);
    for (const std::string& name : {stem, program}) {
        if (filesystem::GameFileExists(name)) {
            return name;
        }
    }
    return {};
}

CDPLogViewer::CDPLogViewer(BlockSender sender, FrontRequest front, dptransport::CToolLaunch::SLinks launch)
    : log_(new CDPLog()),
      sender_(std::move(sender)),
      front_(std::move(front)),
      launch_(kToolProgram, std::move(launch))
{
    // Only the front request gets a default. An empty sender stays empty, so Stop and OnMessage
    // test it before they send.
    if (!front_) {
        front_ = [](std::uint64_t tool) { return dptransport::ProcessToolHub().BringToFront(tool); };
    }
}

CDPLogViewer::~CDPLogViewer()
{
    // Drops the plug-in's reference. If it is the last one, the log's destructor writes the
    // automatic saves now; otherwise that waits for the other holders.
    log_.Reset();
}

bool CDPLogViewer::Start()
{
    if (IsRunning()) {
        front_(toolWindow_);
        return true;
    }
    return launch_.Start();
}

bool CDPLogViewer::Stop()
{
    if (IsRunning()) {
        // Sent before the handle is cleared, since the handle is the address of the message.
        if (sender_) {
            sender_(toolWindow_, nullptr, kToolClosed, {});
        }
        toolWindow_ = 0;
    }
    launch_.Forget();
    return true;
}

void* CDPLogViewer::GetInterface(const common::InterfaceId& id)
{
    if (id == IID_IOutputLog && !FindToolProgram().empty()) {
        return log_.Get();
    }
    return nullptr;
}

void CDPLogViewer::OnMessage(std::uint64_t, std::uint32_t message, std::uint32_t, std::int32_t lParam)
{
    switch (message) {
        case kToolHello:
            // The step through 32 unsigned bits prevents sign extension: a handle of 0x80000001
            // would otherwise become 0xFFFFFFFF80000001.
            toolWindow_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(lParam));
            launch_.Linked(toolWindow_);
            break;
        case kToolClosed:
            toolWindow_ = 0;
            break;
        case kChannelRequest: {
            common::CInterfacePtr<IOutputLog> log = log_;
            // Without a log the tool still gets an answer: four zero bytes, a channel count of 0.
            std::vector<std::uint8_t> block =
                log ? static_cast<CDPLog*>(log.Get())->MakeChannelBlock() : std::vector<std::uint8_t>(4, 0);
            if (sender_) {
                sender_(toolWindow_, kChannelMapping, kChannelRequest, block);
            }
            break;
        }
        case kClearChannel:
            if (log_) {
                log_->ClearText(lParam);
            }
            break;
        default:
            break;
    }
}

CDPLogViewer::BlockSender HubSender()
{
    return [](std::uint64_t tool, const char* mapping, std::uint32_t message,
              const std::vector<std::uint8_t>& block) {
        dptransport::ProcessToolHub().Send(tool, message, 0, 0, mapping != nullptr ? mapping : "", &block);
    };
}

}  // namespace dplogviewer
