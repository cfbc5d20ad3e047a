/*
 * Drives the plain notices, the error dialog with its call stack and the web-page confirmation
 * with nobody at the screen. Responders play the user for message boxes and control dialogs, while
 * sinks collect what goes to the debugger output and the console. Which way a notice takes depends
 * on the console flags, on the responders installed and on whether there is a display: a dialog or
 * box if it can be shown, framed text otherwise. These settings live outside the fixture, so it
 * sets up the sinks before a test and puts the settings back after it.
 */
#include "base/user_notice.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "platform/clipboard.h"
#include "platform/control_dialog.h"
#include "platform/debug_console.h"
#include "platform/message_box.h"

namespace {

using Texts = std::vector<std::string>;

class UserNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument overwrites a value already in the environment, so a desktop session
        // cannot bring up real windows during the tests.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::SetDebuggerTextSink([this](std::string_view text) { debugger.emplace_back(text); });
        platform::SetConsoleSink([this](std::string_view text) { console.emplace_back(text); });
    }
    void TearDown() override
    {
        // Flags, responders, sinks, game name and owner window outlive the fixture and would leak
        // into the next test. The sinks also capture this, so they have to be taken out before the
        // fixture is destroyed.
        SwitchC(false);
        platform::SetMessageBoxResponder({});
        platform::SetControlDialogResponder({});
        platform::SetDebuggerTextSink({});
        platform::SetConsoleSink({});
        usernotice::SetGameName("");
        usernotice::SetOwnerWindow(0);
    }

    // The command-line switch "C" sets both console flags.
    static void SwitchC(bool on)
    {
        // The two flags act separately. With both on, the framed text goes to the console; with
        // the notices flag alone it goes to the debugger output; with the common flag alone boxes
        // are still shown.
        common::SetConsoleMode(on);
        usernotice::SetConsoleMode(on);
    }

    // One entry per piece of text written, so the tests can count pieces as well as compare them.
    Texts debugger;
    Texts console;
};

TEST_F(UserNoticeTest, ConsoleModeFramesEachNotice)
{
    SwitchC(true);
    bool boxShown = false;
    // Answers Cancel on purpose: the OK expected from ErrorOkCancel below can then not have come
    // from a box.
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest&) {
        boxShown = true;
        return platform::kMessageBoxCancel;
    });

    EXPECT_FALSE(usernotice::Error("e"));
    EXPECT_EQ(usernotice::ErrorOkCancel("q\nr"), usernotice::kIdOk);
    usernotice::ShowMessage("m");

    EXPECT_FALSE(boxShown) << "console mode never shows a box";
    // A notice is an opening frame, its text with a line feed added, and a closing frame.
    // ErrorOkCancel puts one more line before the closing frame to say that OK is returned by
    // force, since nobody can press a button. That makes 3 + 4 + 3 = 10 entries.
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
    // With the common flag alone the box is still asked, so its Cancel comes back. With the
    // notices flag alone the answer is OK without a box, which is why boxes stays at 1.
    common::SetConsoleMode(true);
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdCancel);
    common::SetConsoleMode(false);
    usernotice::SetConsoleMode(true);
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdOk);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(console.empty()) << "the framed text goes to the debugger output alone";
    // Opening frame, text, forced-OK line and closing frame of the single notice that was written
    // out.
    EXPECT_EQ(debugger.size(), 4u);
}

TEST_F(UserNoticeTest, WithoutADisplayNoticesAreTextWithTheDocumentedAnswers)
{
    // No flag is set and no responder installed, so with the offscreen driver there is no way to
    // show a box and the notices turn into text.
    EXPECT_FALSE(usernotice::Error("e"));
    EXPECT_EQ(usernotice::ErrorOkCancel("q"), usernotice::kIdOk);
    usernotice::ShowMessage("m");
    EXPECT_TRUE(console.empty());
    ASSERT_EQ(debugger.size(), 10u);
    EXPECT_EQ(debugger[0], ".============== usernotice::Error 出力開始\n"_sj);
    // Error takes entries 0 to 2 and ErrorOkCancel starts at 3, so its forced-OK line is entry 3 +
    // 2 = 5.
    EXPECT_EQ(debugger[5], ".============== 強制的にIDOKを返します\n"_sj);
}

