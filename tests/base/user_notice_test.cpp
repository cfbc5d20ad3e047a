#include "base/user_notice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "platform/debug_console.h"
#include "platform/message_box.h"

namespace {

using Texts = std::vector<std::string>;

class UserNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::SetDebuggerTextSink([this](std::string_view text) { debugger.emplace_back(text); });
        platform::SetConsoleSink([this](std::string_view text) { console.emplace_back(text); });
    }
    void TearDown() override
    {
        common::SetConsoleMode(false);
        platform::SetMessageBoxResponder({});
        platform::SetDebuggerTextSink({});
        platform::SetConsoleSink({});
        usernotice::SetGameName("");
        usernotice::SetOwnerWindow(0);
    }

    Texts debugger;
    Texts console;
};

TEST_F(UserNoticeTest, ConsoleModeFramesEachNotice)
{
    common::SetConsoleMode(true);
    bool boxShown = false;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest&) {
        boxShown = true;
        return platform::kMessageBoxCancel;
    });

    EXPECT_FALSE(usernotice::Error("e"));
    EXPECT_EQ(usernotice::ErrorOkCancel("q\nr"), usernotice::kIdOk);
    usernotice::ShowMessage("m");

    EXPECT_FALSE(boxShown) << "console mode never shows a box";
    EXPECT_EQ(console, (Texts{
                           ".============== usernotice::Error 出力開始\n",
                           "e\n",
                           ".============== usernotice::Error 出力終了\n",
                           ".============== usernotice::ErrorOkCancel 出力開始\n",
                           "q\nr\n",
                           ".============== 強制的にIDOKを返します\n",
                           ".============== usernotice::ErrorOkCancel 出力終了\n",
                           ".============== usernotice::ShowMessage 出力開始\n",
                           "m\n",
                           ".============== usernotice::ShowMessage 出力終了\n",
                       }));
    EXPECT_EQ(debugger, console);
}

TEST_F(UserNoticeTest, WithoutADisplayNoticesAreTextWithTheDocumentedAnswers)
{
    EXPECT_FALSE(usernotice::Error("e"));
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdOk);
    usernotice::ShowMessage("m");
    EXPECT_TRUE(console.empty());
    ASSERT_EQ(debugger.size(), 10u);
    EXPECT_EQ(debugger[0], ".============== usernotice::Error 出力開始\n");
    EXPECT_EQ(debugger[5], ".============== 強制的にIDOKを返します\n");
}

TEST_F(UserNoticeTest, BoxesCarryCaptionOwnerAndButtons)
{
    usernotice::SetGameName("\x83Q\x81[\x83\x80");
    usernotice::SetOwnerWindow(99);
    std::vector<platform::MessageBoxRequest> requests;
    int answer = platform::kMessageBoxCancel;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
        requests.push_back(request);
        return answer;
    });

    EXPECT_FALSE(usernotice::Error("e"));
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdCancel);
    answer = platform::kMessageBoxOk;
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdOk);
    usernotice::ShowMessage("m");

    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(debugger.empty());
    const struct {
        platform::MessageBoxButtons buttons;
        bool topmost;
    } expected[] = {
        {platform::MessageBoxButtons::Ok, true},
        {platform::MessageBoxButtons::OkCancel, true},
        {platform::MessageBoxButtons::OkCancel, true},
        {platform::MessageBoxButtons::Ok, false},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].caption, "\x83Q\x81[\x83\x80");
        EXPECT_EQ(requests[i].owner, 99u);
        EXPECT_EQ(requests[i].buttons, expected[i].buttons) << i;
        EXPECT_EQ(requests[i].topmost, expected[i].topmost) << i;
    }
}

}  // namespace
