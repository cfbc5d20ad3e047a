/*
 * Exercises message boxes without a display. A box nobody can answer returns the not-shown result,
 * while an installed responder receives the request and its return value becomes the answer. The
 * responder outlives the call it answers, so the test that installs one also clears it.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

platform::MessageBoxRequest Request(platform::MessageBoxButtons buttons)
{
    platform::MessageBoxRequest request;
    request.caption = "cap";
    request.text = "body";
    request.buttons = buttons;
    return request;
}

TEST(MessageBoxTest, HeadlessBoxesAreNotShown)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_FALSE(platform::HasDisplay());
    EXPECT_EQ(platform::ShowMessageBox(Request(platform::MessageBoxButtons::OkCancel)),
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
    platform::MessageBoxRequest request = Request(platform::MessageBoxButtons::OkCancel);
    request.topmost = true;
    request.owner = 7;
    EXPECT_EQ(platform::ShowMessageBox(request), platform::kMessageBoxCancel);
    // The empty responder must go in before the test returns: the lambda holds `seen` by reference
    // and would write to a dead local if a later box called it.
    platform::SetMessageBoxResponder({});
    EXPECT_EQ(seen.caption, "cap");
    EXPECT_EQ(seen.text, "body");
    EXPECT_EQ(seen.buttons, platform::MessageBoxButtons::OkCancel);
    EXPECT_TRUE(seen.topmost);
    EXPECT_EQ(seen.owner, 7u);
    EXPECT_EQ(platform::ShowMessageBox(Request(platform::MessageBoxButtons::Ok)),
              platform::kMessageBoxNotShown)
        << "the real boxes are back, and headless";
}

}  // namespace
