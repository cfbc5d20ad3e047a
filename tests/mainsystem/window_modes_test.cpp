// The main window's size, scale and full screen, its menu commands, screenshots
// and snapshots, on a real window under the offscreen driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "base/thread.h"
#include "graphics/software_surface.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/main_window.h"
#include "mainsystem/screenshot.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "support/desktop_handler.h"
#include "vmlib/savedata/save_data.h"
#include "window_fakes.h"

namespace {

using namespace platform;
using mainwindow::CMainWindow;
using Texts = std::vector<std::string>;

// The base and game folders are the same here, so a test can't tell which of the two the window
// asked for. The pointers handed out stay valid as long as the strings aren't changed.
class FakePath : public IRynxPath {
public:
    const char* GetBaseFolder() override { return base.c_str(); }
    const char* GetGameFolder() override { return base.c_str(); }
    const char* GetSaveRoot() override { return root.c_str(); }
    std::string base;
    std::string root;
};

// Stands in for the main system and answers the settings, debug-mode and path interfaces from its
// own members. Tests change those members directly, mostly before Open, since the window reads
// part of them while it is created.
class FolderMainSystem : public IMainSystem {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        // Both ids get the same pointer. The cast to the interface comes before the conversion to
        // void*, because the caller casts the void* straight back and would otherwise land on the
        // wrong base.
        if (id == IID_IRyn0Ini2 || id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini2*>(&ini);
        }
        if (id == IID_IDebugMode) {
            return static_cast<IDebugMode*>(&debugMode);
        }
        if (id == IID_IRynxPath) {
            return static_cast<IRynxPath*>(&path);
        }
        return nullptr;
    }
    const char* GetVersionString() override { return "1.02"; }
    void ClearCallbacks() override {}
    // Nothing restarts in a test; the request is kept as a flag that the test reads and resets
    // itself.
    void RequestRestart() override { restart = true; }
    bool IsRestartRequested() override { return restart; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    startup::CIniFile ini;
    mainsystemtest::FakeDebugMode debugMode;
    FakePath path;
    bool restart = false;
};

// Supplies the debug plugin menu's texts without loading a plugin. The list is returned as it
// stands, so a limit on the number of menu items has to come from the window.
class MenuTextPlugins : public mainwindow::IDebugPlugins {
public:
    void ForwardMessage(std::uint64_t, std::uint32_t, std::uint64_t, std::int64_t) override {}
    void* QueryInterface(const common::InterfaceId&) override { return nullptr; }
    Texts GetMenuTexts() override { return texts; }
    void UnloadAll() override {}
    Texts texts;
};

// Records what the window asks of the view, in order.
class RecordingView : public mainwindow::IWindowView {
public:
    // The log belongs to the fixture and is held by reference, so it can still be read after the
    // window has given up the view.
    explicit RecordingView(Texts& log) : log_(log) {}
    void SetSize(int width, int height) override { Note("view", width, height); }
    bool Present(std::uint64_t, int, bool) override { return true; }
    void Reset() override { log_.push_back("reset"); }
    void EndGraphEngine() override {}
    void ClearPlugins() override {}
    void* GetGraphEngine(std::uint64_t, bool) override { return nullptr; }
    void* GetOption() override { return nullptr; }
    bool ClientToView(int&, int&) override { return true; }
    void ViewToClient(int&, int&) override {}
    void SetClientSize(int width, int height) override
    {
        Note("client", width, height);
        // Remembered so that the next RestoreDevice can tell which size the device is rebuilt for.
        client_ = {width, height};
    }
    void SetRebuilding(bool on) override { log_.push_back(on ? "suspend" : "resume"); }
    bool HasDevice() override { return device; }
    bool ReleaseDevice() override
    {
        log_.push_back("release");
        return true;
    }
    // The size is taken over even when the restore is set to fail, and the call is logged either
    // way. A test can therefore see that a rebuild was tried and what did not follow it.
    bool RestoreDevice() override
    {
        log_.push_back("restore");
        deviceSize_ = client_;
        return restoreWorks;
    }
    // The device was rebuilt for the client size of its last restore.
    bool DeviceFits(int width, int height) override
    {
        // Before the first restore deviceSize_ is empty and equals no size, so a new view doesn't
        // fit whatever is asked.
        return device && deviceSize_ == std::vector<int>{width, height};
    }

