#include "platform/clipboard.h"

#include <gtest/gtest.h>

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

}  // namespace
