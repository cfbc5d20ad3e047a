/*
 * Feeds made-up keyboard, mouse, focus and drop input to a real window and checks the Win32-style
 * messages that come out. The synthetic calls put host events in the queue, PeekMessage turns them
 * into messages, and the tests compare kind, order, wParam and lParam. The key-state table moves
 * on as messages are taken, so tests drain the queue before they read it. The rest covers posted
 * messages, timers, window size, full screen and the screen saver. The tests need a working video
 * driver, and the fixture stops a test at once when video or the window cannot be started.
 */
#include "platform/window.h"
#include "base/sjis_literal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/event_translator.h"
#include "platform/window_messages.h"

namespace {

using namespace platform;

// Each test starts with its own shown window, an empty queue and a cleared key-state table. The
// title is Shift_JIS, as the window's other text is.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const VideoStart video = StartVideo();
        ASSERT_TRUE(video.started) << video.error;
        std::string error;
        WindowDescription description;
        description.title = "テスト"_sj;
        description.width = 320;
        description.height = 240;
        ASSERT_TRUE(window.Create(description, error)) << error;
        window.Show();
        Drain();
        // Cleared after Drain(), because messages taken there could still mark keys as down. The
        // table is reached through free functions, so a new window alone is no reason to expect it
        // empty.
        std::uint8_t clear[256] = {};
        SetKeyboardState(clear);
    }

    // Takes messages until none is waiting and returns them in order of arrival. Tests also call
    // it just to bring the key-state table up to date.
    std::vector<Message> Drain()
    {
        std::vector<Message> messages;
        Message message;
        while (window.PeekMessage(message)) {
            messages.push_back(message);
        }
        return messages;
    }

    // The messages of one kind waiting now.
    std::vector<Message> DrainOf(std::uint32_t kind)
    {
        // Messages of other kinds are taken and dropped here, so a test cannot look for a second
        // kind afterwards.
        std::vector<Message> found;
        for (Message& message : Drain()) {
            if (message.message == kind) {
                found.push_back(std::move(message));
            }
        }
        return found;
    }

    Window window;
};

// The usages are USB HID keyboard codes, which SDL scancodes share: 0x04 is A and 0x1D is Z. A
// press and a release must give exactly two messages with the same virtual key.
TEST_F(WindowTest, KeysBecomeVirtualKeyMessages)
{
    struct Case {
        const char* name;
        int usage;
        unsigned modifiers;
        std::uint32_t message;
        int virtualKey;
    };
    // The digits run 1 to 9 and then 0, so "0" is 0x27, after "1" at 0x1E. F13 is 0x68, not next
    // to F12 at 0x45, yet the virtual keys run on without a gap. Keypad keys turn into navigation
    // keys when Num Lock is off.
    const Case cases[] = {
        {"A", 0x04, 0, WM_KEYDOWN, 'A'},
        {"Z", 0x1D, 0, WM_KEYDOWN, 'Z'},
        {"1", 0x1E, 0, WM_KEYDOWN, '1'},
        {"0", 0x27, 0, WM_KEYDOWN, '0'},
        {"F1", 0x3A, 0, WM_KEYDOWN, VK_F1},
        {"F12", 0x45, 0, WM_KEYDOWN, VK_F1 + 11},
        {"F13", 0x68, 0, WM_KEYDOWN, VK_F1 + 12},
        {"F24", 0x73, 0, WM_KEYDOWN, VK_F24},
        {"F10 is a system key", 0x43, 0, WM_SYSKEYDOWN, VK_F10},
        {"left", 0x50, 0, WM_KEYDOWN, VK_LEFT},
        {"up", 0x52, 0, WM_KEYDOWN, VK_UP},
        {"right", 0x4F, 0, WM_KEYDOWN, VK_RIGHT},
        {"down", 0x51, 0, WM_KEYDOWN, VK_DOWN},
        {"keypad 1 with Num Lock", 0x59, synthetic::kModNumLock, WM_KEYDOWN, VK_NUMPAD0 + 1},
        {"keypad 0 with Num Lock", 0x62, synthetic::kModNumLock, WM_KEYDOWN, VK_NUMPAD0},
        {"keypad point with Num Lock", 0x63, synthetic::kModNumLock, WM_KEYDOWN, VK_DECIMAL},
        {"keypad 1 without Num Lock", 0x59, 0, WM_KEYDOWN, VK_END},
        {"keypad 5 without Num Lock", 0x5D, 0, WM_KEYDOWN, VK_CLEAR},
        {"keypad 8 without Num Lock", 0x60, 0, WM_KEYDOWN, VK_UP},
        {"keypad enter", 0x58, 0, WM_KEYDOWN, VK_RETURN},
        {"return", 0x28, 0, WM_KEYDOWN, VK_RETURN},
        {"escape", 0x29, 0, WM_KEYDOWN, VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(synthetic::Key(window, c.usage, true, c.modifiers));
        ASSERT_TRUE(synthetic::Key(window, c.usage, false, c.modifiers));
        const std::vector<Message> messages = Drain();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].wParam, static_cast<std::uint64_t>(c.virtualKey));
        // Adding one works for both kinds, since WM_KEYUP follows WM_KEYDOWN and WM_SYSKEYUP
        // follows WM_SYSKEYDOWN.
        EXPECT_EQ(messages[1].message, c.message + 1);  // the matching key-up
        EXPECT_EQ(messages[1].wParam, static_cast<std::uint64_t>(c.virtualKey));
        // A release carries the previous-state and transition bits.
        EXPECT_EQ(static_cast<std::uint32_t>(messages[1].lParam) >> 30, 3u);
    }
}