    bool device = true;
    bool restoreWorks = true;

private:
    void Note(const char* what, int width, int height)
    {
        log_.push_back(std::string(what) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    Texts& log_;
    std::vector<int> client_;
    std::vector<int> deviceSize_;
};

// A display with three modes that records the switches asked of it.
class FakeDisplay : public DisplayDevice {
public:
    bool Start() override { return true; }
    bool ListModes(std::vector<DisplayMode>& modes) override
    {
        modes = {{640, 480, 32}, {1280, 720, 32}, {1920, 1080, 32}};
        return true;
    }
    // Differs from the offscreen driver's 1024 by 768, so a test can tell a size taken from this
    // display from one taken from the driver.
    DisplayMode DesktopMode() override { return {1920, 1080, 32}; }
    bool SetMode(const DisplayMode& mode) override
    {
        calls.push_back("set " + std::to_string(mode.width) + "x" + std::to_string(mode.height));
        return true;
    }
    bool RestoreMode() override
    {
        calls.push_back("restore");
        return true;
    }
    Texts calls;
};

// Opens a real main window on a temporary folder, with the view, display, events, clock, capture
// and dialogs replaced by recorders. A test sets up settings and files first, calls Open, sends
// commands or messages and then reads the records. Message boxes are answered by the fixture, so
// nothing waits for a person.
class WindowModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes running side by side out of each other's folders.
        host = std::filesystem::temp_directory_path() /
               ("veyra-modes-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host / "Screenshot");
        std::string folder;
        ASSERT_TRUE(ToEnginePath(host.string(), folder));
        // This is a global, shared by all tests in the process. It has to be set before settings
        // are saved or a window is opened, and TearDown empties it again.
        savedata::g_SaveFolderPath = folder + "\\";
        system.path.base = folder + "\\";
        system.path.root = folder + "\\";
        system.ini.gameName = "A";
        // The responder captures the fixture, so TearDown must remove it before the fixture goes.
        // It returns whatever answer holds when the box comes up, so a test can change the reply
        // between commands.
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            boxes.push_back(request.text);
            icons.push_back(request.icon);
            return answer;
        });
    }

    void TearDown() override
    {
        // Null when a test never opened a window or has released it itself. The window goes first,
        // while the responder and the save folder it may still use are in place.
        if (window != nullptr) {
            window->Release();
        }
        SetMessageBoxResponder({});
        savedata::g_SaveFolderPath.clear();
        std::error_code ignored;
        // The error code overload doesn't throw, so a file that can't be removed doesn't disturb
        // the test's result.
        std::filesystem::remove_all(host, ignored);
    }

    // Builds the links, creates the window and drains its first messages. The debug switch is set
    // beforehand so that it already holds during Create.
    void Open(bool development = false)
    {
        system.debugMode.on = development;
        CMainWindow::SLinks links;
        links.clock = [] { return 1000u; };
        links.events = &events;
        links.plugins = &plugins;
        links.display = display;
        // Records the rectangle asked for and hands out the current picture. An empty picture
        // plays the part of a failed capture.
        links.capture = [this](int x, int y, int width, int height) {
            captures.push_back({x, y, width, height});
            return picture;
        };
        // The dialog's own state, worked by the test's person.
        links.fileDialog = [this](const FileDialogRequest& request, FileDialogAnswer& answer) {
            dialogs.push_back(request);
            // The state applies the dialog's own rules for names and file types, and person acts
            // on it as a user would. A false return is a cancelled dialog, and the answer is then
            // left untouched.
            FileDialogState state(request);
            if (!person(state)) {
                return false;
            }
            answer.path = state.Path();
            answer.filterIndex = state.FilterIndex();
            return true;
        };
        links.localTime = [](HostLocalTime& time) {
            // A fixed time makes proposed file names predictable: 14:05:09 on 3 January 2024
            // becomes 20240103_140509.
            time = HostLocalTime{2024, 1, 3, 3, 14, 5, 9};
            return true;
        };
        window = new CMainWindow(0, links);
        auto view = std::make_unique<RecordingView>(log);
        // The window takes over the view; this plain pointer is for changing its switches and is
        // valid only while the window keeps that view.
        recording = view.get();
        window->SetView(std::move(view));
        ASSERT_TRUE(window->Create(&system));
        PumpAll();
        // Drops the calls made during creation, so a test's log starts with its own first action.
        log.clear();
    }

    // Lets the window work until its queue is empty. A message found by the peek is posted again
    // for the next round to handle. The limit of 100 rounds keeps a window that goes on posting to
    // itself from hanging the test, and the loop also ends once PumpMessages returns false, as
    // after closing.
    void PumpAll()
    {
        for (int i = 0; i < 100 && window->PumpMessages(); ++i) {
            Message message;
            if (!window->GetPlatformWindow().PeekMessage(message)) {
                return;
            }
            window->GetPlatformWindow().PostMessage(message.message, message.wParam, message.lParam);
        }
    }

    void Command(int command, bool accelerator = false)
    {
        // The low word carries the command and a high word of 1 marks an accelerator, as Windows
        // sends it. Command 43013 from a menu is 43013; from a key it would be 65536 + 43013 =
        // 108549.
        window->GetPlatformWindow().PostMessage(
            WM_COMMAND, (accelerator ? (1u << 16) : 0u) | static_cast<std::uint32_t>(command), 0);
        PumpAll();
    }

