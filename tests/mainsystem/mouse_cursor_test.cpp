/*
 * Drives a CMouseCursor with a fake clock and a fake window, so time and pointer position change
 * only when a test assigns them. A test sets a switch, the clock or the position, then calls
 * Update, OnInput or OnNotify, and reads the result from IsShown and the flags that give the
 * reason for hiding. The later tests write the settings file into the save folder of the base
 * fixture and check the loaded switches and the notices that fixture gathers.
 */
#include "mainsystem/mouse_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vm/main_system_interfaces.h"
#include "vmlib/save_folder_fixture.h"

namespace {

using ozrel::CMouseCursor;

class CFakeClock : public ITimer {
public:
    std::uint32_t GetTime() override { return now; }
    std::uint32_t now = 0;
};

// A window whose cursor the test moves; every show and hide is recorded.
class CFakeHost : public ozrel::ICursorHost {
public:
    bool GetCursorPos(int& px, int& py) override
    {
        px = x;
        py = y;
        return true;
    }
    bool IsOverActiveWindow(int, int) override { return over; }
    // Keeps each call rather than the last state, so a repeated hide would show up as a second
    // entry.
    void ShowCursor(bool show) override { shows.push_back(show); }

    int x = 10;
    int y = 10;
    bool over = true;
    std::vector<bool> shows;
};

class MouseCursorTest : public vmlibtest::SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        cursor.SetHost(&host);
        cursor.SetClock(&clock);
        // The rest begins here at clock 0 with the pointer at 10,10; the times in the tests count
        // from that.
        cursor.RestartRest();
    }

    // Declared before the cursor, which holds pointers to both, so they are destroyed after it.
    CFakeClock clock;
    CFakeHost host;
    CMouseCursor cursor;
};

TEST_F(MouseCursorTest, ARestingCursorHidesAfterThreeSecondsAndShowsAtTheNextMove)
{
    cursor.hideWhenResting = true;
    // The limit is inclusive: 2999 ms of rest still shows the cursor, 3000 ms hides it.
    clock.now = 2999;
    cursor.Update();
    EXPECT_TRUE(cursor.IsShown());
    clock.now = 3000;
    cursor.Update();
    EXPECT_FALSE(cursor.IsShown());
    EXPECT_TRUE(cursor.hiddenForRest);
    clock.now = 9000;
    cursor.Update();
    EXPECT_EQ(host.shows, (std::vector<bool>{false})) << "hiding happens once";
    host.x = 11;
    cursor.Update();
    EXPECT_TRUE(cursor.IsShown());
    // The rest is measured anew from the move.
    clock.now = 11999;
    // The move was seen at 9000, so 11999 is 2999 ms of rest, one short of the limit.
    cursor.Update();
    EXPECT_TRUE(cursor.IsShown());
    clock.now = 12000;
    cursor.Update();
    EXPECT_FALSE(cursor.IsShown());
}

TEST_F(MouseCursorTest, OffTheWindowOrWithAMenuOpenTheCursorShows)
{
    cursor.hideWhenResting = true;
    clock.now = 5000;
    cursor.Update();
    ASSERT_FALSE(cursor.IsShown());
    // The pointer has not moved and the clock stands still; leaving the window is enough to end
    // the hiding for rest.
    host.over = false;
    cursor.Update();
    EXPECT_TRUE(cursor.IsShown());
    EXPECT_FALSE(cursor.hiddenForRest);

    host.over = true;
    cursor.SetHiddenByGame(true);
    cursor.menuOpen = true;
    cursor.Update();
    EXPECT_TRUE(cursor.IsShown()) << "a menu needs its cursor, whatever the game asked";
    // The game's request outlives the menu: closing it hides the cursor without a second
    // SetHiddenByGame.
    cursor.menuOpen = false;
    cursor.Update();
    EXPECT_FALSE(cursor.IsShown());
}

TEST_F(MouseCursorTest, InputHidesOnceASecondAndAMoveShowsAgain)
{
    cursor.hideOnInput = true;
    clock.now = 1000;
    cursor.OnInput();
    EXPECT_FALSE(cursor.IsShown());
    host.x = 20;
    cursor.Update();
    EXPECT_TRUE(cursor.IsShown());
    // 500 ms after the last hiding a key press does not hide again; a second
    // after it does.
    clock.now = 1500;
    cursor.OnInput();
    EXPECT_TRUE(cursor.IsShown());
    clock.now = 2000;
    cursor.OnInput();
    EXPECT_FALSE(cursor.IsShown());

    // Notices from the program share the same second, under their own switch.
    host.x = 30;
    // The move ends the hiding of 2000, so the notices below start from a shown cursor.
    cursor.Update();
    cursor.OnNotify();
    EXPECT_TRUE(cursor.IsShown()) << "switch 2 is off";
    cursor.hideOnNotify = true;
    // The last hiding, at 2000, came from input, yet it holds back this notice too: 500 ms have
    // passed, and 3000 completes the second.
    clock.now = 2500;
    cursor.OnNotify();
    EXPECT_TRUE(cursor.IsShown());
    clock.now = 3000;
    cursor.OnNotify();
    EXPECT_FALSE(cursor.IsShown());
    EXPECT_TRUE(cursor.hiddenForNotify);
}