TEST_F(UserNoticeTest, BoxesCarryCaptionOwnerAndButtons)
{
    // Raw bytes, part of them outside ASCII; the caption has to carry them unchanged.
    usernotice::SetGameName("\x83Q\x81[\x83\x80");
    usernotice::SetOwnerWindow(99);
    std::vector<platform::MessageBoxRequest> requests;
    // The responder captures this by reference, so changing it between calls changes the next
    // reply.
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
    // In the order of the calls above, with ErrorOkCancel in it twice. Both error notices ask to
    // be topmost; the plain message does not.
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
    // Console mode goes on regardless: Open returns 1 below although continuing is not allowed
    // here.
    dialog.continueAllowed = false;
    std::vector<std::string> lines = {"main", "sub(1)"};

    EXPECT_EQ(dialog.Open(1, 2, lines), 1);
    // Open takes the caller's lines over into callStack and leaves the vector empty, so a caller
    // that needs them afterwards must keep a copy.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(dialog.callStack, (Texts{"main", "sub(1)"}));
    // The report is the message, an empty line, the heading and one line per call. It ends in a
    // line feed of its own, and the notice adds another, hence the two at the end.
    EXPECT_EQ(console, (Texts{
                           ".============== CVMErrorDialog::Open 出力開始\n"_sj,
                           "line1\nline2\n\n関数呼び出しスタック:\nmain\nsub(1)\n\n"_sj,
                           ".============== CVMErrorDialog::Open 出力終了\n"_sj,
                       }));
}

