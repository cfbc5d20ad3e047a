/*
 * Answers the sound viewer's messages with a snapshot of the sound channels packed into one byte
 * block. A hello message supplies the viewer's window, and Start and Stop take a nonzero window as
 * the sign that the tool runs. On a state request OnMessage collects the channel records,
 * MakeSoundStateBlock writes them with the chains from FindGroupChain, and the block goes out
 * through the send link. ReadSoundStateBlock takes the same layout apart, so the field order in
 * the two must change together.
 */
#include "debugtools/dp_sound.h"

#include <algorithm>

#include "base/file_image.h"
#include "debugtools/tool_hub.h"

namespace dpsound {

// Walks up one parent at a time and notes each group in chain. With 12 under 7, 7 under 3, 3 under
// 0 and a parent of -1 for 0, chain becomes 12, 7, 3, 0, 0 and the result is 3.
std::int32_t FindGroupChain(std::int32_t group, std::vector<std::int32_t>& chain, tamber::IGroupTree* tree)
{
    chain.clear();
    std::int32_t top = group;
    std::int32_t g = group;
    for (;;) {
        const std::int32_t parent = tree != nullptr ? tree->GetParentGroup(g) : -1;
        // A group met twice means the parents form a loop: 8 under 9 under 8 gives 8, 9, 0.
        // Without this test the walk would not end.
        if (std::find(chain.begin(), chain.end(), g) != chain.end() || chain.size() >= kMaxGroupChain) {
            chain.push_back(0);
            return top;
        }
        if (g == 0) {
            chain.push_back(0);
            if (parent == -1) {
                chain.push_back(0);
            }
            return top;
        }
        chain.push_back(g);
        if (parent == -1) {
            chain.push_back(0);
            return top;
        }
        g = parent;
        // Once top is 5 or less this no longer holds, so the lowest such group on the way up is
        // kept.
        if (top > 5 && g <= 5) {
            top = g;
        }
    }
}

std::vector<std::uint8_t> MakeSoundStateBlock(const std::vector<tamber::SChannelInfo>& records,
                                              tamber::IGroupTree* tree)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(static_cast<std::int32_t>(records.size()));
    std::vector<std::int32_t> chain;
    for (const tamber::SChannelInfo& record : records) {
        // This call also refills chain, which is reused from record to record, so it must come
        // before the chain is written.
        const std::int32_t top = FindGroupChain(record.group, chain, tree);
        maker.WriteBool(record.numbered);
        maker.WriteInt(record.number);
        maker.WriteString(record.name);
        maker.WriteInt(top);
        maker.WriteBool(record.playing);
        maker.WriteFloat(record.volume);
        maker.WriteInt(record.position);
        maker.WriteInt(record.length);
        maker.WriteInt(static_cast<std::int32_t>(chain.size()));
        for (std::int32_t entry : chain) {
            maker.WriteInt(entry);
        }
    }
    return std::move(maker.bytes);
}

bool ReadSoundStateBlock(const std::vector<std::uint8_t>& block, std::vector<SSoundStateRecord>& records)
{
    records.clear();
    fileimage::CFileImageAnalyser in(block);
    std::int32_t count = 0;
    // The smallest record: two bools, an empty name, six int32 values and a float.
    constexpr std::size_t kSmallestRecord = 2 + 1 + 7 * 4;
    // Dividing avoids an overflow, and the test comes before reserve so that a wrong count cannot
    // ask for a huge allocation. With 62 bytes left the count may be 2 at most.
    if (!in.ReadInt(count) || count < 0 ||
        static_cast<std::size_t>(count) > in.GetRemaining() / kSmallestRecord) {
        return false;
    }
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        SSoundStateRecord record;
        std::int32_t links = 0;
        if (!in.ReadBool(record.single) || !in.ReadInt(record.number) || !in.ReadString(record.name) ||
            !in.ReadInt(record.top) || !in.ReadBool(record.playing) || !in.ReadFloat(record.volume) ||
            !in.ReadInt(record.position) || !in.ReadInt(record.length) || !in.ReadInt(links) || links < 0 ||
            static_cast<std::size_t>(links) > in.GetRemaining() / 4) {
            records.clear();
            return false;
        }
        record.chain.resize(static_cast<std::size_t>(links));
        // links was checked against the bytes left, four for each entry, so these reads cannot run
        // short.
        for (std::int32_t& group : record.chain) {
            in.ReadInt(group);
        }
        records.push_back(std::move(record));
    }
    if (in.GetRemaining() != 0) {
        records.clear();
        return false;
    }
    return true;
}

namespace {

// Fills the empty callbacks except launch, which is passed on as it came, so a caller can replace
// one and keep the engine's own for the rest.
SSoundLinks WithEngineLinks(SSoundLinks links)
{
    if (!links.send) {
        links.send = [](std::uint64_t tool, std::uint32_t message, const std::vector<std::uint8_t>& block) {
            // The close carries no block, so it holds no mapping name either.
            return message == kClosed
                       ? dptransport::ProcessToolHub().Send(tool, message, 0, 0)
                       : dptransport::ProcessToolHub().Send(tool, message, 0, 0, kMapping, &block);
        };
    }
    if (!links.bringToFront) {
        links.bringToFront = [](std::uint64_t tool) {
            return dptransport::ProcessToolHub().BringToFront(tool);
        };
    }
    if (!links.collect) {
        links.collect = [] {
            tamber::CollectChannelInfo();
            return tamber::CopyChannelInfoList();
        };
    }
    if (!links.groupTree) {
        links.groupTree = []() -> tamber::IGroupTree* {
            tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
            return engine != nullptr && engine->Channels() != nullptr ? &engine->GroupTree() : nullptr;
        };
    }
    return links;
}

}  // namespace

// links_ is declared before launch_, so its launch member is ready when launch_ is built from it.
CDPSound::CDPSound(std::uint64_t engineWindow, SSoundLinks links)
    : engineWindow_(engineWindow),
      links_(WithEngineLinks(std::move(links))),
      launch_(kToolProgram, links_.launch)
{
}

bool CDPSound::Start()
{
    if (IsRunning()) {
        links_.bringToFront(toolWindow_);
        return true;
    }
    return launch_.Start();
}

bool CDPSound::Stop()
{
    if (IsRunning()) {
        const std::uint64_t tool = toolWindow_;
        // Cleared before the send, so IsRunning is already false if the send leads back into this
        // object.
        toolWindow_ = 0;
        links_.send(tool, kClosed, {});
    }
    launch_.Forget();
    return true;
}

void CDPSound::OnMessage(std::uint64_t, std::uint32_t message, std::uint32_t, std::int32_t lParam)
{
    switch (message) {
        case kHello:
            // Going through uint32 keeps the upper half zero: an lParam of -1 becomes 0xFFFFFFFF,
            // not a value with all 64 bits set.
            toolWindow_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(lParam));
            launch_.Linked(toolWindow_);
            break;
        case kClosed:
            toolWindow_ = 0;
            break;
        case kSoundState:
            // Built even before a hello; it then goes to no window.
            links_.send(toolWindow_, kSoundState, MakeSoundStateBlock(links_.collect(), links_.groupTree()));
            break;
        default:
            break;
    }
}

}  // namespace dpsound