    std::vector<std::uint8_t> HostBytes(const std::filesystem::path& path) const
    {
        // A missing file reads as no bytes, so a comparison with the expected contents fails
        // instead of stopping the test.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path host;
    std::shared_ptr<FakeDisplay> display = std::make_shared<FakeDisplay>();
    FolderMainSystem system;
    mainsystemtest::FakeEvents events;
    MenuTextPlugins plugins;
    Texts log;
    RecordingView* recording = nullptr;
    common::CInterfacePtr<ISurface> picture;
    std::vector<std::vector<int>> captures;
    std::vector<FileDialogRequest> dialogs;
    // Typed into the name box and confirmed; empty: cancelled.
    std::string dialogAnswer;
    // Reads dialogAnswer when the dialog opens, not when the fixture is built, so changing the
    // string is enough for the usual cases. Tests that need another file type put their own
    // function here.
    std::function<bool(FileDialogState&)> person = [this](FileDialogState& state) {
        state.SetName(dialogAnswer);
        return !dialogAnswer.empty();
    };
    int answer = kMessageBoxOk;
    Texts boxes;
    std::vector<MessageBoxIcon> icons;
    // Holds the fixture's reference, given back through Release rather than delete.
    CMainWindow* window = nullptr;
};

TEST_F(WindowModesTest, FullScreenSuspendsTheViewAndRebuildsItOnTheWayInAndOut)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_TRUE(window->GetPlatformWindow().IsFullScreen());
    EXPECT_TRUE(window->GetStartFullScreen());
    // The desktop's size as the display reports it.
    const std::string screen = "client 1920x1080";
    // Suspend, reset, release, at least one client size, restore and resume make six. Checked
    // first because the iterator ranges below would otherwise run outside the log.
    ASSERT_GE(log.size(), 6u);
    // The view is suspended before its device is let go and resumed last, so nothing is drawn
    // while there is no device. Only the start and end are compared, since the number of size
    // reports between them isn't fixed.
    EXPECT_EQ(Texts(log.begin(), log.begin() + 3), (Texts{"suspend", "reset", "release"}));
    EXPECT_EQ(log[3], screen) << "the client takes the screen before the device comes back";
    EXPECT_EQ(Texts(log.end() - 2, log.end()), (Texts{"restore", "resume"}));
    EXPECT_TRUE(window->EnterFullScreen()) << "again: nothing to do";

    log.clear();
    ASSERT_TRUE(window->LeaveFullScreen());
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_FALSE(window->GetPlatformWindow().IsFullScreen());
    EXPECT_FALSE(window->GetStartFullScreen());
    EXPECT_EQ(Texts(log.begin(), log.begin() + 3), (Texts{"suspend", "reset", "release"}));
    // Searched for rather than expected at a set place, because other sizes may be reported on the
    // way back to the window.
    EXPECT_NE(std::find(log.begin(), log.end(), "client 1280x720"), log.end());
    EXPECT_EQ(Texts(log.end() - 2, log.end()), (Texts{"restore", "resume"}));
    EXPECT_EQ(window->GetClientWidth(), 1280);
    EXPECT_EQ(window->GetClientHeight(), 720);
    EXPECT_TRUE(boxes.empty());
}

// The host reports the new size only after the switch, when the device was
// rebuilt for it already: only a size the device was not made for rebuilds it.
TEST_F(WindowModesTest, TheSizeReportAfterASwitchRebuildsOnlyForANewSize)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    const auto report = [this](int width, int height) {
        Message size;
        size.message = WM_SIZE;
        size.wParam = SIZE_RESTORED;
        // A size message packs the height into the high word and the width into the low one: 1600
        // by 900 is 900 * 65536 + 1600 = 58984000.
        size.lParam = static_cast<std::int64_t>(height) << 16 | width;
        window->WindowProc(size);
    };
    log.clear();
    // The recording view took this size over at its last restore, so DeviceFits answers true and
    // nothing may be logged.
    report(window->GetClientWidth(), window->GetClientHeight());
    EXPECT_TRUE(log.empty()) << log.front();
    report(1600, 900);
    // A plain size change releases and restores the device without suspending the view, unlike a
    // switch of full screen. The client size comes first because the restore uses it.
    EXPECT_EQ(log, (Texts{"client 1600x900", "release", "restore"}));
}