// Letters go by what the layout types on a key, so Ctrl+A, C, V and X are the
// keys printed so on AZERTY and Dvorak keyboards; other keys go by place.
TEST_F(WindowTest, LettersFollowTheKeyboardLayout)
{
    struct Case {
        const char* name;
        int usage;
        int keycode;
        int virtualKey;
    };
    // A Latin letter in the key code beats the place: usage 0x14 with 'a' gives A, not Q. A comma
    // or apostrophe typed on a letter's place gives the punctuation key's code. An ampersand on
    // the 1 key, a bracket on the minus key, a Cyrillic letter or no key code at all leave the
    // place to decide.
    const Case cases[] = {
        {"QWERTY A", 0x04, 'a', 'A'},
        {"AZERTY A on the place of Q", 0x14, 'a', 'A'},
        {"AZERTY Q on the place of A", 0x04, 'q', 'Q'},
        {"AZERTY Z on the place of W", 0x1A, 'z', 'Z'},
        {"AZERTY M on the place of the semicolon", 0x33, 'm', 'M'},
        {"AZERTY comma on the place of M", 0x10, ',', VK_OEM_COMMA},
        {"AZERTY digit 1 types an ampersand", 0x1E, '&', '1'},
        {"Dvorak C on the place of I", 0x0C, 'c', 'C'},
        {"Dvorak J on the place of C", 0x06, 'j', 'J'},
        {"Dvorak V on the place of the point", 0x37, 'v', 'V'},
        {"Dvorak X on the place of B", 0x05, 'x', 'X'},
        {"Dvorak apostrophe on the place of Q", 0x14, '\'', VK_OEM_7},
        {"Dvorak bracket keeps the minus key's place", 0x2D, '[', VK_OEM_MINUS},
        {"Cyrillic letter keeps the place", 0x09, 0x0430, 'F'},
        {"no key code keeps the place", 0x19, 0, 'V'},
        {"F5", 0x3E, SDLK_F5, VK_F1 + 4},
        {"escape", 0x29, SDLK_ESCAPE, VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranslateKey(c.usage, c.keycode, false).virtualKey, c.virtualKey);
    }
    // Through the window: Ctrl and the key that types "c" on a Dvorak layout.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = static_cast<Uint32>(window.Handle());
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(0x0C);
    event.key.keysym.sym = 'c';
    event.key.keysym.mod = KMOD_LCTRL;
    // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
    // number on error.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    const std::vector<Message> keys = DrainOf(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, static_cast<std::uint64_t>('C'));
}

// Left and right Shift, Ctrl and Alt send the same wParam, so just the key-state table tells the
// sides apart.
TEST_F(WindowTest, SideKeysReportTheSharedCodeAndRecordBothSides)
{
    struct Case {
        int leftUsage;
        int rightUsage;
        int shared;
        int left;
        int right;
    };
    const Case cases[] = {
        {0xE1, 0xE5, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
        {0xE0, 0xE4, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
        {0xE2, 0xE6, VK_MENU, VK_LMENU, VK_RMENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shared);
        synthetic::Key(window, c.leftUsage, true);
        synthetic::Key(window, c.rightUsage, true);
        std::vector<Message> messages = Drain();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].wParam, static_cast<std::uint64_t>(c.shared));
        EXPECT_EQ(messages[1].wParam, static_cast<std::uint64_t>(c.shared));
        // The down bit is the sign bit of the result, so a held key reads as negative.
        EXPECT_LT(GetKeyState(c.left), 0);
        EXPECT_LT(GetKeyState(c.right), 0);
        // The shared code stays down while either side is.
        synthetic::Key(window, c.leftUsage, false);
        // The table changes when the release is taken from the queue, not when it is sent, so the
        // drain has to come before the check.
        Drain();
        EXPECT_GE(GetKeyState(c.left), 0);
        EXPECT_LT(GetKeyState(c.shared), 0);
        synthetic::Key(window, c.rightUsage, false);
        Drain();
        EXPECT_GE(GetKeyState(c.shared), 0);
    }
}