TEST_F(MouseCursorTest, TheGameShowingTheCursorLeavesItHiddenForInput)
{
    cursor.hideOnInput = true;
    cursor.SetHiddenByGame(true);
    clock.now = 1000;
    cursor.OnInput();
    // Each reason to hide has its own flag, so withdrawing the game's request leaves the one for
    // input in force.
    cursor.SetHiddenByGame(false);
    EXPECT_FALSE(cursor.IsShown());
    EXPECT_FALSE(cursor.hiddenByGame);
}

TEST_F(MouseCursorTest, SettingsFileRoundTripsItsThreeSwitches)
{
    cursor.hideWhenResting = true;
    cursor.hideOnNotify = true;
    ASSERT_TRUE(cursor.Save());
    // Four bytes of tag, then little-endian 32-bit values: version 2 and the switches for resting
    // (1), input (0) and notices (1), 20 bytes in all.
    const std::vector<std::uint8_t> expected = {'Q', 'M', 'C', 0, 2, 0, 0, 0, 1, 0,
                                                0,   0,   0,   0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(HostBytes(CMouseCursor::kFileName), expected);
    CMouseCursor loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.hideWhenResting);
    EXPECT_FALSE(loaded.hideOnInput);
    EXPECT_TRUE(loaded.hideOnNotify);
}

TEST_F(MouseCursorTest, NoFileKeepsTheSwitchesAndAnEmptyOneIsTold)
{
    CMouseCursor loaded;
    loaded.hideOnInput = true;
    // A missing file counts as success and changes nothing, unlike the empty file below, which
    // fails with one notice naming it.
    EXPECT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.hideOnInput);
    EXPECT_TRUE(notices.empty());
    WriteHost(CMouseCursor::kFileName, {});
    EXPECT_FALSE(loaded.Load());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(CMouseCursor::kFileName), std::string::npos);
}

TEST_F(MouseCursorTest, OlderVersionsLeaveLaterSwitchesOffAndLaterVersionsAreRefused)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool loads;
        bool resting, input, notify;
    };
    // Version 0 carries one switch and version 1 two; the switches they lack are turned off
    // although they were on before. Any nonzero value, such as 7, means on. The last three rows
    // are refused and leave the object as it was: resting off, the other two on.
    const Case cases[] = {
        {{'Q', 'M', 'C', 0, 0, 0, 0, 0, 1, 0, 0, 0}, true, true, false, false},
        {{'Q', 'M', 'C', 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}, true, true, true, false},
        {{'Q', 'M', 'C', 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, false, false, true, true},
        {{'Q', 'M', 'X', 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, false, false, true, true},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, false, true, true},
    };
    for (const Case& test : cases) {
        WriteHost(CMouseCursor::kFileName, test.bytes);
        CMouseCursor loaded;
        // Both switches on beforehand show what a refused file leaves.
        loaded.hideOnInput = true;
        loaded.hideOnNotify = true;
        EXPECT_EQ(loaded.Load(), test.loads) << int(test.bytes[4]);
        EXPECT_EQ(loaded.hideWhenResting, test.resting) << int(test.bytes[4]);
        EXPECT_EQ(loaded.hideOnInput, test.input) << int(test.bytes[4]);
        EXPECT_EQ(loaded.hideOnNotify, test.notify) << int(test.bytes[4]);
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(MouseCursorTest, EveryTruncatedFileIsRefusedQuietly)
{
    const std::vector<std::uint8_t> whole = CMouseCursor::Serialise(true, true, true);
    // Starts at 1 because an empty file does raise a notice. Sizes 12 and 16 end exactly after a
    // switch and would suit versions 0 and 1, but are still too short for the version written
    // here.
    for (std::size_t size = 1; size < whole.size(); ++size) {
        WriteHost(CMouseCursor::kFileName, std::vector<std::uint8_t>(whole.begin(), whole.begin() + size));
        CMouseCursor loaded;
        EXPECT_FALSE(loaded.Load()) << size;
    }
    EXPECT_TRUE(notices.empty());
}

}  // namespace
