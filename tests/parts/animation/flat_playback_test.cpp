/*
 * Turns elapsed time into timeline frames and checks what happens on the way: sounds, jumps,
 * stops, seeks and loops. The fixture builds a 20-frame flat with a draw, a sound and a script
 * layer, parses it and gives it to a player whose callbacks write frame numbers into a log. Tests
 * add time with Tick and let Advance spend it, or call StepOnce on the main timeline to move a
 * single step. Load has to run before either of these.
 */
#include <gtest/gtest.h>

#include <vector>

#include "flat_test_support.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_time_line_player.h"

namespace {

using flattest::FlatReaderTest;
using partsengine::CFlatPlayer;

// Frame numbers in order of arrival: where a cue played, where a graphic update was applied, and
// where a frame was passed without applying it.
struct Log {
    std::vector<int32_t> sounds;
    std::vector<int32_t> applied;
    std::vector<int32_t> updated;
};

// Refers to the fixture's player pointer rather than copying it, so the pointer is read when the
// cue plays. The frame logged is the one the main timeline stands on at that moment.
class RecordingCue : public partsengine::IFlatSoundCue {
public:
    RecordingCue(Log& log, CFlatPlayer*& player) : m_log(log), m_player(player) {}
    void Play() override { m_log.sounds.push_back(m_player->GetMainTimeLine()->currentFrame); }

private:
    Log& m_log;
    CFlatPlayer*& m_player;
};

class FlatPlaybackTest : public FlatReaderTest {
protected:
    // 20 frames at 30 fps; a sound layer with keys at soundFrames and a script layer.
    void Load(std::vector<int32_t> soundFrames, std::vector<flatpack::SScriptKey> scriptKeys)
    {
        flatpack::CFlatWriter writer;
        flatpack::SHeader header;
        header.fps = 30;
        writer.Header32(header);
        flatpack::STimeLine timeLine;
        timeLine.layers.push_back(
            flattest::DrawLayer("draw", "pic", 0, std::vector<std::vector<flatpack::SDrawKey>>(20, {{}})));
        flatpack::SLayer sound;
        sound.name = "se";
        // Ties the layer to the library item of the same name, which is added further down.
        sound.objectName = "snd";
        sound.type = partsengine::kFlatLayerSound;
        sound.frameCount = 20;
        sound.soundFrames = std::move(soundFrames);
        flatpack::SLayer script;
        script.name = "script";
        script.type = partsengine::kFlatLayerScript;
        script.frameCount = 20;
        script.scriptKeys = std::move(scriptKeys);
        timeLine.layers.push_back(sound);
        timeLine.layers.push_back(script);
        writer.MainTimeLine(timeLine);
        writer.Library({flattest::Item("snd", partsengine::kFlatItemSound, {1, 2, 3})});
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        data = std::shared_ptr<partsengine::CFlatData>(std::move(parsed));
        self = &player;
        ASSERT_TRUE(player.SetData(data));
        // Hooked up after SetData, on the main timeline the player then holds, so each Load
        // installs it again.
        player.GetMainTimeLine()->graphicUpdate = [this](int32_t frame, bool, bool, bool apply) {
            (apply ? log.applied : log.updated).push_back(frame);
        };
    }
    int32_t Frame() { return player.GetMainTimeLine()->currentFrame; }
    void Advance(bool visible)
    {
        player.DrawState().visible = visible;
        player.Advance();
    }

