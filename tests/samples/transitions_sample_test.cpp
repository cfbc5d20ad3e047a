// The built transitions sample as a developer meets it: on an X server of the
// test's own, the window shows the sample's two pictures (the day scene and the
// sunset) with the running transition's name in white at the top left, and the
// game ends itself with 0 once every type has run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/x_test_desktop.h"

namespace {

using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

// The sky well above the horizon and the ground below it, away from the
// name, the sun and the moon.
constexpr int kSkyX = 400;
constexpr int kSkyY = 100;
constexpr int kGroundX = 400;
constexpr int kGroundY = 500;

bool ShowsDay(const XGrab& grab, int x = kSkyX)
{
    const XPixel sky = grab.At(x, kSkyY);
    const XPixel ground = grab.At(x, kGroundY);
    return sky.blue > sky.red + 60 && ground.green > ground.red + 30 && ground.green > ground.blue + 30;
}

bool ShowsSunset(const XGrab& grab, int x = kSkyX)
{
    const XPixel sky = grab.At(x, kSkyY);
    const XPixel ground = grab.At(x, kGroundY);
    // A dark blue field: the ground point sits on one of the faint checker
    // lines, an eighth white, so its sum is 166 where the field itself has 82.
    return sky.red > sky.blue + 40 && ground.blue > ground.red && ground.blue > ground.green &&
           ground.red + ground.green + ground.blue < 200;
}

// One picture from the middle to the right edge: no transition is moving
// another picture (with its name) in there.
bool ShowsOnePictureToTheRightEdge(const XGrab& grab)
{
    constexpr int kEdgeX = 790;
    return (ShowsDay(grab) && ShowsDay(grab, kEdgeX)) || (ShowsSunset(grab) && ShowsSunset(grab, kEdgeX));
}

// White pixels where the name is written (neither picture has any there).
int NamePixels(const XGrab& grab)
{
    int count = 0;
    for (int y = 24; y < 70; ++y) {
        for (int x = 24; x < 424; ++x) {
            const XPixel pixel = grab.At(x, y);
            count += pixel.red > 230 && pixel.green > 230 && pixel.blue > 230 ? 1 : 0;
        }
    }
    return count;
}

// White pixels of the name's row at the picture's right edge: a name that
// runs past the screen is cut off there.
int NamePixelsAtTheRightEdge(const XGrab& grab)
{
    int count = 0;
    for (int y = 24; y < 70; ++y) {
        for (int x = 780; x < 800; ++x) {
            const XPixel pixel = grab.At(x, y);
            count += pixel.red > 230 && pixel.green > 230 && pixel.blue > 230 ? 1 : 0;
        }
    }
    return count;
}

class TransitionsSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/transitions";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
};

TEST_F(TransitionsSample, ShowsItsTwoPicturesWithTheTransitionsNameAndEndsWithZero)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    const int engine = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engine, 0);

    // Both pictures, each at least once with the name over it, and every
    // name whole on the screen, until the game ends: every grab is looked at.
    // The ceiling is for a loaded machine under the sanitizers: the engine's
    // start alone can take half a minute there, and the sixty transitions of
    // thirty frames several minutes.
    XWindow window = 0;
    XGrab grab;
    bool day = false;
    bool sunset = false;
    int cutOff = 0;
    XGrab cutOffGrab;
    desktop_.WaitForGrab(
        window, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); }, grab,
        [&](const XGrab& g) {
            if (g.width < 800 || g.height < 600 || NamePixels(g) < 150) {
                return false;
            }
            if (cutOff == 0 && ShowsOnePictureToTheRightEdge(g) && NamePixelsAtTheRightEdge(g) > 0) {
                cutOff = NamePixelsAtTheRightEdge(g);
                cutOffGrab = g;
            }
            day = day || ShowsDay(g);
            sunset = sunset || ShowsSunset(g);
            return false;
        },
        std::chrono::seconds(600), engine);
    ASSERT_NE(window, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
    if (!day || !sunset) {
        testsupport::XTestDesktop::KeepShot(grab, "transitions-last");
    }
    EXPECT_TRUE(day) << "the day scene never showed with a name over it";
    EXPECT_TRUE(sunset) << "the sunset never showed with a name over it";
    if (cutOff > 0) {
        testsupport::XTestDesktop::KeepShot(cutOffGrab, "transitions-name-cut-off");
    }
    EXPECT_EQ(cutOff, 0) << "a transition's name runs past the screen's right edge";

    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(engine, exitCode, std::chrono::seconds(600))) << "the sample did not end";
    EXPECT_EQ(exitCode, 0) << desktop_.UserErrors();
}

}  // namespace