// The error dialog as a person meets it: the error, the call stack, the tick,
// the copy button, "続行" (disabled for an error the program cannot go on
// after) and "停止", which has the focus and answers the return key.
TEST_F(UserNoticeTest, ErrorDialogShowsEveryControl)
{
    for (const bool continueAllowed : {true, false}) {
        platform::ControlDialog seen;
        platform::SetControlDialogResponder([&](platform::ControlDialog& dialog) {
            // Copied before Escape is pressed, so the checks below see the dialog as it was opened
            // and can run after Open has returned.
            seen = dialog;
            dialog.PressEscape();
        });
        usernotice::SetOwnerWindow(42);
        usernotice::CVMErrorDialog dialog;
        dialog.message = "first line\nsecond line";
        dialog.continueAllowed = continueAllowed;
        std::vector<std::string> lines = {"Game::Game", "Game::Run"};
        // A first argument of 0 names no owner, so the window set above is used. The answer is 0
        // in both passes because Escape counts as stopping.
        EXPECT_EQ(dialog.Open(0, 0, lines), 0);

        EXPECT_EQ(seen.caption, "Ryn3VMｴﾗｰ"_sj);
        EXPECT_FALSE(seen.closeBox);
        EXPECT_EQ(seen.owner, 42u) << "the owner window when none is given";
        EXPECT_EQ(seen.focus, 2);
        const struct {
            int id;
            platform::DialogControlKind kind;
            std::string text;
        } controls[] = {
            {1002, platform::DialogControlKind::Edit, "first line\nsecond line"},
            {1001, platform::DialogControlKind::List, ""},
            {1004, platform::DialogControlKind::CheckBox, "次回以降このｴﾗｰはｽｷｯﾌﾟする"_sj},
            {1003, platform::DialogControlKind::Button, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"_sj},
            {1, platform::DialogControlKind::Button, "続行"_sj},
            {2, platform::DialogControlKind::Button, "停止"_sj},
        };
        // The ids are what the responders press and look up, so changing one in the dialog means
        // changing it throughout these tests.
        for (const auto& expected : controls) {
            const platform::DialogControl* control = seen.Find(expected.id);
            ASSERT_NE(control, nullptr) << expected.id;
            EXPECT_EQ(control->kind, expected.kind) << expected.id;
            EXPECT_EQ(control->text, expected.text) << expected.id;
            EXPECT_EQ(control->isDefault, expected.id == 2) << expected.id;
            // True for the other controls in both passes; for id 1 it comes down to
            // continueAllowed.
            EXPECT_EQ(control->enabled, expected.id != 1 || continueAllowed) << expected.id;
        }
        EXPECT_TRUE(seen.Find(1002)->multiLine);
        EXPECT_EQ(seen.Find(1001)->lines, (Texts{"Game::Game", "Game::Run"}));
        // The table above has no id for the label, so it is looked up by kind and the first one
        // found is compared.
        const auto title = std::find_if(seen.controls.begin(), seen.controls.end(), [](const auto& control) {
            return control.kind == platform::DialogControlKind::Label;
        });
        ASSERT_NE(title, seen.controls.end());
        EXPECT_EQ(title->text, "関数呼び出しｽﾀｯｸ"_sj);
    }
    EXPECT_TRUE(debugger.empty()) << "a dialog shown is not written out";
}

TEST_F(UserNoticeTest, ErrorDialogAnswers)
{
    enum Action { TickSkip, Continue, Stop, Escape, CloseBox, Copy };
    // The tick counts only together with continuing: ticking and then stopping gives result 0 and
    // skip false. Where continuing is not allowed, pressing it leaves the dialog open, so those
    // rows need a further action to end it.
    const struct {
        bool continueAllowed;
        std::vector<Action> actions;
        int result;
        bool skip;
    } cases[] = {
        {true, {Continue}, 1, false},
        {true, {TickSkip, Continue}, 1, true},
        {true, {TickSkip, Stop}, 0, false},
        {true, {TickSkip, Escape}, 0, false},
        {true, {TickSkip, Copy, Continue}, 1, true},
        // A close request (Alt+F4, a close box a window manager adds) is
        // "停止"; a disabled "続行" does nothing.
        {true, {TickSkip, CloseBox}, 0, false},
        {false, {TickSkip, Continue, Escape}, 0, false},
        {false, {Continue, Stop}, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<bool> endedAfter;
        // Captures this pass's c and endedAfter by reference, so a new responder has to be
        // installed for each case.
        platform::SetControlDialogResponder([&](platform::ControlDialog& dialog) {
            for (const Action action : c.actions) {
                switch (action) {
                    case TickSkip:
                        dialog.SetChecked(1004, true);
                        break;
                    case Continue:
                        dialog.Press(1);
                        break;
                    case Stop:
                        dialog.Press(2);
                        break;
                    case Escape:
                        dialog.PressEscape();
                        break;
                    case CloseBox:
                        dialog.PressCloseBox();
                        break;
                    case Copy:
                        dialog.Press(1003);
                        break;
                }
                // Noted after each action, so a button that closes the dialog too early shows up
                // at its own index.
                endedAfter.push_back(dialog.IsEnded());
            }
        });
        usernotice::CVMErrorDialog dialog;
        dialog.message = "m";
        dialog.continueAllowed = c.continueAllowed;
        // Starts out true so that a false afterwards proves Open wrote the field; a row without
        // the tick has to clear it.
        dialog.skipFromNowOn = true;
        std::vector<std::string> lines = {"f"};
        EXPECT_EQ(dialog.Open(0, 5, lines), c.result);
        EXPECT_EQ(dialog.result, c.result);
        EXPECT_EQ(dialog.skipFromNowOn, c.skip);
        ASSERT_EQ(endedAfter.size(), c.actions.size());
        // Leaves out the last action. For tick, copy, continue it checks entries 0 and 1; a row
        // with one action has nothing to check. Writing i + 1 on the left keeps the unsigned size
        // from wrapping at zero.
        for (std::size_t i = 0; i + 1 < endedAfter.size(); ++i) {
            EXPECT_FALSE(endedAfter[i]) << "only the last action ends the dialog, not action " << i;
        }
    }
    EXPECT_TRUE(debugger.empty());
}

// The copy button puts the error, two line feeds and the call-stack text on
// the clipboard, line feeds as they were, and the dialog stays.
TEST_F(UserNoticeTest, ErrorDialogCopiesTheReport)
{
    // A known text beforehand, so that what is read later must come from the copy button and not
    // from an earlier test.
    platform::SetClipboardText("before");
    std::string clipboard;
    bool openAfterCopy = false;
    platform::SetControlDialogResponder([&](platform::ControlDialog& dialog) {
        dialog.Press(1003);
        // Read while the dialog is still open, which shows that the copy happens on the press and
        // not on closing.
        clipboard = platform::GetClipboardText();
        openAfterCopy = !dialog.IsEnded();
        dialog.Press(2);
    });
    usernotice::CVMErrorDialog dialog;
    dialog.message = "【 CallHll 】命令\nline two"_sj;
    std::vector<std::string> lines = {"A::B", "main"};
    EXPECT_EQ(dialog.Open(0, 0, lines), 0);
    EXPECT_EQ(clipboard, "【 CallHll 】命令\nline two\n\n関数呼び出しスタック:\nA::B\nmain\n"_sj);
    EXPECT_TRUE(openAfterCopy);
}

// Where no dialog can be drawn, the box asks instead: the report as its text.
TEST_F(UserNoticeTest, ErrorDialogFallsBackToABox)
{
    // No control dialog responder is installed in this test, which is what sends Open to the
    // message box.
    std::vector<platform::MessageBoxRequest> requests;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
        requests.push_back(request);
        return platform::kMessageBoxOk;
    });
    for (const bool continueAllowed : {true, false}) {
        usernotice::CVMErrorDialog dialog;
        dialog.message = "m";
        dialog.continueAllowed = continueAllowed;
        std::vector<std::string> lines = {"f"};
        // The responder says OK both times, yet the second pass gives 0: an OK cannot continue
        // where continuing is not allowed.
        EXPECT_EQ(dialog.Open(0, 5, lines), continueAllowed ? 1 : 0);
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "m\n\n関数呼び出しスタック:\nf\n"_sj);
    EXPECT_EQ(requests[0].buttons, platform::MessageBoxButtons::OkCancel);
    // Without a way to continue, the box offers Cancel alone. Where both buttons are there Cancel
    // is the default, just as the stop button is in the dialog.
    EXPECT_EQ(requests[1].buttons, platform::MessageBoxButtons::Cancel);
    EXPECT_TRUE(requests[0].cancelIsDefault);
}

