// A desktop of the test's own for end-to-end runs of the built programs: an
// Xvfb server on a display it chose itself (so parallel tests never meet),
// optionally a window manager, and programs started on it with their output in
// files. Windows are found, grabbed and judged through X; input comes as the
// server's own pointer and key events (XTest), as a person's would.
//
// Nothing it starts can outlive it or hold the test runner's output: every
// child runs in its own process group with its standard streams on files or
// /dev/null and no other inherited descriptor, dies with the test process, and
// is stopped and reaped when the desktop goes. Every wait gives up after a
// ceiling, and sooner when the program waited on has ended.
//
// Xlib stays inside the desktop's own file: its macros (None, Bool, Status)
// would rename the names of every header and file read after it, so a test
// names windows and keys by their ids and asks the desktop for what X does.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/gpu_required.h"

struct _XDisplay;

namespace testsupport {

// X's ids of a window and of a key symbol (the values of <X11/keysym.h>'s XK_
// names, which a test may include: that header defines nothing else).
using XWindow = unsigned long;
using XKeySym = unsigned long;

struct XPixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Whether each channel of the pixel is within `tolerance` of the colour's (of
// any type with red, green and blue).
template <class Colour>
bool Near(const XPixel& pixel, const Colour& colour, int tolerance)
{
    return std::abs(pixel.red - colour.red) <= tolerance &&
           std::abs(pixel.green - colour.green) <= tolerance &&
           std::abs(pixel.blue - colour.blue) <= tolerance;
}

// What the screen shows of a window (the part on the screen), or of a box of it.
struct XGrab {
    int width = 0;
    int height = 0;
    std::vector<XPixel> pixels;
    XPixel At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A window's client area on the screen.
struct XGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A program to start on the desktop.
struct XProgram {
    std::vector<std::string> args;  // args[0]: a path or a name looked up in PATH
    std::filesystem::path folder;   // its working folder; empty: the test's
    // Set in its environment on top of the test's (DISPLAY is always the desktop's).
    std::vector<std::pair<std::string, std::string>> environment;
    // Where its standard output and error go; empty: /dev/null.
    std::filesystem::path output;
    std::filesystem::path errors;

    // Sets a variable of `environment`, replacing the value given before.
    void Set(const std::string& key, const std::string& value);
};

class XTestDesktop {
public:
    using Clock = std::chrono::steady_clock;
    using WindowMatch = std::function<bool(XWindow)>;
    using GrabCondition = std::function<bool(const XGrab&)>;

    // Makes the desktop's temporary folder; nothing runs yet.
    XTestDesktop();
    // Stops every program still running (the window manager and the server
    // last), reaps them and removes the folder.
    ~XTestDesktop();
    XTestDesktop(const XTestDesktop&) = delete;
    XTestDesktop& operator=(const XTestDesktop&) = delete;

    // Starts Xvfb with a screen of the size given and connects to it; with a
    // white desktop, a window shown before it is painted shows white. False,
    // with Unavailable() saying what is missing, when no server comes up.
    bool Start(int width = 1280, int height = 1024, bool whiteDesktop = false);
    // Openbox, up once it has named its check window.
    bool StartWindowManager();
    // What could not be started; empty when everything could.
    const std::string& Unavailable() const { return unavailable_; }

    const std::string& Name() const { return name_; }
    int ScreenWidth() const { return width_; }
    int ScreenHeight() const { return height_; }
    // A temporary folder for the test's files, removed with the desktop.
    const std::filesystem::path& Folder() const { return folder_; }
    // The environment entry that keeps leaks of the host's own libraries (D-Bus,
    // GTK and the libraries under it, Xlib) out of a child's leak report.
    std::pair<std::string, std::string> SystemLeakSuppressions() const;