TEST_F(WindowModesTest, WithoutTheDesktopsModeTheSmallestModeHoldingTheViewIsTaken)
{
    Open();
    EXPECT_TRUE(window->EnterFullScreen());
    EXPECT_TRUE(display->calls.empty()) << "the desktop's mode is kept by default";
    ASSERT_TRUE(window->LeaveFullScreen());
    // Changed on the running window and used from the next switch on, so the first round above has
    // to come before it.
    window->GetSetting().keepDesktopMode = false;
    log.clear();
    ASSERT_TRUE(window->EnterFullScreen());
    // Of the display's three modes 640 by 480 can't hold the 1280 by 720 view, and 1920 by 1080 is
    // larger than needed.
    EXPECT_EQ(display->calls, Texts{"set 1280x720"});
    EXPECT_EQ(log[3], "client 1280x720");
    ASSERT_TRUE(window->LeaveFullScreen());
    // The mode is put back once, on leaving. The first round, which kept the desktop's mode, added
    // no restore.
    EXPECT_EQ(display->calls, (Texts{"set 1280x720", "restore"}));
}

TEST_F(WindowModesTest, AFileDialogOfOursDoesNotMinimiseTheFullScreen)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    // The dialog is another program: the focus leaves while it is open, and the
    // window reads that only once it has closed.
    system.ini.saveFolder = "SaveData";
    // An empty answer cancels the dialog; opening it is all this test needs.
    dialogAnswer.clear();
    Command(43013);
    ASSERT_EQ(dialogs.size(), 1u);
    window->GetPlatformWindow().PostMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    // Losing the focus is acted on with the timer message. The same pair minimises the window
    // further down, so the dialog in between is what makes the difference here.
    window->GetPlatformWindow().PostMessage(WM_TIMER, CMainWindow::kMainTimer, 0);
    PumpAll();
    EXPECT_FALSE(window->GetPlatformWindow().IsMinimized());
    // Once the window had the focus again, another program's window counts.
    window->GetPlatformWindow().PostMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    window->GetPlatformWindow().PostMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    window->GetPlatformWindow().PostMessage(WM_TIMER, CMainWindow::kMainTimer, 0);
    PumpAll();
    EXPECT_TRUE(window->GetPlatformWindow().IsMinimized());
}

TEST_F(WindowModesTest, AFailedRebuildLeavesTheViewSuspended)
{
    Open();
    // Set after Open, so that creation succeeds and the switch to full screen is the first rebuild
    // to fail.
    recording->restoreWorks = false;
    EXPECT_FALSE(window->EnterFullScreen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Direct3Dの再構築に失敗しました"_sj);
    // With no device to draw on, the view has to stay suspended, so "resume" must not follow the
    // failed restore.
    EXPECT_EQ(log.back(), "restore") << "never resumed";
}

TEST_F(WindowModesTest, ScaleIsClampedAndSizesTheBaseViewAndClient)
{
    Open();
    // Scales are held between 0.1 and 1, and a value that is no number counts as 1. So 0.05 is
    // stored as 0.1 and gives 1280 * 0.1 = 128 by 72, and 0.75 gives 960 by 540. The 0.75 case
    // stays last because the check after the loop relies on the 960 it leaves behind.
    const struct {
        float scale;
        float stored;
        int width;
        int height;
    } cases[] = {
        {0.05f, 0.1f, 128, 72},
        {2.0f, 1.0f, 1280, 720},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1280, 720},
        {0.75f, 0.75f, 960, 540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        log.clear();
        window->SetScale(c.scale);
        // An exact comparison is right here: the stored value is one of the limits or the very
        // float passed in, not the result of arithmetic.
        EXPECT_EQ(window->GetScale(), c.stored);
        EXPECT_EQ(window->GetBaseWidth(), c.width);
        EXPECT_EQ(window->GetBaseHeight(), c.height);
        EXPECT_EQ(window->GetViewWidth(), c.width);
        EXPECT_EQ(window->GetClientWidth(), c.width);
        EXPECT_EQ(window->GetClientHeight(), c.height);
        EXPECT_EQ(log.front(), "suspend");
        EXPECT_EQ(log.back(), "resume");
    }
    window->SetViewFollowsClient(true);
    window->SetViewFollowsClient(false);
    EXPECT_EQ(window->GetViewWidth(), 960) << "back to the base size";
}

TEST_F(WindowModesTest, AFrameResizedToAnotherShapeKeepsItAndIsRemembered)
{
    Open();
    // Sized by the player (or a tool) to a shape that is not the view's: the
    // window keeps it and the view is letterboxed into it.
    ASSERT_TRUE(window->GetPlatformWindow().SetClientSize(960, 300));
    PumpAll();
    EXPECT_EQ(window->GetClientWidth(), 960);
    EXPECT_EQ(window->GetClientHeight(), 300);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window->GetPlatformWindow().GetClientSize(width, height));
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 300);
    EXPECT_NE(std::find(log.begin(), log.end(), "client 960x300"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "restore"), log.end()) << "a new size rebuilds the device";
    // Copies the current placement into the settings object; the checks below read that object,
    // not the saved file.
    window->RememberPlacement();
    EXPECT_EQ(window->GetSetting().width, 960) << "the player's size is remembered";
    EXPECT_EQ(window->GetSetting().height, 300);

    // A view that follows the client takes any shape.
    window->SetViewFollowsClient(true);
    // A square makes the difference plain: a view that kept its 16 by 9 shape could not be 500 by
    // 500.
    ASSERT_TRUE(window->GetPlatformWindow().SetClientSize(500, 500));
    PumpAll();
    EXPECT_EQ(window->GetViewWidth(), 500);
    EXPECT_EQ(window->GetViewHeight(), 500);
}

