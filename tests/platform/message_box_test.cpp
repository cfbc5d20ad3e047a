#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MessageBoxTest, HeadlessBoxesAreNotShown)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_FALSE(platform::HasDisplay());
    EXPECT_EQ(platform::ShowMessageBox({"caption", "text", platform::MessageBoxButtons::OkCancel}),
              platform::kMessageBoxNotShown);
}

TEST(MessageBoxTest, ResponderAnswersInPlaceOfAPerson)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::MessageBoxRequest seen;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
        seen = request;
        return platform::kMessageBoxCancel;
    });
    EXPECT_EQ(platform::ShowMessageBox({"cap", "body", platform::MessageBoxButtons::OkCancel, true, 7}),
              platform::kMessageBoxCancel);
    platform::SetMessageBoxResponder({});
    EXPECT_EQ(seen.caption, "cap");
    EXPECT_EQ(seen.text, "body");
    EXPECT_EQ(seen.buttons, platform::MessageBoxButtons::OkCancel);
    EXPECT_TRUE(seen.topmost);
    EXPECT_EQ(seen.owner, 7u);
    EXPECT_EQ(platform::ShowMessageBox({"cap", "body"}), platform::kMessageBoxNotShown);
}

}  // namespace
