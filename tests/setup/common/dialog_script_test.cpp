// Scripts for the setup dialogs and the headless runner that plays them.
#include <gtest/gtest.h>

#include "platform/setup/dialog/dialog_layer.h"

namespace {

// Six of the script's eight lines become steps: the comment and the blank line yield none, and the
// carriage return before a line feed stays out of the folder's path.
TEST(DialogScriptTest, ParsesStepsAndRefusesBadLines)
{
    std::deque<DialogStep> steps;
    int badLine = 0;
    ASSERT_TRUE(
        ParseDialogScript("# comment\n\nfolder /home/a b\r\ncheck 1003 off\npress 1004\nanswer yes\n"
                          "wait 100\nclose\n",
                          steps, badLine));
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].path, "/home/a b");
    EXPECT_EQ(steps[1].id, 1003);
    EXPECT_FALSE(steps[1].on);
    EXPECT_EQ(steps[3].answer, kAnswerYes);
    // Each bad line follows a good one, so the expected 2 shows that lines count from one and that
    // the failing line is the one reported.
    for (const char* bad : {"press", "press x", "press 1 2", "check 1003", "check 1003 maybe", "answer maybe",
                            "folder", "jump 1", "close now", "wait -1", "press 12345678"}) {
        EXPECT_FALSE(ParseDialogScript(std::string("press 1\n") + bad + "\n", steps, badLine)) << bad;
        EXPECT_EQ(badLine, 2) << bad;
    }
}

// Plays the program's side of a dialog: it disables item 3 at the start, and each press of 2 asks
// a yes-no question and then shows a default box, so every press adds two entries to the answers.
class Recorder : public IDialogCallback {
public:
    std::intptr_t DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t) override
    {
        if (message == kDialogInit) {
            window.EnableItem(3, false);
        } else if (message == kDialogCommand) {
            pressed.push_back(static_cast<int>(wParam));
            if (wParam == 2) {
                MessageRequest question;
                question.buttons = MessageButtons::YesNo;
                answers.push_back(GetDialogRunner().ShowMessage(&window, question));
                answers.push_back(GetDialogRunner().ShowMessage(&window, MessageRequest{}));
            }
        } else if (message == kDialogClose) {
            closed = true;
            window.End(7);
        }
        return 0;
    }
    std::vector<int> pressed;
    std::vector<int> answers;
    bool closed = false;
};

TEST(ScriptedDialogRunnerTest, PlaysStepsAndAnswersUnscriptedQuestionsNo)
{
    DialogTemplate dialog;
    dialog.controls = {{1, ControlKind::Edit, "", 0, 0, 1, 1},
                       {2, ControlKind::Button, "", 0, 0, 1, 1},
                       {3, ControlKind::Button, "", 0, 0, 1, 1},
                       {4, ControlKind::RadioButton, "", 0, 0, 1, 1},
                       {5, ControlKind::RadioButton, "", 0, 0, 1, 1}};
    std::deque<DialogStep> steps;
    int badLine = 0;
    // The OK box does not take the "yes" meant for a question; the second press meets no answer.
    ASSERT_TRUE(ParseDialogScript(
        "folder /x\ncheck 4 on\ncheck 5 on\npress 3\npress 2\nanswer yes\npress 2\n", steps, badLine));
    ScriptedDialogRunner runner(steps);
    runner.SetQuiet(true);
    std::string folder;
    // Starts as true, so the false expected later can only come from the observer having read the
    // window.
    bool radio4 = true;
    runner.SetObserver([&](HeadlessDialogWindow& window) {
        folder = window.GetItemText(1);
        radio4 = window.IsChecked(4);
    });
    // The recorder reaches its message boxes through GetDialogRunner(), so the runner must be
    // installed before RunModal. It is a local of this test, hence the reset afterwards.
    SetDialogRunner(&runner);
    Recorder recorder;
    // The script has no close step, yet 7 comes back: once the steps run out, the dialog still
    // gets kDialogClose, and the recorder ends it with 7.
    EXPECT_EQ(runner.RunModal(dialog, recorder, nullptr), 7);
    SetDialogRunner(nullptr);
    EXPECT_EQ(folder, "/x");
    EXPECT_FALSE(radio4);
    EXPECT_EQ(recorder.pressed, (std::vector<int>{2, 2}));  // 3 is disabled
    // The first press takes the scripted yes and then OK for the plain box; the second finds no
    // answer left and gets no, then OK.
    EXPECT_EQ(recorder.answers, (std::vector<int>{kAnswerYes, kAnswerOk, kAnswerNo, kAnswerOk}));
    EXPECT_TRUE(recorder.closed);
}

}  // namespace
