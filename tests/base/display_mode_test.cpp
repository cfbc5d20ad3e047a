/*
 * Checks how a screen mode is chosen and switched, using a fake device that records each call.
 * CDisplayModeDD is tested for its list, its choice and its notices, and CDisplaySetting for its
 * methods, its retries and the restoring of the mode. Notices are collected as text, so the tests
 * can also check which size a failure names.
 */
#include "base/display_mode.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/user_notice.h"
#include "platform/debug_console.h"

namespace {

using platform::DisplayMode;

class FakeDisplay : public platform::DisplayDevice {
public:
    bool Start() override { return startable; }
    bool ListModes(std::vector<DisplayMode>& out) override
    {
        out = modes;
        return true;
    }
    DisplayMode DesktopMode() override { return desktop; }
    bool SetMode(const DisplayMode& mode) override
    {
        // Recorded before the refusal is decided, so setCalls counts attempts and not successes.
        setCalls.push_back(mode);
        if (refusals > 0) {
            --refusals;
            return false;
        }
        return true;
    }
    bool RestoreMode() override
    {
        ++restoreCalls;
        return true;
    }

    bool startable = true;
    std::vector<DisplayMode> modes;
    DisplayMode desktop{1920, 1080, 32};
    std::vector<DisplayMode> setCalls;
    int restoreCalls = 0;
    // How many of the next SetMode calls fail; each refused call takes one off.
    int refusals = 0;
};

// Notices are captured as console text so that no test waits for a person.
class DisplayModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        common::SetConsoleMode(true);
        usernotice::SetConsoleMode(true);
        platform::SetConsoleSink([this](std::string_view text) { notices += std::string(text); });
        platform::SetDebuggerTextSink([](std::string_view) {});
        // Shared with the object under test, so its calls can still be checked after that object
        // is gone.
        display = std::make_shared<FakeDisplay>();
    }
    void TearDown() override
    {
        common::SetConsoleMode(false);
        usernotice::SetConsoleMode(false);
        platform::SetConsoleSink({});
        platform::SetDebuggerTextSink({});
    }

    std::string notices;
    std::shared_ptr<FakeDisplay> display;
};

