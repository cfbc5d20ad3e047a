// The built title sample's window as a player meets it on a desktop: sized to
// any shape, switched to full screen with Alt+Enter, tapped, destroyed by
// another program, and started after a start that failed. The engine runs on
// an X server of the test's own (with a window manager where the item needs
// one); the window is found, grabbed and judged through X, and input comes as
// the server's own pointer and key events (XTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mainsystem/window_icon.h"
#include "scene3d_scene.h"
#include "support/x_test_desktop.h"
#include "title_media.h"

#include <X11/keysym.h>

namespace {

using titlesample::SBox;
using titlesample::SPictureColours;
using titlesample::SRGB;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

using SImage = testsupport::XGrab;
using SGeometry = testsupport::XGeometry;
using testsupport::Near;
using testsupport::XPixel;
using testsupport::XWindow;

// Where the 800 x 600 view lands in a client area: scaled to fit, centred,
// with black bars on the other sides.
struct SShown {
    double scale = 1.0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    static SShown In(int clientWidth, int clientHeight)
    {
        SShown shown;
        shown.scale = std::min(static_cast<double>(clientWidth) / titlesample::kWidth,
                               static_cast<double>(clientHeight) / titlesample::kHeight);
        shown.width = static_cast<int>(titlesample::kWidth * shown.scale);
        shown.height = static_cast<int>(titlesample::kHeight * shown.scale);
        shown.x = (clientWidth - shown.width) / 2;
        shown.y = (clientHeight - shown.height) / 2;
        return shown;
    }
    int ClientX(int viewX) const { return x + static_cast<int>(viewX * scale); }
    int ClientY(int viewY) const { return y + static_cast<int>(viewY * scale); }
};

// Places of the picture that no part covers (view pixels, away from the edges).
constexpr int kOpenViewPlaces[][2] = {{16, 16},   {783, 16}, {400, 60}, {40, 300},
                                      {760, 420}, {16, 583}, {783, 583}};

// The picture, scaled into the grab as the client's size says, with black
// bars around it where the shapes differ.
bool ShowsPictureScaled(const SImage& grab, const SPictureColours& colours)
{
    if (grab.width <= 0 || grab.height <= 0) {
        return false;
    }
    const SShown shown = SShown::In(grab.width, grab.height);
    for (const auto& place : kOpenViewPlaces) {
        if (!Near(grab.At(shown.ClientX(place[0]), shown.ClientY(place[1])),
                  titlesample::PictureColourAt(colours, place[0], place[1]), 10)) {
            return false;
        }
    }
    const SRGB black{0, 0, 0};
    if (shown.x >= 4 && (!Near(grab.At(shown.x / 2, grab.height / 2), black, 4) ||
                         !Near(grab.At(grab.width - 1 - shown.x / 2, grab.height / 2), black, 4))) {
        return false;
    }
    if (shown.y >= 4 && (!Near(grab.At(grab.width / 2, shown.y / 2), black, 4) ||
                         !Near(grab.At(grab.width / 2, grab.height - 1 - shown.y / 2), black, 4))) {
        return false;
    }
    return true;
}

std::string Describe(const SImage& grab)
{
    if (grab.pixels.empty()) {
        return "no grab";
    }
    const SShown shown = SShown::In(grab.width, grab.height);
    std::string text = std::to_string(grab.width) + " x " + std::to_string(grab.height) + ": ";
    for (const auto& place : kOpenViewPlaces) {
        const XPixel pixel = grab.At(shown.ClientX(place[0]), shown.ClientY(place[1]));
        text += "(" + std::to_string(place[0]) + "," + std::to_string(place[1]) +
                ")=" + std::to_string(pixel.red) + "/" + std::to_string(pixel.green) + "/" +
                std::to_string(pixel.blue) + " ";
    }
    return text;
}

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/title";
        home_ = desktop_.Folder();
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
    }

    // An X server of the test's own with a white desktop: a window shown
    // before it is painted shows it.
    bool StartXServer(int width = kScreenWidth, int height = kScreenHeight)
    {
        return desktop_.Start(width, height, true);
    }

    // The engine in `game`'s folder with the user's folders moved aside; its
    // standard error goes to a file of the test's.
    void StartGame(const std::filesystem::path& game)
    {
        const testsupport::XProgram program = desktop_.UserProgram({engine_}, game);
        std::filesystem::remove(program.errors);
        window_ = 0;
        engineProcess_ = desktop_.Launch(program);
        ASSERT_NE(engineProcess_, 0);
    }

    int WaitExit()
    {
        int exitCode = -1;
        EXPECT_TRUE(desktop_.WaitExit(engineProcess_, exitCode)) << "the engine did not end";
        return exitCode;
    }

    std::string EngineErrors() const { return desktop_.UserErrors(); }

    // The engine's window (normal) or a box of its (dialog).
    XWindow FindTopLevel(bool dialog)
    {
        return desktop_.FindWindow([this, dialog](XWindow w) {
            return desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w) == dialog;
        });
    }

    bool GetGeometry(XWindow window, SGeometry& geometry) { return desktop_.GetGeometry(window, geometry); }

    // Finds the engine's window and grabs it until the condition holds, the
    // engine ends or the time is up; the last grab stays in `grab`.
    bool WaitFor(SImage& grab, const std::function<bool(const SImage&)>& condition,
                 std::chrono::seconds limit)
    {
        return desktop_.WaitForGrab(
            window_, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); },
            grab, condition, limit, engineProcess_);
    }

    bool WaitForGeometry(const std::function<bool(const SGeometry&)>& condition, SGeometry& geometry)
    {
        return desktop_.WaitForGeometry(window_, condition, geometry, std::chrono::seconds(30),
                                        engineProcess_);
    }

    static void KeepShot(const SImage& grab, const std::string& name)
    {
        testsupport::XTestDesktop::KeepShot(grab, name);
    }

    void MovePointer(XWindow window, int x, int y) { ASSERT_TRUE(desktop_.MovePointer(window, x, y)); }

    void PressKeys(const std::vector<testsupport::XKeySym>& keys) { desktop_.PressKeys(keys); }

    // A click at the centre of a view box, wherever the view is drawn in the
    // window now. Each edge waits until the button shows it, as a person's
    // hand is slower than a frame; with `tap` the press and release go at once.
    void Click(const SBox& button, bool tap = false)
    {
        SImage grab;
        ASSERT_TRUE(desktop_.Grab(window_, grab));
        const SShown shown = SShown::In(grab.width, grab.height);
        const SBox box{shown.ClientX(button.x), shown.ClientY(button.y),
                       static_cast<int>(button.width * shown.scale),
                       static_cast<int>(button.height * shown.scale)};
        const auto look = [&box](const SImage& g) {
            std::int64_t sum = 0;
            for (int y = box.y; y < box.y + box.height && y < g.height; ++y) {
                for (int x = box.x; x < box.x + box.width && x < g.width; ++x) {
                    const XPixel pixel = g.At(x, y);
                    sum += pixel.red * 3 + pixel.green * 5 + pixel.blue * 7;
                }
            }
            return sum;
        };
        const std::int64_t resting = look(grab);
        ASSERT_NO_FATAL_FAILURE(MovePointer(window_, box.x + box.width / 2, box.y + box.height / 2));
        EXPECT_TRUE(WaitFor(
            grab, [&](const SImage& g) { return look(g) != resting; }, std::chrono::seconds(20)))
            << "the button at " << box.x << ", " << box.y
            << " of the window does not show the cursor over it";
        if (tap) {
            desktop_.Tap(1);
            return;
        }
        const std::int64_t hovered = look(grab);
        desktop_.Button(1, true);
        EXPECT_TRUE(WaitFor(
            grab, [&](const SImage& g) { return look(g) != hovered; }, std::chrono::seconds(20)))
            << "the button at " << box.x << ", " << box.y << " of the window does not show it is pressed";
        desktop_.Button(1, false);
    }

    // With a box up: the game's window, where it shows, is painted black
    // around the box, neither the white desktop nor images of earlier boxes.
    void ExpectBlackBehind(XWindow box, const std::string& shotName)
    {
        const XWindow window = FindTopLevel(false);
        SGeometry shown;
        SGeometry over;
        SImage grab;
        if (window == 0 || !GetGeometry(window, shown) || !GetGeometry(box, over) ||
            !desktop_.Grab(window, grab)) {
            return;
        }
        KeepShot(grab, shotName + "-behind");
        const int left = over.x - shown.x - 2;
        const int top = over.y - shown.y - 2;
        const int right = left + over.width + 4;
        const int bottom = top + over.height + 4;
        int lit = 0;
        for (int y = 0; y < grab.height; ++y) {
            for (int x = 0; x < grab.width; ++x) {
                const XPixel pixel = grab.At(x, y);
                const bool underBox = x >= left && x < right && y >= top && y < bottom;
                lit += !underBox && pixel.red + pixel.green + pixel.blue > 48 ? 1 : 0;
            }
        }
        EXPECT_EQ(lit, 0) << "the window behind the box \"" << shotName << "\" is not painted black ("
                          << grab.width << " x " << grab.height << ")";
    }

    // Waits for a box of the engine's, keeps a picture of it once its text is
    // drawn, and answers it with the Return key (its default button): the box
    // has taken the keyboard from the game's window itself. With
    // `blackBehind`, the game's window behind it shows black.
    void AnswerBox(const std::string& shotName, bool blackBehind = false)
    {
        XWindow box = 0;
        SImage grab;
        // Text is drawn: the box is light (a box not yet painted is black) and
        // holds dark pixels, more than a frame's worth.
        const auto hasText = [](const SImage& g) {
            std::size_t dark = 0;
            std::size_t light = 0;
            for (const XPixel& pixel : g.pixels) {
                const int sum = pixel.red + pixel.green + pixel.blue;
                dark += sum < 200 ? 1 : 0;
                light += sum > 600 ? 1 : 0;
            }
            return light > g.pixels.size() / 2 && dark > 100;
        };
        const bool drawn = desktop_.WaitForGrab(
            box,
            [this](XWindow w) {
                return w != answeredBox_ && desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w);
            },
            grab, hasText, std::chrono::seconds(60), engineProcess_);
        ASSERT_NE(box, 0u) << "no further box came up; the engine said: " << EngineErrors();
        answeredBox_ = box;
        KeepShot(grab, shotName);
        EXPECT_TRUE(drawn) << "the box shows no text";
        if (blackBehind) {
            ExpectBlackBehind(box, shotName);
        }
        SGeometry geometry;
        ASSERT_TRUE(GetGeometry(box, geometry));
        ASSERT_NO_FATAL_FAILURE(MovePointer(box, geometry.width / 2, geometry.height / 2));
        PressKeys({XK_Return});
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    std::filesystem::path home_;
    int engineProcess_ = 0;
    XWindow window_ = 0;
    XWindow answeredBox_ = 0;
};