// The keys stay held from step to step: Alt is still down when Ctrl and then A are pressed.
TEST_F(WindowTest, AltMakesSystemKeysUnlessCtrlIsDownToo)
{
    synthetic::Key(window, 0xE2, true);
    synthetic::Key(window, 0x28, true);  // Return with Alt
    std::vector<Message> messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[1].wParam, static_cast<std::uint64_t>(VK_RETURN));
    // Bit 29 of lParam is the context code, set while Alt is held.
    EXPECT_NE(messages[1].lParam & (1 << 29), 0);
    synthetic::Key(window, 0xE0, true);  // Ctrl: Alt now acts as AltGr
    synthetic::Key(window, 0x04, true);
    messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    // With Ctrl and Alt both down, A must come as an ordinary key, or characters typed with AltGr
    // would look like menu shortcuts.
    EXPECT_EQ(messages[1].message, WM_KEYDOWN);
}

TEST_F(WindowTest, KeyStateTableTogglesAndCanBeReplaced)
{
    synthetic::Key(window, 0x39, true);  // Caps Lock
    Drain();
    // 0x8000 means the key is down and 0x0001 is the toggle, which the first press turns on.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 0x8001, 0x8001);
    synthetic::Key(window, 0x39, false);
    synthetic::Key(window, 0x39, true, 0, false);
    synthetic::Key(window, 0x39, true, 0, true);  // auto-repeat does not toggle
    Drain();
    // The second press turns the toggle off, leaving 0x8000. Had the repeat counted as a press,
    // the result would be 0x8001 again.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 0x8001, 0x8000);
    std::uint8_t state[256] = {};
    // In the table's bytes 0x80 is down and 0x01 is the toggle, so 0x81 sets both.
    state[VK_F1] = 0x81;
    SetKeyboardState(state);
    std::uint8_t read[256] = {};
    GetKeyboardState(read);
    EXPECT_EQ(read[VK_F1], 0x81);
    // Caps Lock was still held, so reading 0 shows that the whole table was replaced and not
    // merged.
    EXPECT_EQ(read[VK_CAPITAL], 0);
    // Codes just outside the table's 0 to 255 read as 0.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(WindowTest, TypedTextArrivesAsShiftJisBytes)
{
    // The text goes in as UTF-8. "a" becomes one byte, 0x61, and the kana two, 0x83 then 0x41, so
    // two characters make three WM_CHAR messages with the lead byte first.
    ASSERT_TRUE(synthetic::Text(window, reinterpret_cast<const char*>(u8"aア")));
    std::vector<Message> chars = DrainOf(WM_CHAR);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].wParam, 0x61u);
    EXPECT_EQ(chars[1].wParam, 0x83u);
    EXPECT_EQ(chars[2].wParam, 0x41u);
    // A character Shift_JIS cannot hold is left out, not replaced.
    ASSERT_TRUE(synthetic::Text(window, reinterpret_cast<const char*>(u8"\U0001F600b")));
    chars = DrainOf(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, 0x62u);
}

