// The built hello sample started as a player starts a game, without the
// console: its greeting comes as the engine's box over the engine's window.
// From its first showing to the end of the run the window shows what the
// engine drew (black, for a program that draws nothing), never the desktop
// under it nor pictures of the box that was shown over it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/x_test_desktop.h"

#include <X11/keysym.h>

namespace {

using testsupport::XGeometry;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

bool Light(const XPixel& pixel)
{
    return pixel.red > 160 && pixel.green > 160 && pixel.blue > 160;
}

// Light pixels of a grab of `window` outside the box's rectangle (the box
// lies over the window while it is shown; both in screen pixels).
int LightPixelsOutside(const XGrab& grab, const XGeometry& window, const XGeometry& box)
{
    int count = 0;
    for (int y = 0; y < grab.height; ++y) {
        for (int x = 0; x < grab.width; ++x) {
            const int screenX = window.x + x;
            const int screenY = window.y + y;
            const bool underBox = box.width > 0 && screenX >= box.x && screenX < box.x + box.width &&
                                  screenY >= box.y && screenY < box.y + box.height;
            count += !underBox && Light(grab.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

class HelloSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/hello";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
    }

    std::string EngineErrors() const { return desktop_.UserErrors(); }

    bool IsEngine(XWindow window, bool dialog)
    {
        return desktop_.HasClass(window, "VeyraRun") && desktop_.IsDialog(window) == dialog;
    }

    // One look at the engine's window (when shown): whether it shows anything
    // light outside the box. A box already known is measured before the grab
    // (it may go meanwhile, and would still be in the grab); a new one is
    // looked for after it, so a box that was in the grab is known.
    void Look(XWindow& box, bool findBox)
    {
        XGeometry boxGeometry;
        if (box != 0 && !desktop_.GetGeometry(box, boxGeometry)) {
            boxGeometry = {};
        }
        const XWindow window = desktop_.FindWindow([this](XWindow w) { return IsEngine(w, false); });
        XGeometry geometry;
        XGrab grab;
        if (window == 0 || !desktop_.GetGeometry(window, geometry) || !desktop_.Grab(window, grab)) {
            return;
        }
        if (findBox && box == 0) {
            box = desktop_.FindWindow([this](XWindow w) { return IsEngine(w, true); });
            if (box != 0 && !desktop_.GetGeometry(box, boxGeometry)) {
                boxGeometry = {};
            }
        }
        ++looks_;
        if (LightPixelsOutside(grab, geometry, boxGeometry) > 0) {
            if (unpainted_ == 0) {
                testsupport::XTestDesktop::KeepShot(grab, "hello-unpainted");
            }
            ++unpainted_;
        }
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    int looks_ = 0;
    int unpainted_ = 0;
};

TEST_F(HelloSample, WithoutTheConsoleTheWindowIsNeverShownUnpainted)
{
    // A white desktop: a window shown before it is painted shows it.
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(1280, 1024, true));
    const int engine = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engine, 0);

    // Until the greeting's box is drawn, every look at the window.
    XWindow box = 0;
    XGrab boxGrab;
    const auto boxDrawn = [&] {
        if (box == 0 || !desktop_.Grab(box, boxGrab)) {
            return false;
        }
        std::size_t dark = 0;
        std::size_t light = 0;
        for (const XPixel& pixel : boxGrab.pixels) {
            dark += pixel.red + pixel.green + pixel.blue < 200 ? 1 : 0;
            light += Light(pixel) ? 1 : 0;
        }
        // Light, with dark text on it.
        return light > boxGrab.pixels.size() / 2 && dark > 100;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!boxDrawn() && desktop_.Running(engine) && std::chrono::steady_clock::now() < end) {
        Look(box, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(box, 0u) << "the greeting's box never came; the engine said: " << EngineErrors();
    testsupport::XTestDesktop::KeepShot(boxGrab, "hello-box");
    EXPECT_GT(looks_, 0) << "the engine's window was never seen behind the box";

    // Answered with its default button; the program then ends itself, and the
    // window shows no picture of the box on the way. Once the box has gone,
    // looks judge the whole window.
    XGeometry geometry;
    ASSERT_TRUE(desktop_.GetGeometry(box, geometry));
    ASSERT_TRUE(desktop_.MovePointer(box, geometry.width / 2, geometry.height / 2));
    desktop_.PressKeys({XK_Return});
    const XWindow answered = box;
    const auto after = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (desktop_.Running(engine) && std::chrono::steady_clock::now() < after) {
        // A box gone before the grab cannot be in it: the look then judges
        // the whole window.
        box = desktop_.FindWindow([answered](XWindow w) { return w == answered; });
        Look(box, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(engine, exitCode)) << "the program did not end after its greeting";
    EXPECT_EQ(exitCode, 0) << EngineErrors();
    EXPECT_EQ(unpainted_, 0) << unpainted_ << " of " << looks_
                             << " looks at the window showed something light: the desktop under it or a box";
}

}  // namespace
