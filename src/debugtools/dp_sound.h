// The sound debug plug-in: links the engine to the sound viewer "DP\DPSound.exe",
// which asks for every channel the sound engine has, what it plays and at what
// volume, and the chain of volume groups it belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin.h"
#include "debugtools/tool_launch.h"
#include "sound/tamber_sound_engine.h"

namespace dpsound {

inline constexpr char kToolProgram[] = "DP\\DPSound.exe";
inline constexpr auto& kMenuText = "サウンド(&S)"_sj;
inline constexpr char kMapping[] = "RynxVMSound";

inline constexpr std::uint32_t kHello = 0x700;
inline constexpr std::uint32_t kClosed = 0x701;
inline constexpr std::uint32_t kSoundState = 0x702;

// No group tree is this deep; a chain that grows this long ends as a cycle does.
inline constexpr std::size_t kMaxGroupChain = 256;

// The chain from `group` up its parents, ending with 0, and the first group of
// 5 or less on it (the group itself when none is). A null tree has no parents.
std::int32_t FindGroupChain(std::int32_t group, std::vector<std::int32_t>& chain, tamber::IGroupTree* tree);

// The block of message 0x702: the record count, then per record its fields
// and group chain.
std::vector<std::uint8_t> MakeSoundStateBlock(const std::vector<tamber::SChannelInfo>& records,
                                              tamber::IGroupTree* tree);

// One record of the block as a viewer reads it back.
struct SSoundStateRecord {
    bool single = false;
    std::int32_t number = 0;
    std::string name;
    std::int32_t top = 0;
    bool playing = false;
    float volume = 0.0f;
    std::int32_t position = 0;
    std::int32_t length = 0;
    std::vector<std::int32_t> chain;
};

// False for a block that ends early, counts beyond what it holds, or carries
// bytes after its last record.
bool ReadSoundStateBlock(const std::vector<std::uint8_t>& block, std::vector<SSoundStateRecord>& records);

// What the plug-in reaches outside itself; an empty member takes the engine's own.
struct SSoundLinks {
    // Starts the tool and follows it until it links.
    dptransport::CToolLaunch::SLinks launch;
    std::function<bool(std::uint64_t tool, std::uint32_t message, const std::vector<std::uint8_t>& block)>
        send;
    // A copy of the channel records, refilled now.
    std::function<std::vector<tamber::SChannelInfo>()> collect;
    // Null while the sound engine has no channel manager.
    std::function<tamber::IGroupTree*()> groupTree;
    // Brings the running tool's window to the front; false when it shows none.
    std::function<bool(std::uint64_t tool)> bringToFront;
};

class CDPSound : public common::SuicideRefCounter<ITesselDebugPlugin> {
public:
    explicit CDPSound(std::uint64_t engineWindow, SSoundLinks links = {});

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

    std::uint64_t GetToolWindow() const { return toolWindow_; }

private:
    // Kept as the other tools keep theirs; this one talks only to its own window.
    [[maybe_unused]] std::uint64_t engineWindow_;
    std::uint64_t toolWindow_ = 0;
    SSoundLinks links_;
    dptransport::CToolLaunch launch_;
};

}  // namespace dpsound