#define START_X_SERVER() VEYRA_NEED_DESKTOP(desktop_, StartXServer())

// Every grab from the window's first showing until the title has faded in:
// black coming up to the picture, never what lay under the window.
bool NeverUnpainted(const SImage& grab)
{
    const SShown shown = SShown::In(grab.width, grab.height);
    for (const auto& place : kOpenViewPlaces) {
        const XPixel pixel = grab.At(shown.ClientX(place[0]), shown.ClientY(place[1]));
        const SRGB full = titlesample::PictureColourAt(titlesample::kTitlePicture, place[0], place[1]);
        if (pixel.red > full.red + 12 || pixel.green > full.green + 12 || pixel.blue > full.blue + 12) {
            return false;
        }
    }
    return true;
}

TEST_F(DesktopWindow, IsDrawnFromTheFirstShowingAtAnySizeWithClicksLandingOnTheButtons)
{
    START_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));

    // From the moment the window shows, every grab is the game's: black
    // fading to the title, never the white desktop an unpainted window shows.
    SImage grab;
    int unpainted = 0;
    ASSERT_TRUE(WaitFor(
        grab,
        [&](const SImage& g) {
            unpainted += NeverUnpainted(g) ? 0 : 1;
            if (unpainted == 1 && !NeverUnpainted(g)) {
                KeepShot(g, "unpainted");
            }
            return ShowsPictureScaled(g, titlesample::kTitlePicture);
        },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab);
    EXPECT_EQ(unpainted, 0)
        << "grabs of the window before the title showed something other than the game's frames";

    // A shape that is not the view's: the picture pillarboxed in the window.
    desktop_.ResizeWindow(window_, 1000, 700);
    SGeometry geometry;
    ASSERT_TRUE(
        WaitForGeometry([](const SGeometry& g) { return g.width == 1000 && g.height == 700; }, geometry))
        << "the window was sized again to " << geometry.width << " x " << geometry.height;
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "at 1000 x 700 the picture is not drawn pillarboxed: " << Describe(grab);
    KeepShot(grab, "pillarboxed-1000x700");

    // Past the screen's right and bottom edges: the window comes back onto
    // it, the picture letterboxed.
    desktop_.MoveResizeWindow(window_, 600, 500, 900, 700);
    ASSERT_TRUE(WaitForGeometry(
        [](const SGeometry& g) {
            return g.x >= 0 && g.y >= 0 && g.x + g.width <= kScreenWidth && g.y + g.height <= kScreenHeight &&
                   g.width == 900 && g.height == 700;
        },
        geometry))
        << "the window stays past the screen at " << geometry.x << ", " << geometry.y << " " << geometry.width
        << " x " << geometry.height;
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "at 900 x 700 the picture is not drawn letterboxed: " << Describe(grab);
    KeepShot(grab, "letterboxed-900x700");

    // A click lands where the button is drawn.
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kStartButton));
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kNextPicture); },
        std::chrono::seconds(60)))
        << "\"Start\" did not bring the second picture: " << Describe(grab);
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(EngineErrors().find("X Error"), std::string::npos) << EngineErrors();
}

