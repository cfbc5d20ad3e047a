/*
 * Serves the parts viewer: it answers requests for the parts tree or for one part, and forwards
 * the scene text while that is switched on. A hello stores the viewer's handle and registers a
 * watcher with the parts engine. The engine asks that watcher whether text is wanted and hands it
 * over, and it goes through SendText and SendBlock to the viewer. Stop, a close message or a
 * failed send to a lost viewer ends the link and takes the watcher away, but the two scene text
 * flags are kept.
 */
#include "debugtools/dp_parts.h"

#include <string>
#include <string_view>

#include "base/file_image.h"
#include "debugtools/tool_hub.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_save_data.h"
#include "platform/debug_socket.h"

namespace dpparts {

// Has its own reference count, so it can outlive the plug-in it points to. Detach must therefore
// run before the plug-in is gone; afterwards the watcher reports itself inactive and drops text.
class CDPParts::CWatcher : public common::SuicideRefCounter<partsengine::IPartsWatcher> {
public:
    explicit CWatcher(CDPParts* plugin) : plugin_(plugin) {}
    void Detach() { plugin_ = nullptr; }

    bool IsActive() override { return plugin_ != nullptr && plugin_->IsSceneTextOn(); }
    // The plug-in's option asks for the short form of the messages.
    bool IsTextMode() override { return plugin_ != nullptr && plugin_->GetSceneTextOption(); }
    void TakeText(const char* text) override
    {
        if (plugin_ != nullptr) {
            plugin_->SendText(text);
        }
    }

private:
    CDPParts* plugin_;
};

namespace {

// The blocks travel in one frame each; a block the frame cannot carry is not sent.
constexpr std::size_t kMaxBlockSize = platform::kMaxDebugFrameSize - 16 - sizeof(kMapping) - 4;

}  // namespace

namespace {

// Fills the empty members and leaves the given ones alone. The defaults look up the parts engine
// at each call instead of keeping a pointer, so they follow an engine that was replaced and cope
// with there being none.
SPartsLinks WithEngineLinks(SPartsLinks links)
{
    if (!links.send) {
        links.send = [](std::uint64_t tool, std::uint32_t message, const std::vector<std::uint8_t>& block) {
            // The close carries no block, so it holds no mapping name either.
            return message == kClosed
                       ? dptransport::ProcessToolHub().Send(tool, message, 0, 0)
                       : dptransport::ProcessToolHub().Send(tool, message, 0, 0, kMapping, &block);
        };
    }
    if (!links.isConnected) {
        links.isConnected = [](std::uint64_t tool) {
            return dptransport::ProcessToolHub().IsConnected(tool);
        };
    }
    if (!links.bringToFront) {
        links.bringToFront = [](std::uint64_t tool) {
            return dptransport::ProcessToolHub().BringToFront(tool);
        };
    }
    if (!links.tell) {
        links.tell = [](std::uint64_t tool, std::uint32_t message, std::int32_t lParam) {
            return dptransport::ProcessToolHub().Post(tool, message, 0, lParam);
        };
    }
    if (!links.setWatcher) {
        links.setWatcher = [](partsengine::IPartsWatcher* watcher) {
            if (partsengine::CGUIEngine* engine = partsengine::GetGUIEngine()) {
                engine->SetWatcher(watcher);
            }
        };
    }
    if (!links.getWatcher) {
        links.getWatcher = []() -> partsengine::IPartsWatcher* {
            partsengine::CGUIEngine* engine = partsengine::GetGUIEngine();
            return engine != nullptr ? engine->GetWatcher() : nullptr;
        };
    }
    if (!links.writeTree) {
        links.writeTree = [](fileimage::CFileImageMaker& maker) {
            partsengine::CGUIEngine* engine = partsengine::GetGUIEngine();
            return engine != nullptr && partsengine::WritePartsTreeForViewer(*engine, maker);
        };
    }
    if (!links.writePart) {
        links.writePart = [](std::int32_t number, fileimage::CFileImageMaker& maker) {
            partsengine::CGUIEngine* engine = partsengine::GetGUIEngine();
            return engine != nullptr && partsengine::WritePartDetailsForViewer(*engine, number, maker);
        };
    }
    return links;
}

}  // namespace

// The launcher is built from links_.launch because the parameter has been moved from by then. This
// relies on links_ being declared before launch_ in the class.
CDPParts::CDPParts(std::uint64_t engineWindow, SPartsLinks links)
    : engineWindow_(engineWindow),
      links_(WithEngineLinks(std::move(links))),
      launch_(kToolProgram, links_.launch),
      watcher_(new CWatcher(this))
{
}

CDPParts::~CDPParts()
{
    RemoveWatcher();
    // Covers the case where something still holds the watcher after its removal: its pointer to
    // this plug-in is cut before the members go.
    watcher_->Detach();
}

bool CDPParts::Start()
{
    if (IsRunning()) {
        links_.bringToFront(toolWindow_);
        return true;
    }
    return launch_.Start();
}

bool CDPParts::Stop()
{
    if (IsRunning()) {
        RemoveWatcher();
        // The handle is copied and cleared before the send, so the plug-in already counts as
        // stopped if the send leads back into it. SendBlock would not do here, as it reads the
        // cleared toolWindow_.
        const std::uint64_t tool = toolWindow_;
        toolWindow_ = 0;
        links_.send(tool, kClosed, {});
    }
    launch_.Forget();
    return true;
}

void CDPParts::Connect(std::uint64_t tool)
{
    toolWindow_ = tool;
    links_.setWatcher(watcher_.Get());
    launch_.Linked(tool);
    // The flags outlive the viewer's link: a viewer opened again shows them as
    // the engine keeps them.
    links_.tell(tool, kSceneTextSwitch, sceneTextOn_ ? 1 : 0);
    links_.tell(tool, kSceneTextOption, sceneTextOption_ ? 1 : 0);
}

// Unlike Stop, sends no close message, since the viewer has already left.
void CDPParts::Disconnect()
{
    toolWindow_ = 0;
    RemoveWatcher();
}

void CDPParts::RemoveWatcher()
{
    // Only our own: another watcher the engine was given stays.
    if (links_.getWatcher() == watcher_.Get()) {
        links_.setWatcher(nullptr);
    }
}

void CDPParts::SendBlock(std::uint32_t message, const std::vector<std::uint8_t>& block)
{
    // Returns before the connection test below, so a block that is too large does not end the
    // link.
    if (block.size() > kMaxBlockSize) {
        return;
    }
    // The handle may change during the send, for example by a new hello, so the old one is kept
    // for comparison. The link is dropped only if the send failed, the same viewer is still set
    // and it is no longer connected; a failure with a live viewer loses just this block.
    const std::uint64_t tool = toolWindow_;
    if (!links_.send(tool, message, block) && tool != 0 && toolWindow_ == tool && !links_.isConnected(tool)) {
        // A viewer that went away without its close message.
        Disconnect();
    }
}

void CDPParts::OnMessage(std::uint64_t, std::uint32_t message, std::uint32_t, std::int32_t lParam)
{
    // Covers 0x501 to 0x505: a hello sets the watcher itself, and a close is about to remove it.
    // The null test leaves another party's watcher in place. With no engine the getter also gives
    // null and setting does nothing, so the next message tries again.
    if (IsRunning() && message > kHello && message <= kSceneTextOption && links_.getWatcher() == nullptr) {
        // The game was reset under a linked viewer: its new parts engine is watched again.
        links_.setWatcher(watcher_.Get());
    }
    switch (message) {
        case kHello:
            Connect(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lParam)));
            break;
        case kPartsTree: {
            fileimage::CFileImageMaker maker;
            // Without a parts engine this is false and the viewer gets no reply.
            if (links_.writeTree(maker)) {
                SendBlock(kPartsTree, maker.bytes);
            }
            break;
        }
        case kPartDetails: {
            fileimage::CFileImageMaker maker;
            if (links_.writePart(lParam, maker)) {
                SendBlock(kPartDetails, maker.bytes);
            }
            break;
        }
        case kSceneTextSwitch:
            // Storing the flag is enough, because the watcher reads it whenever the engine asks if
            // it is active.
            sceneTextOn_ = lParam != 0;
            break;
        case kSceneTextOption:
            sceneTextOption_ = lParam != 0;
            break;
        case kClosed:
            Disconnect();
            break;
        default:
            break;
    }
}

void CDPParts::SendText(const char* text)
{
    const std::string_view bytes = text != nullptr ? std::string_view(text) : std::string_view();
    // An empty text still makes a block: one zero byte.
    std::vector<std::uint8_t> block(bytes.begin(), bytes.end());
    // "AB" is sent as the two bytes 41 42 with no terminator, while null and "" both become the
    // single byte 00.
    if (block.empty()) {
        block.push_back(0);
    }
    SendBlock(kSceneText, block);
}

}  // namespace dpparts