TEST_F(WindowModesTest, NoLongerFollowingTheClientLeavesFullScreenForTheBaseSize)
{
    Open();
    window->SetViewFollowsClient(true);
    ASSERT_TRUE(window->EnterFullScreen());
    // A view of fixed size can't go on filling the screen, so this one call has to leave full
    // screen as well as restore the base size.
    window->SetViewFollowsClient(false);
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_EQ(window->GetViewWidth(), 1280);
    EXPECT_EQ(window->GetViewHeight(), 720);
}

TEST_F(WindowModesTest, ResettingThePlacementSaysWhenTheWindowIsTooLarge)
{
    Open();
    ASSERT_TRUE(window->EnterFullScreen());
    // The reset counts as done even though the window doesn't fit: the return value is true and
    // the box carries the warning.
    EXPECT_TRUE(window->ResetPlacement());
    EXPECT_FALSE(window->IsFullScreen());
    // The offscreen display is 1024 by 768.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CMainWindow::kPlacementFailed);
}

TEST_F(WindowModesTest, SavedPlacementComesBackAndShutDownKeepsTheClientSize)
{
    mainwindow::SWindowSetting saved;
    saved.x = 40;
    saved.y = 30;
    saved.width = 800;
    saved.height = 450;
    // Saved before Open, because the window takes its placement from the file while it is being
    // created.
    ASSERT_TRUE(saved.Save());
    Open();
    EXPECT_EQ(window->GetClientWidth(), 800);
    EXPECT_EQ(window->GetClientHeight(), 450);
    EXPECT_EQ(window->GetWindowX(), 40);
    // The offscreen display is 1024 by 768: the view and the sub-view (both 1280
    // by 720) are too large, and the window is set anyway.
    EXPECT_EQ(window->Place(false), 2);
    EXPECT_EQ(window->GetClientWidth(), 1280);
    // Closing is what writes the settings, so the file is loaded only after the message has been
    // pumped.
    window->GetPlatformWindow().PostMessage(WM_CLOSE, 0, 0);
    answer = kMessageBoxOk;
    PumpAll();
    mainwindow::SWindowSetting after;
    ASSERT_TRUE(after.Load());
    // Zero stands for a size that wasn't the player's choice. Keeping 1280 by 720 instead would
    // pin the engine's choice as if the player had made it.
    EXPECT_EQ(after.width, 0) << "a size the engine chose (the reset's) is chosen again at the next start";
    EXPECT_EQ(after.height, 0);
    EXPECT_TRUE(window->DeleteWindowSetting());
    EXPECT_FALSE(std::filesystem::exists(host / "WindowSetting.sav"));

    CMainWindow unopened(0);
    // The window was never created, so there is nothing to place, and the result is 3 rather than
    // a report about its size.
    EXPECT_EQ(unopened.Place(true), 3);
}

