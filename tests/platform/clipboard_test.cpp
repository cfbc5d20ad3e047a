#include "platform/clipboard.h"

#include <SDL.h>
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

// Pasted text takes the JIS forms other programs copy (the wave dash, the
// minus sign) to the codes a player means instead of stars.
TEST(ClipboardTest, PastedJisFormsBecomeTheirShiftJisCodes)
{
    ASSERT_TRUE(platform::StartVideo().started);
    ASSERT_EQ(SDL_SetClipboardText(reinterpret_cast<const char*>(u8"1〜3 −2 ‖")), 0);
    EXPECT_EQ(platform::GetClipboardText(),
              "1\x81\x60"
              "3 \x81\x7C"
              "2 \x81\x61");
}

}  // namespace