// Without a window manager the engine sizes the window for full screen
// itself; the device is rebuilt once for the new size (not again when the
// server's report of it comes), and the picture comes back at once.
TEST_F(DesktopWindow, AltEnterWithoutAWindowManagerCoversTheScreenAndComesBack)
{
    START_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));
    SImage grab;
    ASSERT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab);
    ASSERT_NO_FATAL_FAILURE(MovePointer(window_, 20, 20));
    PressKeys({XK_Alt_L, XK_Return});
    SGeometry geometry;
    EXPECT_TRUE(WaitForGeometry(
        [](const SGeometry& g) {
            return g.x == 0 && g.y == 0 && g.width == kScreenWidth && g.height == kScreenHeight;
        },
        geometry))
        << "full screen left the window at " << geometry.x << ", " << geometry.y << " " << geometry.width
        << " x " << geometry.height;
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "full screen does not show the whole picture letterboxed: " << Describe(grab);
    KeepShot(grab, "full-screen");
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kStartButton));
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kNextPicture); },
        std::chrono::seconds(60)))
        << "\"Start\" did not bring the second picture in full screen: " << Describe(grab);

    // The pointer out of the way of the buttons the window will have on leaving.
    ASSERT_NO_FATAL_FAILURE(MovePointer(window_, 20, 20));
    PressKeys({XK_Alt_L, XK_Return});
    EXPECT_TRUE(WaitForGeometry(
        [](const SGeometry& g) { return g.width == titlesample::kWidth && g.height == titlesample::kHeight; },
        geometry))
        << "leaving full screen left the window at " << geometry.width << " x " << geometry.height;
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kNextPicture); },
        std::chrono::seconds(240)))
        << "back in the window the picture is not drawn: " << Describe(grab);
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(DesktopWindow, ATapWithPressAndReleaseTogetherFiresTheButton)
{
    START_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));
    SImage grab;
    ASSERT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab);
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kStartButton, true));
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kNextPicture); },
        std::chrono::seconds(60)))
        << "a tap on \"Start\" did not bring the second picture: " << Describe(grab);
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton, true));
    EXPECT_EQ(WaitExit(), 0) << "a tap on \"Quit\" did not end the game: " << EngineErrors();
}