    // A program as a person runs it on this desktop, in `folder`: SDL on X
    // (sound to the dummy driver), the user's documents, data, settings and
    // runtime folders inside Folder(), the host libraries' leaks left out, and
    // its standard output and error in Folder()'s "stdout.txt" and "stderr.txt".
    XProgram UserProgram(std::vector<std::string> args, const std::filesystem::path& folder) const;
    // What a program of UserProgram wrote on its standard error so far.
    std::string UserErrors() const;

    // Starts a program on the desktop; its process id, 0 when it cannot start.
    int Launch(const XProgram& program);
    // Whether a program started by Launch still runs (an ended one is reaped
    // and its exit code kept for WaitExit).
    bool Running(int pid);
    // Waits for a program to end, at most `ceiling`; then it is killed and false
    // returned. `exitCode` is its status, or 128 + the signal that ended it.
    bool WaitExit(int pid, int& exitCode, std::chrono::seconds ceiling = std::chrono::seconds(120));

    // A viewable window below the root, or inside a window manager's frame,
    // that `match` accepts; 0 when none. The topmost one wins.
    XWindow FindWindow(const WindowMatch& match);
    // Matches of the usual kinds.
    bool HasClass(XWindow window, const std::string& name);
    bool IsDialog(XWindow window);
    bool HasSize(XWindow window, int width, int height);
    // The window's title as UTF-8 (its _NET_WM_NAME, else its WM_NAME); empty when it has none.
    std::string Title(XWindow window);
    // A text property of the window (UTF8_STRING or STRING); empty when it has none.
    std::string TextProperty(XWindow window, const std::string& name);

    // The client area: below the engine's menu bar where the window has one.
    bool GetGeometry(XWindow window, XGeometry& geometry);
    // The rows of the engine's menu bar above the window's client area (0 for
    // none); pointer positions above the client area (y from -MenuBand) reach it.
    int MenuBand(XWindow window);
    // A property of 32-bit items (CARDINAL and the like) as the window has it;
    // false when it has none of that name.
    bool GetProperty32(XWindow window, const std::string& name, std::vector<unsigned long>& values);
    // The names of the atoms a property of atoms holds (_NET_WM_ALLOWED_ACTIONS
    // and the like); empty when the window has none.
    std::vector<std::string> AtomNames(XWindow window, const std::string& name);
    // What the screen shows of the window's client area.
    bool Grab(XWindow window, XGrab& grab);
    // What the screen shows of a box of it (screen pixels).
    bool GrabScreen(const XGeometry& box, XGrab& grab);

    // Grabs `window` until `condition` holds; the last grab stays in `grab`.
    // While `window` is 0 it is looked for with `match` on every step. Gives up
    // after `ceiling`, or when `program` (a pid, when given) has ended.
    bool WaitForGrab(XWindow& window, const WindowMatch& match, XGrab& grab, const GrabCondition& condition,
                     std::chrono::seconds ceiling, int program = 0);
    // Reads the window's geometry until `condition` holds; gives up as above.
    bool WaitForGeometry(XWindow window, const std::function<bool(const XGeometry&)>& condition,
                         XGeometry& geometry, std::chrono::seconds ceiling = std::chrono::seconds(30),
                         int program = 0);

    // Input as the server's own events. Positions are in the window's pixels
    // (its client area's).
    bool MovePointer(XWindow window, int x, int y);
    // The pointer put there by a program, as `xdotool mousemove` does (a
    // warp): no device moved it, so the input extension's raw motion, which
    // MovePointer's device sends, does not come.
    bool WarpPointer(XWindow window, int x, int y);
    void Button(int button, bool down);
    // Press and release with nothing between them, as a touchpad's tap comes.
    void Tap(int button);
    // What a window manager's menu does while it is open: the pointer's events
    // go to the desktop's own connection, and no other program hears them,
    // until the pointer is let go again. False when the server refuses.
    bool GrabPointer();
    void UngrabPointer();
    // Presses the keys in order and releases them in the opposite order.
    void PressKeys(const std::vector<XKeySym>& keys);

