// The sound viewer's plug-in: group chains over a tree of the test's own, and
// the channel list of a real sound engine playing on the dummy driver.
#include "debugtools/dp_sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/file_image.h"
#include "base/memory.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin_host.h"
#include "platform/audio/audio_device.h"
#include "sound_engine_fixture.h"
#include "sound_writers.h"

namespace dpsound {
namespace {

// A group tree described by a map from child to parent. The volumes are fixed at 1.0, since the
// chain tests depend on parents alone.
class CParentTable : public tamber::IGroupTree {
public:
    explicit CParentTable(std::map<int, int> parents) : parents_(std::move(parents)) {}
    int GetGroupCount() override { return static_cast<int>(parents_.size()); }
    int GetParentGroup(int group) override
    {
        // A group without an entry has no parent, which is reported as -1.
        const auto at = parents_.find(group);
        return at != parents_.end() ? at->second : -1;
    }
    float GetInternalVolume(int) override { return 1.0f; }
    float GetDefaultVolume(int) override { return 1.0f; }
    float GetMovieVolume() override { return 1.0f; }

private:
    std::map<int, int> parents_;
};

// The chain begins with the group asked about, follows its parents and is closed with a 0. If the
// climb itself reaches 0, as in 7, 2, 0, that zero appears twice. A cycle ends the climb at the
// first group seen again.
TEST(FindGroupChain, WalksUpToTheRootAndStopsAtACycle)
{
    struct SCase {
        const char* what;
        std::map<int, int> parents;
        int group;
        std::vector<std::int32_t> chain;
        int top;
    };
    // The returned top is the first group in the climb that is 5 or less: for 9, 8, 4, 1 it is 4.
    // If there is none, as in the cycle of 8 and 9, it is the starting group, because the closing
    // 0 does not count. Group 0 with a parent of 4 gives a lone 0, and 4 is not visited.
    const SCase cases[] = {
        {"7 under 2 under a root 0", {{7, 2}, {2, 0}}, 7, {7, 2, 0, 0}, 2},
        {"a group alone", {}, 3, {3, 0}, 3},
        {"group 0 that has a parent", {{0, 4}}, 0, {0}, 0},
        {"group 0 alone", {}, 0, {0, 0}, 0},
        {"a cycle", {{8, 9}, {9, 8}}, 8, {8, 9, 0}, 8},
        {"top is the first of 5 or less", {{9, 8}, {8, 4}, {4, 1}, {1, 0}}, 9, {9, 8, 4, 1, 0, 0}, 4},
        {"a low group is its own top", {{2, 9}, {9, 1}}, 2, {2, 9, 1, 0}, 2},
    };
    for (const SCase& c : cases) {
        CParentTable tree(c.parents);
        // Starts with a leftover value, to show that the chain is replaced and not appended to.
        std::vector<std::int32_t> chain{99};
        EXPECT_EQ(FindGroupChain(c.group, chain, &tree), c.top) << c.what;
        EXPECT_EQ(chain, c.chain) << c.what;
    }
    std::vector<std::int32_t> chain;
    EXPECT_EQ(FindGroupChain(7, chain, nullptr), 7) << "without a channel manager no group has a parent";
    EXPECT_EQ(chain, (std::vector<std::int32_t>{7, 0}));
}

TEST(FindGroupChain, AnEndlessClimbIsCut)
{
    class CClimb : public CParentTable {
    public:
        CClimb() : CParentTable({}) {}
        // Each parent is one higher, so there is neither a root nor a cycle to stop at and only
        // the length limit can end the climb. From 10 upwards no group is 5 or less, which leaves
        // 10 as the top.
        int GetParentGroup(int group) override { return group + 1; }
    } tree;
    std::vector<std::int32_t> chain;
    EXPECT_EQ(FindGroupChain(10, chain, &tree), 10);
    // The limit counts the groups climbed; the closing 0 comes on top of it.
    ASSERT_EQ(chain.size(), kMaxGroupChain + 1);
    EXPECT_EQ(chain.back(), 0);
}

// One call of the send link. A tool of 0 means that no viewer was linked at that moment.
struct SSent {
    std::uint64_t tool = 0;
    std::uint32_t message = 0;
    std::vector<std::uint8_t> block;
};

// Builds links with a fixed channel list, no group tree and a launch that fails every time. They
// keep a reference to sent and the bare fronted pointer, so both must outlive the plug-in; the
// test below declares them ahead of it. A caller with no interest in window changes leaves fronted
// null.
SSoundLinks Recording(std::vector<SSent>& sent, std::vector<tamber::SChannelInfo> records = {},
                      std::vector<std::uint64_t>* fronted = nullptr)
{
    SSoundLinks links;
    links.launch.start = [] { return 0u; };
    links.bringToFront = [fronted](std::uint64_t tool) {
        if (fronted != nullptr) {
            fronted->push_back(tool);
        }
        return true;
    };
    links.send = [&sent](std::uint64_t tool, std::uint32_t message, const std::vector<std::uint8_t>& block) {
        sent.push_back({tool, message, block});
        return tool != 0;
    };
    links.collect = [records] { return records; };
    links.groupTree = []() -> tamber::IGroupTree* { return nullptr; };
    return links;
}

TEST(DPSoundPlugin, AnswersTheViewerWhetherOrNotItSaidHello)
{
    std::vector<SSent> sent;
    std::vector<std::uint64_t> fronted;
    common::CInterfacePtr<CDPSound> plugin(new CDPSound(1, Recording(sent, {}, &fronted)));
    // A request before any hello is still answered, to tool 0. With no channels the block is only
    // the record count, four zero bytes.
    plugin->OnMessage(1, kSoundState, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tool, 0u) << "built, and sent to no window";
    EXPECT_EQ(sent[0].message, kSoundState);
    EXPECT_EQ(sent[0].block, (std::vector<std::uint8_t>{0, 0, 0, 0}));

    plugin->OnMessage(1, kHello, 0, 5);
    EXPECT_TRUE(plugin->IsRunning());
    plugin->OnMessage(1, kSoundState, 0, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].tool, 5u);
    plugin->OnMessage(1, kClosed, 0, 0);
    EXPECT_FALSE(plugin->IsRunning());
    EXPECT_EQ(sent.size(), 2u) << "the viewer's close gets no reply";

