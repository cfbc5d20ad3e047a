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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/source_path.h"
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

// Places of the title picture (and of the second one, which "Start" brings)
// that no part covers.
constexpr int kUncoveredTitlePlaces[][2] = {{12, 300}, {40, 300}, {760, 420}, {12, 587}, {787, 587}};

bool ShowsGamePicture(const XGrab& grab, const titlesample::SPictureColours& picture)
{
    for (const auto& place : kUncoveredTitlePlaces) {
        const int y = PictureTop(grab) + place[1];
        if (place[0] >= grab.width || y < 0 || y >= grab.height ||
            !Near(grab.At(place[0], y), titlesample::PictureColourAt(picture, place[0], place[1]), 6)) {
            return false;
        }
    }
    return true;
}

bool ShowsTitleScreen(const XGrab& grab)
{
    return ShowsGamePicture(grab, titlesample::kTitlePicture);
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

// The rows of text the box shows: runs of pixel rows with dark text in them.
int TextRows(const XGrab& grab, int left, int top, int right, int bottom)
{
    int rows = 0;
    bool inRow = false;
    for (int y = std::max(top, 0); y < std::min(bottom, grab.height); ++y) {
        const bool dark = CountPixels(grab, left, y, right, y + 1, IsDarkText) > 0;
        rows += dark && !inRow ? 1 : 0;
        inRow = dark;
    }
    return rows;
}

// The text pane of the log tool, right of its list of channels and below the
// channel's name, above the status line.
int LogTextRows(const XGrab& grab)
{
    return TextRows(grab, 215, 60, grab.width - 20, grab.height - 30);
}

// A process's parent and state, from /proc; false when it cannot be read.
bool ReadProcessStat(int pid, int& parent, char& state)
{
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream rest(stat.substr(close + 1));
    return static_cast<bool>(rest >> state >> parent);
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

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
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

    // A game the test runs: its folder, its engine's process and its window.
    // The helpers below act on the current one.
    struct SGame {
        fs::path folder;
        int process = 0;
        XWindow window = 0;
    };
    SGame Current() const { return {game_, engineProcess_, window_}; }
    void Switch(const SGame& game)
    {
        game_ = game.folder;
        engineProcess_ = game.process;
        window_ = game.window;
    }

    // The process that shows the window (its _NET_WM_PID); 0 when unknown.
    int WindowProcess(XWindow window)
    {
        std::vector<unsigned long> values;
        return desktop_.GetProperty32(window, "_NET_WM_PID", values) && !values.empty()
                   ? static_cast<int>(values[0])
                   : 0;
    }

    // A window of the program's that the current game started.
    bool IsToolOfGame(XWindow window, const std::string& program)
    {
        int parent = 0;
        char state = 0;
        return desktop_.HasClass(window, program) && ReadProcessStat(WindowProcess(window), parent, state) &&
               parent == engineProcess_;
    }

    // A copy of the sample built in development mode, its tools with it, in the
    // desktop's folder, its settings naming the boot name given (Shift_JIS).
    fs::path CopyGame(const std::string& name, const std::string& bootName)
    {
        const fs::path copy = desktop_.Folder() / name;
        fs::copy(game_, copy, fs::copy_options::recursive);
        std::ifstream in(copy / "VeyraStart.ini", std::ios::binary);
        std::string settings((std::istreambuf_iterator<char>(in)), {});
        in.close();
        const std::string key = "BootName = \"VeyraTitleSample\"";
        const std::size_t at = settings.find(key);
        EXPECT_NE(at, std::string::npos) << settings;
        if (at != std::string::npos) {
            settings.replace(at, key.size(), "BootName = \"" + bootName + "\"");
        }
        std::ofstream(copy / "VeyraStart.ini", std::ios::binary | std::ios::trunc) << settings;
        return copy;
    }

    void StartGame()
    {
        testsupport::XProgram game = desktop_.UserProgram({engine_}, game_);
        // The music plays for the sound viewer, into a file.
        game.Set("SDL_AUDIODRIVER", "disk");
        game.Set("SDL_DISKAUDIOFILE", (desktop_.Folder() / "sound.raw").string());
        engineProcess_ = desktop_.Launch(game);
        ASSERT_NE(engineProcess_, 0);
        window_ = 0;
        XGrab grab;
        const bool shown = desktop_.WaitForGrab(
            window_,
            [this](XWindow w) {
                return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w) &&
                       WindowProcess(w) == engineProcess_;
            },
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
        const auto match = [this, &program](XWindow w) { return IsToolOfGame(w, program); };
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

    // Presses one of the game's buttons with the mouse. Each step waits until
    // the button shows it (the cursor over it, then pressed), so every edge
    // reaches a frame of its own.
    void PressButton(const titlesample::SBox& button, const char* name)
    {
        // The game's window first comes to the front with the keyboard: a
        // tool's window over the button would take the click, and the look
        // read before the window manager has raised the game would change
        // with the raise instead of with the pointer.
        Focus(window_);
        const auto deadline = std::chrono::steady_clock::now() + Seconds(60);
        while (!desktop_.Stacking().empty() && desktop_.Stacking().back() != window_ &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(desktop_.HasFocus(window_)) << "the game's window does not get the keyboard";
        ASSERT_TRUE(desktop_.Stacking().empty() || desktop_.Stacking().back() == window_)
            << "the game's window does not come to the front";
        XGrab grab;
        ASSERT_TRUE(desktop_.Grab(window_, grab));
        const int top = PictureTop(grab) + button.y;
        const auto look = [&](const XGrab& g) {
            std::int64_t sum = 0;
            for (int y = top; y < top + button.height && y < g.height; ++y) {
                for (int x = button.x; x < button.x + button.width && x < g.width; ++x) {
                    const XPixel pixel = g.At(x, y);
                    sum += pixel.red * 3 + pixel.green * 5 + pixel.blue * 7;
                }
            }
            return sum;
        };
        const std::int64_t resting = look(grab);
        desktop_.MovePointer(window_, button.x + button.width / 2, top + button.height / 2);
        EXPECT_TRUE(WaitForLook(window_, grab, [&](const XGrab& g) { return look(g) != resting; }))
            << "the " << name << " button does not show the cursor over it";
        const std::int64_t hovered = look(grab);
        desktop_.Button(1, true);
        EXPECT_TRUE(WaitForLook(window_, grab, [&](const XGrab& g) { return look(g) != hovered; }))
            << "the " << name << " button does not show it is pressed";
        desktop_.Button(1, false);
    }

    // Ends the game with its "Quit" button; every tool's window it started goes with it.
    void Quit(const std::vector<std::string>& tools)
    {
        // The tools' windows it shows (a minimised one is not seen, before or after).
        std::vector<std::pair<std::string, XWindow>> windows;
        for (const std::string& tool : tools) {
            windows.emplace_back(tool, desktop_.FindWindow([&](XWindow w) { return IsToolOfGame(w, tool); }));
        }
        ASSERT_NO_FATAL_FAILURE(PressButton(titlesample::kQuitButton, "Quit"));
        int exitCode = -1;
        ASSERT_TRUE(desktop_.WaitExit(engineProcess_, exitCode, Seconds(120))) << "the game did not end";
        EXPECT_EQ(exitCode, 0) << desktop_.UserErrors();
        for (const auto& [tool, window] : windows) {
            const auto deadline = std::chrono::steady_clock::now() + Seconds(60);
            XWindow left = 0;
            do {
                left = desktop_.FindWindow([&, shown = window](XWindow w) { return w == shown; });
                if (left != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } while (left != 0 && std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(left, 0u) << tool << " stayed after the game ended";
        }
    }

    // The sample's link in the user's runtime folder, named from its boot name.
    fs::path SampleLink() const
    {
        return desktop_.Folder() / "runtime" / "veyrarun" / "debug-VeyraTitleSample.sock";
    }

    // Starts dpclient with the commands given, one a line, as its script; its
    // process id. `before` comes before the script (a socket), `after` after
    // it (--game FOLDER); with neither dpclient finds the game itself. What it
    // prints goes to NAME-output.txt, its notes to NAME-errors.txt.
    int StartDpclient(const std::string& name, const std::vector<std::string>& commands,
                      const std::vector<std::string>& before, const std::vector<std::string>& after = {})
    {
        const fs::path script = desktop_.Folder() / (name + ".txt");
        {
            std::ofstream out(script);
            for (const std::string& command : commands) {
                out << command << "\n";
            }
        }
        std::vector<std::string> args{std::string(VEYRA_TEST_BINARY_DIR) + "/bin/dpclient"};
        args.insert(args.end(), before.begin(), before.end());
        args.push_back(script.string());
        args.insert(args.end(), after.begin(), after.end());
        // In the user's session: its runtime folder holds the games' links.
        testsupport::XProgram client = desktop_.UserProgram(args, {});
        client.output = desktop_.Folder() / (name + "-output.txt");
        client.errors = desktop_.Folder() / (name + "-errors.txt");
        return desktop_.Launch(client);
    }

    // dpclient as above, to its end; what it printed.
    std::string RunDpclient(const std::string& name, const std::vector<std::string>& commands,
                            const std::vector<std::string>& before,
                            const std::vector<std::string>& after = {})
    {
        const int client = StartDpclient(name, commands, before, after);
        EXPECT_NE(client, 0);
        int exitCode = -1;
        EXPECT_TRUE(desktop_.WaitExit(client, exitCode)) << name << " did not end: " << ReadOutput(name);
        EXPECT_EQ(exitCode, 0) << ReadOutput(name, "errors");
        return ReadOutput(name);
    }

    std::string ReadOutput(const std::string& name, const std::string& stream = "output")
    {
        std::ifstream in(desktop_.Folder() / (name + "-" + stream + ".txt"));
        return std::string(std::istreambuf_iterator<char>(in), {});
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

// dpclient takes the link while the debugger's window is open: the window
// says so and greys its buttons; chosen from the menu again it takes the link
// back; when another dpclient that took it ends, the window links again by
// itself, and F6 pauses the game as before.
TEST_F(DebugToolsDesktop, TheDebuggerWindowStandsAsideWhileDpclientHoldsTheLink)
{
    if (!fs::exists(game_ / "DP" / "DPAnalysis")) {
        GTEST_SKIP() << "this tree builds no script debugger window (tools/dptools/analysis)";
    }
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(kToolsScreenWidth, kToolsScreenHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    const XWindow debugger = OpenTool(kDebuggerItem, "DPAnalysis", 0, 0, 780, 1000);
    ASSERT_NE(debugger, 0u) << "no debugger window came up: " << desktop_.UserErrors();
    const auto runs = [](const std::string& status) { return status.rfind("The game runs", 0) == 0; };
    const auto aside = [](const std::string& status) {
        return status.rfind("Another debugger took the link to the game.", 0) == 0;
    };
    ASSERT_TRUE(runs(WaitForStatus(debugger, runs)));
    const auto sameRows = [](const XGrab& a, const XGrab& b, int top, int bottom) {
        if (a.width != b.width || a.height != b.height) {
            return false;
        }
        for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y) {
            for (int x = 0; x < a.width; ++x) {
                const XPixel p = a.At(x, y);
                const XPixel q = b.At(x, y);
                if (p.red != q.red || p.green != q.green || p.blue != q.blue) {
                    return false;
                }
            }
        }
        return true;
    };
    // The window's picture follows its status line a frame or more later, and a
    // toolkit draws a window without the keyboard in paler colours: its toolbar
    // and its status line as drawn while it was linked and had the keyboard,
    // once two grabs in a row agree.
    Focus(debugger);
    XGrab linked;
    XGrab previous;
    ASSERT_TRUE(WaitForLook(debugger, linked, [&](const XGrab& g) {
        const bool settled = sameRows(g, previous, 0, 90) && sameRows(g, previous, g.height - 22, g.height);
        previous = g;
        return settled;
    }));
    const auto asLinked = [&](const XGrab& g) {
        return sameRows(g, linked, 0, 90) && sameRows(g, linked, g.height - 22, g.height);
    };
    const auto unlike = [&](const XGrab& g) {
        return !sameRows(g, linked, 0, 90) && !sameRows(g, linked, g.height - 22, g.height);
    };

    // dpclient waits for a stop that does not come, holding the link meanwhile.
    ASSERT_TRUE(fs::is_socket(SampleLink())) << "a game in development mode opens its link";
    const int first = StartDpclient("first", {"wait"}, {SampleLink().string()});
    ASSERT_NE(first, 0);
    EXPECT_TRUE(aside(WaitForStatus(debugger, aside))) << desktop_.TextProperty(debugger, "_VEYRA_STATUS");
    EXPECT_EQ(desktop_.Title(debugger), Utf8(u8"DPAnalysis - デバッガ: another debugger holds the link"));
    XGrab grab;
    EXPECT_TRUE(WaitForLook(debugger, grab, unlike)) << "the toolbar and the status line show it";
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-debugger-link-taken");

    // Chosen from the menu, the window takes the link back; dpclient's wait ends.
    ChooseMenuItem(kDebuggerItem);
    EXPECT_TRUE(runs(WaitForStatus(debugger, runs))) << desktop_.TextProperty(debugger, "_VEYRA_STATUS");
    int exitCode = -1;
    EXPECT_TRUE(desktop_.WaitExit(first, exitCode)) << ReadOutput("first");
    EXPECT_NE(ReadOutput("first").find("another debugger took the link to the game"), std::string::npos)
        << ReadOutput("first");

    // A second dpclient takes it and ends: the window links again by itself.
    const int second = StartDpclient("second", {"files"}, {SampleLink().string()});
    ASSERT_NE(second, 0);
    EXPECT_TRUE(desktop_.WaitExit(second, exitCode)) << ReadOutput("second");
    EXPECT_EQ(ReadOutput("second").rfind("0 title", 0), 0u) << ReadOutput("second");
    EXPECT_TRUE(runs(WaitForStatus(debugger, runs))) << desktop_.TextProperty(debugger, "_VEYRA_STATUS");
    EXPECT_EQ(desktop_.Title(debugger), Utf8(u8"DPAnalysis - デバッガ"));
    Focus(debugger);
    EXPECT_TRUE(WaitForLook(debugger, grab, asLinked)) << "it looks as it did while linked";
    testsupport::XTestDesktop::KeepShot(grab, "debug-tools-debugger-link-back");

    Focus(debugger);
    desktop_.PressKeys({XK_F6});
    const std::string stopped = WaitForStatus(
        debugger, [](const std::string& status) { return status.rfind("Stopped at ", 0) == 0; });
    EXPECT_EQ(stopped.rfind("Stopped at ", 0), 0u) << stopped;
    desktop_.PressKeys({XK_F5});
    WaitForStatus(debugger, runs);
    ASSERT_NO_FATAL_FAILURE(Quit({"DPAnalysis"}));
}

// Two copies of the game in development mode at once, as a developer runs them
// side by side under different boot names: each has a link of its own, named
// from its boot name; each game's log tool shows that game's log and dpclient
// each game's breakpoints; and each game stays linked when the other ends,
// whichever ends first.
TEST_F(DebugToolsDesktop, TwoGamesAtOnceKeepTheirOwnLinksLogsAndBreakpoints)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(kToolsScreenWidth, kToolsScreenHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    // A line of the game's loop that runs every frame: "CallFunc ShowFrame" after "frame:".
    std::ifstream sourceFile(testsupport::SourcePath("samples/title/title.qasm"));
    std::string line;
    int frameLine = 0;
    for (int number = 1; std::getline(sourceFile, line) && frameLine == 0; ++number) {
        frameLine = line == "frame:" ? number + 1 : 0;
    }
    ASSERT_NE(frameLine, 0);
    const std::string frame = "title.qasm " + std::to_string(frameLine);

    struct SCopy {
        fs::path folder;
        // The link's name, as the boot name gives it.
        fs::path link;
        SGame game;
        XWindow log = 0;
        int logRows = 0;
    };
    const fs::path runtime = desktop_.Folder() / "runtime" / "veyrarun";
    // The second boot name holds a separator, a blank and "タイトル" in Shift_JIS
    // (83 5E 83 43 83 67 83 8B): each such byte is written %XX in the link's name.
    SCopy copies[2] = {
        {CopyGame("first", "VeyraTitleSample"), runtime / "debug-VeyraTitleSample.sock", {}, 0, 0},
        {CopyGame("second", "Title/2 \x83\x5E\x83\x43\x83\x67\x83\x8B"),
         runtime / "debug-Title%2F2%20%83%5E%83C%83g%83%8B.sock",
         {},
         0,
         0},
    };
    const auto logShows = [this](SCopy& copy, const std::function<bool(int)>& rows) {
        XGrab grab;
        return WaitForLook(copy.log, grab, [&](const XGrab& g) { return rows(LogTextRows(g)); });
    };

    // The second game ends first, then, in the next round, the first.
    for (const int ending : {1, 0}) {
        SCOPED_TRACE(ending == 1 ? "the second game ends first" : "the first game ends first");
        SCopy& gone = copies[ending];
        SCopy& staying = copies[1 - ending];
        for (int i = 0; i < 2; ++i) {
            SCopy& copy = copies[i];
            game_ = copy.folder;
            ASSERT_NO_FATAL_FAILURE(StartGame());
            copy.game = Current();
            ASSERT_TRUE(fs::is_socket(copy.link)) << "the game opens its own link";
            // The games one above the other right of the tools.
            testsupport::XGeometry geometry;
            ASSERT_TRUE(desktop_.GetGeometry(window_, geometry));
            desktop_.MoveResizeWindow(window_, 1000, 20 + 700 * i, geometry.width, geometry.height);
            EXPECT_TRUE(desktop_.WaitForGeometry(
                window_, [&](const testsupport::XGeometry& g) { return g.x >= 1000 && g.y >= 20 + 700 * i; },
                geometry, Seconds(30), engineProcess_));
        }
        for (int i = 0; i < 2; ++i) {
            SCopy& copy = copies[i];
            Switch(copy.game);
            copy.log = OpenTool(kLogItem, "DPLogViewer", 0, 700 * i, 780, 600);
            ASSERT_NE(copy.log, 0u) << "no log tool came up: " << desktop_.UserErrors();
            EXPECT_EQ(
                WaitForStatus(copy.log, [](const std::string& status) { return status == "2 channels"; }),
                "2 channels");
            // The game's own channel "title", with its first line.
            Click(copy.log, 50, 59);
            const auto deadline = std::chrono::steady_clock::now() + Seconds(60);
            while (desktop_.Title(copy.log).find(": title ") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_EQ(desktop_.Title(copy.log), "DPLogViewer - Log channels: title (2 channels)");
            XGrab grab;
            ASSERT_TRUE(WaitForLook(copy.log, grab, [](const XGrab& g) {
                return CountPixels(g, 205, 40, g.width, 200, IsDarkText) > 100;
            })) << "the channel's text is shown";
            copy.logRows = LogTextRows(grab);
        }

        // Each game's breakpoints are its own: dpclient finds the game by its folder.
        const std::string round = std::to_string(ending);
        const std::string stopped =
            RunDpclient("break-" + round, {"break " + frame, "wait", "breakpoints", "delete " + frame}, {},
                        {"--game", gone.folder.string()});
        EXPECT_NE(stopped.find("stopped at title.qasm:" + std::to_string(frameLine) + "\n"),
                  std::string::npos)
            << stopped;
        EXPECT_NE(stopped.find(Utf8(u8"○ title.qasm(") + std::to_string(frameLine) + ")\n"),
                  std::string::npos)
            << stopped;
        EXPECT_EQ(RunDpclient("none-" + round, {"breakpoints"}, {staying.link.string()}), "no breakpoints\n");

        // "Start" in the game that ends writes a line to its log: its own tool shows it.
        Switch(gone.game);
        ASSERT_NO_FATAL_FAILURE(PressButton(titlesample::kStartButton, "Start"));
        EXPECT_TRUE(logShows(gone, [&](int rows) { return rows == gone.logRows + 1; }))
            << "the game's own log tool shows its new line";
        XGrab grab;
        ASSERT_TRUE(desktop_.GrabScreen({0, 0, desktop_.ScreenWidth(), desktop_.ScreenHeight()}, grab));
        testsupport::XTestDesktop::KeepShot(grab, "two-games-own-logs-" + round);
        ASSERT_TRUE(desktop_.Grab(staying.log, grab));
        EXPECT_EQ(LogTextRows(grab), staying.logRows)
            << "the other game's log tool shows its game's log only";
        XWindow gameWindow = window_;
        EXPECT_TRUE(desktop_.WaitForGrab(
            gameWindow, [](XWindow) { return false; }, grab,
            [](const XGrab& g) { return ShowsGamePicture(g, titlesample::kNextPicture); }, Seconds(60),
            engineProcess_))
            << "the second picture came in";

        // It ends: its link goes, the other game's stays, and the other's tool still
        // shows what its game writes.
        ASSERT_NO_FATAL_FAILURE(Quit({"DPLogViewer"}));
        EXPECT_FALSE(fs::exists(gone.link)) << "the game that ended removed its link";
        EXPECT_TRUE(fs::is_socket(staying.link)) << "the other game's link stays";
        Switch(staying.game);
        ASSERT_NO_FATAL_FAILURE(PressButton(titlesample::kStartButton, "Start"));
        EXPECT_TRUE(logShows(staying, [&](int rows) { return rows == staying.logRows + 1; }))
            << "the other game's log tool is still linked to its game";
        EXPECT_EQ(
            WaitForStatus(staying.log, [](const std::string& status) { return status == "2 channels"; }),
            "2 channels");
        ASSERT_TRUE(desktop_.GrabScreen({0, 0, desktop_.ScreenWidth(), desktop_.ScreenHeight()}, grab));
        testsupport::XTestDesktop::KeepShot(grab, "two-games-one-left-" + round);

        // With one game left dpclient, naming none, finds it.
        const std::string alone = RunDpclient("alone-" + round, {"files", "breakpoints"}, {});
        EXPECT_EQ(alone.rfind("0 title", 0), 0u) << alone << ReadOutput("alone-" + round, "errors");
        EXPECT_NE(alone.find("title.qasm\n"), std::string::npos) << alone;
        EXPECT_EQ(alone.substr(alone.find_last_of('\n', alone.size() - 2) + 1), "no breakpoints\n") << alone;
        EXPECT_NE(
            ReadOutput("alone-" + round, "errors").find("dpclient: the game at " + staying.link.string()),
            std::string::npos)
            << ReadOutput("alone-" + round, "errors");

        ASSERT_NO_FATAL_FAILURE(Quit({"DPLogViewer"}));
        EXPECT_FALSE(fs::exists(staying.link));
    }
}

// Each tool, open behind the game's window, comes to the front with the
// keyboard when its menu item is chosen again, and so does one minimised.
class ToolBroughtToFront : public DebugToolsDesktop {
protected:
    // Waits for what the window manager does; false after the ceiling.
    bool WaitUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + Seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Chooses the item until the tool has the keyboard above the game's window;
    // a menu that missed its keys is asked again.
    bool BringForward(int item, XWindow tool)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ChooseMenuItem(item);
            const auto deadline = std::chrono::steady_clock::now() + Seconds(30);
            while (std::chrono::steady_clock::now() < deadline && desktop_.Running(engineProcess_)) {
                if (desktop_.HasFocus(tool) && desktop_.IsShown(tool) && desktop_.IsAbove(tool, window_)) {
                    return true;
                }
                last_ = std::string("focus ") + (desktop_.HasFocus(tool) ? "yes" : "no") + ", shown " +
                        (desktop_.IsShown(tool) ? "yes" : "no") + ", above the game " +
                        (desktop_.IsAbove(tool, window_) ? "yes" : "no");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return false;
    }

    // What the last look at the tool found, for a failure's message.
    std::string last_;
};

TEST_F(ToolBroughtToFront, AToolBehindTheGameComesToTheFrontWhenItsItemIsChosen)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(kToolsScreenWidth, kToolsScreenHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    testsupport::XGeometry game;
    ASSERT_TRUE(desktop_.GetGeometry(window_, game));
    struct STool {
        int item;
        const char* program;
    };
    std::vector<STool> tools = {{kPartsItem, "DPParts"}, {kLogItem, "DPLogViewer"}, {kSoundItem, "DPSound"}};
    if (fs::exists(game_ / "DP" / "DPAnalysis")) {
        tools.insert(tools.begin(), {kDebuggerItem, "DPAnalysis"});
    }
    std::vector<std::string> programs;
    for (const STool& tool : tools) {
        SCOPED_TRACE(tool.program);
        programs.push_back(tool.program);
        // Over the game's window, partly: the game taken back to the front hides it.
        const XWindow window = OpenTool(tool.item, tool.program, game.x + 200, game.y + 150, 560, 420);
        ASSERT_NE(window, 0u) << "no window came up: " << desktop_.UserErrors();
        Focus(window_);
        ASSERT_TRUE(WaitUntil([&] { return desktop_.IsAbove(window_, window); })) << "the game is in front";
        // The game paints its picture again where the tool lay over it.
        XGrab grab;
        XWindow gameWindow = window_;
        const auto paintedOver = [](const XGrab& g) {
            // Where the tool lay: the title's colours, not the window's black background.
            const int black = CountPixels(g, 250, g.height - 400, 700, g.height - 100, [](const XPixel& p) {
                return p.red == 0 && p.green == 0 && p.blue == 0;
            });
            return ShowsTitleScreen(g) && black < 450 * 300 / 10;
        };
        EXPECT_TRUE(desktop_.WaitForGrab(
            gameWindow, [](XWindow) { return false; }, grab, paintedOver, Seconds(60), engineProcess_))
            << "the game in front shows its title where the tool lay";
        ASSERT_TRUE(desktop_.GrabScreen({game.x, game.y, game.width, game.height}, grab));
        testsupport::XTestDesktop::KeepShot(grab, std::string("tool-behind-") + tool.program);

        EXPECT_TRUE(BringForward(tool.item, window))
            << "chosen again, the tool comes to the front: " << last_;
        ASSERT_TRUE(desktop_.GrabScreen({game.x, game.y, game.width, game.height}, grab));
        testsupport::XTestDesktop::KeepShot(grab, std::string("tool-in-front-") + tool.program);

        // Minimised, it comes back.
        desktop_.MinimizeWindow(window);
        ASSERT_TRUE(WaitUntil([&] { return !desktop_.IsShown(window); }))
            << "the window manager minimised it";
        EXPECT_TRUE(BringForward(tool.item, window)) << "a minimised tool comes back in front: " << last_;
        // Put aside for the next tool.
        desktop_.MinimizeWindow(window);
    }
    ASSERT_NO_FATAL_FAILURE(Quit(programs));
}

// A tool chosen twice quickly, right after it was closed, starts once: the
// second choice finds the one coming up and brings it to the front, and the
// engine counts it as open when the game ends.
class ToolStartsOnce : public DebugToolsDesktop {
protected:
    // The tool's processes the engine started that have not ended.
    int CountToolProcesses(const std::string& program)
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            char state = 0;
            int parent = 0;
            if (!ReadProcessStat(std::stoi(name), parent, state) || parent != engineProcess_ ||
                state == 'Z') {
                continue;
            }
            std::ifstream commandFile(entry.path() / "cmdline");
            std::string command((std::istreambuf_iterator<char>(commandFile)), {});
            const std::string first = command.substr(0, command.find('\0'));
            const std::string suffix = "/DP/" + program;
            count += first.size() >= suffix.size() &&
                             first.compare(first.size() - suffix.size(), suffix.size(), suffix) == 0
                         ? 1
                         : 0;
        }
        return count;
    }

    // Waits until the condition holds; false after the ceiling (a hang guard).
    bool WaitUntil(const std::function<bool()>& condition, Seconds ceiling = Seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + ceiling;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline || !desktop_.Running(engineProcess_)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The slot numbers "ShowDPSetting.sav" lists, as the game wrote it at its end.
    std::vector<std::int32_t> SavedTools()
    {
        for (const auto& entry : fs::recursive_directory_iterator(desktop_.Folder())) {
            if (entry.path().filename() != "ShowDPSetting.sav") {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::vector<std::int32_t> values;
            for (std::size_t at = 4; at + 4 <= bytes.size(); at += 4) {
                std::int32_t value = 0;
                std::memcpy(&value, bytes.data() + at, 4);
                values.push_back(value);
            }
            if (bytes.compare(0, 4, std::string("SDP\0", 4)) != 0 || values.size() < 2 || values[0] != 1 ||
                values[1] != static_cast<std::int32_t>(values.size()) - 2) {
                return {-1};
            }
            return std::vector<std::int32_t>(values.begin() + 2, values.end());
        }
        return {};
    }
};

TEST_F(ToolStartsOnce, AToolChosenTwiceQuicklyStartsOnceAndComesToTheFront)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(kToolsScreenWidth, kToolsScreenHeight));
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(StartGame());

    // Opened and closed by its close box: its process ends.
    const XWindow first = OpenTool(kPartsItem, "DPParts", 0, 0, 780, 640);
    ASSERT_NE(first, 0u) << "no parts viewer came up: " << desktop_.UserErrors();
    EXPECT_EQ(CountToolProcesses("DPParts"), 1);
    desktop_.RequestClose(first);
    ASSERT_TRUE(WaitUntil([&] { return CountToolProcesses("DPParts") == 0; })) << "the viewer closed";

    // Chosen twice, the second time while the first start still comes up.
    ChooseMenuItem(kPartsItem);
    ChooseMenuItem(kPartsItem);
    XWindow parts = 0;
    ASSERT_TRUE(WaitUntil([&] {
        parts = desktop_.FindWindow([this](XWindow w) { return desktop_.HasClass(w, "DPParts"); });
        return parts != 0;
    })) << "no parts viewer came up: "
        << desktop_.UserErrors();
    EXPECT_TRUE(WaitUntil([&] { return desktop_.ActiveWindow() == parts; }))
        << "the viewer is the active window";
    XGrab grab;
    ASSERT_TRUE(desktop_.GrabScreen({0, 0, desktop_.ScreenWidth(), desktop_.ScreenHeight()}, grab));
    testsupport::XTestDesktop::KeepShot(grab, "tool-starts-once");

    // The sound viewer, chosen after both, comes up once the engine has handled
    // them: by then every parts viewer it started has its process.
    const XWindow sound = OpenTool(kSoundItem, "DPSound", 1620, 600, 760, 360);
    ASSERT_NE(sound, 0u) << "no sound viewer came up: " << desktop_.UserErrors();
    EXPECT_EQ(CountToolProcesses("DPParts"), 1) << "the parts viewer was started once";

    ASSERT_NO_FATAL_FAILURE(Quit({"DPParts", "DPSound"}));
    // Both counted as open at the end: the parts viewer (slot 1) and the sound viewer (slot 3).
    EXPECT_EQ(SavedTools(), (std::vector<std::int32_t>{1, 3}));
}

}  // namespace