    // What a person or a pager asks of the window through the server; each
    // returns once the server has taken the request. Sizes are the client
    // area's (the engine's menu bar comes on top).
    void ResizeWindow(XWindow window, int width, int height);
    void MoveResizeWindow(XWindow window, int x, int y, int width, int height);
    // What `xdotool windowclose` does: the window goes without a close request.
    void DestroyWindow(XWindow window);
    // The maximize button's request to the window manager, as a pager or a
    // panel sends it.
    void RequestMaximize(XWindow window);
    // What a pager or a task bar asks when a person picks the window: the
    // window manager raises it and gives it the keyboard.
    void ActivateWindow(XWindow window);
    // Whether the window, or a window inside it, has the keyboard.
    bool HasFocus(XWindow window);
    // What a person's minimise button asks of the window manager.
    void MinimizeWindow(XWindow window);
    // Whether the window is mapped and shown (not minimised).
    bool IsShown(XWindow window);
    // The window the window manager has made the active one (_NET_ACTIVE_WINDOW
    // of the root); 0 for none, and without a window manager.
    XWindow ActiveWindow();
    // The window manager's windows from the bottom to the top of its stack
    // (_NET_CLIENT_LIST_STACKING); empty without a window manager.
    std::vector<XWindow> Stacking();
    // Whether `upper` lies above `lower`: in the window manager's stack, or
    // without one among the screen's top-level windows.
    bool IsAbove(XWindow upper, XWindow lower);
    // A plain window of the test's own, shown at x, y, that names `processId`
    // as its program's (_NET_WM_PID), optionally a dialog of `owner`; 0 when
    // it could not be made or shown. It goes with the desktop.
    XWindow OpenWindow(int x, int y, int width, int height, std::uint32_t processId, XWindow owner = 0);
    // The close box's request, as the window manager sends it to the window.
    void RequestClose(XWindow window);

    // The clipboard's text (UTF-8), asked of its owner as a program pasting
    // asks; empty when nobody owns the clipboard or no answer comes within
    // `ceiling`.
    std::string ClipboardText(std::chrono::seconds ceiling = std::chrono::seconds(30));
    // The window it is transient for (its owner), 0 for none.
    XWindow TransientFor(XWindow window);
    // A window manager's ping (_NET_WM_PING): true once the window's program
    // has answered it, false when no answer came within `ceiling`.
    bool Ping(XWindow window, std::chrono::seconds ceiling = std::chrono::seconds(30));

    // With VEYRA_TEST_SHOT_DIR set, the grab is kept there as NAME.png for a
    // person to look at.
    static void KeepShot(const XGrab& grab, const std::string& name);

private:
    struct SChild {
        int exitCode = -1;
        bool ended = false;
    };
    // Forks and runs the program in a process group of its own; `displayFd`,
    // when not -1, is passed on as descriptor 3.
    int Spawn(const XProgram& program, int displayFd);
    bool Fail(const std::string& what);
    void Stop(int pid);

    std::filesystem::path folder_;
    std::string unavailable_;
    std::string name_;
    int width_ = 0;
    int height_ = 0;
    int server_ = 0;
    int windowManager_ = 0;
    _XDisplay* display_ = nullptr;
    // Children started by Launch, in the order started.
    std::map<int, SChild> children_;
    std::vector<int> order_;
};

// The skip or failure for a desktop that could not start: a failure when
// VEYRA_REQUIRE_GPU=1 asks for every end-to-end run, else a skip.
#define VEYRA_NEED_DESKTOP(desktop, started)                                                                \
    do {                                                                                                    \
        if (!(started)) {                                                                                   \
            if (testsupport::GpuRequired()) {                                                               \
                FAIL() << (desktop).Unavailable()                                                           \
                       << " (installed by tools/bootstrap) is not available, although VEYRA_REQUIRE_GPU=1"; \
            }                                                                                               \
            GTEST_SKIP() << (desktop).Unavailable() << " is not available here";                            \
        }                                                                                                   \
    } while (false)

}  // namespace testsupport