// The button flags in wParam show the state after the event: set on the press itself, still set on
// the move, gone on the release.
TEST_F(WindowTest, ButtonsAndMovesCarryClientPixels)
{
    struct Case {
        int button;
        std::uint32_t down;
        std::uint32_t up;
        std::uint64_t flag;
    };
    const Case cases[] = {
        {1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
        {2, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON},
        {3, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        synthetic::Button(window, c.button, true, 12, 34);
        synthetic::Move(window, 300, 5);
        synthetic::Button(window, c.button, false, 300, 5);
        const std::vector<Message> messages = Drain();
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].message, c.down);
        EXPECT_EQ(messages[0].lParam, MakeLParam(12, 34));
        EXPECT_EQ(messages[0].wParam & c.flag, c.flag);
        EXPECT_EQ(messages[1].message, WM_MOUSEMOVE);
        EXPECT_EQ(messages[1].lParam, MakeLParam(300, 5));
        EXPECT_EQ(messages[1].wParam & c.flag, c.flag);
        EXPECT_EQ(messages[2].message, c.up);
        EXPECT_EQ(messages[2].wParam & c.flag, 0u);
    }
    // A position left of the client area keeps its sign.
    synthetic::Move(window, -3, 7);
    const std::vector<Message> moves = DrainOf(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // -3 is held in the low word as 0xFFFD; read without its sign it would be 65533.
    EXPECT_EQ(SignedLowWord(moves[0].lParam), -3);
}

TEST_F(WindowTest, WheelStepsAre120PerNotchWithFractionsKept)
{
    struct Case {
        std::vector<float> notches;
        std::vector<int> deltas;
    };
    // A third of a notch is 40 units, so three of them add up to a full 120. 0.001 of a notch is
    // 0.12 units, less than one whole unit, so no message comes. The cases share one window, and
    // this one stands last, with no later case for its remainder to reach.
    const Case cases[] = {
        {{1.0f}, {120}}, {{-1.0f}, {-120}}, {{2.0f}, {240}}, {{1.0f / 3, 1.0f / 3, 1.0f / 3}, {40, 40, 40}},
        {{0.001f}, {}},
    };
    for (const Case& c : cases) {
        for (const float notch : c.notches) {
            synthetic::Wheel(window, notch);
        }
        std::vector<int> deltas;
        for (const Message& message : DrainOf(WM_MOUSEWHEEL)) {
            // The delta is in the high word of wParam and needs its sign, since scrolling the
            // other way gives -120.
            deltas.push_back(SignedHighWord(message.wParam));
        }
        EXPECT_EQ(deltas, c.deltas);
    }
}

TEST_F(WindowTest, FocusAndCloseBecomeWindowMessages)
{
    synthetic::Focus(window, false);
    synthetic::Focus(window, true);
    synthetic::Close(window);
    const std::vector<Message> messages = Drain();
    // Two messages for the focus lost, two for the focus gained and one for the close. Activation
    // comes before the focus message both times.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].message, WM_ACTIVATE);
    EXPECT_EQ(messages[0].wParam, WA_INACTIVE);
    EXPECT_EQ(messages[1].message, WM_KILLFOCUS);
    EXPECT_EQ(messages[2].message, WM_ACTIVATE);
    EXPECT_EQ(messages[2].wParam, WA_ACTIVE);
    EXPECT_EQ(messages[3].message, WM_SETFOCUS);
    EXPECT_EQ(messages[4].message, WM_CLOSE);
}

TEST_F(WindowTest, DroppedFilesArriveWholeAndUnaltered)
{
    window.EnableDropFiles(true);
    // 305 characters in all, longer than the classic 260-character path limit, to show that names
    // are not cut.
    const std::string longName = "/tmp/" + std::string(300, 'x');
    const std::string japanese = reinterpret_cast<const char*>(u8"/tmp/ゲーム.txt");
    const std::string noShiftJis = reinterpret_cast<const char*>(u8"/tmp/\U0001F600.txt");
    ASSERT_TRUE(synthetic::DropFiles(window, {longName, noShiftJis, japanese}));
    std::vector<Message> drops = DrainOf(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    // Three names go in and two come out: the one Shift_JIS cannot hold is skipped, and the others
    // keep their order. Slashes arrive as backslashes.
    ASSERT_EQ(drops[0].files.size(), 2u);
    EXPECT_EQ(drops[0].files[0], "\\tmp\\" + std::string(300, 'x'));
    EXPECT_EQ(drops[0].files[1], "\\tmp\\ゲーム.txt"_sj);
    // A drop whose every name is skipped is no drop.
    synthetic::DropFiles(window, {noShiftJis});
    EXPECT_TRUE(DrainOf(WM_DROPFILES).empty());
    // The same long name was accepted above, so its absence now comes from the switch alone.
    window.EnableDropFiles(false);
    synthetic::DropFiles(window, {longName});
    EXPECT_TRUE(DrainOf(WM_DROPFILES).empty());
}

// Host events and posted messages are mixed on purpose. The posted one must stay between the key's
// press and release, and the quit, with its exit code in wParam, comes last.
TEST_F(WindowTest, PostedMessagesJoinTheQueueInOrder)
{
    synthetic::Key(window, 0x04, true);
    window.PostMessage(WM_APP_SHUTDOWN, 1, 2);
    synthetic::Key(window, 0x04, false);
    window.PostQuitMessage(7);
    const std::vector<Message> messages = Drain();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].message, WM_APP_SHUTDOWN);
    EXPECT_EQ(messages[1].wParam, 1u);
    EXPECT_EQ(messages[1].lParam, 2);
    EXPECT_EQ(messages[2].message, WM_KEYUP);
    EXPECT_EQ(messages[3].message, WM_QUIT);
    EXPECT_EQ(messages[3].wParam, 7u);
    // Posted messages outlive the window, as the quit after destruction needs.
    window.Destroy();
    window.PostQuitMessage(3);
    Message quit;
    // PeekMessage must still work on a destroyed window, or a main loop would not get its WM_QUIT.
    ASSERT_TRUE(window.PeekMessage(quit));
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_EQ(window.Handle(), 0u);
}

