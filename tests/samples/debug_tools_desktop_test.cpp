// The debug tools as a game developer meets them: the title sample built in
// development mode, its debug tools in its "DP" folder, started from the
// engine's menu "デバッグプラグイン(&P)" on an X server with a window manager.
// Each tool's window is read through what a person sees: its title, its status
// line (which the tools also put on the window as "_VEYRA_STATUS") and its
// pixels; the screenshots are kept for a person to look at.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/x_test_desktop.h"
#include "title_media.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Near;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;
using Seconds = std::chrono::seconds;

// The menu's items, in the order the engine loads the plug-ins.
enum EDebugMenuItem { kDebuggerItem, kPartsItem, kLogItem, kSoundItem };

// The game's picture is 800 x 600 at the bottom of the window's client area
// (a menu bar may stand above it): a place of the picture is counted from there.
constexpr int kPictureHeight = 600;

int PictureTop(const XGrab& grab)
{
    return grab.height - kPictureHeight;
}

// Places of the title picture that no part covers.
constexpr int kUncoveredTitlePlaces[][2] = {{12, 300}, {40, 300}, {760, 420}, {12, 587}, {787, 587}};

bool ShowsTitleScreen(const XGrab& grab)
{
    for (const auto& place : kUncoveredTitlePlaces) {
        const int y = PictureTop(grab) + place[1];
        if (place[0] >= grab.width || y < 0 || y >= grab.height ||
            !Near(grab.At(place[0], y),
                  titlesample::PictureColourAt(titlesample::kTitlePicture, place[0], place[1]), 6)) {
            return false;
        }
    }
    return true;
}