    // The launch link returns 0 and no viewer is linked after the close, so Start has nothing to
    // report as running. Once a new hello has arrived, the same call succeeds without a launch.
    EXPECT_FALSE(plugin->Start()) << "no tool started";
    EXPECT_TRUE(fronted.empty());
    plugin->OnMessage(1, kHello, 0, 6);
    EXPECT_TRUE(plugin->Start());
    EXPECT_EQ(fronted, std::vector<std::uint64_t>{6}) << "the running viewer's window comes to the front";
    EXPECT_TRUE(plugin->Stop());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].tool, 6u);
    EXPECT_EQ(sent[2].message, kClosed);
    EXPECT_TRUE(plugin->Stop());
    EXPECT_EQ(sent.size(), 3u) << "stopped without a tool: nothing sent";
}

// Builds the expected bytes field by field, so a change of order or width in the block is noticed
// here. One record with this name and chain takes 50 bytes: 4 for the count and 46 for the record.
TEST(DPSoundPlugin, TheBlockCarriesEveryFieldInOrder)
{
    CParentTable tree({{7, 2}, {2, 0}});
    tamber::SChannelInfo record;
    record.numbered = true;
    record.number = 12;
    record.name = "bgm";
    record.group = 7;
    record.playing = true;
    record.volume = 0.5f;
    record.position = 300;
    record.length = 1000;
    fileimage::CFileImageMaker expected;
    expected.WriteInt(1);
    expected.WriteBool(true);
    expected.WriteInt(12);
    expected.WriteString("bgm");
    // This is the top group, not the channel's own: 7 hangs under 2, the first in the climb that
    // is 5 or less. The own group 7 comes first in the chain written at the end.
    expected.WriteInt(2);
    expected.WriteBool(true);
    expected.WriteFloat(0.5f);
    expected.WriteInt(300);
    expected.WriteInt(1000);
    expected.WriteInt(4);
    for (int group : {7, 2, 0, 0}) {
        expected.WriteInt(group);
    }
    EXPECT_EQ(MakeSoundStateBlock({record}, &tree), expected.bytes);
}

