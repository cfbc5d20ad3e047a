// A program's run-time errors as a player meets them on a desktop: the
// machine's error dialog over the game's window, with the error, the call
// stack, the tick that skips the error from now on, the copy button and the
// buttons that go on or stop. The game is assembled here with its debug
// information (development mode, so the call stack has names); the dialog is
// worked with the server's own pointer and key events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process_spawn.h"
#include "support/x_test_desktop.h"

#include <X11/keysym.h>

namespace errordialogdesktop {

namespace fs = std::filesystem;
using testsupport::XGeometry;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

// The same ignorable error twice at one place (the call in Check), then
// another one; a program that goes on after that ends with 7.
constexpr const char* kProgram = R"(.gameversion 100
.callbacks
.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
    .function void Reset()
    .function bool IsDebugMode()
    .function bool WriteResumeComments()
    .function bool ReadResumeComments()
    .function bool GlobalSave()
    .function bool GlobalLoad()
    .function bool ExistsResumeFile(string name)
    .function bool DeleteResumeFile(string name)
    .function bool CopyResumeFile(string destination, string source)
    .function void Sleep(int milliseconds)
    .function string Output(string text)
    .function string OutputLine(string text)
    .function string Error(string text)
    .function int ErrorOkCancel(string text)
    .function string IgnorableError(string text)
.end

.function void Check()
    NewString "The same error, at the same place.\nLine two."
    CallHll system, IgnorableError, 0
    Pop
    Return
.end

.function void main()
    CallFunc Check
    CallFunc Check
    NewString "Another error."
    CallHll system, IgnorableError, 0
    Pop
    Push 7
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
)";

constexpr const char* kCaption = "Ryn3VM\xef\xbd\xb4\xef\xbe\x97\xef\xbd\xb0";  // "Ryn3VMｴﾗｰ"
constexpr const char* kCallStackTitle =
    "\xe9\x96\xa2\xe6\x95\xb0\xe5\x91\xbc\xe3\x81\xb3\xe5\x87\xba\xe3\x81\x97\xe3\x82\xb9\xe3\x82\xbf\xe3\x83"
    "\x83"
    "\xe3\x82\xaf:\n";  // "関数呼び出しスタック:\n"

// The dialog's size and its controls' places in dialog units, as the dialog
// is laid out: the test finds each control from the dialog's size.
constexpr int kDialogWidth = 263;
constexpr int kDialogHeight = 165;
struct SPlace {
    int x;
    int y;
};
constexpr SPlace kSkipTick{12, 131};
constexpr SPlace kCopyButton{134, 151};
constexpr SPlace kContinueButton{192, 151};

bool Light(const XPixel& pixel)
{
    return pixel.red > 160 && pixel.green > 160 && pixel.blue > 160;
}

// Drawn: light, with dark text and frames on it.
bool Drawn(const XGrab& grab)
{
    std::size_t dark = 0;
    std::size_t light = 0;
    for (const XPixel& pixel : grab.pixels) {
        dark += pixel.red + pixel.green + pixel.blue < 200 ? 1 : 0;
        light += Light(pixel) ? 1 : 0;
    }
    return light > grab.pixels.size() / 2 && dark > 200;
}

// The tick box drawn ticked: the theme's blue fills it (unticked, it is grey
// and white).
bool TickShown(const XGrab& grab)
{
    for (int y = 124 * grab.height / kDialogHeight; y < 138 * grab.height / kDialogHeight; ++y) {
        for (int x = 4 * grab.width / kDialogWidth; x < 18 * grab.width / kDialogWidth; ++x) {
            const XPixel pixel = grab.At(x, y);
            if (pixel.blue > 150 && pixel.blue - pixel.red > 80) {
                return true;
            }
        }
    }
    return false;
}

class ErrorDialogDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        binaries_ = VEYRA_TEST_BINARY_DIR;
        ASSERT_TRUE(fs::exists(binaries_ + "/bin/VeyraRun"));
    }

    void MakeGame()
    {
        game_ = desktop_.Folder() / "game";
        fs::create_directories(game_);
        std::ofstream(game_ / "VeyraStart.ini")
            << "GameName = \"Errors\"\nCodeName = \"code.qcf\"\n"
               "BootName = \"VeyraErrorDialogTest\"\nSaveFolder = \"SaveData\"\n";
        std::ofstream(game_ / "errors.qasm") << kProgram;
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(
            platform::RunProgramCaptured({binaries_ + "/bin/qcfasm", "-g", "-o",
                                          (game_ / "code.qcf").string(), (game_ / "errors.qasm").string()},
                                         output, exitCode));
        ASSERT_EQ(exitCode, 0) << output;
        ASSERT_TRUE(fs::exists(game_ / "code.DebugA")) << "development mode, for the call stack's names";
    }

    bool IsErrorDialog(XWindow window)
    {
        return desktop_.HasClass(window, "VeyraRun") && desktop_.IsDialog(window) &&
               desktop_.Title(window) == kCaption;
    }

    // The next error dialog other than `previous`, once drawn.
    XWindow WaitForDialog(XWindow previous, const std::string& name)
    {
        XWindow dialog = 0;
        XGrab grab;
        const bool drawn = desktop_.WaitForGrab(
            dialog, [&](XWindow w) { return w != previous && IsErrorDialog(w); }, grab, Drawn,
            std::chrono::seconds(240), engine_);
        testsupport::XTestDesktop::KeepShot(grab, name);
        return drawn ? dialog : 0;
    }

    // A click on a control of the dialog, found from the dialog's size.
    void Click(XWindow dialog, SPlace place)
    {
        XGeometry geometry;
        ASSERT_TRUE(desktop_.GetGeometry(dialog, geometry));
        ASSERT_TRUE(desktop_.MovePointer(dialog, place.x * geometry.width / kDialogWidth,
                                         place.y * geometry.height / kDialogHeight));
        desktop_.Tap(1);
    }

    // Waits until the window has left the screen.
    bool WaitGone(XWindow window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (desktop_.FindWindow([window](XWindow w) { return w == window; }) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits until the window has the keyboard.
    bool WaitFocused(XWindow window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (desktop_.HasFocus(window)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The clipboard once it holds something other than `before`.
    std::string WaitForClipboard(const std::string& before)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string text;
        while (std::chrono::steady_clock::now() < end) {
            text = desktop_.ClipboardText();
            if (!text.empty() && text != before) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    }

    testsupport::XTestDesktop desktop_;
    std::string binaries_;
    fs::path game_;
    int engine_ = 0;
};

TEST_F(ErrorDialogDesktop, ShowsTheErrorAndItsCallStackCopiesSkipsAndStops)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start() && desktop_.StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    engine_ = desktop_.Launch(desktop_.UserProgram({binaries_ + "/bin/VeyraRun"}, game_));
    ASSERT_NE(engine_, 0);

    const XWindow first = WaitForDialog(0, "error-dialog");
    ASSERT_NE(first, 0u) << "no error dialog came: " << desktop_.UserErrors();
    const XWindow game = desktop_.FindWindow(
        [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); });
    ASSERT_NE(game, 0u);
    XGeometry gamePlace;
    XGeometry dialogPlace;
    ASSERT_TRUE(desktop_.GetGeometry(game, gamePlace));
    ASSERT_TRUE(desktop_.GetGeometry(first, dialogPlace));
    // Centred on the game's window (its title bar aside).
    EXPECT_NEAR(dialogPlace.x + dialogPlace.width / 2, gamePlace.x + gamePlace.width / 2, 4);
    EXPECT_NEAR(dialogPlace.y + dialogPlace.height / 2, gamePlace.y + gamePlace.height / 2, 40);

    // The copy button: the error, two line feeds and the call stack with the
    // functions' names; the dialog stays.
    const std::string before = desktop_.ClipboardText();
    ASSERT_NO_FATAL_FAILURE(Click(first, kCopyButton));
    EXPECT_EQ(WaitForClipboard(before), std::string("The same error, at the same place.\nLine two.\n\n") +
                                            kCallStackTitle + "Check\nmain\n");
    EXPECT_NE(desktop_.FindWindow([first](XWindow w) { return w == first; }), 0u);

    // Ticked and continued: the same error at the same place is not shown
    // again; the next dialog is the other error.
    XGrab unticked;
    ASSERT_TRUE(desktop_.Grab(first, unticked));
    EXPECT_FALSE(TickShown(unticked)) << "the tick starts unticked";
    ASSERT_NO_FATAL_FAILURE(Click(first, kSkipTick));
    XWindow tickedDialog = first;
    XGrab ticked;
    const bool tickShown = desktop_.WaitForGrab(
        tickedDialog, [](XWindow) { return false; }, ticked, TickShown, std::chrono::seconds(60), engine_);
    testsupport::XTestDesktop::KeepShot(ticked, "error-dialog-ticked");
    ASSERT_TRUE(tickShown) << "the click did not tick the box";
    ASSERT_NO_FATAL_FAILURE(Click(first, kContinueButton));
    ASSERT_TRUE(WaitGone(first)) << "the continue button did not close the dialog";
    const XWindow second = WaitForDialog(first, "error-dialog-second");
    ASSERT_NE(second, 0u) << "the other error was not shown: " << desktop_.UserErrors();
    const std::string copied = desktop_.ClipboardText();
    ASSERT_NO_FATAL_FAILURE(Click(second, kCopyButton));
    EXPECT_EQ(WaitForClipboard(copied), std::string("Another error.\n\n") + kCallStackTitle + "main\n")
        << "the error ticked to be skipped came again";

    // Escape is "停止": the program goes no further (it would end with 7) and
    // the window stays until the player closes it.
    ASSERT_TRUE(WaitFocused(second)) << "the dialog does not have the keyboard";
    desktop_.PressKeys({XK_Escape});
    ASSERT_TRUE(WaitGone(second)) << "Escape did not close the dialog";
    desktop_.RequestClose(game);
    // The window asks before it closes; yes is the default. Return goes to the
    // box once the window manager has given it the keyboard: before that it
    // would reach the game's window, and the box would stay.
    XWindow confirm = 0;
    XGrab asked;
    ASSERT_TRUE(desktop_.WaitForGrab(
        confirm, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w); },
        asked, Drawn, std::chrono::seconds(120), engine_))
        << "the window does not ask before it closes";
    testsupport::XTestDesktop::KeepShot(asked, "error-dialog-quit-question");
    ASSERT_TRUE(WaitFocused(confirm)) << "the question does not get the keyboard";
    desktop_.PressKeys({XK_Return});
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(engine_, exitCode)) << "the window did not close";
    EXPECT_EQ(exitCode, 0) << "the program went on after the stop: " << desktop_.UserErrors();
}

}  // namespace errordialogdesktop
