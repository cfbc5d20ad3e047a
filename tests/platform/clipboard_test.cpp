#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

TEST(ClipboardTest, HeadlessTextRoundTrips)
{
    const std::string text = "\x83\x5C\x83t\x83g\r\nline";
    platform::SetClipboardText(text);
    EXPECT_EQ(platform::GetClipboardText(), text);
    platform::SetClipboardText("");
    EXPECT_EQ(platform::GetClipboardText(), "");
    platform::SetClipboardText(std::string("ab\0cd", 5));
    EXPECT_EQ(platform::GetClipboardText(), "ab");
}

// With the desktop's clipboard in use, an empty text set last reads back
// empty, not as the text kept before it.
TEST(ClipboardTest, EmptyTextReadsBackEmptyOverTheDesktopClipboard)
{
    ASSERT_TRUE(platform::StartVideo().started);
    platform::SetClipboardText("old");
    EXPECT_EQ(platform::GetClipboardText(), "old");
    platform::SetClipboardText("");
    EXPECT_EQ(platform::GetClipboardText(), "");
}

}  // namespace