// The first placement is planned at the size the game's settings name, scaled:
// on the 1024 by 768 offscreen display an 800 by 600 game fits as a window
// where the fixed 1280 by 720 start-up size would not. The base size stays the
// fixed one; without the keys (or with sizes of nothing) the plan is that.
TEST_F(WindowModesTest, TheFirstPlacementIsPlannedAtTheSizeTheSettingsName)
{
    // The client member is the expected client and view size, and placed is what Place(true)
    // returns: 0 when the window fits the display, 2 when it doesn't.
    struct SCase {
        const char* name;
        int width;
        int height;
        float scale;
        int client[2];
        int placed;
    };
    // The named size is multiplied by the saved scale: 800 by 600 at 0.5 gives 400 by 300. A width
    // of 0 makes the pair unusable as a whole, so the 600 isn't used either and the plan is 1280
    // by 720.
    const SCase cases[] = {{"named", 800, 600, 1.0f, {800, 600}, 0},
                           {"scaled", 800, 600, 0.5f, {400, 300}, 0},
                           {"not named", 1280, 720, 1.0f, {1280, 720}, 2},
                           {"no size", 0, 600, 1.0f, {1280, 720}, 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the scale is set and no size is stored; a remembered size would take the place of
        // the one planned from the settings.
        mainwindow::SWindowSetting saved;
        saved.scale = c.scale;
        ASSERT_TRUE(saved.Save());
        system.ini.viewWidth = c.width;
        system.ini.viewHeight = c.height;
        Open();
        EXPECT_EQ(window->GetClientWidth(), c.client[0]);
        EXPECT_EQ(window->GetClientHeight(), c.client[1]);
        EXPECT_EQ(window->GetViewWidth(), c.client[0]);
        EXPECT_EQ(window->GetViewHeight(), c.client[1]);
        // The named size doesn't enter here: at a scale of 0.5 the base width is 1280 * 0.5 = 640,
        // while the client is 400 wide.
        EXPECT_EQ(window->GetBaseWidth(), static_cast<int>(1280 * c.scale));
        EXPECT_EQ(window->Place(true), c.placed);
        window->Release();
        // Cleared so that TearDown doesn't release the window a second time; the next round's Open
        // makes a new one.
        window = nullptr;
    }
}

TEST_F(WindowModesTest, AltEnterIsIgnoredWhileTheFullScreenMenuIsOpen)
{
    Open();
    Command(mainwindow::CAccelerator::kToggleFullScreen, true);
    ASSERT_TRUE(window->IsFullScreen());
    // Opened directly instead of by the mouse, so the overlay's state is the one thing that
    // differs from the first key press.
    window->GetMenuOverlay().Open(window->GetMainMenu(), 1280, false);
    Command(mainwindow::CAccelerator::kToggleFullScreen, true);
    EXPECT_TRUE(window->IsFullScreen());
    window->GetMenuOverlay().Close();
    // The second full-screen key command toggles too. It leaves full screen because the menu has
    // been closed.
    Command(mainwindow::CAccelerator::kToggleFullScreenKey, true);
    EXPECT_FALSE(window->IsFullScreen());
}

TEST_F(WindowModesTest, ScreenshotProposesItsNameAndWritesTheCapturedView)
{
    Open();
    auto* surface = new surfacefactory::CSurface;
    // The interface pointer takes over the new surface; the plain pointer is kept for filling it
    // in and is valid until picture is replaced.
    picture = common::CInterfacePtr<ISurface>(surface);
    ASSERT_TRUE(surface->Create(2, 2, surfacefactory::SurfaceKind::ColourAndAlpha));
    // One pixel differs from the rest, so an image with swapped rows or columns wouldn't match the
    // expected bytes.
    surface->GetPixelAddress(0, 1)[0] = 0x12;
    const std::filesystem::path chosen = host / "picked" / "shot.bmp";
    std::filesystem::create_directories(chosen.parent_path());
    dialogAnswer = chosen.string();
    Command(mainwindow::CMenu::kSaveScreenshot);
    ASSERT_EQ(dialogs.size(), 1u);
    const std::string proposed = dialogs[0].initialPath;
    EXPECT_EQ(std::filesystem::path(proposed).filename(), "A_20240103_140509.bmp");
    EXPECT_EQ(std::filesystem::path(proposed).parent_path().filename(), "Screenshot");
    ASSERT_EQ(dialogs[0].filters.size(), 2u);
    EXPECT_EQ(dialogs[0].filters[0].pattern, "*.bmp");
    ASSERT_EQ(captures.size(), 1u);
    // The whole view is captured, although the picture handed back is just 2 by 2. The file
    // follows the picture, not the rectangle.
    EXPECT_EQ(captures[0], (std::vector<int>{0, 0, 1280, 720}));
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(mainwindow::MakeBmpImage(*picture.Get(), expected));
    EXPECT_EQ(HostBytes(chosen), expected);
    // The headers take 54 bytes. A row of 2 pixels is 6 bytes, padded to 8, and two rows make 16,
    // so the file has 54 + 16 = 70.
    EXPECT_EQ(expected.size(), 70u);
    ASSERT_EQ(boxes.size(), 1u);
    // The box names the file where it is on the host, not in the engine's own form.
    EXPECT_EQ(boxes[0], "スクリーンショットを保存しました\n【 "_sj + chosen.string() + " 】"_sj);
    std::int32_t type = -1;
    ASSERT_TRUE(mainwindow::ReadScreenshotSaveType(type));
    // The dialog counts its file types from 1 and the stored type from 0: BMP is filter 1 and type
    // 0, JPEG is filter 2 and type 1.
    EXPECT_EQ(type, 0);

    // The next one starts in the folder chosen last. Picking the JPEG type
    // turns the typed name's extension into ".jpg" and saves JPEG.
    dialogAnswer = (host / "picked" / "next.bmp").string();
    person = [this](FileDialogState& state) {
        state.SetName(dialogAnswer);
        EXPECT_TRUE(state.ChooseFilter(2));
        EXPECT_EQ(state.Name(), "next.jpg") << "a typed path is cut to its name";
        return true;
    };
    Command(mainwindow::CAccelerator::kSaveScreenshot, true);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(std::filesystem::path(dialogs[1].initialPath).parent_path(), chosen.parent_path());
    EXPECT_EQ(dialogs[1].filterIndex, 1);
    // The changed extension has to reach the file as well; the name first typed must leave nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(host / "picked" / "next.bmp"));
    const std::vector<std::uint8_t> jpeg = HostBytes(host / "picked" / "next.jpg");
    ASSERT_GE(jpeg.size(), 2u);
    // 0xFF 0xD8 opens a JPEG stream. The compressed bytes themselves aren't compared, since they
    // depend on the encoder.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    ASSERT_TRUE(mainwindow::ReadScreenshotSaveType(type));
    EXPECT_EQ(type, 1);

    // The type chosen last is offered first, with its extension; the type, not
    // the name, decides the format.
    dialogAnswer = (host / "picked" / "plain.jpg").string();
    person = [this](FileDialogState& state) {
        EXPECT_EQ(state.FilterIndex(), 2);
        EXPECT_EQ(std::filesystem::path(state.Name()).extension(), ".jpg");
        state.SetName(dialogAnswer);
        state.ChooseFilter(1);
        // Choosing a type rewrites the extension, so the name is typed again afterwards. That
        // leaves a ".jpg" name with the BMP type, and the file must hold the BMP bytes.
        state.SetName(dialogAnswer);
        return true;
    };
    Command(mainwindow::CMenu::kSaveScreenshot);
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(HostBytes(host / "picked" / "plain.jpg"), expected);
    ASSERT_TRUE(mainwindow::ReadScreenshotSaveType(type));
    EXPECT_EQ(type, 0);
    ASSERT_TRUE(mainwindow::WriteScreenshotSaveType(1));
    // Back to typing a name without touching the type, so the stored type decides what the next
    // dialog offers.
    person = [this](FileDialogState& state) {
        state.SetName(dialogAnswer);
        return !dialogAnswer.empty();
    };

    // No picture: the player is told, the settings stay.
    picture = {};
    dialogAnswer = (host / "picked" / "none.bmp").string();
    Command(mainwindow::CMenu::kSaveScreenshot);
    EXPECT_EQ(boxes.back(), "スクリーンショットの保存に失敗しました"_sj);
    ASSERT_TRUE(mainwindow::ReadScreenshotSaveType(type));
    EXPECT_EQ(type, 1);

    // A stored type of 2 stops before the dialog.
    ASSERT_TRUE(mainwindow::WriteScreenshotSaveType(2));
    Command(mainwindow::CMenu::kSaveScreenshot);
    // The failed save above opened the fourth dialog; this command adds none.
    EXPECT_EQ(dialogs.size(), 4u);
}

TEST_F(WindowModesTest, SaveViewImageWritesTheRectangleAsBmp)
{
    Open();
    auto* surface = new surfacefactory::CSurface;
    picture = common::CInterfacePtr<ISurface>(surface);
    ASSERT_TRUE(surface->Create(3, 2, surfacefactory::SurfaceKind::ColourAndAlpha));
    std::string path;
    ASSERT_TRUE(ToEnginePath((host / "view.bmp").string(), path));
    EXPECT_TRUE(window->SaveViewImage(path.c_str(), 5, 6, 3, 2));
    // The rectangle reaches the capture unchanged, with its corner at 5, 6 rather than the view's
    // origin.
    EXPECT_EQ(captures.back(), (std::vector<int>{5, 6, 3, 2}));
    // A row of 3 pixels is 9 bytes, padded to 12, so the file has 54 + 2 * 12 = 78 bytes.
    EXPECT_EQ(HostBytes(host / "view.bmp").size(), 54u + 2u * 12u);
    picture = {};
    EXPECT_FALSE(window->SaveViewImage(path.c_str(), 0, 0, 3, 2));
}

TEST_F(WindowModesTest, SnapshotsAndReloadQueueTheirEventsWithTheChosenName)
{
    system.ini.saveFolder = "SaveData";
    Open(true);
    // A full path is picked, but the event must carry the bare file name, as the list at the end
    // shows.
    dialogAnswer = (host / "SaveData" / "Snapshot" / "mine.qsv").string();
    Command(43012);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
    EXPECT_EQ(std::filesystem::path(dialogs[0].initialPath).filename().string(),
              reinterpret_cast<const char*>(u8"Snapshot_2024年01月03日14時05分.qsv"));
    EXPECT_EQ(std::filesystem::path(dialogs[0].initialPath).parent_path(), host / "SaveData" / "Snapshot");
    Command(43013);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].kind, FileDialogKind::Open);
    Command(43011);
    Command(mainwindow::CAccelerator::kReload, true);
    dialogAnswer.clear();
    Command(43013);
    // In order: 43012 queues 5 and the name, 43013 queues 6 and the name, and the menu's and the
    // key's reload queue 4 each. The last 43013 was cancelled and adds nothing, neither the number
    // nor an empty text.
    EXPECT_EQ(events.events, (std::vector<mainsystemtest::Event>{
                                 {5, ""}, {0, "mine.qsv"}, {6, ""}, {0, "mine.qsv"}, {4, ""}, {4, ""}}));
    EXPECT_TRUE(std::filesystem::exists(host)) << "the engine itself writes no snapshot";
}