TEST_F(WindowTest, TimerTicksWaitOneAtATimeAndStopWhenKilled)
{
    ASSERT_TRUE(window.SetTimer(5, 5));
    bool ticked = false;
    // The ceiling guards against a hang on a loaded machine; the loop normally ends with the first
    // tick.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ticked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const Message& message : DrainOf(WM_TIMER)) {
            EXPECT_EQ(message.wParam, 5u);
            ticked = true;
        }
    }
    ASSERT_TRUE(ticked);
    // A slow frame finds one tick waiting, not a pile: while nobody takes messages
    // the host queue holds at most one tick, however many periods pass. (Counted
    // there without taking any, since a drain that takes the waiting tick lets the
    // next one in while it goes on.)
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    SDL_Event waiting[16];
    // SDL_PEEKEVENT copies events and leaves them queued. The range spans SDL's user events, and
    // the array has room for 16, so a pile of ticks would show as a count above one.
    EXPECT_LE(SDL_PeepEvents(waiting, 16, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT), 1);
    // Takes the tick that may be waiting, so that one found after KillTimer could not be left over
    // from before this point.
    Drain();
    window.KillTimer(5);
    EXPECT_FALSE(window.HasTimer(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(DrainOf(WM_TIMER).empty());
}

TEST_F(WindowTest, WindowHasAHandleSizeAndTitle)
{
    EXPECT_NE(window.Handle(), 0u);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.GetClientSize(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_TRUE(window.SetTitle("タイトル"_sj));
    EXPECT_TRUE(window.SetClientSize(400, 300));
    ASSERT_TRUE(window.GetClientSize(width, height));
    EXPECT_EQ(width, 400);
    // A zero width is refused and reported by the return value.
    EXPECT_FALSE(window.SetClientSize(0, 300));
}

// Uses no window. StartVideo runs in the fixture of other tests too, so it must report success
// when called again in the same process. The test ends with the screen saver allowed.
TEST(ScreenSaverTest, CanBeHeldOffAndAllowedAgain)
{
    ASSERT_TRUE(StartVideo().started);
    AllowScreenSaver(false);
    EXPECT_FALSE(IsScreenSaverAllowed());
    AllowScreenSaver(true);
    EXPECT_TRUE(IsScreenSaverAllowed());
}

TEST_F(WindowTest, FullScreenCoversTheDisplayAndLeavingItGivesTheWindowBack)
{
    int x = 0;
    int y = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    ASSERT_TRUE(window.GetScreenBounds(x, y, screenWidth, screenHeight));
    EXPECT_GT(screenWidth, 0);
    int desktopWidth = 0;
    int desktopHeight = 0;
    ASSERT_TRUE(window.GetDesktopBounds(x, y, desktopWidth, desktopHeight));
    // The desktop may span several displays, so it is at least as wide as one screen.
    EXPECT_GE(desktopWidth, screenWidth);
    // The -1 values show whether GetFrameSize writes its results: left untouched, they would add
    // up to -4, not 0.
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    ASSERT_TRUE(window.GetFrameSize(left, top, right, bottom));
    EXPECT_EQ(left + top + right + bottom, 0) << "no window manager draws a frame here";

    ASSERT_TRUE(window.SetFullScreen(true));
    EXPECT_TRUE(window.IsFullScreen());
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.GetClientSize(width, height));
    EXPECT_EQ(width, screenWidth);
    EXPECT_EQ(height, screenHeight);
    ASSERT_TRUE(window.SetFullScreen(false));
    EXPECT_FALSE(window.IsFullScreen());
    ASSERT_TRUE(window.GetClientSize(width, height));
    // The size from before full screen must come back without the caller setting it again.
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_TRUE(window.SetBordered(false));
    EXPECT_TRUE(window.SetBordered(true));
}

}  // namespace
