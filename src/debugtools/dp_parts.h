// The parts debug plug-in: links the engine to the parts viewer "DP\DPParts.exe",
// which asks for the whole tree of parts and one part's surfaces, and, while it
// keeps the scene text on, receives the main scene's messages as text every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin.h"
#include "debugtools/tool_launch.h"

namespace fileimage {
class CFileImageMaker;
}

namespace partsengine {
class IPartsWatcher;
}

namespace dpparts {

inline constexpr char kToolProgram[] = "DP\\DPParts.exe";
inline constexpr auto& kMenuText = "パーツ(&P)"_sj;
inline constexpr char kMapping[] = "RynxVMParts";

inline constexpr std::uint32_t kHello = 0x500;
inline constexpr std::uint32_t kPartsTree = 0x501;
inline constexpr std::uint32_t kPartDetails = 0x502;
inline constexpr std::uint32_t kSceneTextSwitch = 0x503;
inline constexpr std::uint32_t kSceneText = 0x504;
inline constexpr std::uint32_t kSceneTextOption = 0x505;
inline constexpr std::uint32_t kClosed = 0x506;

class IDPParts : public ITesselDebugPlugin {
public:
    virtual bool IsSceneTextOn() = 0;
    virtual bool GetSceneTextOption() = 0;
    // Sends the text, without its terminator, as one block.
    virtual void SendText(const char* text) = 0;

protected:
    ~IDPParts() = default;
};

// What the plug-in reaches outside itself; an empty member takes the engine's own.
struct SPartsLinks {
    // Starts the tool and follows it until it links.
    dptransport::CToolLaunch::SLinks launch;
    // Hands a block to the tool under the plug-in's mapping; false when it was not taken.
    std::function<bool(std::uint64_t tool, std::uint32_t message, const std::vector<std::uint8_t>& block)>
        send;
    std::function<bool(std::uint64_t tool)> isConnected;
    // Tells the tool, without waiting for it, a message with its lParam.
    std::function<bool(std::uint64_t tool, std::uint32_t message, std::int32_t lParam)> tell;
    // Brings the running tool's window to the front; false when it shows none.
    std::function<bool(std::uint64_t tool)> bringToFront;
    // The parts engine's watcher; without an engine nothing is set and none is read.
    std::function<void(partsengine::IPartsWatcher*)> setWatcher;
    std::function<partsengine::IPartsWatcher*()> getWatcher;
    std::function<bool(fileimage::CFileImageMaker&)> writeTree;
    std::function<bool(std::int32_t number, fileimage::CFileImageMaker&)> writePart;
};

class CDPParts : public common::SuicideRefCounter<IDPParts> {
public:
    explicit CDPParts(std::uint64_t engineWindow, SPartsLinks links = {});
    // Removes itself as the engine's watcher first, so that no text is built for nobody.
    ~CDPParts() override;

    bool Initialize() override { return true; }
    bool IsRunning() override { return toolWindow_ != 0; }
    // True when the tool runs or comes up already (its window is brought to
    // the front) or was started.
    bool Start() override;
    bool Stop() override;
    const char* GetMenuText() override { return kMenuText; }
    void* GetInterface(const common::InterfaceId&) override { return nullptr; }
    void OnMessage(std::uint64_t window, std::uint32_t message, std::uint32_t wParam,
                   std::int32_t lParam) override;

    bool IsSceneTextOn() override { return sceneTextOn_; }
    bool GetSceneTextOption() override { return sceneTextOption_; }
    void SendText(const char* text) override;

    std::uint64_t GetToolWindow() const { return toolWindow_; }

private:
    class CWatcher;

    void Connect(std::uint64_t tool);
    // The tool is gone: it is forgotten and no longer watches.
    void Disconnect();
    void RemoveWatcher();
    void SendBlock(std::uint32_t message, const std::vector<std::uint8_t>& block);

    std::uint64_t engineWindow_;
    std::uint64_t toolWindow_ = 0;
    bool sceneTextOn_ = false;
    bool sceneTextOption_ = false;
    SPartsLinks links_;
    dptransport::CToolLaunch launch_;
    // What the engine holds: it speaks for this plug-in while the plug-in lives,
    // so the engine never keeps the plug-in itself alive.
    common::CInterfacePtr<CWatcher> watcher_;
};

}  // namespace dpparts
