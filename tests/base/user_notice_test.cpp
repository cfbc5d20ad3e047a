#include "base/user_notice.h"
#include "base/sjis_literal.h"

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
        SwitchC(false);
        platform::SetMessageBoxResponder({});
        platform::SetDebuggerTextSink({});
        platform::SetConsoleSink({});
        usernotice::SetGameName("");
        usernotice::SetOwnerWindow(0);
    }

    // The command-line switch "C" sets both console flags.
    static void SwitchC(bool on)
    {
        common::SetConsoleMode(on);
        usernotice::SetConsoleMode(on);
    }

    Texts debugger;
    Texts console;
};

TEST_F(UserNoticeTest, ConsoleModeFramesEachNotice)
{
    SwitchC(true);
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
                           ".============== usernotice::Error 出力開始\n"_sj,
                           "e\n",
                           ".============== usernotice::Error 出力終了\n"_sj,
                           ".============== usernotice::ErrorOkCancel 出力開始\n"_sj,
                           "q\nr\n",
                           ".============== 強制的にIDOKを返します\n"_sj,
                           ".============== usernotice::ErrorOkCancel 出力終了\n"_sj,
                           ".============== usernotice::ShowMessage 出力開始\n"_sj,
                           "m\n",
                           ".============== usernotice::ShowMessage 出力終了\n"_sj,
                       }));
    EXPECT_TRUE(debugger.empty()) << "each notice reaches a terminal once";
}

TEST_F(UserNoticeTest, OnlyTheNoticesFlagKeepsBoxesAway)
{
    int boxes = 0;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest&) {
        ++boxes;
        return platform::kMessageBoxCancel;
    });
    common::SetConsoleMode(true);
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdCancel);
    common::SetConsoleMode(false);
    usernotice::SetConsoleMode(true);
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdOk);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(console.empty()) << "the framed text goes to the debugger output alone";
    EXPECT_EQ(debugger.size(), 4u);
}

TEST_F(UserNoticeTest, WithoutADisplayNoticesAreTextWithTheDocumentedAnswers)
{
    EXPECT_FALSE(usernotice::Error("e"));
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdOk);
    usernotice::ShowMessage("m");
    EXPECT_TRUE(console.empty());
    ASSERT_EQ(debugger.size(), 10u);
    EXPECT_EQ(debugger[0], ".============== usernotice::Error 出力開始\n"_sj);
    EXPECT_EQ(debugger[5], ".============== 強制的にIDOKを返します\n"_sj);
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

TEST_F(UserNoticeTest, ErrorDialogInConsoleModeWritesTheReportAndContinues)
{
    SwitchC(true);
    usernotice::CVMErrorDialog dialog;
    dialog.message = "line1\nline2";
    dialog.continueAllowed = false;
    std::vector<std::string> lines = {"main", "sub(1)"};

    EXPECT_EQ(dialog.Open(1, 2, lines), 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(dialog.callStack, (Texts{"main", "sub(1)"}));
    EXPECT_EQ(console, (Texts{
                           ".============== CVMErrorDialog::Open 出力開始\n"_sj,
                           "line1\nline2\n\n関数呼び出しスタック:\nmain\nsub(1)\n\n"_sj,
                           ".============== CVMErrorDialog::Open 出力終了\n"_sj,
                       }));
}

TEST_F(UserNoticeTest, ErrorDialogAnswers)
{
    std::vector<platform::MessageBoxRequest> requests;
    int answer = platform::kMessageBoxOk;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
        requests.push_back(request);
        return answer;
    });
    const struct {
        bool continueAllowed;
        int answer;
        int result;
        platform::MessageBoxButtons buttons;
    } cases[] = {
        {true, platform::kMessageBoxOk, 1, platform::MessageBoxButtons::OkCancel},
        {true, platform::kMessageBoxCancel, 0, platform::MessageBoxButtons::OkCancel},
        {false, platform::kMessageBoxCancel, 0, platform::MessageBoxButtons::Cancel},
        {false, platform::kMessageBoxOk, 0, platform::MessageBoxButtons::Cancel},
    };
    for (const auto& c : cases) {
        requests.clear();
        answer = c.answer;
        usernotice::CVMErrorDialog dialog;
        dialog.message = "m";
        dialog.continueAllowed = c.continueAllowed;
        dialog.skipFromNowOn = true;
        std::vector<std::string> lines = {"f"};
        EXPECT_EQ(dialog.Open(0, 5, lines), c.result);
        EXPECT_FALSE(dialog.skipFromNowOn);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].buttons, c.buttons);
        EXPECT_EQ(requests[0].text, "m\n\n関数呼び出しスタック:\nf\n"_sj);
        EXPECT_EQ(requests[0].okLabel, "続行"_sj);
        EXPECT_EQ(requests[0].cancelLabel, "停止"_sj);
        EXPECT_TRUE(requests[0].cancelIsDefault);
    }
    EXPECT_TRUE(debugger.empty());
}

TEST_F(UserNoticeTest, WebPageConfirmation)
{
    usernotice::COpenWebDlg dialog;
    dialog.title = "t";
    dialog.address = "https://example.invalid/";
    dialog.question = "q";
    EXPECT_EQ(dialog.Show(0), 0) << "nobody to ask: nothing is opened";

    platform::MessageBoxRequest seen;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
        seen = request;
        return platform::kMessageBoxOk;
    });
    EXPECT_EQ(dialog.Show(3), 1);
    EXPECT_EQ(seen.caption, "t");
    EXPECT_EQ(seen.text, "q\n\nhttps://example.invalid/");
}

}  // namespace