// Pixels of the box that match the condition.
int CountPixels(const XGrab& grab, int left, int top, int right, int bottom,
                const std::function<bool(const XPixel&)>& condition)
{
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, grab.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, grab.width); ++x) {
            count += condition(grab.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

bool IsDarkText(const XPixel& pixel)
{
    return pixel.red < 90 && pixel.green < 90 && pixel.blue < 90;
}

// The "Start" button's blue, as the parts viewer draws the button's picture.
bool IsButtonBlue(const XPixel& pixel)
{
    return pixel.blue > pixel.red + 60 && pixel.blue > pixel.green + 40;
}

// The game's window opens in the middle; the tools are put to its left and right.
constexpr int kToolsScreenWidth = 2400;
constexpr int kToolsScreenHeight = 1400;

// The box round the pixels right of `left` that match the condition.
struct SBounds {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

SBounds BoundsOf(const XGrab& grab, int left, const std::function<bool(const XPixel&)>& condition)
{
    SBounds bounds;
    for (int y = 0; y < grab.height; ++y) {
        for (int x = left; x < grab.width; ++x) {
            if (condition(grab.At(x, y))) {
                bounds.left = std::min(bounds.left, x);
                bounds.top = std::min(bounds.top, y);
                bounds.right = std::max(bounds.right, x);
                bounds.bottom = std::max(bounds.bottom, y);
            }
        }
    }
    return bounds;
}

class DebugToolsDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/title-debug";
        ASSERT_TRUE(fs::exists(game_ / "code.DebugA")) << "the build makes the sample in development mode";
        for (const char* tool : {"DPParts", "DPLogViewer", "DPSound"}) {
            ASSERT_TRUE(fs::exists(game_ / "DP" / tool))
                << "the build puts " << tool << " in the game's DP folder";
        }
    }

    void StartGame()
    {
        testsupport::XProgram game = desktop_.UserProgram({engine_}, game_);
        // The music plays for the sound viewer, into a file.
        game.Set("SDL_AUDIODRIVER", "disk");
        game.Set("SDL_DISKAUDIOFILE", (desktop_.Folder() / "sound.raw").string());
        engineProcess_ = desktop_.Launch(game);
        ASSERT_NE(engineProcess_, 0);
        XGrab grab;
        const bool shown = desktop_.WaitForGrab(
            window_, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); },
            grab, ShowsTitleScreen, Seconds(240), engineProcess_);
        ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
        ASSERT_TRUE(shown) << "the title never showed: " << desktop_.UserErrors();
    }

    // Chooses the menu item with the keys: F10 gives the menu the keyboard,
    // the third title of the bar is "デバッグプラグイン(&P)", Down walks its
    // items and Return chooses one. The pointer rests on the bar meanwhile.
    void ChooseMenuItem(int item)
    {
        // The game's window is picked as a person picks it in a task bar,
        // and has the keyboard before the keys come.
        Focus(window_);
        desktop_.MovePointer(window_, 300, 8);
        desktop_.PressKeys({XK_F10});
        desktop_.PressKeys({XK_Right});
        desktop_.PressKeys({XK_Right});
        for (int i = 0; i <= item; ++i) {
            desktop_.PressKeys({XK_Down});
        }
        desktop_.PressKeys({XK_Return});
    }

    // Starts the tool from the menu and waits for its window, which is then
    // put where it leaves the game's window free. A menu that missed its keys
    // (the game still busy with its first frames) is asked again.
    XWindow OpenTool(int item, const std::string& program, int x, int y, int width, int height)
    {
        const XWindow tool = FindTool(item, program);
        if (tool != 0) {
            desktop_.MoveResizeWindow(tool, x, y, width, height);
            testsupport::XGeometry geometry;
            desktop_.WaitForGeometry(
                tool, [&](const testsupport::XGeometry& g) { return g.width == width && g.height == height; },
                geometry, Seconds(30), engineProcess_);
        }
        return tool;
    }

    XWindow FindTool(int item, const std::string& program)
    {
        const auto match = [this, &program](XWindow w) { return desktop_.HasClass(w, program); };
        for (int attempt = 0; attempt < 4; ++attempt) {
            ChooseMenuItem(item);
            const auto deadline = std::chrono::steady_clock::now() + Seconds(30);
            while (std::chrono::steady_clock::now() < deadline && desktop_.Running(engineProcess_)) {
                if (const XWindow tool = desktop_.FindWindow(match)) {
                    return tool;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return 0;
    }

    // Waits until the window's status line satisfies the condition; the last one read.
    std::string WaitForStatus(XWindow window, const std::function<bool(const std::string&)>& condition,
                              Seconds ceiling = Seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + ceiling;
        std::string status;
        while (std::chrono::steady_clock::now() < deadline) {
            status = desktop_.TextProperty(window, "_VEYRA_STATUS");
            if (condition(status)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return status;
    }

    // Grabs the window until the condition holds; false after the ceiling.
    bool WaitForLook(XWindow window, XGrab& grab, const std::function<bool(const XGrab&)>& condition,
                     Seconds ceiling = Seconds(60))
    {
        return desktop_.WaitForGrab(
            window, [](XWindow) { return false; }, grab, condition, ceiling, engineProcess_);
    }

    // Picks the window as a person picks it in a task bar; it has the keyboard then.
    void Focus(XWindow window)
    {
        desktop_.ActivateWindow(window);
        const auto deadline = std::chrono::steady_clock::now() + Seconds(30);
        while (!desktop_.HasFocus(window) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Clicks at a point of a window, as a person would.
    void Click(XWindow window, int x, int y)
    {
        desktop_.MovePointer(window, x, y);
        desktop_.Tap(1);
    }

    // Ends the game with its "Quit" button; every tool's window goes with it.
    void Quit(const std::vector<std::string>& tools)
    {
        // Each step waits until the button shows it (the cursor over it, then
        // pressed), so every edge reaches a frame of its own.
        const titlesample::SBox& quit = titlesample::kQuitButton;
        XGrab grab;
        ASSERT_TRUE(desktop_.Grab(window_, grab));
        const int top = PictureTop(grab) + quit.y;
        const auto look = [&](const XGrab& g) {
            std::int64_t sum = 0;
            for (int y = top; y < top + quit.height && y < g.height; ++y) {
                for (int x = quit.x; x < quit.x + quit.width && x < g.width; ++x) {
                    const XPixel pixel = g.At(x, y);
                    sum += pixel.red * 3 + pixel.green * 5 + pixel.blue * 7;
                }
            }
            return sum;
        };
        const std::int64_t resting = look(grab);
        desktop_.ActivateWindow(window_);
        desktop_.MovePointer(window_, quit.x + quit.width / 2, top + quit.height / 2);
        EXPECT_TRUE(WaitForLook(window_, grab, [&](const XGrab& g) { return look(g) != resting; }))
            << "the Quit button does not show the cursor over it";
        const std::int64_t hovered = look(grab);
        desktop_.Button(1, true);
        EXPECT_TRUE(WaitForLook(window_, grab, [&](const XGrab& g) { return look(g) != hovered; }))
            << "the Quit button does not show it is pressed";
        desktop_.Button(1, false);
        int exitCode = -1;
        ASSERT_TRUE(desktop_.WaitExit(engineProcess_, exitCode, Seconds(120))) << "the game did not end";
        EXPECT_EQ(exitCode, 0) << desktop_.UserErrors();
        for (const std::string& tool : tools) {
            const auto deadline = std::chrono::steady_clock::now() + Seconds(60);
            XWindow left = 0;
            do {
                left = desktop_.FindWindow([&](XWindow w) { return desktop_.HasClass(w, tool); });
                if (left != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } while (left != 0 && std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(left, 0u) << tool << " stayed after the game ended";
        }
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    fs::path game_;
    int engineProcess_ = 0;
    XWindow window_ = 0;
};

TEST_F(DebugToolsDesktop, TheViewersOpenFromTheMenuAndShowTheRunningGame)
{
    // Room for the tools beside the game's window.
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(kToolsScreenWidth, kToolsScreenHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame());

    // The parts viewer: the title's tree, then the "Start" button's picture.
    const XWindow parts = OpenTool(kPartsItem, "DPParts", 0, 0, 780, 640);
    ASSERT_NE(parts, 0u) << "no parts viewer came up: " << desktop_.UserErrors();
    const std::string tree = WaitForStatus(
        parts, [](const std::string& status) { return status.find(" parts, ") != std::string::npos; });
    // Four parts of the game's and the four layers' own, all shown.
    EXPECT_EQ(tree, "8 parts, 8 shown");
    EXPECT_EQ(desktop_.Title(parts), "DPParts - Parts: 8 parts, 8 shown");
    XGrab grab;
    ASSERT_TRUE(desktop_.Grab(parts, grab));
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-parts-tree");
    // Part 3, "Start", is the seventh row of the tree: its 200 x 48 picture is
    // drawn as it is (the background's 800 x 600, chosen first, is drawn smaller).
    Click(parts, 45, 216);
    const bool drawn = WaitForLook(parts, grab, [](const XGrab& g) {
        const SBounds blue = BoundsOf(g, 440, IsButtonBlue);
        return blue.Width() >= 190 && blue.Width() <= 210 && blue.Height() >= 40 && blue.Height() <= 56;
    });
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-parts-button");
    EXPECT_TRUE(drawn) << "the button's 200 x 48 picture is drawn in the details";
    EXPECT_EQ(WaitForStatus(parts, [](const std::string& status) { return status.rfind("8 parts", 0) == 0; }),
              "8 parts, 8 shown");

    // The log tool: the engine's channel and the game's own, with its line.
    const XWindow log = OpenTool(kLogItem, "DPLogViewer", 1620, 0, 760, 520);
    ASSERT_NE(log, 0u) << "no log tool came up: " << desktop_.UserErrors();
    EXPECT_EQ(WaitForStatus(log, [](const std::string& status) { return status == "2 channels"; }),
              "2 channels")
        << "the game's program made its channel through \"OutputLog\"";
    EXPECT_EQ(desktop_.Title(log), "DPLogViewer - Log channels: Ketri (2 channels)");
    Click(log, 50, 59);
    const auto deadline = std::chrono::steady_clock::now() + Seconds(60);
    while (desktop_.Title(log).find(": title ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(desktop_.Title(log), "DPLogViewer - Log channels: title (2 channels)");
    // The channel's text: "The title screen comes up." in the text pane.
    EXPECT_TRUE(WaitForLook(log, grab, [](const XGrab& g) {
        return CountPixels(g, 205, 40, g.width, 200, IsDarkText) > 100;
    })) << "the channel's text is shown";
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-log");

    // The sound viewer: the title's music, playing.
    const XWindow sound = OpenTool(kSoundItem, "DPSound", 1620, 600, 760, 360);
    ASSERT_NE(sound, 0u) << "no sound viewer came up: " << desktop_.UserErrors();
    EXPECT_EQ(
        WaitForStatus(sound, [](const std::string& status) { return status == "1 channel, 1 playing"; }),
        "1 channel, 1 playing");
    ASSERT_TRUE(desktop_.Grab(sound, grab));
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-sound");

    ASSERT_NO_FATAL_FAILURE(Quit({"DPParts", "DPLogViewer", "DPSound"}));
}

TEST_F(DebugToolsDesktop, TheDebuggerPausesTheGameAndShowsItsStack)
{
    if (!fs::exists(game_ / "DP" / "DPAnalysis")) {
        GTEST_SKIP() << "this tree builds no script debugger window (tools/dptools/analysis)";
    }
    // Room for the tools beside the game's window.
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(kToolsScreenWidth, kToolsScreenHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame());

    const XWindow debugger = OpenTool(kDebuggerItem, "DPAnalysis", 0, 0, 780, 1000);
    ASSERT_NE(debugger, 0u) << "no debugger window came up: " << desktop_.UserErrors();
    XGrab grab;
    ASSERT_TRUE(desktop_.Grab(debugger, grab));
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-debugger-running");
    // F6 pauses the game: the debugger says where it stopped and lists the stack.
    Focus(debugger);
    desktop_.PressKeys({XK_F6});
    const std::string stopped = WaitForStatus(
        debugger, [](const std::string& status) { return status.rfind("Stopped at ", 0) == 0; });
    EXPECT_EQ(stopped.rfind("Stopped at ", 0), 0u) << stopped;
    EXPECT_NE(stopped.find("title.qasm:"), std::string::npos) << stopped;
    ASSERT_TRUE(desktop_.Grab(debugger, grab));
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-debugger-stopped");
    // F5 lets it go, and the game ends from its own button.
    desktop_.PressKeys({XK_F5});
    WaitForStatus(debugger, [](const std::string& status) { return status.rfind("The game runs", 0) == 0; });
    ASSERT_NO_FATAL_FAILURE(Quit({"DPAnalysis"}));
}

}  // namespace