// A game whose window is gone cannot go on: it ends by the quit path at once,
// with no question (whose "No" would leave a game nobody can reach).
TEST_F(DesktopWindow, DestroyedByAnotherProgramItEndsByTheQuitPathWithoutAsking)
{
    START_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));
    SImage grab;
    ASSERT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab);
    // What `xdotool windowclose` does.
    desktop_.DestroyWindow(window_);
    window_ = 0;
    EXPECT_EQ(WaitExit(), 0) << "the engine did not end by itself (a box left waiting?): " << EngineErrors();
    EXPECT_EQ(FindTopLevel(true), 0u) << "a box of the engine's is still up";
    EXPECT_EQ(EngineErrors().find("X Error"), std::string::npos) << EngineErrors();
}

// The same for the 3-D sample, whose 3-D layer parts hold plug-ins of the 3-D
// engine to its end: the quit path ends both engines in order, no signal.
TEST_F(DesktopWindow, DestroyedByAnotherProgramThe3DSampleEndsByTheQuitPathToo)
{
    START_X_SERVER();
    const std::filesystem::path scene = std::filesystem::path(VEYRA_TEST_BINARY_DIR) / "samples" / "scene3d";
    ASSERT_TRUE(std::filesystem::exists(scene / "code3D.qpa")) << "the build assembles the 3-D sample";
    ASSERT_NO_FATAL_FAILURE(StartGame(scene));
    // Up once the picture behind shows round the viewport and the 3-D layer
    // covers most of the viewport (the picture behind no longer shows there).
    const auto layerDrawn = [](const SImage& g) {
        if (g.width != scene3dsample::kWidth || g.height != scene3dsample::kHeight) {
            return false;
        }
        const scene3dsample::SBox& port = scene3dsample::kViewport;
        for (const auto& place : {std::array<int, 2>{port.x / 2, 300}, std::array<int, 2>{400, port.y / 2},
                                  std::array<int, 2>{400, port.y + port.height + 10}}) {
            if (!Near(g.At(place[0], place[1]), scene3dsample::BackColourAt(place[0], place[1]), 12)) {
                return false;
            }
        }
        int covered = 0;
        int places = 0;
        for (int y = port.y + 8; y < port.y + port.height - 8; y += 16) {
            for (int x = port.x + 8; x < port.x + port.width - 8; x += 16) {
                ++places;
                const XPixel pixel = g.At(x, y);
                const bool black = pixel.red + pixel.green + pixel.blue < 30;
                covered += !black && !Near(pixel, scene3dsample::BackColourAt(x, y), 12) ? 1 : 0;
            }
        }
        return covered * 4 > places * 3;
    };
    SImage grab;
    ASSERT_TRUE(WaitFor(grab, layerDrawn, std::chrono::seconds(240)))
        << "the 3-D layer never showed: " << EngineErrors();
    KeepShot(grab, "scene3d-before-destroyed");
    desktop_.DestroyWindow(window_);
    window_ = 0;
    EXPECT_EQ(WaitExit(), 0) << EngineErrors();
    EXPECT_EQ(EngineErrors().find("X Error"), std::string::npos) << EngineErrors();
}