TEST_F(WindowModesTest, ReloadIsADevelopmentCommandOnly)
{
    Open(false);
    // The menu command and the key are tried separately, because hiding the menu item alone would
    // still leave the key working.
    Command(43011);
    Command(mainwindow::CAccelerator::kReload, true);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(WindowModesTest, ReturnToTitleAsksUnlessSwitchedOffAndVersionNamesTheGame)
{
    Open();
    // The question is a yes-or-no one, and a reply other than yes, such as a box closed without a
    // choice, must leave the game running.
    answer = platform::kMessageBoxCancel;
    Command(mainwindow::CMenu::kReturnToTitle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CMainWindow::kReturnQuestion);
    EXPECT_EQ(icons[0], MessageBoxIcon::Question) << "MB_YESNO | MB_ICONQUESTION";
    EXPECT_FALSE(system.restart);
    window->GetSetting().confirmReturnToTitle = false;
    Command(mainwindow::CAccelerator::kReturnToTitle, true);
    EXPECT_TRUE(system.restart);
    // Still the one box from the first command: with the question switched off the restart is
    // requested at once.
    EXPECT_EQ(boxes.size(), 1u);
    system.restart = false;
    Command(mainwindow::CMenu::kVersion);
    EXPECT_EQ(boxes.back(), "A\r\n\r\nVersion 1.02");
    EXPECT_EQ(icons.back(), MessageBoxIcon::NoIcon) << "a plain box";
}

TEST_F(WindowModesTest, TheManualItemIsGreyWithoutAManualAndThePluginMenuHoldsTen)
{
    // Two more texts than the menu takes, so the limit of ten is reached and passed.
    plugins.texts = Texts(12, "Tool");
    Open(true);
    window->LoadDebugPlugins(true, false);
    const mainwindow::SMenuItem* manual = window->GetMainMenu()->FindCommand(mainwindow::CMenu::kManual);
    ASSERT_NE(manual, nullptr);
    // FindCommand also finds greyed items, so the item is still in the menu and merely can't be
    // chosen.
    EXPECT_TRUE(manual->disabled);
    const auto& bar = window->GetMainMenu()->Items();
    ASSERT_EQ(bar.size(), 3u);
    ASSERT_TRUE(bar[2].popup);
    ASSERT_EQ(bar[2].popup->Items().size(), 10u);
    // The tenth item, at index 9, carries the last command of the plugin range; the eleventh and
    // twelfth texts get none.
    EXPECT_EQ(bar[2].popup->Items()[9].command, 40129);
}

// The desktop's default handler (a recording one of the test's) receives an
// address from the game's program as one argument, and no shell ever reads it.
TEST_F(WindowModesTest, WebAddressesReachTheDesktopsHandlerAsOneArgumentAndRunNothing)
{
    const testsupport::DesktopHandler handler(host / "desktop");
    Open();
    const std::filesystem::path marker = host / "ran";
    // The address holds quotes, semicolons, $( ) and backticks around touch commands. A shell that
    // read it would create the marker file, so the marker's absence shows that none did.
    const std::string address = "https://example.invalid/?q=\"a'b\";touch " + marker.string() + ";$(touch " +
                                marker.string() + ")`touch " + marker.string() + "`";
    auto* web = static_cast<IOpenWeb*>(window->GetInterface(IID_IOpenWeb));
    ASSERT_NE(web, nullptr);
    web->OpenWeb(address.c_str());
    // The handler notes the number of arguments, then the argument itself. A count of 1 means the
    // address wasn't split at its spaces.
    EXPECT_EQ(handler.Received(), "1\n" + address + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
    ASSERT_FALSE(boxes.empty());
    // The player is asked before the address is passed on, and the fixture's default answer of OK
    // lets it through.
    EXPECT_NE(boxes.back().find("インターネットに接続します。よろしいですか？"_sj), std::string::npos);

    // The program's Shift_JIS text reaches the desktop as UTF-8.
    handler.Forget();
    web->OpenWeb("https://example.invalid/日本"_sj);
    // Each of the two characters takes two bytes in Shift_JIS and three in UTF-8: E6 97 A5 and E6
    // 9C AC.
    EXPECT_EQ(handler.Received(), "1\nhttps://example.invalid/\xE6\x97\xA5\xE6\x9C\xAC\n");
}

}  // namespace
