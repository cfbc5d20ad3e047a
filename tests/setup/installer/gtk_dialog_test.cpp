// One install and one uninstall through the GTK dialogs on a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_spawn.h"
#include "platform/registry_store.h"
#include "platform/setup/gtk/gtk_dialog_runner.h"
#include "setup/installer/progress_dlg.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

// An X server of this test's own on the first free display number.
class VirtualDisplay {
public:
    // On any failure the display name stays empty, which the tests check before going on. The
    // first number depends on the process id, so test processes running side by side tend to start
    // apart: id 1234 tries 114, then 121, 128 and so on below 400.
    VirtualDisplay()
    {
        if (platform::FindProgram("Xvfb").empty()) {
            return;
        }
        for (int number = 80 + getpid() % 100; number < 400 && pid_ == 0; number += 7) {
            std::string name = ":" + std::to_string(number);
            // A lock file or a socket means that the number is taken.
            if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                continue;
            }
            int pid = 0;
            if (!platform::StartProgram({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                                        &pid)) {
                return;
            }
            // StartProgram returns before the server is ready. Its socket is the sign that clients
            // can connect, and the wait for it is limited to 200 times 25 ms, or 5 seconds.
            for (int i = 0; i < 200 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                pid_ = pid;
                display_ = name;
            } else {
                // This server never opened its socket, so it is ended here and the loop tries the
                // next number. The destructor knows only the server stored in pid_.
                Stop(pid);
            }
        }
    }
    ~VirtualDisplay()
    {
        if (pid_ != 0) {
            Stop(pid_);
        }
    }
    const std::string& Display() const { return display_; }

private:
    static void Stop(int pid)
    {
        kill(pid, SIGTERM);
        int exitCode = 0;
        // Waiting after the signal collects the ended child, so no zombie process remains.
        platform::WaitProgram(pid, exitCode);
    }
    int pid_ = 0;
    std::string display_;
};

// Runs the built Installer twice as a child process, first to install and then to uninstall. Each
// run takes its answers from a script file, and the test judges only the exit code and what is
// left on disk and in the registry.
TEST(GtkDialogTest, InstallsAndUninstallsThroughTheDialogs)
{
    // Declared first, so it is destroyed last and the server outlives everything below that uses
    // it.
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb (installed by tools/bootstrap) did not start";
    Sandbox sandbox;
    sandbox.WriteMedium(setuptest::kSettings, {{"Game.exe", "game"},
                                               {"Manual.txt", "manual"},
                                               {"Uninstall", "u"},
                                               {"Data\\big.bin", std::string(3u << 20, 'z')}});
    fs::path games = sandbox.Root() / "Games";
    // The script sets the target folder and two check boxes, presses a button and then answers the
    // two boxes that follow. Its lines must keep the order in which the dialogs appear.
    Sandbox::Write(sandbox.Root() / "install.txt", "folder " + games.string() +
                                                       "\ncheck 1003 off\ncheck 1007 on\npress 1004\n"
                                                       "answer yes\nanswer ok\n");
    // The child inherits these variables, so they are set before it starts. GDK_BACKEND keeps GTK
    // on X11 even in a Wayland session, and NO_AT_BRIDGE turns off the accessibility bridge.
    setenv("DISPLAY", display.Display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    fs::current_path(sandbox.InstallSet());
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured(
        {VEYRA_SETUP_BIN_DIR "/Installer", "--respond", (sandbox.Root() / "install.txt").string()}, output,
        exitCode));
    EXPECT_EQ(exitCode, 0);
    fs::path folder = games / "Demo";
    EXPECT_EQ(Sandbox::Read(folder / "Manual.txt"), "manual");
    // The length 12 is needed because the text contains zero bytes; without it the string would
    // end after "SFSF".
    EXPECT_EQ(Sandbox::Read(folder / "InstallInfo" / "SaveFolderSetting.ini"),
              std::string("SFSF\0\0\0\0\1\0\0\0", 12));
    EXPECT_TRUE(fs::exists(sandbox.Menu() / "Corvel" / "Demo" / "Play Demo.desktop"));
    EXPECT_FALSE(fs::exists(sandbox.Desktop() / "Demo.desktop"));  // its box was unchecked

    Sandbox::Write(sandbox.Root() / "uninstall.txt", "answer yes\nanswer ok\n");
    ASSERT_TRUE(platform::RunProgramCaptured(
        {VEYRA_SETUP_BIN_DIR "/Installer", "--respond", (sandbox.Root() / "uninstall.txt").string(),
         "--uninstall", folder.string()},
        output, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(fs::exists(folder));
    // Uninstalling also removes the parents it leaves empty: the Corvel menu folder here, and the
    // registry keys up to the root below.
    EXPECT_FALSE(fs::exists(sandbox.Menu() / "Corvel"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
    unsetenv("DISPLAY");
}

// What a person sees of the GTK dialogs, looked at in this process once each is
// up: a question has the engine's own boxes' buttons (はい on the left and the
// default, いいえ on the right); the progress dialog shows the destination from
// its opening in a box that takes neither typing nor the focus, which goes to
// the file bar as the dialog asks.
struct SSeen {
    // Needed only by LookAtProgress, which ends the dialog through it; the question leaves it
    // null.
    InstallContext* context = nullptr;
    bool done = false;
    std::vector<std::string> labels;
    bool yesLeft = false;
    bool yesDefault = false;
    std::string destination;
    // The flags start at the opposite of what the test expects, so a value that was never read
    // fails the test.
    bool editable = true;
    bool focusable = true;
    bool barFocused = false;
};

// In C++20 a u8 literal consists of char8_t, which does not convert to the char strings that GTK
// and std::string use.
std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// Finds a window that is on screen by its exact title, or returns null while none is. Windows
// without a title are skipped, as comparing a null name would be invalid.
GtkWidget* ShownWindow(const std::string& title)
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* name = gtk_window_get_title(window);
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) && name != nullptr && name == title) {
            found = GTK_WIDGET(window);
        }
    }
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(windows);
    return found;
}