    Log log;
    CFlatPlayer* self = nullptr;
    // The name and the sound data are ignored: every cue writes to the same log.
    CFlatPlayer player{[this](const std::string&, const common::CInterfacePtr<IMemory>&) {
        return std::make_shared<RecordingCue>(log, self);
    }};
    std::shared_ptr<partsengine::CFlatData> data;
    partsengine::SPartsDrawState shown;
};

TEST_F(FlatPlaybackTest, TimeBecomesFrames)
{
    Load({3}, {});
    player.Tick(500, 1.0f);  // before the first Advance time stands
    Advance(true);
    EXPECT_EQ(Frame(), 0);
    // At 30 fps a frame takes 33.3 ms, so 100 ms is 3 frames. Frames 1 and 2 are only passed;
    // frame 3 alone is applied.
    player.Tick(100, 1.0f);
    Advance(true);
    EXPECT_EQ(Frame(), 3);
    EXPECT_EQ(log.applied, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(log.updated, (std::vector<int32_t>{1, 2}));
    // Less than one frame of time, so both calls to Advance stay on frame 3.
    player.Tick(10, 1.0f);
    Advance(true);
    Advance(true);
    EXPECT_EQ(Frame(), 3);
    // Re-evaluated, but its sound played once.
    EXPECT_EQ(log.sounds, std::vector<int32_t>{3});
    // A speed of zero scales the elapsed time away, however long it is.
    player.Tick(1000, 0.0f);
    Advance(true);
    EXPECT_EQ(Frame(), 3);
    // A frame past the end stays on the end frame.
    player.Tick(10000, 1.0f);
    Advance(true);
    EXPECT_EQ(Frame(), 19);
}

TEST_F(FlatPlaybackTest, TimeIsKeptInSixtyFourBits)
{
    Load({}, {});
    Advance(true);
    for (int i = 0; i < 3; ++i) {
        // Three such ticks add up to more than 32 bits can hold; a wrapped sum would be too small
        // or negative.
        player.Tick(INT32_MAX, 1.0f);
    }
    EXPECT_GT(player.GetTime(), int64_t{INT32_MAX} * 2);
    Advance(true);
    EXPECT_EQ(Frame(), 19);
}

// A long elapsed time skips whole turns of the flat's loop: where it lands,
// and the state of its keys, are what stepping every frame gives.
TEST_F(FlatPlaybackTest, LongRunsLandWhereEveryStepWouldLand)
{
    struct SCase {
        // In a script key the first number is its own frame, the second the frame it jumps to, or
        // -1 for none, and the flag marks a stop.
        std::vector<flatpack::SScriptKey> keys;
        int32_t milliseconds;
    };
    const SCase cases[] = {
        {{{19, 3, false, "", {}}}, 100000},
        {{{19, 3, false, "", {}}}, 100033},
        {{{12, 5, false, "", {}}, {5, 7, false, "", {}}, {7, 5, false, "", {}}}, 250000},
        {{{9, -1, true, "", {}}}, 90000},
        {{}, 70000},
    };
    for (const SCase& c : cases) {
        Load({2, 11}, c.keys);
        // A second player on the same data is stepped one frame at a time, and serves as the
        // answer the skipping player has to match.
        CFlatPlayer reference;
        reference.SetData(data);
        Advance(true);
        player.Tick(c.milliseconds, 1.0f);
        Advance(true);
        auto* main = reference.GetMainTimeLine();
        // For example, 70000 ms at 30 fps is 2100 steps.
        const int32_t steps = static_cast<int32_t>(static_cast<float>(c.milliseconds) / (1000.0f / 30.0f));
        // Runs steps + 1 times because the first step only arrives at frame 0, which the fixture's
        // player did in its first Advance. Only the last step is applied.
        for (int32_t i = 0; i <= steps; ++i) {
            main->StepOnce(true, shown, i == steps);
        }
        EXPECT_EQ(Frame(), main->currentFrame) << c.milliseconds;
        EXPECT_EQ(player.GetMainTimeLine()->stopped, main->stopped);
        // Equal frame numbers are not enough: the state of the keys must agree too, or the two
        // players would part ways later.
        std::vector<uintptr_t> ours, theirs;
        player.GetMainTimeLine()->Snapshot(ours);
        main->Snapshot(theirs);
        EXPECT_EQ(ours, theirs);
    }
}

TEST_F(FlatPlaybackTest, JumpCycleEndsTheStep)
{
    // Frames 5 and 7 jump to each other. From frame 4 a step reaches 5, goes to 7 and would go
    // back to 5, so it has to end there. It rests on 7 with no sound played and nothing applied,
    // although both frames carry sound keys.
    Load({5, 7, 8}, {{5, 7, false, "", {}}, {7, 5, false, "", {}}});
    Advance(true);
    ASSERT_TRUE(player.SeekFrame(4));
    Advance(true);
    ASSERT_EQ(Frame(), 4);
    // Cleared so that only the two steps below are recorded.
    log = {};
    auto* main = player.GetMainTimeLine();
    main->StepOnce(true, shown, true);
    EXPECT_EQ(Frame(), 7);
    EXPECT_TRUE(log.sounds.empty());
    EXPECT_TRUE(log.applied.empty());
    main->StepOnce(true, shown, true);
    EXPECT_EQ(Frame(), 8);
    EXPECT_EQ(log.sounds, std::vector<int32_t>{8});
}

TEST_F(FlatPlaybackTest, JumpAtTheEndLoops)
{
    Load({}, {{19, 0, false, "", {}}});
    auto* main = player.GetMainTimeLine();
    // The first step arrives at 0 and the twentieth at 19, whose key jumps back to 0; the
    // twenty-first then reaches 1.
    for (int i = 0; i < 21; ++i) {
        main->StepOnce(true, shown, true);
    }
    EXPECT_EQ(Frame(), 1);
}

TEST_F(FlatPlaybackTest, StopKeysAndSeeks)
{
    Load({4, 7, 9}, {{2, -1, true, "", {}}});
    Advance(true);
    // 200 ms is worth 6 frames, but the stop key at 2 holds the timeline there, and later time
    // does not move it.
    player.Tick(200, 1.0f);
    Advance(true);
    EXPECT_EQ(Frame(), 2);
    player.Tick(200, 1.0f);
    Advance(true);
    EXPECT_EQ(Frame(), 2);

    // Forward: four frames without keys, the fifth with its keys and sounds.
    ASSERT_TRUE(player.SeekFrame(Frame() + 5));
    EXPECT_EQ(player.GetPendingCount(), 5);
    log = {};
    Advance(true);
    EXPECT_EQ(Frame(), 7);
    // The sound key at 4 lies on a frame that was passed without its keys, so only the one at 7 is
    // heard.
    EXPECT_EQ(log.sounds, std::vector<int32_t>{7});
    EXPECT_EQ(log.applied, std::vector<int32_t>{7});

    // Backward: lands at once and is evaluated on the next Advance.
    ASSERT_TRUE(player.SeekFrame(Frame() - 5));
    EXPECT_EQ(Frame(), 2);
    Advance(true);
    EXPECT_EQ(Frame(), 2);
    // Evaluating frame 2 again meets its stop key again.
    EXPECT_TRUE(player.GetMainTimeLine()->stopped);

    // A seek far past the end steps only up to the end frame.
    ASSERT_TRUE(player.SeekFrame(INT32_MAX));
    // From frame 2 to the end frame 19 there are 17 steps, however large the target is.
    EXPECT_EQ(player.GetPendingCount(), 17);
    Advance(true);
    EXPECT_EQ(Frame(), 19);
}

TEST_F(FlatPlaybackTest, HiddenSoundKeysAreNotPlayedLater)
{
    // Both sound keys are reached while hidden. Showing the flat afterwards evaluates frame 3
    // again but must not make up for the missed sound.
    Load({0, 3}, {});
    Advance(false);
    player.Tick(100, 1.0f);
    Advance(false);
    Advance(true);
    EXPECT_EQ(Frame(), 3);
    EXPECT_TRUE(log.sounds.empty());
}

TEST_F(FlatPlaybackTest, DisabledScriptLayerRunsPastItsStop)
{
    Load({}, {{2, -1, true, "", {}}});
    auto* main = player.GetMainTimeLine();
    EXPECT_TRUE(main->GetLayerFlagByName("script"));
    // With its layer switched off the stop key at 2 has no effect, so 200 ms carries the timeline
    // the full 6 frames.
    main->SetLayerFlagByName("script", false);
    EXPECT_FALSE(main->GetLayerFlagByName("script"));
    EXPECT_TRUE(main->GetLayerFlagByName("draw"));
    // An unknown layer name reads the same as a disabled one.
    EXPECT_FALSE(main->GetLayerFlagByName("nothing"));
    Advance(true);
    player.Tick(200, 1.0f);
    Advance(true);
    EXPECT_EQ(Frame(), 6);
    EXPECT_FALSE(main->stopped);
}

}  // namespace