TEST_F(DesktopWindow, AFailedStartLeavesTheNextStartItsWindowSize)
{
    START_X_SERVER();
    // The sample without its program: the start fails with a box.
    const std::filesystem::path broken = home_ / "broken";
    std::filesystem::create_directories(broken);
    for (const auto& entry : std::filesystem::directory_iterator(game_)) {
        if (entry.path().filename() != "code.qcf" && entry.is_regular_file()) {
            std::filesystem::copy_file(entry.path(), broken / entry.path().filename());
        }
    }
    ASSERT_NO_FATAL_FAILURE(StartGame(broken));
    // It says what it could not read, what it could not parse and what could
    // not start: a box each, over a window painted black.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(AnswerBox("failed-start-" + std::to_string(i), true));
    }
    EXPECT_NE(WaitExit(), 0);
    // Each box's message also went to standard error, once.
    std::vector<std::string> said;
    std::istringstream errors(EngineErrors());
    for (std::string line; std::getline(errors, line);) {
        if (line.rfind("Veyra Quest: ", 0) == 0) {
            EXPECT_EQ(std::count(said.begin(), said.end(), line), 0) << line;
            said.push_back(line);
        }
    }
    EXPECT_EQ(said.size(), 3u) << EngineErrors();

    // The next good start of the same game opens at the view's size.
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));
    SImage grab;
    ASSERT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab);
    SGeometry geometry;
    ASSERT_TRUE(GetGeometry(window_, geometry));
    EXPECT_EQ(geometry.width, titlesample::kWidth);
    EXPECT_EQ(geometry.height, titlesample::kHeight);
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
    EXPECT_EQ(WaitExit(), 0);
}

