// Notices that a player must see: message boxes, or framed text when nobody is
// there to click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/control_dialog.h"

namespace usernotice {

// The buttons' answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Always false, so a failing operation can return the notice's result.
bool Error(const std::string& text);
// The button pressed: kIdOk or kIdCancel. kIdOk whenever no box can be shown.
int ErrorOkCancel(const std::string& text);
void ShowMessage(const std::string& text);

// Process-wide values the notices read when called: their console-mode flag (set
// with the debug output's by the command-line switch "C"; no box is ever shown
// while it is set), the owner window (set by the main window once it exists) and
// the game name, their caption.
void SetConsoleMode(bool console);
bool IsConsoleMode();
void SetOwnerWindow(std::uint64_t window);
std::uint64_t GetOwnerWindow();
void SetGameName(const std::string& name);
std::string GetGameName();

// The bytecode machine's run-time error dialog: the error, the script call
// stack, the choice to continue or stop, the copy of the report and the tick
// that skips this error from now on.
class CVMErrorDialog {
public:
    // The dialog's controls.
    static constexpr int kIdContinue = 1;
    static constexpr int kIdStop = 2;
    static constexpr int kIdCallStack = 1001;
    static constexpr int kIdErrorText = 1002;
    static constexpr int kIdCopy = 1003;
    static constexpr int kIdSkip = 1004;

    virtual ~CVMErrorDialog() = default;

    // Takes over the call-stack lines (the caller's vector is left empty),
    // shows the dialog, modal for `owner` (0: the owner window), and answers
    // 1 for "続行", 0 for "停止" or Escape. In console mode, or when nobody
    // can be asked, the report becomes framed debug text and the answer is 1.
    int Open(std::uint64_t instance, std::uint64_t owner, std::vector<std::string>& callStackLines);

    // "関数呼び出しスタック:\n" and each line with a line feed.
    std::string GetCallStackText() const;
    // What the copy button puts on the clipboard: the error, two line feeds and
    // the call-stack text.
    std::string GetReportText() const;

    int result = 0;
    std::uint64_t instance = 0;
    std::string message;
    std::vector<std::string> callStack;
    // False for errors after which the program cannot go on: only "停止" is offered.
    bool continueAllowed = true;
    // Set when "続行" was chosen with "次回以降このｴﾗｰはｽｷｯﾌﾟする" ticked.
    bool skipFromNowOn = false;

private:
    platform::ControlDialog MakeDialog(std::uint64_t owner);
    int AskWithBox(std::uint64_t owner);
};

// Confirmation before a web page is opened: 1 open, 0 not. Never opens anything
// when nobody can be asked.
class COpenWebDlg {
public:
    // The dialog's controls besides "O  K" (kIdOk) and "ｷｬﾝｾﾙ" (kIdCancel).
    static constexpr int kIdAddress = 2001;
    static constexpr int kIdCopyAddress = 2002;

    virtual ~COpenWebDlg() = default;
    // Modal for `owner` (0: the owner window).
    int Show(std::uint64_t owner);

    int result = 0;
    std::string title;
    std::string address;
    std::string question;
};

}  // namespace usernotice