TEST_F(UserNoticeTest, WebPageConfirmation)
{
    usernotice::COpenWebDlg dialog;
    dialog.title = "インターネット接続確認"_sj;
    dialog.address = "https://example.invalid/a?b=c";
    dialog.question = "インターネットに接続します。よろしいですか？"_sj;
    // With neither responder nor display the answer is no. This is the opposite of ErrorOkCancel,
    // which then answers OK.
    EXPECT_EQ(dialog.Show(0), 0) << "nobody to ask: nothing is opened";

    enum Action { Ok, Cancel, Escape, CloseBox, Copy };
    const struct {
        std::vector<Action> actions;
        int result;
    } cases[] = {
        {{Ok}, 1}, {{Cancel}, 0}, {{Escape}, 0}, {{CloseBox}, 0}, {{Copy, Ok}, 1},
    };
    // The same confirmation object serves all the cases, so each Show must overwrite the result
    // the one before it left.
    for (const auto& c : cases) {
        platform::SetClipboardText("before");
        platform::ControlDialog seen;
        std::string clipboard;
        // Inside this lambda dialog is the platform's dialog and hides the confirmation of the
        // same name outside.
        platform::SetControlDialogResponder([&](platform::ControlDialog& dialog) {
            seen = dialog;
            for (const Action action : c.actions) {
                switch (action) {
                    case Ok:
                        dialog.Press(1);
                        break;
                    case Cancel:
                        dialog.Press(2);
                        break;
                    case Escape:
                        dialog.PressEscape();
                        break;
                    case CloseBox:
                        dialog.PressCloseBox();
                        break;
                    case Copy:
                        dialog.Press(2002);
                        clipboard = platform::GetClipboardText();
                        EXPECT_FALSE(dialog.IsEnded()) << "copying keeps the dialog";
                        break;
                }
            }
        });
        EXPECT_EQ(dialog.Show(3), c.result);
        EXPECT_EQ(dialog.result, c.result);
        // clipboard is filled by the Copy action alone and stays empty in the other cases. What is
        // copied is the bare address, without the question.
        if (c.actions.front() == Copy) {
            EXPECT_EQ(clipboard, "https://example.invalid/a?b=c");
        }
    }
    // One more showing just to look at the layout, since the copies taken in the loop are gone by
    // now.
    platform::ControlDialog seen;
    platform::SetControlDialogResponder([&](platform::ControlDialog& dialog) {
        seen = dialog;
        dialog.PressEscape();
    });
    dialog.Show(3);
    EXPECT_EQ(seen.caption, "インターネット接続確認"_sj);
    EXPECT_EQ(seen.owner, 3u);
    // This dialog has a close box, which counts as Cancel in the cases above; the error dialog is
    // opened without one.
    EXPECT_TRUE(seen.closeBox);
    const struct {
        int id;
        platform::DialogControlKind kind;
        std::string text;
        // OK is the default button here, whereas the error dialog gives that to its stopping
        // button.
        bool isDefault;
    } controls[] = {
        {2001, platform::DialogControlKind::Edit, "https://example.invalid/a?b=c", false},
        {1, platform::DialogControlKind::Button, "O  K", true},
        {2, platform::DialogControlKind::Button, "ｷｬﾝｾﾙ"_sj, false},
        {2002, platform::DialogControlKind::Button, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"_sj, false},
    };
    for (const auto& expected : controls) {
        const platform::DialogControl* control = seen.Find(expected.id);
        ASSERT_NE(control, nullptr) << expected.id;
        EXPECT_EQ(control->kind, expected.kind) << expected.id;
        EXPECT_EQ(control->text, expected.text) << expected.id;
        EXPECT_EQ(control->isDefault, expected.isDefault) << expected.id;
    }
    EXPECT_FALSE(seen.Find(2001)->multiLine) << "one line that scrolls";
    const bool questionShown =
        std::any_of(seen.controls.begin(), seen.controls.end(), [&](const auto& control) {
            // This lambda has no parameter called dialog, so the name means the confirmation again
            // and its question is compared with the label's text.
            return control.kind == platform::DialogControlKind::Label && control.text == dialog.question;
        });
    EXPECT_TRUE(questionShown);

    // Where no dialog can be drawn, the box asks.
    platform::SetControlDialogResponder({});
    platform::MessageBoxRequest box;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
        box = request;
        return platform::kMessageBoxOk;
    });
    EXPECT_EQ(dialog.Show(3), 1);
    EXPECT_EQ(box.caption, dialog.title);
    // The box has no field for the address, so it follows the question after an empty line.
    EXPECT_EQ(box.text, dialog.question + "\n\n" + dialog.address);
}

}  // namespace