// The maximise button takes the screen (a maximised window would show the
// picture letterboxed in a frame); Alt+Enter gives the window back at its
// size, not maximised. The window carries the engine's own icon.
TEST_F(DesktopWindow, TheMaximiseButtonTakesTheScreenAndTheWindowComesBackAtItsSize)
{
    START_X_SERVER();
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));
    SImage grab;
    ASSERT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab);

    // _NET_WM_ICON: width, height, then the ARGB pixels row by row.
    std::vector<unsigned long> icon;
    ASSERT_TRUE(desktop_.GetProperty32(window_, "_NET_WM_ICON", icon)) << "the window has no icon";
    ASSERT_EQ(icon.size(), 2u + mainwindow::kWindowIconSize * mainwindow::kWindowIconSize);
    EXPECT_EQ(icon[0], static_cast<unsigned long>(mainwindow::kWindowIconSize));
    EXPECT_EQ(icon[1], static_cast<unsigned long>(mainwindow::kWindowIconSize));
    EXPECT_TRUE(
        std::equal(mainwindow::WindowIcon().begin(), mainwindow::WindowIcon().end(), icon.begin() + 2,
                   [](std::uint32_t mine, unsigned long shown) { return mine == (shown & 0xFFFFFFFFu); }))
        << "the icon shown is not the engine's";

    // The maximize button's request, as a pager or a panel sends it.
    desktop_.RequestMaximize(window_);
    SGeometry geometry;
    EXPECT_TRUE(WaitForGeometry(
        [](const SGeometry& g) {
            return g.x == 0 && g.y == 0 && g.width == kScreenWidth && g.height == kScreenHeight;
        },
        geometry))
        << "maximise did not take the screen: " << geometry.x << ", " << geometry.y << " " << geometry.width
        << " x " << geometry.height;
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "in full screen the picture is not drawn scaled: " << Describe(grab);
    KeepShot(grab, "maximise-full-screen");

    ASSERT_NO_FATAL_FAILURE(MovePointer(window_, 20, 20));
    PressKeys({XK_Alt_L, XK_Return});
    EXPECT_TRUE(WaitForGeometry(
        [](const SGeometry& g) {
            return g.width == titlesample::kWidth && g.height == titlesample::kHeight && g.y > 0;
        },
        geometry))
        << "leaving full screen left the window at " << geometry.x << ", " << geometry.y << " "
        << geometry.width << " x " << geometry.height;
    EXPECT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "back in the window the picture is not drawn: " << Describe(grab);
    KeepShot(grab, "maximise-window-again");
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
    EXPECT_EQ(WaitExit(), 0);
}