TEST(DPSoundPlugin, AViewerReadsTheBlockBackAndRefusesDamage)
{
    // Writes two records and reads them back, then damages the block in several ways. A refused
    // block must leave no records at all, not those read before the fault.
    CParentTable tree({{7, 2}, {2, 0}});
    tamber::SChannelInfo first;
    first.numbered = true;
    first.number = 3;
    first.name = "se";
    first.group = 7;
    tamber::SChannelInfo second;
    second.number = 4;
    second.group = 1;
    second.volume = 0.25f;
    const std::vector<std::uint8_t> block = MakeSoundStateBlock({first, second}, &tree);
    std::vector<SSoundStateRecord> records;
    ASSERT_TRUE(ReadSoundStateBlock(block, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "se");
    EXPECT_EQ(records[0].chain, (std::vector<std::int32_t>{7, 2, 0, 0}));
    // The second record was never marked as numbered, and the reader reports that flag as single.
    EXPECT_FALSE(records[1].single);
    EXPECT_FLOAT_EQ(records[1].volume, 0.25f);

    // Overwrites bytes in a copy of the good block without changing its length, so each case has a
    // single fault.
    auto with = [&block](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> changed = block;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(at));
        return changed;
    };
    // The first record's chain count sits after its count, bool, number, "se\0", top, bool, volume,
    // position and length.
    const std::size_t chainCount = 4 + 1 + 4 + 3 + 4 + 1 + 4 + 4 + 4;
    // The first chain count lies at offset 29. The two large counts are positive, 0x40000000 and
    // 0x0FFFFFFF, so a test for negative numbers alone would accept them; the reader has to
    // compare a count with the bytes that are left.
    const std::pair<const char*, std::vector<std::uint8_t>> damaged[] = {
        {"empty", {}},
        {"cut short", std::vector<std::uint8_t>(block.begin(), block.end() - 1)},
        {"a byte too many",
         [&] {
             auto longer = block;
             longer.push_back(0);
             return longer;
         }()},
        {"negative count", with(0, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"count past the block", with(0, {0x00, 0x00, 0x00, 0x40})},
        {"chain past the block", with(chainCount, {0xFF, 0xFF, 0xFF, 0x0F})},
        {"negative chain", with(chainCount, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& [what, bytes] : damaged) {
        // Seeded with one record, so finding it empty afterwards proves that the refusal cleared
        // it.
        records.assign(1, {});
        EXPECT_FALSE(ReadSoundStateBlock(bytes, records)) << what;
        EXPECT_TRUE(records.empty()) << what;
    }
}

TEST(DPSoundPlugin, TheHostMakesItWithItsMenuText)
{
    common::CInterfacePtr<ITesselDebugPlugin> plugin(mainwindow::CreateDebugPlugin("DPSound", 1, 2));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(std::string(plugin->GetMenuText()), "サウンド(&S)"_sj);
    EXPECT_EQ(plugin->GetInterface(common::InterfaceId{}), nullptr);
}

// Groups 0-5 hang under 0; a later group under 5 when it names a voice group, else under 3.
constexpr auto& kGroups =
    "Ｅ＿サウンドグループ設定 ( key int 番号, float デフォルトボリューム, int 対応音声グループ番号 = -1 ) {\n"_sj
    "0, 1.0;\n1, 1.0;\n2, 1.0;\n3, 0.5;\n4, 1.0;\n5, 0.8;\n6, 1.0;\n7, 1.0, 2;\n}\n"
    "Ｅ＿サウンド＿内部ボリューム＿音声 = 1.0\n"_sj;

using SRecord = SSoundStateRecord;

// Sets up a sound engine with two single channels and a set of two sounds, then links a plug-in to
// it as tool 3. The expected group chains come from the definitions above: group 7 names a voice
// group and hangs under 5, while group 6 does not and hangs under 3.
class DPSoundEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        game_.clock.realTime = true;
        game_.SetDefinitions(kGroups);
        ASSERT_TRUE(game_.StartEngine(platform::audio::CAudioDevice::Open()));
        // 88200 frames at 44100 a second last two seconds, which is the length of 2000 expected
        // for the first channel.
        tone_ =
            soundtest::WaveFile(2, 44100, 16, soundtest::Bytes(soundtest::Sine(500, 44100, 2, 88200, 8000)));
        tamber::CChannelManager& channels = *game_.Channels();
        // A named channel in group 7 (under 5), one from memory in group 6 (under 3).
        tamber::CSoundChannel* bgm = channels.ChannelRegistry().GetOrCreate(1, false);
        common::CInterfacePtr<IMemory> bytes(
            new common::CIMemory(tone_.data(), static_cast<int>(tone_.size())));
        ASSERT_TRUE(bgm->LoadNamed("bgm", bytes.Get(), ""));
        bgm->SetGroup(7);
        ASSERT_TRUE(bgm->Play());
        // Loaded but not played, so one record has its playing flag off.
        tamber::CSoundChannel* quiet = channels.ChannelRegistry().GetOrCreate(2, false);
        ASSERT_TRUE(quiet->LoadFromMemory(tone_.data(), tone_.size(), ""));
        quiet->SetGroup(6);
        // A multi-channel set of two sounds, one moved to group 1.
        ASSERT_TRUE(channels.ConfigureMultiChannelSet(4, 200, true));
        // A copy with the same bytes at another address, so the set is given two separate sounds.
        other_ = tone_;
        ASSERT_TRUE(channels.PlayFromMemory(4, tone_.data(), tone_.size(), 0));
        ASSERT_TRUE(channels.PlayFromMemory(4, other_.data(), other_.size(), 100));
        // Channels of the set with a position of 0 or more end up in group 1, so both records
        // report the chain 1, 0.
        channels.SetRegistry().Find(4)->ForEach([](tamber::CSoundChannel& channel) {
            if (channel.Buffer()->GetPosition() >= 0 && channel.GetGroup() != 1) {
                channel.SetGroup(1);
            }
        });
        plugin_.Reset(new CDPSound(1, Recording()));
        plugin_->OnMessage(1, kHello, 0, 3);
    }

    // Sets the send link alone. The channel list and the group tree keep their defaults, through
    // which the plug-in reads the running engine.
    SSoundLinks Recording()
    {
        SSoundLinks links;
        links.send = [this](std::uint64_t tool, std::uint32_t message,
                            const std::vector<std::uint8_t>& block) {
            sent_.push_back({tool, message, block});
            return true;
        };
        return links;
    }

    // Sends a state request and decodes the reply, which must have arrived by the time OnMessage
    // returns. It uses EXPECT because ASSERT cannot be used in a function that returns a value; on
    // failure the caller gets an empty list.
    std::vector<SRecord> Ask()
    {
        sent_.clear();
        plugin_->OnMessage(1, kSoundState, 0, 0);
        std::vector<SRecord> records;
        EXPECT_EQ(sent_.size(), 1u);
        if (sent_.size() == 1) {
            EXPECT_EQ(sent_[0].tool, 3u);
            EXPECT_TRUE(ReadSoundStateBlock(sent_[0].block, records));
        }
        return records;
    }

    soundtest::CSoundGame game_;
    std::vector<std::uint8_t> tone_;
    std::vector<std::uint8_t> other_;
    // Declared after the engine, so it is destroyed first and never outlives what it reads.
    common::CInterfacePtr<CDPSound> plugin_;
    std::vector<SSent> sent_;
};

TEST_F(DPSoundEngineTest, ChannelsAndSetsArriveWithTheirGroupsAndVolumes)
{
    const std::vector<SRecord> records = Ask();
    ASSERT_EQ(records.size(), 4u);
    // The order of the records is not assumed: single channels are looked up by number and name,
    // and set sounds, which share number 4, are gathered separately. The pointers stay valid
    // because records does not change.
    std::map<std::tuple<bool, std::int32_t, std::string>, const SRecord*> singles;
    std::vector<const SRecord*> sets;
    for (const SRecord& r : records) {
        if (r.single) {
            singles[{r.single, r.number, r.name}] = &r;
        } else {
            sets.push_back(&r);
        }
    }
    ASSERT_EQ(singles.size(), 2u);
    // Looking up an absent key adds a null pointer, which the checks below turn into a clear
    // failure.
    const SRecord* bgm = singles[{true, 1, "bgm"}];
    const SRecord* quiet = singles[{true, 2, ""}];
    ASSERT_NE(bgm, nullptr);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(bgm->chain, (std::vector<std::int32_t>{7, 5, 0}));
    EXPECT_EQ(bgm->top, 5);
    EXPECT_TRUE(bgm->playing);
    EXPECT_EQ(quiet->chain, (std::vector<std::int32_t>{6, 3, 0}));
    EXPECT_EQ(quiet->top, 3);
    EXPECT_FALSE(quiet->playing);
    // The volume in the record is the buffer's current one, so it is compared with the engine's
    // value and not with a fixed number.
    EXPECT_FLOAT_EQ(quiet->volume, game_.Channels()->ChannelRegistry().Find(2)->Buffer()->GetVolume());
    EXPECT_EQ(bgm->length, 2000);
    // This channel is playing while the test runs, so its position can only be checked against a
    // range.
    EXPECT_GE(bgm->position, 0);
    EXPECT_LE(bgm->position, bgm->length);

    ASSERT_EQ(sets.size(), 2u);
    for (const SRecord* r : sets) {
        EXPECT_EQ(r->number, 4);
        EXPECT_TRUE(r->playing);
        EXPECT_EQ(r->chain, (std::vector<std::int32_t>{1, 0}));
        EXPECT_EQ(r->top, 1);
    }
}

TEST_F(DPSoundEngineTest, AskingWhileFadesRunReadsEveryChannelSafely)
{
    tamber::CChannelManager& channels = *game_.Channels();
    // Long enough to be still running however late the asks begin.
    ASSERT_TRUE(channels.Fade(1, 600000, 0.1f, false, 0));
    // SetUp left this channel silent, so it is started before its own, much shorter fade. Two
    // fades then run at once while the state is read.
    ASSERT_TRUE(channels.Play(2));
    ASSERT_TRUE(channels.Fade(2, 400, 0.0f, true, 3));
    std::set<float> seen;
    // At least a hundred asks, and on until the fade has moved the volume once.
    // The deadline only guards against a fade that never moves; the fade runs
    // ten minutes, so it is still moving however slowly the machine runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (int i = 0; i < 100 || (seen.size() < 2 && std::chrono::steady_clock::now() < deadline); ++i) {
        const std::vector<SRecord> records = Ask();
        // The number of records must stay at four throughout, whatever the fades do to the
        // channels.
        ASSERT_EQ(records.size(), 4u);
        for (const SRecord& r : records) {
            EXPECT_GE(r.volume, 0.0f);
            EXPECT_LE(r.volume, 1.0f);
            EXPECT_LE(r.position, r.length);
            if (r.single && r.number == 1) {
                // The set keeps distinct volumes only, so a second entry proves that the fade
                // moved the volume between two asks.
                seen.insert(r.volume);
            }
        }
        // Each pause lasts at least 2 ms, so the first hundred asks cover at least 200 ms of the
        // fade.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(seen.size(), 1u) << "the volumes were read while the fade moved them";
    // The ten-minute fade is still running here, so it is stopped before the fixture takes the
    // engine down.
    channels.StopFade(1);
    channels.StopFade(2);
}

}  // namespace
}  // namespace dpsound
