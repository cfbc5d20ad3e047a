// A press and release that reach the host together (a touchpad tap, a click
// made by a tool) come to the engine as two edges a frame apart: the key-state
// table shows the button down between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

using namespace platform;

// Gives each test a fresh 320 by 240 window whose queue is empty and whose keys read as up, so the
// edges a test sees are its own.
class WindowEdgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const VideoStart video = StartVideo();
        ASSERT_TRUE(video.started) << video.error;
        std::string error;
        WindowDescription description;
        description.width = 320;
        description.height = 240;
        ASSERT_TRUE(window.Create(description, error)) << error;
        window.Show();
        // Showing the window can queue messages; they are taken here so that they don't appear in
        // a test's first Frame().
        Message message;
        while (window.PeekMessage(message)) {
        }
        // SetKeyboardState takes no window, so the table is set to a known state by hand. This
        // follows the drain because taking messages can change it.
        const std::uint8_t clear[256] = {};
        SetKeyboardState(clear);
    }

    // One frame's pump as the main window does it: messages until the first
    // key or button edge.
    std::vector<std::uint32_t> Frame()
    {
        std::vector<std::uint32_t> taken;
        Message message;
        // Stopping at the edge leaves the release in the queue for the next call. Messages before
        // the edge are taken along with it; other buttons and system keys do not end the frame.
        while (window.PeekMessage(message)) {
            taken.push_back(message.message);
            if (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONUP ||
                message.message == WM_KEYDOWN || message.message == WM_KEYUP) {
                break;
            }
        }
        return taken;
    }

    Window window;
};

TEST_F(WindowEdgeTest, APressAndReleaseInOnePumpShowTheButtonDownForAFrame)
{
    struct Case {
        const char* name;
        std::uint32_t down;
        std::uint32_t up;
        int virtualKey;
        bool (*press)(const Window&, bool);
    };
    const Case cases[] = {
        {"left button", WM_LBUTTONDOWN, WM_LBUTTONUP, VK_LBUTTON,
         [](const Window& w, bool down) { return synthetic::Button(w, 1, down, 40, 50); }},
        {"key A", WM_KEYDOWN, WM_KEYUP, 'A',
         [](const Window& w, bool down) { return synthetic::Key(w, 0x04, down); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.press(window, true));
        // Both edges are queued before the first pump, which is the situation under test.
        ASSERT_TRUE(c.press(window, false));
        const std::vector<std::uint32_t> first = Frame();
        ASSERT_FALSE(first.empty());
        // Just the last message is checked, since a move may come ahead of the press.
        EXPECT_EQ(first.back(), c.down);
        EXPECT_NE(GetKeyState(c.virtualKey) & 0x80, 0) << "the frame of the press sees the button down";
        const std::vector<std::uint32_t> second = Frame();
        // Exactly one message: the release was held over, and nothing slipped in between.
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0], c.up);
        EXPECT_EQ(GetKeyState(c.virtualKey) & 0x80, 0);
    }
}

TEST_F(WindowEdgeTest, MessagesPostedBehindAWaitingReleaseKeepTheirOrder)
{
    synthetic::Button(window, 1, true, 5, 5);
    synthetic::Button(window, 1, false, 5, 5);
    window.PostMessage(WM_APP_SHUTDOWN, 0, 0);
    std::vector<std::uint32_t> all;
    Message message;
    // This loop does not stop at edges, so PeekMessage must go on returning true across the
    // waiting release, and the posted message must not overtake it.
    while (window.PeekMessage(message)) {
        all.push_back(message.message);
    }
    EXPECT_EQ(all, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_APP_SHUTDOWN}));
}

}  // namespace