// A game left in full screen starts in full screen the next time; leaving it
// then puts the window where it stood before, its frame's corner at the
// screen's (0, 0), not one title bar lower: at a size the player gave it, and
// at the view's own size (which is not remembered, its place is).
TEST_F(DesktopWindow, LeavingAFullScreenStartPutsTheWindowBackWhereItWas)
{
    START_X_SERVER();
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    struct SCase {
        const char* name;
        int width;
        int height;
    };
    for (const SCase& c : {SCase{"the player's size", 640, 480},
                           SCase{"the view's size", titlesample::kWidth, titlesample::kHeight}}) {
        SCOPED_TRACE(c.name);
        // Each case from a first start without settings (a box of another
        // run may come back under the same id).
        answeredBox_ = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
            if (entry.path().filename() == "WindowSetting.sav") {
                std::filesystem::remove(entry.path());
                break;
            }
        }
        ASSERT_NO_FATAL_FAILURE(StartGame(game_));
        SImage grab;
        ASSERT_TRUE(WaitFor(
            grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
            std::chrono::seconds(240)))
            << "the title never showed: " << Describe(grab);
        // The player puts the window in the screen's corner.
        desktop_.MoveResizeWindow(window_, 0, 0, c.width, c.height);
        std::vector<unsigned long> extents;
        ASSERT_TRUE(desktop_.GetProperty32(window_, "_NET_FRAME_EXTENTS", extents) && extents.size() == 4)
            << "the window manager names no frame";
        const int band = desktop_.MenuBand(window_);
        const auto inCorner = [&](const SGeometry& g) {
            return g.x == static_cast<int>(extents[0]) && g.y == static_cast<int>(extents[2]) + band &&
                   g.width == c.width && g.height == c.height;
        };
        SGeometry windowed;
        ASSERT_TRUE(WaitForGeometry(inCorner, windowed))
            << "the window did not go to the corner: " << windowed.x << ", " << windowed.y;
        ASSERT_NO_FATAL_FAILURE(MovePointer(window_, 20, 20));
        PressKeys({XK_Alt_L, XK_Return});
        SGeometry geometry;
        ASSERT_TRUE(WaitForGeometry(
            [](const SGeometry& g) { return g.width == kScreenWidth && g.height == kScreenHeight; },
            geometry));
        // Alt+F4 and yes: the game ends in full screen.
        PressKeys({XK_Alt_L, XK_F4});
        ASSERT_NO_FATAL_FAILURE(AnswerBox("full-screen-quit"));
        EXPECT_EQ(WaitExit(), 0) << EngineErrors();

        // The next start takes the screen at once; Alt+Enter gives the window
        // back in the corner.
        ASSERT_NO_FATAL_FAILURE(StartGame(game_));
        ASSERT_TRUE(WaitFor(
            grab,
            [](const SImage& g) {
                return g.width == kScreenWidth && g.height == kScreenHeight &&
                       ShowsPictureScaled(g, titlesample::kTitlePicture);
            },
            std::chrono::seconds(240)))
            << "the second start is not in full screen: " << Describe(grab);
        ASSERT_NO_FATAL_FAILURE(MovePointer(window_, 20, 300));
        PressKeys({XK_Alt_L, XK_Return});
        EXPECT_TRUE(WaitForGeometry(inCorner, geometry))
            << "leaving full screen put the window's client area at " << geometry.x << ", " << geometry.y
            << " " << geometry.width << " x " << geometry.height << ", not at " << windowed.x << ", "
            << windowed.y;
        ASSERT_TRUE(WaitFor(
            grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
            std::chrono::seconds(240)));
        KeepShot(grab,
                 std::string("full-screen-start-left-") + (c.width == 640 ? "player-size" : "view-size"));
        ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
        EXPECT_EQ(WaitExit(), 0);
    }
}

// On a screen of 1024 x 768 with a window manager, as a small laptop's: a game
// whose settings name its own size opens as a window at that size when it
// fits; one that names none is planned at the fixed start-up size (1280 x
// 720), which does not fit, and takes the screen in full screen.
class WindowPlacementSmallScreen : public DesktopWindow {
protected:
    static constexpr int kSmallWidth = 1024;
    static constexpr int kSmallHeight = 768;
};

