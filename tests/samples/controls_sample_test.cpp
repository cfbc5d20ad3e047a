// The built controls sample as a player uses it: the engine program on an X
// server of the test's own, the pointer and its buttons and wheel as the
// server's own events (XTest), and every effect read from grabs of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/x_test_desktop.h"

#include <X11/keysym.h>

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

// The one-line box focused by a click, "ab" typed, then rounds of Alt+S (the
// screenshot dialog, cancelled), Alt+Q and a plain "e": the box reads "Type
// hereab" and an "e" a round, neither chord having typed its letter. The box's
// text is read cell by cell (the face is fixed pitch): the "e" typed is known
// by the "e"s of "Type here".
using AltChordsTypeNothingDesktop = ControlsSample;

// The ink of the box's character cell `index` (the caret, which may stand in a
// cell's first column, left out).
constexpr int kTextLeft = 403;
constexpr int kCellWidth = 12;
constexpr int kTextTop = 63;
constexpr int kTextBottom = 87;

std::vector<bool> CellInk(const XGrab& grab, int index)
{
    std::vector<bool> ink;
    const int left = kTextLeft + index * kCellWidth;
    for (int y = kTextTop; y < kTextBottom; ++y) {
        for (int x = left + 1; x < left + kCellWidth; ++x) {
            const XPixel p = x < grab.width && y < grab.height ? grab.At(x, y) : XPixel{255, 255, 255};
            ink.push_back(p.red + p.green + p.blue < 300);
        }
    }
    return ink;
}

bool SameInk(const std::vector<bool>& a, const std::vector<bool>& b)
{
    int differences = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differences += a[i] != b[i] ? 1 : 0;
    }
    return differences <= 3;
}

bool NoInk(const std::vector<bool>& ink)
{
    return std::count(ink.begin(), ink.end(), true) == 0;
}

// The first cell from `from` on that shows the letter of `letter`; -1 for none.
int FindLetter(const XGrab& grab, const std::vector<bool>& letter, int from)
{
    for (int index = from; index < 28; ++index) {
        if (SameInk(CellInk(grab, index), letter)) {
            return index;
        }
    }
    return -1;
}

TEST_F(AltChordsTypeNothingDesktop, AltSAndAltQLeaveTheFocusedBoxAsItWas)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start() && desktop_.StartWindowManager());
    engine_process_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engine_process_, 0);
    // "Type here": its "e"s stand in cells 3, 6 and 8.
    XGrab grab;
    ASSERT_TRUE(WaitFor(
        grab,
        [](const XGrab& g) {
            const std::vector<bool> e = CellInk(g, 3);
            return !NoInk(e) && SameInk(e, CellInk(g, 6)) && SameInk(e, CellInk(g, 8)) &&
                   NoInk(CellInk(g, 9));
        },
        std::chrono::seconds(240)))
        << "the text box never showed \"Type here\": " << desktop_.UserErrors();
    const std::vector<bool> letterE = CellInk(grab, 3);

    // Waits until the condition holds; false after the ceiling (a hang guard).
    // It is asked again at once, so keys sent after it come as soon after the
    // change as a quick player's would.
    const auto waitUntil = [this](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline || !desktop_.Running(engine_process_)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    const auto hasKeyboard = [this](XWindow window) {
        return [this, window] { return desktop_.HasFocus(window); };
    };

    // A click after the text gives the box the focus with the caret at its end.
    // The window manager holds a click until it has raised the window, while
    // keys pass at once: the keys come once the caret shows, as a person types
    // once they see it.
    ASSERT_TRUE(desktop_.MovePointer(window_, 740, 75));
    desktop_.Tap(1);
    const bool caretShown = WaitFor(grab, [](const XGrab& g) {
        for (int y = kTextTop; y < kTextBottom; ++y) {
            const XPixel p = g.At(kTextLeft + 9 * kCellWidth, y);
            if (p.red + p.green + p.blue < 300) {
                return true;
            }
        }
        return false;
    });
    testsupport::XTestDesktop::KeepShot(grab, "alt-chords-focused");
    ASSERT_TRUE(caretShown) << "the click does not show the caret after \"Type here\"";
    ASSERT_TRUE(waitUntil(hasKeyboard(window_))) << "the window does not have the keyboard";
    desktop_.PressKeys({XK_a});
    desktop_.PressKeys({XK_b});
    const bool typedAB = WaitFor(grab, [](const XGrab& g) { return !NoInk(CellInk(g, 10)); });
    testsupport::XTestDesktop::KeepShot(grab, "alt-chords-typed-ab");
    ASSERT_TRUE(typedAB) << "typing \"ab\" does not reach the box";

    // Alt+S opens the screenshot dialog; Escape cancels it, and the window has
    // the keyboard again. Alt+Q comes right then, before the engine may have
    // seen the focus come back, and a plain "e" after it: each round's "e"
    // lands right after the text before it, and nothing after it.
    const auto isDialog = [this](XWindow w) {
        return desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w);
    };
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        desktop_.PressKeys({XK_Alt_L, XK_s});
        XWindow dialog = 0;
        XGrab dialogGrab;
        ASSERT_TRUE(desktop_.WaitForGrab(
            dialog, isDialog, dialogGrab,
            [](const XGrab& g) {
                std::size_t light = 0;
                for (const XPixel& p : g.pixels) {
                    light += p.red + p.green + p.blue > 600 ? 1 : 0;
                }
                return light > g.pixels.size() / 2;
            },
            std::chrono::seconds(60), engine_process_))
            << "Alt+S opens no dialog";
        testsupport::XTestDesktop::KeepShot(dialogGrab, "alt-chords-screenshot-dialog");
        ASSERT_TRUE(waitUntil(hasKeyboard(dialog))) << "the dialog does not get the keyboard";
        desktop_.PressKeys({XK_Escape});
        ASSERT_TRUE(waitUntil([&] { return desktop_.FindWindow(isDialog) == 0; }))
            << "Escape leaves the dialog open";
        ASSERT_TRUE(waitUntil(hasKeyboard(window_))) << "the window does not get the keyboard back";

        desktop_.PressKeys({XK_Alt_L, XK_q});
        desktop_.PressKeys({XK_e});
        const int cell = 11 + round;
        const bool typed = WaitFor(grab, [&](const XGrab& g) { return FindLetter(g, letterE, cell) >= 0; });
        testsupport::XTestDesktop::KeepShot(grab, "alt-chords-typed-e");
        ASSERT_TRUE(typed) << "typing after the chords does not reach the box";
        ASSERT_EQ(FindLetter(grab, letterE, cell), cell) << "the chords typed letters before the \"e\"";
        ASSERT_TRUE(NoInk(CellInk(grab, cell + 1)));
    }
}

}  // namespace
