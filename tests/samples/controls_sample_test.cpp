// The built controls sample as a player uses it: the engine program on an X
// server of the test's own, the pointer and its buttons and wheel as the
// server's own events (XTest), and every effect read from grabs of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/x_test_desktop.h"

namespace {

using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

// The sample's screen, in window pixels: the scroll bar's track and the list's
// own bar lie in these columns, the thumbs a darker grey than their tracks.
constexpr int kBarColumn = 52;
constexpr int kBarTrackTop = 84;
constexpr int kBarTrackBottom = 436;
constexpr int kListBarColumn = 352;
constexpr int kListBarTop = 76;
constexpr int kListBarBottom = 344;

bool IsThumb(const XPixel& p)
{
    return p.red >= 120 && p.red <= 180 && p.green >= 120 && p.green <= 180 && p.blue >= 120 && p.blue <= 180;
}

// The first and last row of the thumb in a bar's column; -1 when none shows.
struct SSpan {
    int top = -1;
    int bottom = -1;
    int Centre() const { return (top + bottom) / 2; }
};
SSpan ThumbIn(const XGrab& grab, int column, int from, int to)
{
    SSpan span;
    for (int y = from; y < to; ++y) {
        if (IsThumb(grab.At(column, y))) {
            span.top = span.top < 0 ? y : span.top;
            span.bottom = y;
        }
    }
    return span;
}

class ControlsSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/controls";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
    }
    // Grabs the game's window until the condition holds. The ceilings are for a
    // machine loaded with other tests under the sanitizers.
    bool WaitFor(XGrab& grab, const std::function<bool(const XGrab&)>& condition,
                 std::chrono::seconds limit = std::chrono::seconds(60))
    {
        return desktop_.WaitForGrab(
            window_, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); },
            grab, condition, limit, engine_process_);
    }
    SSpan Bar(const XGrab& grab) const { return ThumbIn(grab, kBarColumn, kBarTrackTop, kBarTrackBottom); }
    SSpan ListBar(const XGrab& grab) const
    {
        return ThumbIn(grab, kListBarColumn, kListBarTop, kListBarBottom);
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    int engine_process_ = 0;
    XWindow window_ = 0;
};

TEST_F(ControlsSample, TheBarFollowsTheMouseTheWheelScrollsTheListUnderItAndQuitEnds)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    engine_process_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engine_process_, 0);

    XGrab grab;
    const bool shown = WaitFor(
        grab, [this](const XGrab& g) { return Bar(g).top >= 0 && ListBar(g).top >= 0; },
        std::chrono::seconds(240));
    ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
    ASSERT_TRUE(shown) << "the two bars' thumbs never showed";
    const SSpan resting = Bar(grab);
    EXPECT_LT(resting.top, kBarTrackTop + 4) << "the bar starts at the top";
    const SSpan listResting = ListBar(grab);

    // A press on the track centres the thumb under the pointer; moved on with
    // the button held, the thumb follows.
    ASSERT_TRUE(desktop_.MovePointer(window_, kBarColumn, 250));
    desktop_.Button(1, true);
    EXPECT_TRUE(WaitFor(grab, [this](const XGrab& g) { return std::abs(Bar(g).Centre() - 250) <= 3; }))
        << "the track press left the thumb at " << Bar(grab).top;
    ASSERT_TRUE(desktop_.MovePointer(window_, kBarColumn, 330));
    EXPECT_TRUE(WaitFor(grab, [this](const XGrab& g) { return std::abs(Bar(g).Centre() - 330) <= 3; }))
        << "the drag left the thumb at " << Bar(grab).top;
    desktop_.Button(1, false);
    testsupport::XTestDesktop::KeepShot(grab, "controls_sample_dragged");

    // The lower arrow held steps the bar again and again, to the end.
    const int length = resting.bottom - resting.top + 1;
    ASSERT_TRUE(desktop_.MovePointer(window_, kBarColumn, kBarTrackBottom + 12));
    desktop_.Button(1, true);
    EXPECT_TRUE(WaitFor(
        grab, [&](const XGrab& g) { return Bar(g).top >= kBarTrackBottom - length - 2; },
        std::chrono::seconds(120)))
        << "the held arrow left the thumb at " << Bar(grab).top;
    desktop_.Button(1, false);

    // The wheel over the list scrolls the list, which never had the focus.
    ASSERT_TRUE(desktop_.MovePointer(window_, 200, 200));
    desktop_.Tap(5);
    desktop_.Tap(5);
    EXPECT_TRUE(WaitFor(grab, [&](const XGrab& g) { return ListBar(g).top > listResting.top + 4; }))
        << "the list's thumb stayed at " << ListBar(grab).top;
    testsupport::XTestDesktop::KeepShot(grab, "controls_sample_wheel");

    // "Quit" ends the game with 0. Each edge of the click waits until the
    // button shows it (the pointer over it, then pressed), so that every edge
    // reaches a frame of its own however slow the frames are.
    const auto look = [](const XGrab& g) {
        std::int64_t sum = 0;
        for (int y = 402; y < 438; ++y) {
            for (int x = 402; x < 558; ++x) {
                const XPixel p = g.At(x, y);
                sum += p.red * 3 + p.green * 5 + p.blue * 7;
            }
        }
        return sum;
    };
    const std::int64_t quitResting = look(grab);
    ASSERT_TRUE(desktop_.MovePointer(window_, 480, 420));
    EXPECT_TRUE(WaitFor(grab, [&](const XGrab& g) { return look(g) != quitResting; }))
        << "\"Quit\" does not show the pointer over it";
    const std::int64_t hovered = look(grab);
    desktop_.Button(1, true);
    EXPECT_TRUE(WaitFor(grab, [&](const XGrab& g) { return look(g) != hovered; }))
        << "\"Quit\" does not show it is pressed";
    desktop_.Button(1, false);
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(engine_process_, exitCode)) << "the game did not end";
    EXPECT_EQ(exitCode, 0) << desktop_.UserErrors();
}

}  // namespace
