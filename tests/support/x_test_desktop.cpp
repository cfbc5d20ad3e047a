/*
 * Runs a private X server for a test, starts programs on it, and looks at and works their windows
 * from outside as a user would. Start comes first: it opens the one display connection that the
 * window calls share, and StartWindowManager builds on it. Launch records each child, so that
 * Running, WaitExit and Stop agree on who has been reaped and with what exit code. Windows are
 * found by walking the server's tree, read through properties and screen grabs, and driven by
 * XTest input or client messages. MenuBand gives the height by which geometry, pointer and resize
 * calls allow for the engine's menu bar.
 */
#include "support/x_test_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <type_traits>

#include "platform/process_spawn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// POSIX leaves this declaration to the program. Spawn copies the list from here, and the test's
// own environment stays as it was.
extern char** environ;

namespace testsupport {

// Ids pass between the two sets of names without a cast, also by reference and inside vectors, so
// the types must be identical and not merely of the same size.
static_assert(std::is_same_v<XWindow, Window> && std::is_same_v<XKeySym, KeySym>,
              "the header's ids are Xlib's");

namespace {

// How often a wait looks again. The verdict never rests on it: a wait ends on
// what it sees, and the ceilings only bound how long a broken run takes.
constexpr auto kStep = std::chrono::milliseconds(100);

// A grab of a window that went away, or a window gone between a query and the
// next, is no failure of the test's own.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    // Xlib's default handler would end the whole test process on the first such error. With this
    // one the failing call reports through its return value, which the callers check; Xlib ignores
    // the value returned here.
    return 0;
}

// One colour channel of an image's pixels, found once per grab.
struct SChannel {
    // Once constructed, this is the mask moved down to bit 0, which is also the channel's largest
    // value.
    unsigned long mask = 0;
    int shift = 0;
    // A mask of 0xFF0000 ends as mask 0xFF and shift 16.
    explicit SChannel(unsigned long m) : mask(m)
    {
        // The test for zero keeps an empty mask from looping forever, as it has no set bit to stop
        // at.
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
    }
    std::uint8_t Of(unsigned long pixel) const
    {
        // Scales the channel to 0..255 whatever its width: with a five-bit mask of 0x1F, 31 gives
        // 255 and 16 gives 131. An empty mask divides by 1 and gives 0.
        return static_cast<std::uint8_t>(((pixel >> shift) & mask) * 255 / (mask != 0 ? mask : 1));
    }
};

// Folds a wait status into one number the way shells do: a normal exit keeps its code, and a death
// by signal gives 128 plus the signal, so SIGKILL (9) reads as 137.
int ExitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void PutBigEndian(std::string& out, std::uint32_t value)
{
    // Highest byte first, as PNG stores its integers: 258 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Appends one PNG chunk: length, type, data, checksum. The type must have at least four
// characters, since exactly four are taken.
void PutChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers type and data together.
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                       static_cast<uInt>(typed.size()))));
}

}  // namespace