TEST_F(WindowPlacementSmallScreen, AGameThatFitsOpensAsAWindowAndOneThatDoesNotInFullScreen)
{
    VEYRA_NEED_DESKTOP(desktop_, StartXServer(kSmallWidth, kSmallHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    // The title sample with its settings' size taken out.
    const std::filesystem::path unnamed = home_ / "unnamed";
    std::filesystem::create_directories(unnamed);
    for (const auto& entry : std::filesystem::directory_iterator(game_)) {
        if (entry.is_regular_file() && entry.path().filename() != "VeyraStart.ini") {
            std::filesystem::copy_file(entry.path(), unnamed / entry.path().filename());
        }
    }
    {
        std::ifstream in(game_ / "VeyraStart.ini");
        std::ofstream out(unnamed / "VeyraStart.ini");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("ViewWidth", 0) != 0 && line.rfind("ViewHeight", 0) != 0) {
                out << line << "\n";
            }
        }
    }
    struct SCase {
        const char* name;
        std::filesystem::path folder;
        bool fullScreen;
    };
    for (const SCase& c : {SCase{"own size named", game_, false}, SCase{"no size named", unnamed, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartGame(c.folder));
        SImage grab;
        ASSERT_TRUE(WaitFor(
            grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
            std::chrono::seconds(240)))
            << "the title never showed: " << Describe(grab) << " " << EngineErrors();
        KeepShot(grab, std::string("small-screen-") + (c.fullScreen ? "full-screen" : "window"));
        SGeometry geometry;
        if (c.fullScreen) {
            EXPECT_TRUE(WaitForGeometry(
                [](const SGeometry& g) { return g.width == kSmallWidth && g.height == kSmallHeight; },
                geometry))
                << "not full screen: " << geometry.width << " x " << geometry.height;
        } else {
            // At its size, on the screen whole, below the window manager's title bar.
            EXPECT_TRUE(WaitForGeometry(
                [](const SGeometry& g) {
                    return g.width == titlesample::kWidth && g.height == titlesample::kHeight && g.x >= 0 &&
                           g.y > 0 && g.x + g.width <= kSmallWidth && g.y + g.height <= kSmallHeight;
                },
                geometry))
                << "the window is at " << geometry.x << ", " << geometry.y << " " << geometry.width << " x "
                << geometry.height;
        }
        ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
        EXPECT_EQ(WaitExit(), 0) << EngineErrors();
    }
}

// A screen just the view's size: the window with its frame does not fit, and
// the window manager puts the client area below its title bar, past the
// screen's bottom. The engine pulls the window back onto the screen, shrunk
// in the view's shape, and the picture fills the client area it has.
TEST_F(WindowPlacementSmallScreen, AWindowTallerThanTheScreenIsPulledBackAndFilledByThePicture)
{
    VEYRA_NEED_DESKTOP(desktop_, StartXServer(titlesample::kWidth, titlesample::kHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame(game_));
    SImage grab;
    ASSERT_TRUE(WaitFor(
        grab, [](const SImage& g) { return ShowsPictureScaled(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240)))
        << "the title never showed: " << Describe(grab) << " " << EngineErrors();
    SGeometry geometry;
    // Planned with its frame known, the window does not fit and the game opens
    // in full screen; leaving it asks for the view's size all the same.
    ASSERT_TRUE(GetGeometry(window_, geometry));
    if (geometry.x == 0 && geometry.y == 0) {
        ASSERT_NO_FATAL_FAILURE(MovePointer(window_, 20, 20));
        PressKeys({XK_Alt_L, XK_Return});
    }
    EXPECT_TRUE(WaitForGeometry(
        [](const SGeometry& g) {
            return g.x >= 0 && g.y > 0 && g.x + g.width <= titlesample::kWidth &&
                   g.y + g.height <= titlesample::kHeight && g.width > titlesample::kWidth / 2;
        },
        geometry))
        << "the window stays past the screen at " << geometry.x << ", " << geometry.y << " " << geometry.width
        << " x " << geometry.height;
    // The picture fills the client area as it is now, centred: no bars of a
    // size that never took effect.
    const auto filled = [](const SImage& g) {
        const SShown shown = SShown::In(g.width, g.height);
        return ShowsPictureScaled(g, titlesample::kTitlePicture) && shown.x <= 2 && shown.y <= 2 &&
               shown.x + shown.width >= g.width - 2 && shown.y + shown.height >= g.height - 2;
    };
    EXPECT_TRUE(WaitFor(grab, filled, std::chrono::seconds(240)))
        << "the picture does not fill the pulled-back window: " << Describe(grab);
    KeepShot(grab, "pulled-back");
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
    EXPECT_EQ(WaitExit(), 0) << EngineErrors();
}

}  // namespace
