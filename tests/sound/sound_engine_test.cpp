/*
 * Drives the sound engine from single fade curves up to whole starts against a temporary game
 * folder. The lower tests build a channel, volume table or group tree on its own; the others start
 * an engine through CSoundGame and reach channels and sets through its channel manager. Time moves
 * when a test adds to the manual clock, and WaitFor polls for effects that other threads bring
 * about. Archives, loose files, definitions and the save file have to be in place before
 * StartEngine, because the start reads them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "base/sjis_literal.h"
#include "hand_pumped.h"
#include "platform/debug_console.h"
#include "platform/message_box.h"
#include "sound/direct_sound.h"
#include "sound/sound_channel.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine.h"
#include "sound_engine_fixture.h"
#include "sound_writers.h"
#include "vmlib/savedata/save_data.h"

namespace {

using namespace tamber;
using platform::audio::CAudioDevice;
using soundtest::CSoundGame;
using soundtest::WaitFor;

// Stereo 16-bit sine at 44100 Hz, so 441 frames last 10 ms and the default 4410 last 100 ms. The
// expected lengths further down rest on this.
std::vector<std::uint8_t> Tone(std::uint32_t frames = 4410)
{
    return soundtest::WaveFile(2, 44100, 16, soundtest::Bytes(soundtest::Sine(1000, 44100, 2, frames, 8000)));
}

// Debug lines and notices, kept instead of shown.
class CSaid {
public:
    // Both hooks capture this object and can be called from other threads, hence the lock.
    // Answering OK lets the code that raised a notice carry on without a person at the screen.
    CSaid()
    {
        platform::SetDebuggerTextSink([this](std::string_view text) {
            std::lock_guard guard(lock);
            debug += text;
        });
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            std::lock_guard guard(lock);
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    // The hooks hold a pointer to this object and must be gone before it is.
    ~CSaid()
    {
        platform::SetDebuggerTextSink({});
        platform::SetMessageBoxResponder({});
    }
    std::mutex lock;
    std::string debug;
    std::vector<std::string> notices;
};

TEST(FadeCurve, EndsAndKnownPoints)
{
    // The range runs one past each end of the curve table, so unknown types must keep the same end
    // values as known ones.
    for (int type = -1; type <= 9; ++type) {
        EXPECT_EQ(FadeCurve(type, 0.0f), 0.0f) << type;
        EXPECT_EQ(FadeCurve(type, -0.5f), 0.0f) << type;
        EXPECT_EQ(FadeCurve(type, 1.0f), 1.0f) << type;
        EXPECT_EQ(FadeCurve(type, 1.5f), 1.0f) << type;
    }
    // The tolerance is the gap between 0.5 and the next float above it, which allows a rounding
    // difference of one step.
    EXPECT_NEAR(FadeCurve(5, 0.5f), 0.5f, std::nextafter(0.5f, 1.0f) - 0.5f);
    EXPECT_FLOAT_EQ(FadeCurve(7, 0.1f), 0.275f);
    EXPECT_FLOAT_EQ(FadeCurve(2, 0.5f), 0.75f);
    // Types outside the table fall back to a straight line, so 0.3 stays 0.3.
    EXPECT_FLOAT_EQ(FadeCurve(9, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(FadeCurve(-1, 0.3f), 0.3f);
    // Curve 1 passes 1 near its end.
    EXPECT_GT(FadeCurve(1, 0.9995f), 1.0f);
}

// One non-streaming channel with a tone loaded, and no engine around it. Members are destroyed in
// reverse order, so the channel goes before the factory, device and clock it was built on.
class Channel : public ::testing::Test {
protected:
    Channel()
    {
        channel = std::make_unique<CSoundChannel>(factory->CreateBuffer(false), &clock, false);
        const auto bytes = Tone();
        // A fatal ASSERT cannot be used in a constructor, so a failed load is recorded and the
        // test body still runs.
        EXPECT_TRUE(channel->LoadFromMemory(bytes.data(), bytes.size(), ""));
    }

    soundtest::CManualTimer clock;
    std::shared_ptr<CAudioDevice> device = CAudioDevice::OpenUnpulled();
    SoundBufferFactoryPtr factory{new CDirectSound(device, &clock)};
    std::unique_ptr<CSoundChannel> channel;
};

TEST_F(Channel, InstantFadesClampAndMayStop)
{
    ASSERT_TRUE(channel->Play());
    // The arguments are target volume, duration in milliseconds, whether to stop at the end, and
    // curve type. With a duration of 0 the target applies before the call returns, clamped to 0 to
    // 1.
    EXPECT_TRUE(channel->Fade(1.5f, 0, false, 0));
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 1.0f);
    EXPECT_TRUE(channel->Fade(-0.2f, 0, false, 0));
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.0f);
    // Reaching volume 0 does not stop playback by itself; the stop flag does, even at the audible
    // 0.5 below.
    EXPECT_TRUE(channel->Buffer()->IsPlaying());
    EXPECT_TRUE(channel->Fade(0.5f, 0, true, 0));
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.5f);
    EXPECT_FALSE(channel->Buffer()->IsPlaying());
    // Stopping succeeds even when no fade is running.
    EXPECT_TRUE(channel->StopFade());
}

TEST_F(Channel, FadeFollowsTheClockAlongItsCurve)
{
    // Sets the start volume, since a fade runs from the current volume to its target.
    channel->Fade(0.0f, 0, false, 0);
    ASSERT_TRUE(channel->Fade(1.0f, 1000, false, 2));
    EXPECT_TRUE(channel->IsFading());
    clock.now += 500;
    // Curve 2 gives 0.75 at half time, so 500 of 1000 ms on the way from 0 to 1 is a volume of
    // 0.75. The volume follows the clock with some delay, so the test polls instead of reading
    // once.
    EXPECT_TRUE(WaitFor([&] { return std::abs(channel->Buffer()->GetVolume() - 0.75f) < 1e-6f; }));
    clock.now += 500;
    EXPECT_TRUE(WaitFor([&] { return !channel->IsFading(); }));
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 1.0f);
}

TEST_F(Channel, ANewFadeEndsTheOneThatRuns)
{
    ASSERT_TRUE(channel->Play());
    channel->Fade(1.0f, 0, false, 0);
    // This fade carries the stop flag and would need 10000 ms; the next one cuts in after 100 ms.
    ASSERT_TRUE(channel->Fade(0.0f, 10000, true, 0));
    clock.now += 100;
    ASSERT_TRUE(channel->Fade(0.3f, 0, false, 0));
    EXPECT_FALSE(channel->IsFading());
    EXPECT_FALSE(channel->Buffer()->IsPlaying());  // the first fade stops as it ends
    // The interrupted fade's target of 0 must not overwrite the new one, although its stop still
    // takes effect.
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.3f);
}

TEST_F(Channel, FadeTypesOutsideTheTable)
{
    // Has to exist before the fades start, or the message would not be kept.
    CSaid said;
    channel->Fade(0.0f, 0, false, 0);
    ASSERT_TRUE(channel->Fade(1.0f, 1000, false, 9));
    clock.now += 300;
    // Type 9 falls back to the straight line, so 300 of 1000 ms gives 0.3.
    EXPECT_TRUE(WaitFor([&] { return std::abs(channel->Buffer()->GetVolume() - 0.3f) < 1e-6f; }));
    channel->StopFade();
    ASSERT_TRUE(channel->Fade(1.0f, 0, false, -1));
    std::lock_guard guard(said.lock);
    // The text is compared whole: type 9 reports once, and the instant fade with type -1 must add
    // nothing.
    EXPECT_EQ(said.debug, "不正なフェードタイプ(9)です"_sj);
}

TEST_F(Channel, NameAndPlayCountFollowTheLoad)
{
    common::CInterfacePtr<IMemory> bytes(
        new common::CIMemory(Tone().data(), static_cast<int>(Tone().size())));
    ASSERT_TRUE(channel->LoadNamed("bgm", bytes.Get(), ""));
    EXPECT_EQ(channel->GetName(), "bgm");
    // A channel built without streaming gets a play count of 1 and group 2; the streaming one
    // below gets 0 and group 1.
    EXPECT_EQ(channel->Buffer()->GetPlayCount(), 1);
    const auto tone = Tone();
    ASSERT_TRUE(channel->LoadFromMemory(tone.data(), tone.size(), ""));
    // A load without a name clears the name left by the load before it.
    EXPECT_EQ(channel->GetName(), "");
    CSoundChannel streaming(factory->CreateBuffer(true), &clock, true);
    ASSERT_TRUE(streaming.LoadFromMemory(tone.data(), tone.size(), ""));
    EXPECT_EQ(streaming.Buffer()->GetPlayCount(), 0);
    EXPECT_EQ(streaming.GetGroup(), 1);
    EXPECT_EQ(channel->GetGroup(), 2);
    // Bytes without a known sound header must make the load fail.
    const std::vector<std::uint8_t> junk(64, 'x');
    EXPECT_FALSE(channel->LoadFromMemory(junk.data(), junk.size(), ""));
}

// Records volume changes in the order they arrive and ignores mute changes.
class VolumeListener : public IChangeVolumeCallback {
public:
    void OnVolume(int group, int volume) override { told.push_back({group, volume}); }
    void OnMute(int, bool) override {}
    std::vector<std::pair<int, int>> told;
};

TEST(VolumeTable, VolumesAreClampedWhenStoredAndTold)
{
    CSoundVolumeManager table;
    VolumeListener listener;
    table.AddCallback(&listener);
    table.SetGroupVolume(3, 150);
    EXPECT_EQ(table.GetGroupVolume(3), 100);
    table.SetGroupVolume(3, -5);
    EXPECT_EQ(table.GetGroupVolume(3), 0);
    // Groups 64 and -1 lie outside the table, so nothing is stored and the listener hears nothing.
    // It was told 100 and 0 for group 3, the clamped values and not the 150 and -5 passed in.
    table.SetGroupVolume(64, 50);
    table.SetGroupVolume(-1, 50);
    EXPECT_EQ(listener.told, (std::vector<std::pair<int, int>>{{3, 100}, {3, 0}}));
    EXPECT_FALSE(table.GetGroupName(64).has_value());
    // A count above 64 is refused and the table keeps its count of 0.
    table.SetGroupCount(65);
    EXPECT_EQ(table.GetGroupCount(), 0);
}

// The file is a two-byte group count followed by three bytes for each group: volume, mute flag and
// a byte written as 0. Parsing fails when the bytes run out before the count is met.
TEST(VolumeTable, SavedFileRecords)
{
    struct SCase {
        std::vector<std::uint8_t> bytes;
        bool parses;
        int volume;
        bool mute;
    };
    // {0, 0} is a valid file without groups and leaves the defaults. {0, 1, 60} promises one group
    // but ends inside its record, so 60 is not taken. {0, 2, 200, 0, 0, 30} breaks off in the
    // second record, and group 0 reads 100 whether its 200 was clamped or dropped. {0} is too
    // short for the count itself.
    const std::vector<SCase> cases = {
        {{0, 0}, true, 100, false},         {{0, 1, 60}, false, 100, false},
        {{0, 1, 60, 1, 0}, true, 60, true}, {{0, 2, 200, 0, 0, 30}, false, 100, false},
        {{0}, false, 100, false},
    };
    for (const auto& c : cases) {
        CSoundVolumeManager table;
        // The byte count is printed on failure to tell which case it was.
        EXPECT_EQ(table.Parse(c.bytes), c.parses) << c.bytes.size();
        EXPECT_EQ(table.GetGroupVolume(0), c.volume) << c.bytes.size();
        EXPECT_EQ(table.GetGroupMute(0), c.mute) << c.bytes.size();
    }
    CSoundVolumeManager table;
    table.SetGroupCount(2);
    table.SetGroupVolume(1, 42);
    table.SetGroupMute(0, true);
    // Count 2, then group 0 with volume 100 and mute on, then group 1 with volume 42 and mute off.
    EXPECT_EQ(table.Serialise(), (std::vector<std::uint8_t>{0, 2, 100, 1, 0, 42, 0, 0}));
}

// Eight groups, numbered 0 to 7, with default volumes as fractions. Group 7 alone fills the third
// column; the rest take its default of -1.
constexpr auto& kGroups =
    "Ｅ＿サウンドグループ設定 ( key int 番号, float デフォルトボリューム, int 対応音声グループ番号 = -1 ) {\n"_sj
    "0, 0.5;\n1, 0.8;\n2, 0.8;\n3, 1.0;\n4, 1.0;\n5, 0.8;\n6, 1.0;\n7, 1.0, 2;\n}\n"
    "Ｅ＿サウンド＿内部ボリューム＿音声 = 1.0\n"_sj;

TEST(GroupTree, ParentsAndDefaults)
{
    CSoundGame game;
    game.SetDefinitions(kGroups);
    CGroupTree tree;
    tree.SetReaderList(game.definitions);
    EXPECT_EQ(tree.GetGroupCount(), 8);
    EXPECT_EQ(tree.GetParentGroup(7), 5);
    EXPECT_EQ(tree.GetParentGroup(6), 3);
    EXPECT_EQ(tree.GetParentGroup(4), 0);
    EXPECT_FLOAT_EQ(tree.GetDefaultVolume(0), 0.5f);
    EXPECT_FLOAT_EQ(tree.GetInternalVolume(1), 0.5f);
    EXPECT_FLOAT_EQ(tree.GetMovieVolume(), 0.5f);
    // A tree that never received definitions reports no groups but still answers with fallback
    // values, even for group 9.
    CGroupTree empty;
    EXPECT_EQ(empty.GetGroupCount(), 0);
    EXPECT_FLOAT_EQ(empty.GetDefaultVolume(3), 0.8f);
    EXPECT_EQ(empty.GetParentGroup(9), 3);
}

TEST(GroupVolume, ChannelOutputThroughTheGroupChain)
{
    CSoundGame game;
    game.SetDefinitions(kGroups);
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));
    CTamberSoundEngine& engine = *game.Engine();
    EXPECT_EQ(engine.GetGroupCount(), 8);
    // The default of 0.5 in the definitions becomes 50, as the engine's group volumes run from 0
    // to 100.
    EXPECT_EQ(engine.GetGroupVolume(0), 50);
    engine.SetGroupVolume(5, 80);
    engine.SetGroupVolume(7, 100);
    CSoundChannel* channel = game.Channels()->ChannelRegistry().GetOrCreate(1, false);
    const auto tone = Tone();
    ASSERT_TRUE(channel->LoadFromMemory(tone.data(), tone.size(), ""));
    channel->SetGroup(7);
    CVolumeChanger& changer = *engine.Changer();
    // Group 7 stands below group 5, and group 0 applies to both: 1.0 * 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(changer.ComputeChannelVolume(channel), 0.4f);
    // Muting the master silences; unmuting restores.
    engine.SetGroupMute(0, true);
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.0f);
    engine.SetGroupMute(0, false);
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.4f);
    // An inactive window silences unless sound may play in the background.
    engine.SetPlayInBackground(false);
    SetWindowActive(false);
    EXPECT_FALSE(IsWindowActive());
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.0f);
    SetWindowActive(true);
    EXPECT_FLOAT_EQ(channel->Buffer()->GetVolume(), 0.4f);
    // A movie's sound (streaming, from memory) takes the movie volume.
    ASSERT_TRUE(game.Channels()->LoadFromMemory(2, tone.data(), tone.size(), 0));
    // The movie volume of 0.5 is multiplied by group 0's 0.5, giving 0.25.
    EXPECT_FLOAT_EQ(game.Channels()->ChannelRegistry().Find(2)->Buffer()->GetVolume(), 0.5f * 0.5f);
}

TEST(GroupTable, ScriptAccessStaysInsideTheGroupCount)
{
    CSoundGame game;
    game.SetDefinitions(kGroups);
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));
    CTamberSoundEngine& engine = *game.Engine();
    int volume = -1;
    bool mute = true;
    std::string name = "untouched";
    EXPECT_TRUE(engine.GetGroupDefaultVolumeChecked(0, &volume));
    // The default of 0.5 is handed out as 50.
    EXPECT_EQ(volume, 50);
    EXPECT_TRUE(engine.SetGroupNameChecked(7, "voice"));
    EXPECT_TRUE(engine.GetGroupNameChecked(7, &name));
    EXPECT_EQ(name, "voice");
    EXPECT_TRUE(engine.GetGroupMuteChecked(7, &mute));
    EXPECT_FALSE(mute);
    // Reset to marker values, to show that a refused read leaves the caller's variable alone.
    volume = -1;
    name = "untouched";
    // One below the range, the first number past the eight defined groups, and the first past the
    // whole table.
    for (int group : {-1, 8, 64}) {
        EXPECT_FALSE(engine.GetGroupVolumeChecked(group, &volume));
        EXPECT_FALSE(engine.GetGroupNameChecked(group, &name));
        EXPECT_FALSE(engine.SetGroupVolumeChecked(group, 10));
        EXPECT_FALSE(engine.SetGroupMuteChecked(group, true));
    }
    EXPECT_EQ(volume, -1);
    EXPECT_EQ(name, "untouched");
}

TEST(VolumeFile, LoadedAtStartAndSavedAtTheEnd)
{
    // Declared before the game so that it is destroyed after it and still catches what the
    // teardown says.
    CSaid said;
    CSoundGame game;
    game.SetDefinitions(kGroups);
    // The count promises one group but its record is cut short. The file must be there before the
    // engine starts; the bad content leads to a notice, yet the start succeeds.
    ASSERT_TRUE(savedata::WriteSaveFile(kVolumeFileName, std::vector<std::uint8_t>{0, 1, 60}));
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));
    {
        // The scope gives the lock back early. The hooks take the same mutex, so holding it across
        // later engine calls could block them.
        std::lock_guard guard(said.lock);
        ASSERT_EQ(said.notices.size(), 1u);
        EXPECT_EQ(said.notices[0], "セーブファイル【 Volume.sav 】\nの解析に失敗しました"_sj);
    }
    game.Engine()->SetGroupVolume(2, 33);
    game.callbacks.Clear();  // the end of the run finalises the engine
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(savedata::ReadSaveFile(kVolumeFileName, saved));
    // Two count bytes and three bytes for each of the eight groups make 26; group 2's record
    // starts at 2 + 3 * 2 = 8 with its volume.
    ASSERT_EQ(saved.size(), 2u + 3 * 8);
    EXPECT_EQ(saved[1], 8);
    EXPECT_EQ(saved[2 + 3 * 2], 33);
    // An engine that has been finalised cannot be started again.
    EXPECT_FALSE(game.Engine()->Init());
}

TEST(EngineInit, OnceOnlyAndNotAfterAFailure)
{
    CSoundGame game;
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));
    // A second Init on a running engine succeeds without needing anything from the empty host.
    EXPECT_TRUE(game.Engine()->Init(SSoundEngineHost{}));
    CreateSoundEngine();
    // The new engine fails on an empty host, and the repeat must fail as well.
    EXPECT_FALSE(GetSoundEngine()->Init(SSoundEngineHost{}));
    EXPECT_FALSE(GetSoundEngine()->Init(SSoundEngineHost{}));
}

class Sets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One second of sound, long enough that it does not run out between the calls of a test.
        // The archive has to be written before the start.
        game.WriteArchive("Sound.qpa", {{"se.wav", Tone(44100)}});
        ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));
    }
    CSoundGame game;
};

TEST_F(Sets, OverlapGivesTwoChannelsAndNoOverlapRestartsTheFirst)
{
    CChannelManager& m = *game.Channels();
    // Set 3 was never configured and allows overlap by default, so the second play gets its own
    // channel.
    ASSERT_TRUE(m.PlayByName(3, "se", ""));
    ASSERT_TRUE(m.PlayByName(3, "se", ""));
    EXPECT_EQ(m.SetRegistry().Find(3)->ChannelCount(), 2u);
    // The arguments after the number are the minimum interval in milliseconds and whether plays
    // may overlap.
    ASSERT_TRUE(m.ConfigureMultiChannelSet(4, 0, false));
    ASSERT_TRUE(m.PlayByName(4, "se", ""));
    ASSERT_TRUE(m.PlayByName(4, "se", ""));
    EXPECT_EQ(m.SetRegistry().Find(4)->ChannelCount(), 1u);
    EXPECT_TRUE(m.SetRegistry().IsPlaying(4));
    ASSERT_TRUE(m.ReleaseMultiChannelSet(4));
    EXPECT_FALSE(m.SetRegistry().IsPlaying(4));
    // Releasing stops the channels but keeps the set and its settings.
    EXPECT_FALSE(m.SetRegistry().Find(4)->allowOverlap);
    EXPECT_FALSE(m.ReleaseMultiChannelSet(9));
    EXPECT_FALSE(m.PlayByName(3, "missing", ""));
}

TEST_F(Sets, AMinimumIntervalDropsEarlyRepeats)
{
    CChannelManager& m = *game.Channels();
    ASSERT_TRUE(m.ConfigureMultiChannelSet(5, 100, true));
    ASSERT_TRUE(m.PlayByName(5, "se", ""));
    CSoundChannel* first = nullptr;
    m.SetRegistry().Find(5)->ForEach([&](CSoundChannel& channel) { first = &channel; });
    // The clock moves until the playback thread has taken its start time.
    ASSERT_TRUE(WaitFor([&] {
        game.clock.now += 1;
        return first->Buffer()->GetPosition() > 0;
    }));
    // Puts the sound at 50 ms: if the position is 3, the clock moves on by 47. That is within the
    // 100 ms interval, so the next play is refused; another 100 ms brings it to 150 and the play
    // goes through.
    game.clock.now += 50 - first->Buffer()->GetPosition();
    EXPECT_FALSE(m.PlayByName(5, "se", ""));
    game.clock.now += 100;
    EXPECT_TRUE(m.PlayByName(5, "se", ""));
}

TEST_F(Sets, FinishedChannelsArePurgedAtTheNextPick)
{
    CChannelManager& m = *game.Channels();
    ASSERT_TRUE(m.PlayByName(6, "se", ""));
    ASSERT_TRUE(m.PlayByName(6, "se", ""));
    // Both channels stay in the set after they stop; picking one for the next play clears them
    // out, which leaves just the new one.
    m.SetRegistry().Find(6)->ForEach([](CSoundChannel& channel) { channel.Buffer()->Stop(); });
    ASSERT_TRUE(m.PlayByName(6, "se", ""));
    EXPECT_EQ(m.SetRegistry().Find(6)->ChannelCount(), 1u);
}

TEST_F(Sets, FreeNumbers)
{
    CChannelManager& m = *game.Channels();
    // The end of the range is not included, so 5 to 5 is empty, and 0 means that no number is
    // free.
    EXPECT_EQ(m.ChannelRegistry().FindFreeNumber(5, 5), 0);
    // Setting a play count on an unused number creates its channel, so 5 and 6 are now taken. The
    // search from 5 up to 7 finds nothing, while 5 up to 8 finds 7.
    ASSERT_TRUE(m.SetPlayCount(5, 1));
    ASSERT_TRUE(m.SetPlayCount(6, 1));
    EXPECT_EQ(m.ChannelRegistry().FindFreeNumber(5, 7), 0);
    EXPECT_EQ(m.ChannelRegistry().FindFreeNumber(5, 8), 7);
    m.ConfigureMultiChannelSet(1, 0, true);
    EXPECT_EQ(m.SetRegistry().FindFreeNumber(1, 3), 2);
    // A channel made by a play count streams, whatever a later load asks.
    ASSERT_TRUE(m.LoadSound(5, "se", "", false));
    EXPECT_TRUE(m.ChannelRegistry().Find(5)->IsStreaming());
    EXPECT_TRUE(m.ChannelRegistry().Release(5));
    // The first release removed the channel, so a second has nothing to release.
    EXPECT_FALSE(m.ChannelRegistry().Release(5));
    EXPECT_FALSE(m.Exists(5));
}

TEST_F(Sets, ChannelInformationListsNumberedAndSetChannels)
{
    CChannelManager& m = *game.Channels();
    ASSERT_TRUE(m.LoadSound(4, "se", "", true));
    ASSERT_TRUE(m.PlayByName(8, "se", ""));
    // Fills the list read below. Numbered channels come before those that belong to sets.
    CollectChannelInfo();
    const auto& list = GetChannelInfoList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].numbered);
    EXPECT_EQ(list[0].number, 4);
    EXPECT_EQ(list[0].name, "se");
    EXPECT_EQ(list[0].group, 1);
    EXPECT_FALSE(list[0].playing);
    EXPECT_FALSE(list[1].numbered);
    EXPECT_EQ(list[1].number, 8);
    EXPECT_TRUE(list[1].playing);
    // 44100 frames at 44100 Hz are 1000 ms.
    EXPECT_EQ(list[1].length, 1000);
}

TEST(SoundSources, ArchivesTimeMapsAndDevelopmentFolders)
{
    CSoundGame game;
    // The loop columns may be left out and then default to 0, as voice01 shows below.
    const auto timemap = game.BinaryDefinitions(
        "SoundInfo ( key string 名前, int グループ, int ループ開始 = 0, int ループ終了 = 0 ) {\n"_sj
        "\"BGM01\", 1, 100, 2000;\n\"voice01\", 7;\n}\n");
    ASSERT_FALSE(timemap.empty());
    game.WriteArchive("Voice.qpa",
                      {{"bgm01.ogg", Tone(4410)}, {"voice01.wav", Tone(2205)}, {"timemap_a", timemap}});
    // Under Sound, the leading number of the first folder gives the group, so 12abc yields 12 even
    // for a file nested deeper. Files lying directly in Sound have no group and report -1.
    game.WriteFile("DebugData/01_First/Sound/12abc/deep/first.wav", Tone(441));
    game.WriteFile("DebugData/01_First/Sound/bgm01.wav", Tone(882));
    game.WriteFile("DebugData/02_Last/Sound/last.wav", Tone(441));
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled(), true));
    CChannelManager& m = *game.Channels();
    EXPECT_EQ(m.GetSoundGroup("bgm01"), -1);  // the first folder wins over the archive
    // 882 frames are 20 ms, the length of the loose file; the archived one would be 100 ms.
    EXPECT_EQ(m.GetSoundLength("bgm01"), 20);
    // Names from the archive and its time map are found whatever their case.
    EXPECT_EQ(m.GetSoundGroup("Voice01"), 7);
    EXPECT_EQ(m.GetSoundLoopStart("voice01"), 0);
    EXPECT_EQ(m.GetSoundLoopEnd("voice01"), 0);
    EXPECT_EQ(m.GetSoundGroup("first"), 12);
    // Without loop data, the end of the loop is the frame count.
    EXPECT_EQ(m.GetSoundLoopEnd("first"), 441);
    EXPECT_EQ(m.GetSoundGroup("First"), -1);  // folder names match exactly
    EXPECT_TRUE(m.SoundExists("last"));
    EXPECT_EQ(m.GetSoundLength("last"), 10);
    EXPECT_EQ(m.GetSoundLength("voice01"), 50);
    EXPECT_FALSE(m.SoundExists("nothing"));
    EXPECT_EQ(m.GetSoundLength("nothing"), 0);
    // Loaded by name, a sound takes its group; without one the channel's default.
    ASSERT_TRUE(m.LoadSound(1, "voice01", "", false));
    EXPECT_EQ(m.GetGroup(1), 7);
    ASSERT_TRUE(m.LoadSound(2, "last", "", true));
    // The loose file has no group, so the streaming channel keeps its default of 1.
    EXPECT_EQ(m.GetGroup(2), 1);
}

TEST(SoundSources, OutsideDevelopmentModeFoldersAreNotScanned)
{
    CSoundGame game;
    game.WriteFile("DebugData/01_First/Sound/first.wav", Tone(441));
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled(), false));
    EXPECT_FALSE(game.Channels()->SoundExists("first"));
    EXPECT_EQ(game.Channels()->GetSoundGroup("first"), -1);
}

// A time map that defines something else but no SoundInfo makes Init return false.
TEST(SoundSources, TimeMapsWithoutSoundInfoFailTheStart)
{
    CSoundGame game;
    game.WriteArchive("Sound.qpa", {{"timemap_x", game.BinaryDefinitions("Other = 1\n")}});
    EXPECT_FALSE(game.StartEngine(CAudioDevice::OpenUnpulled()));
}

// Digits are read up to the first other character, with an optional sign. Text that does not begin
// with a number is refused, and a number too large for int is held at 2147483647.
TEST(FolderNames, LeadingIntegers)
{
    int value = 0;
    EXPECT_TRUE(LeadingInteger("12abc", &value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(LeadingInteger("-3x", &value));
    EXPECT_EQ(value, -3);
    EXPECT_FALSE(LeadingInteger("abc12", &value));
    EXPECT_FALSE(LeadingInteger("", &value));
    EXPECT_TRUE(LeadingInteger("99999999999", &value));
    EXPECT_EQ(value, 2147483647);
}

}  // namespace