XTestDesktop::XTestDesktop()
{
    // The process id keeps tests running side by side apart, and the random number guards against
    // files left by an earlier process with the same id.
    folder_ = std::filesystem::temp_directory_path() /
              ("veyra-desktop-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_ / "runtime");
    // The XDG rules ask for a runtime folder that its owner alone can enter, and UserProgram hands
    // this one out as XDG_RUNTIME_DIR.
    std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
}

XTestDesktop::~XTestDesktop()
{
    // Newest first, so a program goes before those it may have been started to work with. Children
    // already seen to end are passed over by Stop.
    for (auto pid = order_.rbegin(); pid != order_.rend(); ++pid) {
        Stop(*pid);
    }
    // The connection is closed while the server still runs: Xlib treats a server that vanishes
    // under an open connection as fatal and exits the process.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    // Both ids are 0 when the program did not start, and Stop returns at once for that.
    Stop(windowManager_);
    Stop(server_);
    // The overload with an error code is used so that a file that cannot be removed does not throw
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Notes what the desktop lacks and returns false, so a start-up step can leave with one return
// statement.
bool XTestDesktop::Fail(const std::string& what)
{
    unavailable_ = what;
    return false;
}

// Starts a program in a process group of its own and returns its id, or 0 when there are no
// arguments, the program is not found or the fork fails. Trouble after the fork shows up later as
// exit code 127. A displayFd of 0 or more reaches the child as descriptor 3; -1 passes none.
int XTestDesktop::Spawn(const XProgram& program, int displayFd)
{
    if (program.args.empty()) {
        return 0;
    }
    // The search happens here because execve takes a path and does not look through PATH.
    const std::string path = platform::FindProgram(program.args[0]);
    if (path.empty()) {
        return 0;
    }
    // Everything the child needs is made before the fork: between fork and
    // exec only calls that are safe in a copy of a threaded process are made.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        // Inherited entries that are about to be set again are dropped: with two entries for one
        // key, getenv commonly finds the first, which would be the old value.
        const bool replaced =
            key == "DISPLAY" || std::any_of(program.environment.begin(), program.environment.end(),
                                            [&key](const auto& pair) { return pair.first == key; });
        if (!replaced) {
            environment.push_back(text);
        }
    }
    // The name is still empty while the X server itself is being started, so the server gets no
    // DISPLAY at all, not even the one of the session the test runs in.
    if (!name_.empty()) {
        environment.push_back("DISPLAY=" + name_);
    }
    for (const auto& [key, value] : program.environment) {
        environment.push_back(key + "=" + value);
    }
    // The pointers lead into the strings of `environment`, so that vector must not change from
    // here until execve. The same holds for `args` and `argv` below.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // A copy, because execve wants writable character pointers and the program description is
    // const.
    std::vector<std::string> args = program.args;
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string output = program.output.empty() ? "/dev/null" : program.output.string();
    const std::string errors = program.errors.empty() ? "/dev/null" : program.errors.string();
    const std::string folder = program.folder.string();
    // Read before the fork, so the child can compare it with its parent's id.
    const pid_t parent = getpid();

    const pid_t child = fork();
    if (child < 0) {
        return 0;
    }
    if (child == 0) {
        // With a group of its own, the child and whatever it starts can be signalled together
        // through the negative process id, without touching the test.
        setpgid(0, 0);
        // The test process may be killed (a ctest timeout): its children go with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come. The child then
        // already has another parent, and it leaves by itself.
        if (getppid() != parent) {
            _exit(127);
        }
        const int in = open("/dev/null", O_RDONLY);
        // The output file is emptied at each start, but the errors file below is only added to, so
        // the messages of several runs with one path pile up. Appending also lets both streams
        // share one file without writing over each other.
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0 || err < 0) {
            _exit(127);
        }
        // The pipe was made close-on-exec, but a copy made by dup2 does not inherit that flag, so
        // the child can still write to it after execve.
        if (displayFd >= 0 && dup2(displayFd, 3) < 0) {
            _exit(127);
        }
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        // Nothing else of the test's reaches the child: above all not the
        // pipe the test runner reads the test's output from.
        closefrom(displayFd >= 0 ? 4 : 3);
        // Changed only after the files are open, so relative output paths are taken from the
        // test's working folder and not from the program's.
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        execve(path.c_str(), argv.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and the buffered output
        // that the child copied from the test, which would otherwise run or appear twice.
        _exit(127);
    }
    // Either side may run first: the group is set from both.
    setpgid(child, child);
    return child;
}

// Starts the server with one 24-bit screen of the given size and connects to it. On false, the
// missing piece has been noted by Fail, and the destructor clears away whatever did start.
bool XTestDesktop::Start(int width, int height, bool whiteDesktop)
{
    if (platform::FindProgram("Xvfb").empty()) {
        return Fail("Xvfb");
    }
    // Kept as the bounds to which GrabScreen clips.
    width_ = width;
    height_ = height;
    // The server picks a free display itself and writes its number once it
    // listens: tests starting servers side by side never take the same one.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return Fail("a pipe for Xvfb");
    }
    XProgram server;
    // The 3 after -displayfd is the descriptor number at which Spawn places the pipe's writing
    // end.
    server.args = {"Xvfb", "-displayfd", "3", "-nolisten",
                   "tcp",  "-screen",    "0", std::to_string(width) + "x" + std::to_string(height) + "x24"};
    server.errors = folder_ / "xvfb.log";
    server_ = Spawn(server, fds[1]);
    // The test must give up its own writing end: while it held one, a server that died would not
    // show as end of file, and the loop below would wait out its whole ceiling.
    close(fds[1]);
    if (server_ == 0) {
        close(fds[0]);
        return Fail("Xvfb");
    }
    std::string number;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!ended && Clock::now() < end) {
        pollfd poller{fds[0], POLLIN, 0};
        // Waiting in slices of 100 ms keeps the ceiling in force while the server is silent. A
        // timeout and an interrupted poll both just look again.
        if (poll(&poller, 1, 100) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got <= 0) {
            // The server ended before it named its display.
            ended = got == 0 || errno != EINTR;
            continue;
        }
        // The number may come in pieces, such as "1" and then "2\n", so the newline is what tells
        // a whole number from a part of one.
        number.append(buffer, static_cast<std::size_t>(got));
        ended = number.find('\n') != std::string::npos;
    }
    close(fds[0]);
    // Digits without a newline are refused too, since they could name the wrong display.
    if (number.empty() || number.find('\n') == std::string::npos) {
        return Fail("Xvfb (it named no display)");
    }
    // An answer of "7\n" gives the name ":7", which Spawn passes to every later child as DISPLAY.
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        return Fail("a connection to Xvfb on " + name_);
    }
    // The handler holds for the whole process and not just for this connection.
    XSetErrorHandler(IgnoreXErrors);
    if (whiteDesktop) {
        // Setting the background does not repaint what is already on the screen; the clear that
        // follows does, and the sync waits until the server has carried out both.
        XSetWindowBackground(display_, DefaultRootWindow(display_),
                             WhitePixel(display_, DefaultScreen(display_)));
        XClearWindow(display_, DefaultRootWindow(display_));
        XSync(display_, False);
    }
    return true;
}

