/*
 * Measures frame counting, frame limiting and skipping against a clock that moves by hand, so
 * every expected sleep is an exact number. Time passes when a test adds to timer.now or when a
 * sleep callback adds what it was asked to sleep, so a sleep also shifts the start of the next
 * measurement. The first tests drive the two timing classes alone. The later ones go through the
 * engine's Update, where a skipped build also restarts the limiter, and through PaceFrame, which
 * joins the background sleep, the limiter and a short yield.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/fps.h"
#include "graphics/frame_skipper.h"
#include "mainsystem/main_view.h"
#include "mainsystem/sprite_engine_link.h"
#include "sprite_engine_fixture.h"

namespace {

using spritetest::FakeTimer;
using spritetest::SpriteEngineTest;

TEST(FrameRateTest, StaysZeroForTheFirstSecondThenCountsTheLastInterval)
{
    FakeTimer timer;
    vosket::CFPS fps;
    fps.Start(&timer);
    for (int i = 0; i < 30; ++i) {
        timer.now += 33;
        fps.Count();
        EXPECT_EQ(fps.GetFPS(), 0.0f) << "frame " << i;
    }
    timer.now += 9;  // 999 ms since the start
    fps.Count();
    EXPECT_EQ(fps.GetFPS(), 0.0f) << "an interval counts once it passes 999 ms";
    timer.now += 251;
    fps.Count();
    // 990 + 9 + 251 ms closes the interval at 1250 ms with 32 frames counted, which is 25.6.
    EXPECT_FLOAT_EQ(fps.GetFPS(), 32.0f * 1000.0f / 1250.0f);
    // A new interval starts: 60 frames over 1500 ms.
    for (int i = 0; i < 60; ++i) {
        timer.now += 25;
        fps.Count();
    }
    // The interval closes at the 40th frame, after exactly 1000 ms; the last 20 frames belong to
    // the next one, still open at 500 ms.
    EXPECT_FLOAT_EQ(fps.GetFPS(), 40.0f);
}

TEST(FrameRateTest, CountsAcrossTheClockWrap)
{
    FakeTimer timer;
    // The clock passes zero after 256 of the 2000 ms and reads 1744; the unsigned difference is
    // still 2000, and one frame in that time is 0.5.
    timer.now = 0xFFFFFF00u;
    vosket::CFPS fps;
    fps.Start(&timer);
    timer.now += 2000;
    fps.Count();
    EXPECT_FLOAT_EQ(fps.GetFPS(), 0.5f);
}

class LimiterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        limiter.Start(&timer, [this](uint32_t ms) {
            sleeps.push_back(ms);
            timer.now += ms;
        });
    }

    FakeTimer timer;
    std::vector<uint32_t> sleeps;
    vosket::CFrameSkipper limiter;
};

TEST_F(LimiterTest, SleepsTheRestOfTheFrameAndCarriesTheFraction)
{
    struct Step {
        uint32_t work;
        bool slept;
        uint32_t sleep;
        float carried;
    };
    // A frame lasts 16.666666 ms. Work of 10 leaves 6.666666: 6 are slept and the fraction is
    // carried as work already done. An overrun carries nothing. Work of 16 still answers true,
    // with a sleep of 0, and its carry makes the last sleep exactly 16.
    const Step steps[] = {
        {10, true, 6, 0.666666f},
        // 10 + 0.666666 leaves exactly 6 ms to sleep and nothing to carry.
        {10, true, 6, 0.0f},
        {20, false, 0, 0.0f},
        {16, true, 0, 0.666666f},
        {0, true, 16, 0.0f},
    };
    for (const Step& step : steps) {
        timer.now += step.work;
        sleeps.clear();
        EXPECT_EQ(limiter.Wait(), step.slept) << step.work;
        EXPECT_EQ(sleeps, step.slept ? std::vector<uint32_t>{step.sleep} : std::vector<uint32_t>{})
            << step.work;
        EXPECT_NEAR(limiter.GetCarriedTime(), step.carried, 1e-5) << step.work;
    }
}

TEST_F(LimiterTest, SwitchingItOffAndOnRestartsTheTiming)
{
    timer.now += 500;
    limiter.SetLimiter(false);
    EXPECT_FALSE(limiter.Wait());
    timer.now += 300;
    limiter.SetLimiter(true);
    timer.now += 10;
    // Timed from Start, this frame would be 810 ms long and the wait would answer false.
    EXPECT_TRUE(limiter.Wait());
    EXPECT_EQ(sleeps, std::vector<uint32_t>{6}) << "timed from the moment it came on";
    // Setting it on again while on changes nothing.
    timer.now += 100;
    limiter.SetLimiter(true);
    sleeps.clear();
    EXPECT_FALSE(limiter.Wait());
}

TEST_F(LimiterTest, StandsAsideWhileSkipping)
{
    limiter.SetSkipOn(true);
    EXPECT_TRUE(limiter.IsSkipping());
    EXPECT_FALSE(limiter.Wait());
    limiter.SetSkipAllowed(false);
    EXPECT_FALSE(limiter.IsSkipping());
    limiter.SetSkipAllowed(true);
    limiter.SetSkipHeld(true);
    EXPECT_FALSE(limiter.IsSkipping());
    EXPECT_TRUE(limiter.Wait());
}

using PacingTest = SpriteEngineTest;

TEST_F(PacingTest, SkippingBuildsEveryTenthUpdateUntilHeld)
{
    sprites.AddSprite(Sprite(spritetest::MakeSurface(8, 8)));
    sprites.Skipper().SetSkipOn(true);
    std::vector<int> built;
    for (int update = 1; update <= 25; ++update) {
        const int before = Count("UpdateBuffer");
        ASSERT_TRUE(sprites.Update()) << "a skipped update still answers true";
        if (Count("UpdateBuffer") > before) {
            built.push_back(update);
        }
    }
    // The counter goes back to zero at a build, so 25 updates build twice and leave 5.
    EXPECT_EQ(built, (std::vector<int>{10, 20}));
    EXPECT_EQ(sprites.Skipper().GetSkipCounter(), 5);
    sprites.Skipper().SetSkipHeld(true);
    const int before = Count("UpdateBuffer");
    ASSERT_TRUE(sprites.Update());
    EXPECT_EQ(Count("UpdateBuffer"), before + 1) << "held: the next update builds";
    EXPECT_EQ(sprites.Skipper().GetSkipCounter(), 5) << "the counter keeps its value";
}

TEST_F(PacingTest, ASkippedUpdateRestartsTheLimiter)
{
    sprites.Skipper().SetSkipOn(true);
    timer.now += 40;
    ASSERT_TRUE(sprites.Update());
    sprites.Skipper().SetSkipOn(false);
    timer.now += 10;
    // Without the restart the frame would be 40 + 10 = 50 ms long, with nothing left to sleep.
    EXPECT_TRUE(sprites.Skipper().Wait());
    EXPECT_EQ(sleeps, std::vector<uint32_t>{6});
}

TEST_F(PacingTest, ThePresentStepSleepsByTheSwitchesAndTheLimiter)
{
    mainsystem::CSpriteEnginePacing pacing([this] { return &sprites; });
    struct Case {
        const char* name;
        bool inactiveSleep;
        bool active;
        bool limiter;
        uint32_t work;
        std::vector<uint32_t> sleeps;
    };
    // When the limiter answers false, PaceFrame sleeps 1 ms instead. In the background the 50 ms
    // sleep already overruns the frame, so that 1 follows it.
    const Case cases[] = {
        {"a short frame", false, true, true, 10, {6}},
        {"a long frame", false, true, true, 20, {1}},
        {"the limiter off", false, true, false, 2, {1}},
        {"in the background", true, false, true, 0, {50, 1}},
        {"in the background with the switch off", false, false, true, 16, {0}},
        {"active with the switch on", true, true, true, 16, {0}},
    };
    for (const Case& c : cases) {
        sprites.Skipper().SetInactiveSleep(c.inactiveSleep);
        sprites.Skipper().SetLimiter(c.limiter);
        host.active = c.active;
        // Each case starts from an empty carry.
        timer.now += 100;
        // The 100 ms overrun makes this wait drop any carry and start timing afresh; its own
        // sleeps are cleared before the measured frame.
        sprites.Skipper().Wait();
        sleeps.clear();
        timer.now += c.work;
        const uint32_t start = timer.now - c.work;
        mainwindow::PaceFrame(pacing);
        EXPECT_EQ(sleeps, c.sleeps) << c.name;
        if (c.inactiveSleep && !c.active) {
            EXPECT_GE(timer.now - start, 51u) << c.name;
        }
    }
}

TEST(PacingWithoutEngineTest, YieldsOneMillisecond)
{
    mainsystem::CSpriteEnginePacing pacing([]() -> vosket::CSpriteEngine* { return nullptr; });
    EXPECT_FALSE(pacing.SleepWhileInactive());
    EXPECT_TRUE(pacing.IsWindowActive());
    EXPECT_FALSE(pacing.LimitFrame());
}

}  // namespace
