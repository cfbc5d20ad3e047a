// The engine's top-level window and its message queue: host window events and
// input become the engine's window messages and virtual-key codes, and messages
// the engine posts itself join the same queue in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One message as the engine's window procedure receives it.
struct Message {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    // WM_DROPFILES: the dropped files as engine paths, in the order given.
    std::vector<std::string> files;
};

struct VideoStart {
    bool started = false;
    // Offscreen or dummy: nothing is shown and nobody can close the window.
    bool headless = false;
    std::string driver;
    // Why the start failed (engine text), for the start-up message.
    std::string error;
    // A note for the debug output, empty when there is none.
    std::string note;
};

// Starts the video, event and timer services once per process. A driver named
// in SDL_VIDEODRIVER is used as named; with none named and no display to reach,
// the offscreen driver is chosen and `note` says so. Later calls answer the
// first call's result.
VideoStart StartVideo();

struct WindowDescription {
    std::string title;  // Shift_JIS
    int width = 640;    // client size in pixels
    int height = 480;
    bool resizable = false;
};

class Window {
public:
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Destroys a window still held, then makes a new one, hidden and centred on
    // the display. Needs StartVideo; false with `error` set when it fails.
    bool Create(const WindowDescription& description, std::string& error);
    void Destroy();
    bool IsCreated() const;
    // A number naming the window, never 0 while it exists; 0 otherwise.
    std::uint64_t Handle() const;

    bool SetTitle(std::string_view title);
    bool Show();
    bool Hide();
    bool Minimize();
    bool Restore();
    bool IsMinimized() const;
    // The window manager maximised the window (its maximise button).
    bool IsMaximized() const;
    // Destroyed by another program: nothing more can be shown in it.
    bool IsGone() const;
    // The window's icon, `width` x `height` ARGB pixels, for the window manager's
    // title bar and task switcher.
    bool SetIcon(const std::uint32_t* pixels, int width, int height);
    bool SetResizable(bool resizable);
    // As the X server has it where there is one: SDL's own record can miss a
    // size the window manager gave (one it had given before), and a picture
    // drawn for that record would not fill the window.
    bool GetClientSize(int& width, int& height) const;
    bool SetClientSize(int width, int height);
    bool GetPosition(int& x, int& y) const;
    bool SetPosition(int x, int y);
    bool CenterOnDisplay();
    // The window holds the keyboard focus of the desktop.
    bool IsForeground() const;
    // Full screen in the mode the display device chose (FullScreenMode), or at
    // the desktop's size and mode when it chose none; or back to the window.
    bool SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    // Title bar and frame shown or not.
    bool SetBordered(bool bordered);
    // The frame the window manager draws around the client area; zeros without
    // a window manager.
    bool GetFrameSize(int& left, int& top, int& right, int& bottom) const;
    // The display the window is on, and the desktop of every display together.
    bool GetScreenBounds(int& x, int& y, int& width, int& height) const;
    bool GetDesktopBounds(int& x, int& y, int& width, int& height) const;
    // Raises the window and gives it the keyboard focus.
    bool Raise();
    // Asks the window manager to keep the client area's shape while the frame
    // is dragged (0, 0 lifts it). False where no window manager can be asked.
    bool SetAspectHint(int width, int height);
    // A window manager places and frames the window (false headless, and on an
    // X server without one).
    bool HasWindowManager() const;
    // The window manager moves (or sizes) the window by the arrow keys until
    // Return or Escape; false where none can be asked.
    bool StartKeyboardMove(bool resize);

    // A band of the window's own above the client area, where the menu bar is
    // drawn: it belongs to the frame, so the client size and position, the
    // cursor and the mouse messages leave it out, and the window grows or
    // shrinks by it while the client area keeps its size. Mouse input over the
    // band comes as WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN and WM_NCLBUTTONUP with
    // band pixels (y from 0 at the band's top) and touches no key state.
    bool SetTopBand(int height);
    int GetTopBand() const;
    // What the band shows, ARGB; drawn over the band with every frame presented.
    void SetTopBandPicture(const std::uint32_t* pixels, int width, int height);

    // The cursor in client pixels, wherever it is (outside the client area
    // too), as the X server has it now, whatever the window last heard of it.
    // Without a display, where the last mouse message of the window put it.
    bool GetCursorPos(int& x, int& y) const;
    // Moves the cursor to a client position.
    bool SetCursorPos(int x, int y);
    // Mouse input keeps coming to the window while a button is held outside it.
    void SetCapture(bool capture);
    bool HasCapture() const;
    void EnableDropFiles(bool enable);
    // Text input (typed characters as WM_CHAR) on or off.
    void EnableTextInput(bool enable);

    // WM_TIMER with `id` about every `period` milliseconds; a running timer of
    // the same id is replaced. Ticks are not stacked: one waits in the queue at
    // most.
    bool SetTimer(int id, std::uint32_t period);
    void KillTimer(int id);
    bool HasTimer(int id) const;

    // Takes the oldest waiting message; false when none waits.
    bool PeekMessage(Message& message);
    void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
    // WM_QUIT with the exit code.
    void PostQuitMessage(int exitCode);

    struct Impl;
    Impl* GetImpl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// The key-state table, by virtual-key code: bit 0x80 while the key is down,
// bit 0x01 toggled at each press. Kept by the event translator.
std::int16_t GetKeyState(int virtualKey);
void GetKeyboardState(std::uint8_t state[256]);
void SetKeyboardState(const std::uint8_t state[256]);

// The desktop's screensaver and display power saving allowed or held off.
void AllowScreenSaver(bool allow);
bool IsScreenSaverAllowed();

// Synthetic input for tests and automation: real host events put into the
// host's event queue for `window`, translated like a person's input.
namespace synthetic {

// Keyboard lock and modifier states of a key event.
inline constexpr unsigned kModNumLock = 0x1;
inline constexpr unsigned kModShift = 0x2;
inline constexpr unsigned kModCtrl = 0x4;
inline constexpr unsigned kModAlt = 0x8;

// `usage` is the USB keyboard usage of the key (0x04 'A', 0x3A F1, 0x59
// keypad 1, 0xE1 left Shift, ...).
bool Key(const Window& window, int usage, bool down, unsigned modifiers = 0, bool repeat = false);
// The right Alt (usage 0xE6) taken as AltGr, as a German or French layout has
// it, or as an Alt, whatever the host's layout says; UseHostLayout asks the
// host again.
void SetAltGrLayout(bool altGr);
void UseHostLayout();
// UTF-8 text as typed.
bool Text(const Window& window, std::string_view utf8);
// Button 1 left, 2 middle, 3 right; client pixels.
bool Button(const Window& window, int button, bool down, int x, int y);
bool Move(const Window& window, int x, int y);
// Notches away from the user, fractions allowed.
bool Wheel(const Window& window, float notches);
bool Focus(const Window& window, bool gained);
bool Close(const Window& window);
// Host paths (UTF-8), one drop.
bool DropFiles(const Window& window, const std::vector<std::string>& hostPaths);

}  // namespace synthetic

}  // namespace platform