// Starts openbox and waits until it has announced itself, since requests sent to the root window
// earlier would have no one to act on them. Start must have succeeded before.
bool XTestDesktop::StartWindowManager()
{
    if (display_ == nullptr) {
        return Fail("an X server for the window manager");
    }
    if (platform::FindProgram("openbox").empty()) {
        return Fail("openbox");
    }
    XProgram manager;
    manager.args = {"openbox", "--sm-disable"};
    // A configuration folder inside the test's own keeps the personal openbox settings of whoever
    // runs the test from changing how windows behave.
    manager.environment = {{"XDG_CONFIG_HOME", (folder_ / "config").string()}};
    manager.errors = folder_ / "openbox.log";
    windowManager_ = Spawn(manager, -1);
    if (windowManager_ == 0) {
        return Fail("openbox");
    }
    // A window manager following the EWMH standard sets this root property to the id of a window
    // of its own, so its presence shows that the manager is running.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Success alone proves nothing: a property that does not exist also gives Success, with a
        // count of 0.
        const bool up = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                        count == 1;
        if (data != nullptr) {
            XFree(data);
        }
        if (up) {
            return true;
        }
        int status = 0;
        if (waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
            // waitpid has just reaped the process, so its id may be given to another one. Clearing
            // it keeps the destructor from signalling a stranger.
            windowManager_ = 0;
            return Fail("openbox (it ended at its start)");
        }
        std::this_thread::sleep_for(kStep);
    }
    return Fail("openbox (it did not come up)");
}

// Gives the environment entry that points the leak sanitizer at a list of system libraries whose
// leaks do not count against the program under test. The list is written on the first call and
// reused after that.
std::pair<std::string, std::string> XTestDesktop::SystemLeakSuppressions() const
{
    const std::filesystem::path file = folder_ / "lsan.supp";
    if (!std::filesystem::exists(file)) {
        std::ofstream(file) << "leak:libdbus-1.so\nleak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\n"
                               "leak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\nleak:libpango\n"
                               "leak:libcairo\nleak:libharfbuzz\nleak:libatk\nleak:libX11\nleak:libpixman\n"
                               "leak:libgdk_pixbuf\nleak:libepoxy\nleak:libgtk\n";
    }
    return {"LSAN_OPTIONS", "suppressions=" + file.string()};
}

// Replaces the value of a key already there and otherwise appends, so a test can change one of
// UserProgram's defaults without leaving two entries for the same key.
void XProgram::Set(const std::string& key, const std::string& value)
{
    for (auto& [name, old] : environment) {
        if (name == key) {
            old = value;
            return;
        }
    }
    environment.emplace_back(key, value);
}