// A timer callback that runs inside the main loop of the open dialog. It returns G_SOURCE_CONTINUE
// to be called again until the box is up, then reads it, answers it and removes itself.
gboolean LookAtQuestion(gpointer data)
{
    auto* seen = static_cast<SSeen*>(data);
    GtkWidget* box = ShownWindow("Installer");
    if (box == nullptr || !GTK_IS_DIALOG(box)) {
        return G_SOURCE_CONTINUE;
    }
    GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
    GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    if (yes == nullptr || no == nullptr) {
        seen->done = true;
        // With a button missing the box is still answered, since ShowMessage would otherwise wait
        // for ever. The answer "no" then fails the test's check for "yes".
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
        return G_SOURCE_REMOVE;
    }
    GtkAllocation yesPlace;
    GtkAllocation noPlace;
    gtk_widget_get_allocation(yes, &yesPlace);
    gtk_widget_get_allocation(no, &noPlace);
    // Everything is read before the click below, because the click ends the dialog.
    seen->labels = {gtk_button_get_label(GTK_BUTTON(yes)), gtk_button_get_label(GTK_BUTTON(no))};
    seen->yesLeft = yesPlace.x < noPlace.x;
    seen->yesDefault = gtk_window_get_default_widget(GTK_WINDOW(box)) == yes;
    seen->done = true;
    gtk_button_clicked(GTK_BUTTON(yes));
    return G_SOURCE_REMOVE;
}

// Works like LookAtQuestion, but for the progress dialog: it waits for the window, looks for the
// text entry among its widgets and notes which widget has the focus.
gboolean LookAtProgress(gpointer data)
{
    auto* seen = static_cast<SSeen*>(data);
    GtkWidget* dialog = ShownWindow(Utf8(u8"インストール中 - Installer"));
    if (dialog == nullptr) {
        return G_SOURCE_CONTINUE;
    }
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList* item = children; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (GTK_IS_ENTRY(widget)) {
            seen->destination = gtk_entry_get_text(GTK_ENTRY(widget));
            seen->editable = gtk_editable_get_editable(GTK_EDITABLE(widget)) != FALSE;
            seen->focusable = gtk_widget_get_can_focus(widget) != FALSE;
        }
    }
    // The children list is a copy owned by the caller, while the widgets stay with their
    // container.
    g_list_free(children);
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(dialog));
    seen->barFocused = focused != nullptr && GTK_IS_PROGRESS_BAR(focused);
    seen->done = true;
    // The copy ends: the dialog closes at its next tick.
    seen->context->threadRunning = false;
    return G_SOURCE_REMOVE;
}

TEST(GtkDialogTest, QuestionsAskAsTheEnginesBoxesAndTheDestinationShowsReadOnly)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb (installed by tools/bootstrap) did not start";
    setenv("DISPLAY", display.Display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // GTK reads the display from the environment when it starts up, so the variables above must be
    // set before the runner is made.
    std::unique_ptr<DialogRunner> runner = CreateGtkDialogRunner({}, false);
    ASSERT_NE(runner, nullptr);

    SSeen question;
    // The timer is added first because ShowMessage blocks until the box is answered. The callback
    // writes into a local, which is still alive because ShowMessage has not returned.
    g_timeout_add(50, &LookAtQuestion, &question);
    MessageRequest request;
    request.caption = "Installer";
    request.text = "?";
    request.buttons = MessageButtons::YesNo;
    EXPECT_EQ(runner->ShowMessage(nullptr, request), kAnswerYes);
    ASSERT_TRUE(question.done);
    // The underscore marks the mnemonic key, so the raw labels contain "_Y" and "_N".
    EXPECT_EQ(question.labels, (std::vector<std::string>{Utf8(u8"はい(_Y)"), Utf8(u8"いいえ(_N)")}));
    EXPECT_TRUE(question.yesLeft);
    EXPECT_TRUE(question.yesDefault);

    InstallContext context;
    context.installFolder = "\\tmp\\Games\\Demo";
    // Stands for a copy in progress, so that the dialog stays open until LookAtProgress has seen
    // it.
    context.threadRunning = true;
    SSeen progress;
    progress.context = &context;
    g_timeout_add(50, &LookAtProgress, &progress);
    CProgressDlg callback(context);
    runner->RunModal(ProgressDialogTemplate(), callback, nullptr);
    ASSERT_TRUE(progress.done);
    // The context holds the folder with backslashes, and the dialog shows it as a host path.
    EXPECT_EQ(progress.destination, "/tmp/Games/Demo");
    EXPECT_FALSE(progress.editable);
    EXPECT_FALSE(progress.focusable);
    EXPECT_TRUE(progress.barFocused);
    unsetenv("DISPLAY");
}

}  // namespace