TEST_F(DisplayModeTest, PicksTheSmallestModeThatHoldsTheView)
{
    // Of the five modes 640x400 is dropped and the repeated 1280x720 counts once, which leaves
    // three.
    display->modes = {{1280, 720, 32}, {1280, 720, 32}, {1280, 768, 32}, {1920, 1080, 32}, {640, 400, 32}};
    win32only::CDisplayModeDD modes(display);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(modes.SetMode(1280, 720, width, height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(display->setCalls, (std::vector<DisplayMode>{{1280, 720, 32}}));
    EXPECT_EQ(modes.GetModes().size(), 3u) << "small modes and repeated refresh rates are not listed";
}

TEST_F(DisplayModeTest, FindModeKeepsACandidateUntilOneIsNoLargerInEveryValue)
{
    // For 1280x720 in the first case, 1920x1080 is the first candidate and 1280x1024 replaces it,
    // being no larger in any value; 1600x900 is wider than 1280, so index 1 stays. In the second
    // case 1280x1024 is narrower than 1600x900 but taller, so index 0 stays. In the third the
    // 16-bit mode is below the requested depth. Nothing large enough, or an empty list, gives -1.
    const struct {
        std::vector<DisplayMode> modes;
        DisplayMode request;
        int index;
    } cases[] = {
        {{{1920, 1080, 32}, {1280, 1024, 32}, {1600, 900, 32}}, {1280, 720, 32}, 1},
        {{{1600, 900, 32}, {1280, 1024, 32}}, {1280, 720, 32}, 0},
        {{{1280, 720, 16}, {1280, 720, 32}}, {1280, 720, 32}, 1},
        {{{800, 600, 32}, {1024, 768, 32}}, {1280, 720, 32}, -1},
        {{}, {640, 480, 32}, -1},
    };
    for (const auto& c : cases) {
        // A new object for each case, so the indexes start at 0 again.
        win32only::CDisplayModeDD modes(display);
        for (const DisplayMode& mode : c.modes) {
            modes.AddMode(mode);
        }
        EXPECT_EQ(modes.FindMode(c.request.width, c.request.height, c.request.bitsPerPixel), c.index);
    }
}

TEST_F(DisplayModeTest, ARequestLargerThanEveryModeNamesTheRequest)
{
    display->modes = {{1280, 720, 32}};
    win32only::CDisplayModeDD modes(display);
    int width = 0;
    int height = 0;
    EXPECT_FALSE(modes.SetMode(2560, 1440, width, height));
    EXPECT_NE(notices.find("画面モード(2560, 1440, 32 bpp)への切り替えに失敗しました"_sj), std::string::npos);
    // With no mode found the device is not asked to switch at all, and the notice can only name
    // the requested size.
    EXPECT_TRUE(display->setCalls.empty());
}

TEST_F(DisplayModeTest, ARefusedSwitchNamesTheFoundMode)
{
    display->modes = {{1920, 1080, 32}};
    // One refusal is enough to fail, which shows that this path does not retry. The notice names
    // 1920x1080, the mode found, and not the 1280x720 asked for.
    display->refusals = 1;
    win32only::CDisplayModeDD modes(display);
    int width = 0;
    int height = 0;
    EXPECT_FALSE(modes.SetMode(1280, 720, width, height));
    EXPECT_NE(notices.find("DirectDrawによる画面モード(1920, 1080, 32 bpp)切り替えに失敗しました"_sj),
              std::string::npos);
}

TEST_F(DisplayModeTest, WithoutTheDeviceTheCurrentSizeChangesNothing)
{
    // The device cannot start, so the setting reports that and falls back to kMethodSettings. The
    // mode it then finds equals the desktop's 1920x1080, so there is nothing to switch and nothing
    // to restore later.
    display->startable = false;
    display->modes = {{1280, 720, 32}, {1920, 1080, 32}};
    win32only::CDisplaySetting setting(display);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(setting.ChangeMode(1920, 1080, width, height));
    EXPECT_EQ(setting.GetMethod(), win32only::CDisplaySetting::kMethodSettings);
    EXPECT_NE(notices.find("DirectDrawオブジェクトの作成に失敗しました"_sj), std::string::npos);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_TRUE(display->setCalls.empty());
    EXPECT_FALSE(setting.IsChanged());
}

TEST_F(DisplayModeTest, SettingsPathTakesSmallerModesAndRetriesThreeTimes)
{
    display->modes = {{1920, 1080, 32}, {1280, 1024, 32}, {1600, 768, 32}, {10000, 10000, 32}};
    // With 2 refusals the third attempt succeeds, and with 3 the last one fails too, so both runs
    // make three calls. The size found, 1280x1024, is reported in either case.
    for (int refusals : {2, 3}) {
        display->refusals = refusals;
        display->setCalls.clear();
        win32only::CDisplaySetting setting(display);
        setting.SetMethod(win32only::CDisplaySetting::kMethodSettings);
        int width = 0;
        int height = 0;
        EXPECT_EQ(setting.ChangeMode(1280, 720, width, height), refusals < 3) << refusals;
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 1024);
        EXPECT_EQ(display->setCalls.size(), 3u);
        EXPECT_EQ(setting.IsChanged(), refusals < 3);
    }
    display->refusals = 0;
    win32only::CDisplaySetting setting(display);
    setting.SetMethod(win32only::CDisplaySetting::kMethodSettings);
    int width = 0;
    int height = 0;
    // The listed 10000x10000 would hold this request, so the failure comes from the size limit and
    // not from a missing mode.
    EXPECT_FALSE(setting.ChangeMode(9999, 9999, width, height)) << "9999 pixels or more are never taken";
}

TEST_F(DisplayModeTest, KeepingTheDesktopAnswersTheScreenSize)
{
    win32only::CDisplaySetting setting(display);
    setting.SetMethod(win32only::CDisplaySetting::kMethodKeepDesktop);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(setting.ChangeMode(640, 480, width, height));
    // The request for 640x480 is ignored and the desktop's own size comes back, without a change
    // to restore.
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_FALSE(setting.IsChanged());
    // A method number that is not known makes ChangeMode fail.
    setting.SetMethod(7);
    EXPECT_FALSE(setting.ChangeMode(640, 480, width, height));
}

TEST_F(DisplayModeTest, RestoreOnceThenHarmlessAndOnDestruction)
{
    display->modes = {{1280, 720, 32}};
    {
        win32only::CDisplaySetting setting(display);
        int width = 0;
        int height = 0;
        ASSERT_TRUE(setting.ChangeMode(1280, 720, width, height));
        EXPECT_TRUE(setting.IsChanged());
        EXPECT_TRUE(setting.RestoreMode());
        // Nothing is left to restore, so this answers true without reaching the device, and the
        // count stays at 1.
        EXPECT_TRUE(setting.RestoreMode());
        EXPECT_EQ(display->restoreCalls, 1);
        // This second change is left in place on purpose: the end of the block destroys the
        // setting, which makes the second restore call.
        ASSERT_TRUE(setting.ChangeMode(1280, 720, width, height));
    }
    EXPECT_EQ(display->restoreCalls, 2);
}

}  // namespace