// Describes a program that keeps its documents, data and settings inside the test's folder instead
// of the user's home. Programs made here share their output files unless the test sets others, so
// a second launch empties the first one's stdout.txt.
XProgram XTestDesktop::UserProgram(std::vector<std::string> args, const std::filesystem::path& folder) const
{
    XProgram program;
    program.args = std::move(args);
    program.folder = folder;
    // The x11 driver makes SDL open its windows on the test's server, and the dummy audio driver
    // lets it run on a machine without a sound device.
    program.environment = {{"SDL_VIDEODRIVER", "x11"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"XDG_DOCUMENTS_DIR", (folder_ / "documents").string()},
                           {"XDG_DATA_HOME", (folder_ / "data").string()},
                           {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                           {"XDG_RUNTIME_DIR", (folder_ / "runtime").string()},
                           SystemLeakSuppressions()};
    program.output = folder_ / "stdout.txt";
    program.errors = folder_ / "stderr.txt";
    return program;
}

// Returns what programs from UserProgram have written to their error stream so far, over all
// launches. It is empty when none has been started, as the file is then missing.
std::string XTestDesktop::UserErrors() const
{
    std::ifstream in(folder_ / "stderr.txt");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a program and keeps a record of it for Running, WaitExit and the destructor. The result
// is 0 when it could not be started, and then nothing is recorded.
int XTestDesktop::Launch(const XProgram& program)
{
    const int pid = Spawn(program, -1);
    if (pid > 0) {
        // Assigned rather than inserted, so a process id that the system hands out again starts
        // with a fresh record.
        children_[pid] = SChild{};
        order_.push_back(pid);
    }
    return pid;
}

// Tells whether a launched program is still alive and, on the call that first sees it gone, reaps
// it and stores its exit code. An id that did not come from Launch counts as not running.
bool XTestDesktop::Running(int pid)
{
    const auto child = children_.find(pid);
    if (child == children_.end()) {
        return false;
    }
    // An ended child has been reaped already, so waiting again would fail and its id may belong to
    // another process by now. The record answers instead.
    if (child->second.ended) {
        return false;
    }
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    child->second.ended = true;
    // A wait that failed leaves no status to read, so -1 stands for an unknown exit code.
    child->second.exitCode = result == pid ? ExitCodeOf(status) : -1;
    // Whatever it left running in its group goes with it.
    kill(-pid, SIGKILL);
    return false;
}

// Returns true and sets exitCode only when the program ended by itself. One still running at the
// ceiling is stopped and gives false, as does an unknown id, and exitCode is then left as it was.
bool XTestDesktop::WaitExit(int pid, int& exitCode, std::chrono::seconds ceiling)
{
    const Clock::time_point end = Clock::now() + ceiling;
    // Running comes first in the condition, so a program that ended during the last sleep is still
    // noticed and recorded after the ceiling has passed.
    while (Running(pid) && Clock::now() < end) {
        std::this_thread::sleep_for(kStep);
    }
    const auto child = children_.find(pid);
    if (child == children_.end()) {
        return false;
    }
    if (!child->second.ended) {
        Stop(pid);
        return false;
    }
    exitCode = child->second.exitCode;
    return true;
}

// Ends a process and its whole group and reaps the process. It also serves the window manager and
// the server, which have no record in `children_`, so the record is optional here.
void XTestDesktop::Stop(int pid)
{
    if (pid <= 0) {
        return;
    }
    const auto child = children_.find(pid);
    // The id has been reaped and may have been given to another process, so it must not be
    // signalled.
    if (child != children_.end() && child->second.ended) {
        return;
    }
    // Asked first, so a program under the sanitizers can end as it should;
    // then the whole group is killed.
    kill(-pid, SIGTERM);
    int status = 0;
    pid_t result = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    do {
        // Polled without blocking, so a program that ignores SIGTERM costs ten seconds at most
        // before it is killed.
        result = waitpid(pid, &status, WNOHANG);
        if (result == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } while ((result == 0 || (result < 0 && errno == EINTR)) && Clock::now() < end);
    // Sent even when the process ended on request, because others in its group may have outlived
    // it.
    kill(-pid, SIGKILL);
    // Still not reaped after ten seconds. SIGKILL cannot be ignored, so a blocking wait is now in
    // order, and it keeps a zombie from staying behind.
    if (result == 0) {
        do {
            result = waitpid(pid, &status, 0);
        } while (result < 0 && errno == EINTR);
    }
    if (child != children_.end()) {
        child->second.ended = true;
        child->second.exitCode = result == pid ? ExitCodeOf(status) : -1;
    }
}

// Returns the topmost visible window that `match` accepts, or 0. It looks at the root's children
// and up to two levels below them, and a window is tested before the windows inside it.
XWindow XTestDesktop::FindWindow(const WindowMatch& match)
{
    if (display_ == nullptr) {
        return 0;
    }
    std::function<Window(Window, int)> search = [&](Window parent, int depth) -> Window {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) {
            return 0;
        }
        Window found = 0;
        // XQueryTree lists children from bottom to top, so counting down meets the topmost first.
        // With a count of 3 the indexes are 2, 1, 0; with 0 the body does not run and the unsigned
        // index is not used.
        for (unsigned int i = count; i-- > 0 && found == 0;) {
            XWindowAttributes attributes;
            // Hidden windows are skipped along with all they contain. The attribute call also
            // fails for a window that went away after the query, which is skipped in the same way.
            if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            if (match(children[i])) {
                found = children[i];
            } else if (depth < 2) {
                // A window manager's frame holds the client window.
                found = search(children[i], depth + 1);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    };
    return search(DefaultRootWindow(display_), 0);
}

// Prefers the UTF-8 title of the newer standard and falls back to the older WM_NAME when that is
// missing or empty.
std::string XTestDesktop::Title(XWindow window)
{
    std::string title = TextProperty(window, "_NET_WM_NAME");
    return title.empty() ? TextProperty(window, "WM_NAME") : title;
}

std::string XTestDesktop::TextProperty(XWindow window, const std::string& name)
{
    if (display_ == nullptr) {
        return {};
    }
    const Atom property = XInternAtom(display_, name.c_str(), False);
    const Atom utf8String = XInternAtom(display_, "UTF8_STRING", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // The length limit counts 32-bit units, so up to 16384 bytes of text are read and anything
    // beyond is cut off.
    if (XGetWindowProperty(display_, window, property, 0, 4096, False, AnyPropertyType, &actual, &format,
                           &count, &left, &data) != Success ||
        data == nullptr) {
        return {};
    }
    std::string text;
    // Other text encodings give an empty string rather than bytes that would be misread. Plain
    // STRING text comes back as its raw bytes, without conversion to UTF-8.
    if ((actual == utf8String || actual == XA_STRING) && format == 8) {
        text.assign(reinterpret_cast<char*>(data), count);
    }
    XFree(data);
    return text;
}

// Reads a property made of 32-bit items and returns false when it is missing or of another format.
// The limit of 1 << 17 is 131072 items, while a 256 x 256 icon with its width and height takes
// 65538.
bool XTestDesktop::GetProperty32(XWindow window, const std::string& name, std::vector<unsigned long>& values)
{
    values.clear();
    if (display_ == nullptr) {
        return false;
    }
    // True asks for the atom only if it exists already. If no one has ever named it, no window can
    // carry the property.
    const Atom property = XInternAtom(display_, name.c_str(), True);
    if (property == 0) {
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Xlib hands 32-bit items as longs; a 256 x 256 icon is the largest asked for.
    if (XGetWindowProperty(display_, window, property, 0, 1 << 17, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
        return false;
    }
    const bool found = data != nullptr && format == 32;
    if (found) {
        // Where a long has 64 bits, each item fills eight bytes of this buffer, so it must be
        // walked as longs and not as 32-bit integers.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// Compares the name, ignoring case, with both halves of the window's WM_CLASS; either one matching
// is enough.
bool XTestDesktop::HasClass(XWindow window, const std::string& name)
{
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) {
        return false;
    }
    const auto same = [&name](const char* text) {
        if (text == nullptr || std::strlen(text) != name.size()) {
            return false;
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            // tolower is undefined for negative values, which a plain char holding a non-ASCII
            // byte may have, hence the casts.
            if (std::tolower(static_cast<unsigned char>(text[i])) !=
                std::tolower(static_cast<unsigned char>(name[i]))) {
                return false;
            }
        }
        return true;
    };
    const bool result = same(hint.res_name) || same(hint.res_class);
    // Xlib allocates the two strings separately, so each needs its own XFree.
    if (hint.res_name != nullptr) {
        XFree(hint.res_name);
    }
    if (hint.res_class != nullptr) {
        XFree(hint.res_class);
    }
    return result;
}

// Only the first listed window type is read. A program may list several in order of preference,
// and one naming the dialog type second is not taken for a dialog.
bool XTestDesktop::IsDialog(XWindow window)
{
    const Atom typeAtom = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialogAtom = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool dialog = false;
    if (XGetWindowProperty(display_, window, typeAtom, 0, 1, False, XA_ATOM, &type, &format, &items, &after,
                           &data) == Success &&
        items == 1 && data != nullptr) {
        dialog = *reinterpret_cast<Atom*>(data) == dialogAtom;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return dialog;
}

// Compares the size of the whole X window, menu bar included, unlike GetGeometry, which leaves the
// bar out.
bool XTestDesktop::HasSize(XWindow window, int width, int height)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.width == width &&
           attributes.height == height;
}

// Gives the client area in screen coordinates. The values in `geometry` count only when the result
// is true.
bool XTestDesktop::GetGeometry(XWindow window, XGeometry& geometry)
{
    XWindowAttributes attributes;
    if (display_ == nullptr || window == 0 || XGetWindowAttributes(display_, window, &attributes) == 0) {
        return false;
    }
    Window child = 0;
    // The position in the attributes is relative to the parent, which is a frame when a window
    // manager runs, so the window's corner is translated to the root instead.
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &geometry.x, &geometry.y,
                               &child)) {
        return false;
    }
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    // The engine's menu bar lies above its client area, inside the X window.
    const int band = std::min(MenuBand(window), geometry.height);
    // A window at y 100 with height 740 and a 20-pixel bar gives y 120 and height 720. The cap on
    // the band keeps the height from going below 0.
    geometry.y += band;
    geometry.height -= band;
    return true;
}

// Reads the height of the menu bar that the engine publishes on its window. Windows without the
// property give 0, so the calls that add the band work unchanged for those of other toolkits.
int XTestDesktop::MenuBand(XWindow window)
{
    if (display_ == nullptr || window == 0) {
        return 0;
    }
    const Atom property = XInternAtom(display_, "_VEYRA_MENU_BAR_HEIGHT", True);
    if (property == 0) {
        return 0;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int band = 0;
    if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && items == 1) {
        band = static_cast<int>(*reinterpret_cast<long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return std::max(0, band);
}

// Takes the window's client area as it appears on the screen, so anything lying over it is in the
// picture too.
bool XTestDesktop::Grab(XWindow window, XGrab& grab)
{
    XGeometry geometry;
    if (!GetGeometry(window, geometry)) {
        return false;
    }
    return GrabScreen(geometry, grab);
}

// Copies a part of the screen into 8-bit colours. The area is clipped to the screen first, because
// the server refuses one that reaches outside the root, so the grab may be smaller than asked for.
bool XTestDesktop::GrabScreen(const XGeometry& geometry, XGrab& grab)
{
    if (display_ == nullptr) {
        return false;
    }
    // An area at x -10 with width 100 runs from 0 to 90: the grab is 90 wide, and its column 0 is
    // the screen's left edge, not the area's.
    const int left = std::max(0, geometry.x);
    const int top = std::max(0, geometry.y);
    const int right = std::min(width_, geometry.x + geometry.width);
    const int bottom = std::min(height_, geometry.y + geometry.height);
    if (right <= left || bottom <= top) {
        return false;
    }
    // Through the root: what the screen shows, as a person sees it.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, right - left, bottom - top,
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    grab.width = right - left;
    grab.height = bottom - top;
    grab.pixels.resize(static_cast<std::size_t>(grab.width) * grab.height);
    const SChannel red(image->red_mask);
    const SChannel green(image->green_mask);
    const SChannel blue(image->blue_mask);
    // The usual 32-bit pixels in this machine's byte order are read straight:
    // a grab of a whole screen pixel by pixel through Xlib would take much of
    // the machine from the program under test.
    const bool direct = image->bits_per_pixel == 32 &&
                        (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
    for (int y = 0; y < grab.height; ++y) {
        // Rows may be padded, so each starts at a multiple of bytes_per_line and not of the width.
        const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
        for (int x = 0; x < grab.width; ++x) {
            unsigned long pixel = 0;
            if (direct) {
                std::uint32_t value = 0;
                // Copied rather than read through a cast pointer, which would break the aliasing
                // rules and could be misaligned.
                std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
                pixel = value;
            } else {
                pixel = XGetPixel(image, x, y);
            }
            grab.pixels[static_cast<std::size_t>(y) * grab.width + x] = {red.Of(pixel), green.Of(pixel),
                                                                         blue.Of(pixel)};
        }
    }
    // This frees the pixel data as well as the image structure.
    XDestroyImage(image);
    return true;
}

// Grabs again and again until `condition` accepts a picture. A `window` of 0 is looked up with
// `match` on each pass, and the one found is handed back and kept from then on. On false, `grab`
// holds the last picture taken, if there was one.
bool XTestDesktop::WaitForGrab(XWindow& window, const WindowMatch& match, XGrab& grab,
                               const GrabCondition& condition, std::chrono::seconds ceiling, int program)
{
    const Clock::time_point end = Clock::now() + ceiling;
    while (Clock::now() < end) {
        if (window == 0) {
            window = FindWindow(match);
        }
        if (window != 0 && Grab(window, grab) && condition(grab)) {
            return true;
        }
        // Ends the wait early when the watched program is gone, as nothing more will appear; 0
        // means there is none to watch. It is checked after the grab, so a fitting picture counts
        // even if the program has just ended.
        if (program != 0 && !Running(program)) {
            return false;
        }
        std::this_thread::sleep_for(kStep);
    }
    return false;
}

// Works as WaitForGrab does, for a known window's place and size. After a timeout `geometry` may
// hold a reading that the condition refused.
bool XTestDesktop::WaitForGeometry(XWindow window, const std::function<bool(const XGeometry&)>& condition,
                                   XGeometry& geometry, std::chrono::seconds ceiling, int program)
{
    const Clock::time_point end = Clock::now() + ceiling;
    while (Clock::now() < end) {
        if (GetGeometry(window, geometry) && condition(geometry)) {
            return true;
        }
        if (program != 0 && !Running(program)) {
            return false;
        }
        std::this_thread::sleep_for(kStep);
    }
    return false;
}

// Moves the pointer to a point of the client area through XTest, which the server treats as
// movement of a real device. It returns false when the window cannot be placed on the screen.
bool XTestDesktop::MovePointer(XWindow window, int x, int y)
{
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y + MenuBand(window), &rootX,
                               &rootY, &child)) {
        return false;
    }
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XSync(display_, False);
    return true;
}

// Sets the pointer with a plain X request instead of XTest and lets the server work out the
// window's position. True means that the request was sent, not that the window exists.
bool XTestDesktop::WarpPointer(XWindow window, int x, int y)
{
    if (display_ == nullptr) {
        return false;
    }
    XWarpPointer(display_, 0, window, 0, 0, 0, 0, x, y + MenuBand(window));
    XSync(display_, False);
    return true;
}

// Presses or releases one button. A button pressed here stays down until a second call lets it go,
// which is how a drag is made around MovePointer.
void XTestDesktop::Button(int button, bool down)
{
    XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), down ? True : False, CurrentTime);
    XSync(display_, False);
}

// Sends press and release together. X reports wheel steps as buttons 4 and 5, so a tap of one of
// these is one step of the wheel.
void XTestDesktop::Tap(int button)
{
    XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), True, CurrentTime);
    XTestFakeButtonEvent(display_, static_cast<unsigned int>(button), False, CurrentTime);
    XSync(display_, False);
}

// Takes the pointer for the test's own connection, so other programs get no pointer events until
// UngrabPointer. It returns false when another client already holds the pointer.
bool XTestDesktop::GrabPointer()
{
    if (display_ == nullptr) {
        return false;
    }
    const int status = XGrabPointer(display_, DefaultRootWindow(display_), False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
}

void XTestDesktop::UngrabPointer()
{
    if (display_ != nullptr) {
        XUngrabPointer(display_, CurrentTime);
        XSync(display_, False);
    }
}

// Presses the keys in order and lets them go in reverse, so Control and S give Control down, S
// down, S up, Control up. Only the physical key is looked up: a symbol that needs Shift must have
// Shift listed before it.
void XTestDesktop::PressKeys(const std::vector<XKeySym>& keys)
{
    for (const XKeySym key : keys) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        XSync(display_, False);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        XSync(display_, False);
    }
}

// Asks for a client area of the given size. A window manager may carry this out later or adjust
// it, so a test that depends on the result should wait with WaitForGeometry.
void XTestDesktop::ResizeWindow(XWindow window, int width, int height)
{
    if (display_ != nullptr) {
        // The client area takes the size: the engine's menu bar comes on top.
        height += MenuBand(window);
        XResizeWindow(display_, window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        XSync(display_, False);
    }
}

// Here x and y place the whole X window, while the size is that of the client area. With a
// 20-pixel bar and no frame, a y of 100 makes GetGeometry report 120.
void XTestDesktop::MoveResizeWindow(XWindow window, int x, int y, int width, int height)
{
    if (display_ != nullptr) {
        height += MenuBand(window);
        XMoveResizeWindow(display_, window, x, y, static_cast<unsigned int>(width),
                          static_cast<unsigned int>(height));
        XSync(display_, False);
    }
}

// Removes the window at the server without asking its program, unlike RequestClose.
void XTestDesktop::DestroyWindow(XWindow window)
{
    if (display_ != nullptr) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }
}

// Asks the window manager to maximize the window in both directions. Without a manager the message
// has no one to act on it.
void XTestDesktop::RequestMaximize(XWindow window)
{
    if (display_ == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;  // from an application
    // Sent to the root with these masks, the event reaches the client that manages top-level
    // windows, which is how EWMH wants such requests delivered.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

void XTestDesktop::ActivateWindow(XWindow window)
{
    if (display_ == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Managers may refuse an application that asks for the focus, to keep it from being stolen. A
    // pager speaks for the user, so its request is normally granted.
    event.xclient.data.l[0] = 2;  // from a pager
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

// Tells whether the keyboard focus is on the window or on one inside it, by climbing from the
// focused window towards the root for at most eight windows.
bool XTestDesktop::HasFocus(XWindow window)
{
    if (display_ == nullptr) {
        return false;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // A toolkit may give the keyboard to a window inside its own (GTK does).
    for (int depth = 0; depth < 8 && focus != 0 && focus != PointerRoot; ++depth) {
        if (focus == window) {
            return true;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, focus, &root, &parent, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        // The top-level window has been compared already, and above it there is only the root, so
        // the focus lies elsewhere.
        if (parent == root) {
            return false;
        }
        focus = parent;
    }
    return false;
}

// The request goes through the window manager, so it needs one running, and the window may still
// be visible for a moment after the return.
void XTestDesktop::MinimizeWindow(XWindow window)
{
    if (display_ == nullptr) {
        return;
    }
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XSync(display_, False);
}

// Viewable means that the window and all its ancestors are mapped. One covered by others still
// counts as shown, but one inside a hidden frame does not.
bool XTestDesktop::IsShown(XWindow window)
{
    XWindowAttributes attributes;
    return display_ != nullptr && XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Reads a property that lists atoms, such as a window's states, and returns their names in the
// same order. A missing property gives an empty list.
std::vector<std::string> XTestDesktop::AtomNames(XWindow window, const std::string& name)
{
    std::vector<unsigned long> atoms;
    std::vector<std::string> names;
    if (!GetProperty32(window, name, atoms)) {
        return names;
    }
    for (const unsigned long atom : atoms) {
        char* text = XGetAtomName(display_, static_cast<Atom>(atom));
        if (text != nullptr) {
            names.emplace_back(text);
            XFree(text);
        }
    }
    return names;
}

// Returns the window that the window manager names as active, or 0 when no manager has set the
// property or no window is active.
XWindow XTestDesktop::ActiveWindow()
{
    std::vector<unsigned long> values;
    if (display_ == nullptr || !GetProperty32(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", values) ||
        values.size() != 1) {
        return 0;
    }
    return values[0];
}

// The managed windows from bottom to top, as the window manager lists them; empty when there is
// none.
std::vector<XWindow> XTestDesktop::Stacking()
{
    std::vector<unsigned long> values;
    if (display_ == nullptr ||
        !GetProperty32(DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", values)) {
        return {};
    }
    return std::vector<XWindow>(values.begin(), values.end());
}

// Tells whether one window is stacked higher than another. Both must be in the list, so a window
// unknown to the manager gives false, and so does a window compared with itself.
bool XTestDesktop::IsAbove(XWindow upper, XWindow lower)
{
    std::vector<XWindow> stack = Stacking();
    if (stack.empty() && display_ != nullptr) {
        // No window manager: the root's children, bottom first.
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
            stack.assign(children, children + count);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    const auto up = std::find(stack.begin(), stack.end(), upper);
    const auto low = std::find(stack.begin(), stack.end(), lower);
    // The list runs from bottom to top, so the later position is the higher window.
    return up != stack.end() && low != stack.end() && up > low;
}

// Opens a plain white window from the test's own connection and returns it once it is visible, or
// 0 after 30 seconds. `processId` is what the window claims as its process, and an `owner` other
// than 0 makes it a transient of that window.
XWindow XTestDesktop::OpenWindow(int x, int y, int width, int height, std::uint32_t processId, XWindow owner)
{
    if (display_ == nullptr) {
        return 0;
    }
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, BlackPixel(display_, DefaultScreen(display_)),
                            WhitePixel(display_, DefaultScreen(display_)));
    if (window == 0) {
        return 0;
    }
    // Xlib reads 32-bit items from an array of longs, so the address of the 32-bit parameter
    // itself would make it read past the end where longs are wider.
    const long pid = processId;
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // Set before the window is mapped, because a window manager looks at the hint when it takes
    // the window on.
    if (owner != 0) {
        XSetTransientForHint(display_, window, owner);
    }
    // A window manager still starting may lose the request: it is asked again.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // `again` starts at the present, so the first pass maps the window at once. After that the
    // window is looked at every 20 ms and the request repeated once a second.
    for (auto again = Clock::now(); !IsShown(window);
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (Clock::now() > deadline) {
            return 0;
        }
        if (Clock::now() >= again) {
            XMapWindow(display_, window);
            XSync(display_, False);
            again = Clock::now() + std::chrono::seconds(1);
        }
    }
    return window;
}

// Asks the program to close its window, as a click on the frame's close button does. The program
// decides what follows and may keep the window open.
void XTestDesktop::RequestClose(XWindow window)
{
    if (display_ == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, so this works
    // without a window manager.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

// Fetches the clipboard as UTF-8 text. X keeps no copy of its own: the owner is asked to write the
// text into a property on a window of ours and then to send a notice. No owner, a refusal or no
// answer in time gives an empty string.
std::string XTestDesktop::ClipboardText(std::chrono::seconds ceiling)
{
    if (display_ == nullptr) {
        return {};
    }
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    if (XGetSelectionOwner(display_, clipboard) == 0) {
        return {};
    }
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "VEYRA_TEST_PASTE", False);
    // Needed just as an address for the answer; it is not mapped, so it does not show up in grabs.
    const Window requestor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display_, clipboard, utf8, property, requestor, CurrentTime);
    // The loop waits on the socket, so the request has to leave Xlib's buffer first.
    XFlush(display_);
    std::string text;
    const auto end = Clock::now() + ceiling;
    bool answered = false;
    while (!answered && Clock::now() < end) {
        XEvent event;
        if (XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &event) == 0) {
            // Sleeps until the server sends something, for 100 ms at most, so the ceiling is
            // checked even when the owner stays silent.
            pollfd wait{ConnectionNumber(display_), POLLIN, 0};
            poll(&wait, 1, 100);
            continue;
        }
        answered = true;
        // An answer without a property means that the owner cannot supply UTF-8 text.
        if (event.xselection.property == 0) {
            break;
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reads up to 4 MiB and deletes the property. An owner that offers a large text in pieces
        // first answers with a 32-bit INCR property, which the format test turns into an empty
        // result.
        if (XGetWindowProperty(display_, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr && format == 8) {
            text.assign(reinterpret_cast<const char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
    }
    XDestroyWindow(display_, requestor);
    XSync(display_, False);
    return text;
}

// Returns the window that this one declares itself transient for, as a dialog does with its main
// window, or 0 when it declares none.
XWindow XTestDesktop::TransientFor(XWindow window)
{
    Window owner = 0;
    if (display_ == nullptr || window == 0 || XGetTransientForHint(display_, window, &owner) == 0) {
        return 0;
    }
    return owner;
}

// Tells whether a program still handles its messages: one that supports _NET_WM_PING sends the
// message back to the root. False can also mean that the program does not support the protocol.
bool XTestDesktop::Ping(XWindow window, std::chrono::seconds ceiling)
{
    if (display_ == nullptr || window == 0) {
        return false;
    }
    const Window root = DefaultRootWindow(display_);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    // The answer comes back to the root window, as to a window manager.
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, root, &attributes);
    // Adds to the events this connection already gets from the root instead of replacing them; the
    // old mask is put back at the end.
    XSelectInput(display_, root, attributes.your_event_mask | SubstructureNotifyMask);
    // Each ping carries a new number, starting at 1001, so a late answer to an earlier ping is not
    // taken for this one's.
    static long stamp = 1000;
    const long sent = ++stamp;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = sent;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
    bool answered = false;
    const auto end = Clock::now() + ceiling;
    while (!answered && Clock::now() < end) {
        XEvent reply;
        if (XCheckTypedWindowEvent(display_, root, ClientMessage, &reply) == 0) {
            pollfd wait{ConnectionNumber(display_), POLLIN, 0};
            poll(&wait, 1, 100);
            continue;
        }
        // Other messages to the root are taken from the queue and dropped here, and the wait goes
        // on.
        answered = reply.xclient.message_type == protocols &&
                   static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == sent;
    }
    XSelectInput(display_, root, attributes.your_event_mask);
    XSync(display_, False);
    return answered;
}

// Saves a grab as a PNG when the environment variable names a folder, which must exist already.
// Without the variable, or with an empty grab, it does nothing.
void XTestDesktop::KeepShot(const XGrab& grab, const std::string& name)
{
    const char* folder = std::getenv("VEYRA_TEST_SHOT_DIR");
    if (folder == nullptr || grab.pixels.empty()) {
        return;
    }
    // An RGB PNG: each row filter byte 0, the rows deflated.
    std::string rows;
    // Three bytes per pixel and one filter byte per row: 1280 x 720 needs 3841 * 720 = 2765520
    // bytes.
    rows.reserve(static_cast<std::size_t>(grab.width * 3 + 1) * grab.height);
    for (int y = 0; y < grab.height; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < grab.width; ++x) {
            const XPixel pixel = grab.At(x, y);
            rows.push_back(static_cast<char>(pixel.red));
            rows.push_back(static_cast<char>(pixel.green));
            rows.push_back(static_cast<char>(pixel.blue));
        }
    }
    // compressBound gives the largest size the result can have. compress2 takes it as the room
    // available and overwrites it with the size used, to which `packed` is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 6) != Z_OK) {
        return;
    }
    packed.resize(packedSize);
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(grab.width));
    PutBigEndian(header, static_cast<std::uint32_t>(grab.height));
    // The length is given because the literal holds zero bytes, at the first of which a plain
    // conversion to a string would stop. The bytes say 8 bits per channel and RGB colour.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    std::ofstream(std::filesystem::path(folder) / (name + ".png"), std::ios::binary) << png;
}

}  // namespace testsupport
