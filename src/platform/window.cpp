#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/codepage.h"
#include "platform/display_device.h"
#include "platform/event_translator.h"
#include "platform/gpu/gl_device.h"
#include "platform/host_info.h"
#include "platform/window_messages.h"
#include "platform/window_sdl.h"
#include "platform/window_x11.h"

namespace platform {

namespace {

// Timers tick on the host's timer thread, which must touch nothing of the
// window: a tick only puts one event into the host queue, and only when the
// previous tick of that timer has been taken out.
struct TimerEntry {
    SDL_TimerID hostId = 0;
    std::uint32_t windowId = 0;
    int timerId = 0;
    bool pending = false;
};

struct Timers {
    std::mutex lock;
    std::map<std::uintptr_t, TimerEntry> entries;
    std::uintptr_t nextKey = 1;
    std::uint32_t eventType = 0;
};

Timers& GetTimers()
{
    static Timers timers;
    return timers;
}

Uint32 TimerTick(Uint32 interval, void* param)
{
    Timers& timers = GetTimers();
    std::lock_guard guard(timers.lock);
    const auto found = timers.entries.find(reinterpret_cast<std::uintptr_t>(param));
    if (found == timers.entries.end()) {
        return 0;
    }
    if (!found->second.pending) {
        SDL_Event event{};
        event.type = timers.eventType;
        event.user.windowID = found->second.windowId;
        event.user.code = found->second.timerId;
        event.user.data1 = param;
        if (SDL_PushEvent(&event) == 1) {
            found->second.pending = true;
        }
    }
    return interval;
}

// A message that translation may not run past before the program has taken
// it: the key-state table follows the events as they are translated, so each
// key or button edge is recorded only once the edges before it are taken, and
// the focus coming back (whose handling clears the table) is taken before any
// key pressed after it is recorded, or the clearing would forget that key.
bool HoldsTranslation(std::uint32_t message)
{
    switch (message) {
        case WM_SETFOCUS:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return true;
        default:
            return false;
    }
}

// The bands above the windows' client areas, by host window id, for the GPU
// device that presents on them.
struct Bands {
    std::mutex lock;
    std::map<std::uint32_t, TopBandPicture> entries;
};

Bands& GetBands()
{
    static Bands bands;
    return bands;
}

// The keyboard layout's right Alt as a test names it: -1 the host's layout,
// 0 an Alt, 1 AltGr.
std::atomic<int>& AltGrLayout()
{
    static std::atomic<int> layout{-1};
    return layout;
}

}  // namespace

bool GetTopBand(SDL_Window* window, TopBandPicture& band)
{
    if (window == nullptr) {
        return false;
    }
    Bands& bands = GetBands();
    std::lock_guard guard(bands.lock);
    const auto found = bands.entries.find(SDL_GetWindowID(window));
    if (found == bands.entries.end() || found->second.height <= 0) {
        return false;
    }
    band = found->second;
    return true;
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    std::uint32_t id = 0;
    std::deque<Message> queue;
    EventTranslator translator;
    std::map<int, std::uintptr_t> timers;
    bool capture = false;
    bool acceptDrops = false;
    // A window was made once: host events are read from then on.
    bool hosted = false;
    bool headless = false;
    // Without a window manager nobody minimises: the state is kept here.
    bool headlessMinimized = false;
    int lastCursorX = 0;
    int lastCursorY = 0;
    // Messages that hold the translation (key and button edges, the focus
    // coming back) translated but not yet taken from the queue.
    int pendingEdges = 0;
    // The band above the client area (frame of our own).
    int band = 0;
    // The client size before full screen.
    int windowedWidth = 0;
    int windowedHeight = 0;
    // Where the window was before the engine itself made it cover the screen
    // (no window manager); zero width otherwise.
    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    Geometry serverWindowed;

    // Host events (and messages posted after them) not yet translated: the
    // translation waits while a key or button edge, or the focus coming back,
    // has not been taken.
    std::deque<std::variant<SDL_Event, Message>> waiting;

    void PumpHost();
    void Translate(const SDL_Event& event);
    // Mouse input over the band is the frame's; the rest moves up by the band.
    bool TranslateBand(const SDL_Event& event);
    // The last size the server gave the window: when SDL's record of it differs
    // (a window manager answered a request with the size it had given before,
    // which SDL does not report), the record is set to it, so that the picture
    // is drawn for the window as it is, and the engine is told.
    void KeepSizeRecord(int width, int height);
    // The window, while the server still has it. SDL waits for the server's
    // answer to some requests (shown, hidden, full screen) and would wait for
    // good on a window another program destroyed: nothing more is asked of one.
    SDL_Window* Live() const { return window != nullptr && !x11::IsGoneAtServer(window) ? window : nullptr; }
};

namespace {

std::thread::id& VideoThread()
{
    static std::thread::id thread;
    return thread;
}

std::mutex& VideoStartLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

VideoStart StartVideo()
{
    static bool done = false;
    static VideoStart result;
    std::lock_guard guard(VideoStartLock());
    if (done) {
        return result;
    }
    done = true;
    VideoThread() = std::this_thread::get_id();
    // Signals keep their usual meaning: Ctrl+C ends an unattended run.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A long composition comes whole, with its segment, instead of in pieces.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Whether a full-screen window minimises when another program takes the
    // focus is the player's setting, applied by the engine: SDL's own default
    // would minimise an exclusive full screen on every focus loss.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!IsEnvironmentSet("SDL_VIDEODRIVER") && !IsEnvironmentSet("DISPLAY") &&
        !IsEnvironmentSet("WAYLAND_DISPLAY")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        result.note = "no display and no video driver named: the window runs headless (offscreen)";
    }
    result.driver = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        result.error = SdlErrorText();
        return result;
    }
    result.driver = SDL_GetCurrentVideoDriver();
    result.headless = result.driver == "offscreen" || result.driver == "dummy";
    // The OpenGL library stays loaded for the whole run: loading it again at
    // every window costs time, and a driver unloaded with its window leaves its
    // caches unreachable.
    if (result.driver != "dummy" && SDL_GL_LoadLibrary(nullptr) != 0) {
        result.note += result.note.empty() ? "" : "; ";
        result.note += "OpenGL could not be loaded: " + SdlErrorText();
    }
    Timers& timers = GetTimers();
    {
        std::lock_guard timerGuard(timers.lock);
        timers.eventType = SDL_RegisterEvents(1);
    }
    if (timers.eventType == static_cast<std::uint32_t>(-1)) {
        result.error = SdlErrorText();
        return result;
    }
    result.started = true;
    return result;
}

Window::Window() : impl_(std::make_unique<Impl>()) {}

Window::~Window()
{
    Destroy();
}

bool Window::Create(const WindowDescription& description, std::string& error)
{
    Destroy();
    const VideoStart video = StartVideo();
    if (!video.started) {
        error = video.error;
        return false;
    }
    std::string title;
    SjisToUtf8(description.title, title);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (description.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    // The dummy driver has no OpenGL; every other driver gives the GPU layer a
    // window it can make its context on.
    const bool opengl = video.driver != "dummy";
    const Uint32 glFlag = opengl ? static_cast<Uint32>(SDL_WINDOW_OPENGL) : 0u;
    if (opengl) {
        gpu::RequestWindowBuffers();
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          description.width, description.height, flags | glFlag);
    if (window == nullptr && opengl) {
        // A display without such buffers still gets a window; the device then draws through a target.
        SDL_GL_ResetAttributes();
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  description.width, description.height, flags | glFlag);
    }
    if (window == nullptr && opengl && video.headless) {
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  description.width, description.height, flags);
    }
    if (window == nullptr) {
        error = SdlErrorText();
        return false;
    }
    x11::PrepareWindow(window);
    impl_->translator.SetAltGrQuery([impl = impl_.get()] {
        const int named = AltGrLayout().load();
        return named >= 0 ? named == 1 : x11::RightAltIsAltGr(impl->window);
    });
    impl_->window = window;
    impl_->headlessMinimized = false;
    impl_->id = SDL_GetWindowID(window);
    impl_->hosted = true;
    impl_->headless = video.headless;
    return true;
}

void Window::Destroy()
{
    while (!impl_->timers.empty()) {
        KillTimer(impl_->timers.begin()->first);
    }
    if (impl_->window != nullptr) {
        if (impl_->capture) {
            SDL_CaptureMouse(SDL_FALSE);
            impl_->capture = false;
        }
        {
            Bands& bands = GetBands();
            std::lock_guard guard(bands.lock);
            bands.entries.erase(impl_->id);
        }
        impl_->band = 0;
        x11::DestroyWindow(impl_->window);
        impl_->window = nullptr;
    }
}

bool Window::IsCreated() const
{
    return impl_->window != nullptr;
}

std::uint64_t Window::Handle() const
{
    return impl_->window != nullptr ? impl_->id : 0;
}

bool Window::SetTitle(std::string_view title)
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    std::string utf8;
    SjisToUtf8(std::string(title), utf8);
    SDL_SetWindowTitle(impl_->window, utf8.c_str());
    return true;
}

bool Window::Show()
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_ShowWindow(impl_->window);
    return true;
}

bool Window::Hide()
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_HideWindow(impl_->window);
    return true;
}

bool Window::Minimize()
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_MinimizeWindow(impl_->window);
    impl_->headlessMinimized = impl_->headless;
    return true;
}

bool Window::Restore()
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_RestoreWindow(impl_->window);
    impl_->headlessMinimized = false;
    return true;
}

bool Window::IsMinimized() const
{
    return impl_->window != nullptr &&
           (impl_->headlessMinimized || (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0);
}

bool Window::IsMaximized() const
{
    return impl_->window != nullptr && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool Window::IsGone() const
{
    return impl_->window != nullptr && x11::IsDestroyedOutside(impl_->window);
}

bool Window::SetIcon(const std::uint32_t* pixels, int width, int height)
{
    if (impl_->Live() == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height,
                                                           32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return false;
    }
    // SDL copies the pixels into the window's property at once.
    SDL_SetWindowIcon(impl_->window, icon);
    SDL_FreeSurface(icon);
    return true;
}

bool Window::SetResizable(bool resizable)
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_SetWindowResizable(impl_->window, resizable ? SDL_TRUE : SDL_FALSE);
    return true;
}

bool Window::GetClientSize(int& width, int& height) const
{
    if (impl_->window == nullptr) {
        return false;
    }
    int x = 0;
    int y = 0;
    if (impl_->headless || !x11::GetGeometry(impl_->window, x, y, width, height)) {
        SDL_GetWindowSize(impl_->window, &width, &height);
    }
    height = std::max(0, height - impl_->band);
    return true;
}

bool Window::SetClientSize(int width, int height)
{
    if (impl_->Live() == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    SDL_SetWindowSize(impl_->window, width, height + impl_->band);
    return true;
}

bool Window::GetPosition(int& x, int& y) const
{
    if (impl_->window == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    if (impl_->headless || !x11::GetGeometry(impl_->window, x, y, width, height)) {
        SDL_GetWindowPosition(impl_->window, &x, &y);
    }
    y += impl_->band;
    return true;
}

bool Window::SetPosition(int x, int y)
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    // SDL places the frame by the frame it knows, which after full screen can
    // be none for a while: a framed window is placed by the frame it has.
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    if (!impl_->headless && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) == 0 &&
        x11::GetFrameExtents(impl_->window, left, right, top, bottom) && (left > 0 || top > 0) &&
        x11::MoveFrame(impl_->window, x - left, y - impl_->band - top)) {
        return true;
    }
    SDL_SetWindowPosition(impl_->window, x, y - impl_->band);
    return true;
}

bool Window::CenterOnDisplay()
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return true;
}

bool Window::SetTopBand(int height)
{
    if (impl_->window == nullptr || height < 0) {
        return false;
    }
    height = std::min(height, 256);
    if (height == impl_->band) {
        return true;
    }
    int width = 0;
    int outer = 0;
    SDL_GetWindowSize(impl_->window, &width, &outer);
    const int client = std::max(1, outer - impl_->band);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    const int grown = height - impl_->band;
    impl_->band = height;
    {
        Bands& bands = GetBands();
        std::lock_guard guard(bands.lock);
        bands.entries[impl_->id].height = height;
    }
    if (!impl_->headless) {
        x11::SetMenuBandProperty(impl_->window, height);
    }
    if (impl_->Live() != nullptr && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) == 0) {
        // The client area stays where it is and keeps its size.
        SDL_SetWindowSize(impl_->window, width, client + height);
        if ((SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_SHOWN) != 0) {
            SDL_SetWindowPosition(impl_->window, x, y - grown);
        }
    }
    return true;
}

int Window::GetTopBand() const
{
    return impl_->band;
}

void Window::SetTopBandPicture(const std::uint32_t* pixels, int width, int height)
{
    if (impl_->window == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    Bands& bands = GetBands();
    std::lock_guard guard(bands.lock);
    TopBandPicture& band = bands.entries[impl_->id];
    band.height = impl_->band;
    band.width = width;
    band.pictureHeight = height;
    band.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

bool Window::IsForeground() const
{
    return impl_->window != nullptr && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool Window::SetFullScreen(bool fullScreen)
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    if (!fullScreen) {
        if (SDL_SetWindowFullscreen(impl_->window, 0) != 0) {
            return false;
        }
        // Without a window manager nobody resized the window for full screen
        // but the engine: it puts it back where and how big it was.
        if (impl_->serverWindowed.width > 0) {
            const Impl::Geometry back = impl_->serverWindowed;
            impl_->serverWindowed = {};
            x11::SetGeometry(impl_->window, back.x, back.y, back.width, back.height);
            return true;
        }
        // Drivers without a window manager leave the window at the screen's size.
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(impl_->window, &width, &height);
        if (impl_->windowedWidth > 0 && (width != impl_->windowedWidth || height != impl_->windowedHeight)) {
            SDL_SetWindowSize(impl_->window, impl_->windowedWidth, impl_->windowedHeight);
        }
        return true;
    }
    if ((SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowSize(impl_->window, &impl_->windowedWidth, &impl_->windowedHeight);
    }
    const DisplayMode chosen = FullScreenMode();
    if (chosen.width <= 0 || chosen.height <= 0) {
        Impl::Geometry windowed;
        const bool onServer =
            x11::GetGeometry(impl_->window, windowed.x, windowed.y, windowed.width, windowed.height);
        if (SDL_SetWindowFullscreen(impl_->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            return false;
        }
        // Full screen on X is a request to the window manager; without one the
        // window would keep its size while SDL reports the screen's, and the
        // picture would be drawn for a screen it does not cover.
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(impl_->window);
        if (onServer && !x11::HasWindowManager(impl_->window) &&
            SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 &&
            x11::SetGeometry(impl_->window, bounds.x, bounds.y, bounds.w, bounds.h)) {
            impl_->serverWindowed = windowed;
        }
        return true;
    }
    SDL_DisplayMode wanted{};
    wanted.w = chosen.width;
    wanted.h = chosen.height;
    SDL_DisplayMode closest{};
    const int display = SDL_GetWindowDisplayIndex(impl_->window);
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &closest) == nullptr ||
        SDL_SetWindowDisplayMode(impl_->window, &closest) != 0) {
        return false;
    }
    return SDL_SetWindowFullscreen(impl_->window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool Window::IsFullScreen() const
{
    return impl_->window != nullptr && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Window::SetBordered(bool bordered)
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_SetWindowBordered(impl_->window, bordered ? SDL_TRUE : SDL_FALSE);
    return true;
}

bool Window::GetFrameSize(int& left, int& top, int& right, int& bottom) const
{
    left = top = right = bottom = 0;
    if (impl_->window == nullptr) {
        return false;
    }
    // Right after the window is shown or framed again SDL may not have read
    // the frame the window manager gave it: the server has it already.
    if ((impl_->headless || !x11::GetFrameExtents(impl_->window, left, right, top, bottom)) &&
        SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) != 0) {
        left = top = right = bottom = 0;
    }
    top += impl_->band;
    return true;
}

bool Window::GetScreenBounds(int& x, int& y, int& width, int& height) const
{
    const int display = impl_->window != nullptr ? SDL_GetWindowDisplayIndex(impl_->window) : 0;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) {
        return false;
    }
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool Window::GetDesktopBounds(int& x, int& y, int& width, int& height) const
{
    const int count = SDL_GetNumVideoDisplays();
    SDL_Rect all{};
    bool any = false;
    for (int display = 0; display < count; ++display) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(display, &bounds) != 0) {
            continue;
        }
        if (!any) {
            all = bounds;
            any = true;
        } else {
            SDL_UnionRect(&all, &bounds, &all);
        }
    }
    if (!any) {
        return false;
    }
    x = all.x;
    y = all.y;
    width = all.w;
    height = all.h;
    return true;
}

bool Window::Raise()
{
    if (impl_->Live() == nullptr) {
        return false;
    }
    SDL_RaiseWindow(impl_->window);
    return true;
}

bool Window::SetAspectHint(int width, int height)
{
    return impl_->window != nullptr && !impl_->headless &&
           x11::SetAspectHint(impl_->window, width, height, impl_->band);
}

bool Window::HasWindowManager() const
{
    if (impl_->window == nullptr || impl_->headless) {
        return false;
    }
    // Other desktops (Wayland) always have a compositor that frames windows.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "x11") != 0 || x11::HasWindowManager(impl_->window);
}

bool Window::StartKeyboardMove(bool resize)
{
    return impl_->Live() != nullptr && !impl_->headless &&
           x11::StartKeyboardMoveResize(impl_->window, resize);
}

bool Window::GetCursorPos(int& x, int& y) const
{
    if (impl_->window == nullptr) {
        return false;
    }
    if (impl_->headless) {
        x = impl_->lastCursorX;
        y = impl_->lastCursorY;
        return true;
    }
    // On X the server says where the pointer is. SDL's record of it is only
    // what its events told it: the window hears nothing while the pointer is
    // on another window (our menu's panel and pop-ups, a box) or held by
    // another program's grab (a window manager's menu), and SDL's global
    // position is a cache renewed only after the input extension's raw
    // motion, which never comes for a pointer a program put somewhere (a
    // warp). Either could lie far from a pointer resting on the panel, which
    // then closes under it.
    if (x11::QueryPointer(impl_->window, x, y)) {
        y -= impl_->band;
        return true;
    }
    if (SDL_GetMouseFocus() == impl_->window) {
        SDL_GetMouseState(&x, &y);
        y -= impl_->band;
        return true;
    }
    // Without the mouse focus SDL tells no position in the window, and its
    // record of where the window is can be one from before full screen.
    int globalX = 0;
    int globalY = 0;
    int windowX = 0;
    int windowY = 0;
    int width = 0;
    int height = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    if (!x11::GetGeometry(impl_->window, windowX, windowY, width, height)) {
        SDL_GetWindowPosition(impl_->window, &windowX, &windowY);
    }
    x = globalX - windowX;
    y = globalY - windowY - impl_->band;
    return true;
}

bool Window::SetCursorPos(int x, int y)
{
    if (impl_->window == nullptr) {
        return false;
    }
    SDL_WarpMouseInWindow(impl_->window, x, y + impl_->band);
    return true;
}

void Window::SetCapture(bool capture)
{
    if (impl_->window == nullptr || impl_->capture == capture) {
        return;
    }
    impl_->capture = capture;
    // Drivers without capture (offscreen) refuse; the count kept above stays right.
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool Window::HasCapture() const
{
    return impl_->capture;
}

void Window::EnableDropFiles(bool enable)
{
    impl_->acceptDrops = enable;
}

void Window::EnableTextInput(bool enable)
{
    if (enable) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

bool Window::SetTimer(int id, std::uint32_t period)
{
    if (impl_->window == nullptr) {
        return false;
    }
    KillTimer(id);
    Timers& timers = GetTimers();
    std::uintptr_t key = 0;
    {
        std::lock_guard guard(timers.lock);
        key = timers.nextKey++;
        TimerEntry& entry = timers.entries[key];
        entry.windowId = impl_->id;
        entry.timerId = id;
        entry.hostId = SDL_AddTimer(period, TimerTick, reinterpret_cast<void*>(key));
        if (entry.hostId == 0) {
            timers.entries.erase(key);
            return false;
        }
    }
    impl_->timers[id] = key;
    return true;
}

void Window::KillTimer(int id)
{
    const auto found = impl_->timers.find(id);
    if (found == impl_->timers.end()) {
        return;
    }
    SDL_TimerID hostId = 0;
    {
        Timers& timers = GetTimers();
        std::lock_guard guard(timers.lock);
        const auto entry = timers.entries.find(found->second);
        if (entry != timers.entries.end()) {
            hostId = entry->second.hostId;
            timers.entries.erase(entry);
        }
    }
    // Outside the lock: a tick running now waits for it and then finds no entry.
    if (hostId != 0) {
        SDL_RemoveTimer(hostId);
    }
    impl_->timers.erase(found);
}

bool Window::HasTimer(int id) const
{
    return impl_->timers.count(id) != 0;
}

void Window::Impl::PumpHost()
{
    if (!hosted) {
        return;
    }
    // Everything the host has is taken at once, in order, so that a posted
    // message still comes after the host's events that arrived before it.
    SDL_Event event;
    int configuredWidth = 0;
    int configuredHeight = 0;
    while (SDL_PollEvent(&event) == 1) {
        if (event.type == SDL_SYSWMEVENT) {
            // Its X event lives only until the next one: it is read now.
            if (window != nullptr && x11::TakeDestroyedOutside(window, &event)) {
                Message close;
                close.message = WM_CLOSE;
                waiting.emplace_back(std::move(close));
            }
            if (window != nullptr) {
                x11::TakeConfigured(window, &event, configuredWidth, configuredHeight);
            }
            continue;
        }
        waiting.emplace_back(event);
    }
    if (configuredWidth > 0) {
        KeepSizeRecord(configuredWidth, configuredHeight);
    }
    // The server may have said so only through an error.
    if (window != nullptr && x11::TakeDestroyedOutside(window, nullptr)) {
        Message close;
        close.message = WM_CLOSE;
        waiting.emplace_back(std::move(close));
    }
    // The key-state table follows the events as they are translated, so
    // translation stops at a key or button edge until it has been taken: a
    // press and release in one pump (a tap) reach the game in two frames, and
    // the frame between sees the button down. It stops at the focus coming
    // back too: a chord pressed right after it keeps its Alt.
    while (pendingEdges == 0 && !waiting.empty()) {
        std::variant<SDL_Event, Message> next = std::move(waiting.front());
        waiting.pop_front();
        if (Message* posted = std::get_if<Message>(&next)) {
            queue.push_back(std::move(*posted));
            continue;
        }
        Translate(std::get<SDL_Event>(next));
    }
}

void Window::Impl::KeepSizeRecord(int width, int height)
{
    int recordedWidth = 0;
    int recordedHeight = 0;
    SDL_GetWindowSize(window, &recordedWidth, &recordedHeight);
    if ((recordedWidth == width && recordedHeight == height) ||
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0 || Live() == nullptr) {
        return;
    }
    // Only the size the window has now: a report older than a size the engine
    // has asked for since must not undo that request.
    int x = 0;
    int y = 0;
    int nowWidth = 0;
    int nowHeight = 0;
    if (!x11::GetGeometry(window, x, y, nowWidth, nowHeight) || nowWidth != width || nowHeight != height) {
        return;
    }
    // Asking for the size the window has already changes nothing at the
    // server; SDL's record takes it.
    SDL_SetWindowSize(window, width, height);
    Message size;
    size.message = WM_SIZE;
    size.wParam = SIZE_RESTORED;
    size.lParam = static_cast<std::int64_t>(MakeLParam(width, std::max(0, height - band)));
    waiting.emplace_back(std::move(size));
}

void Window::Impl::Translate(const SDL_Event& event)
{
    Timers& timers = GetTimers();
    if (event.type == timers.eventType) {
        int timerId = 0;
        bool live = false;
        {
            std::lock_guard guard(timers.lock);
            const auto found = timers.entries.find(reinterpret_cast<std::uintptr_t>(event.user.data1));
            if (found != timers.entries.end()) {
                found->second.pending = false;
                live = found->second.windowId == id;
                timerId = found->second.timerId;
            }
        }
        if (live && window != nullptr) {
            Message tick;
            tick.message = WM_TIMER;
            tick.wParam = static_cast<std::uint64_t>(timerId);
            queue.push_back(std::move(tick));
        }
        return;
    }
    if (window == nullptr) {
        translator.Translate(event, 0, queue);
        return;
    }
    if (band > 0 && TranslateBand(event)) {
        return;
    }
    const std::size_t before = queue.size();
    translator.Translate(event, id, queue);
    if (band > 0) {
        for (std::size_t i = before; i < queue.size(); ++i) {
            Message& added = queue[i];
            if (added.message == WM_SIZE && added.wParam != SIZE_MINIMIZED) {
                added.lParam =
                    MakeLParam(LowWord(static_cast<std::uint64_t>(added.lParam)),
                               std::max(0, HighWord(static_cast<std::uint64_t>(added.lParam)) - band));
            } else if (added.message == WM_MOVE ||
                       (added.message >= WM_MOUSEMOVE && added.message <= WM_MBUTTONUP &&
                        added.message != WM_MOUSEWHEEL)) {
                added.lParam = MakeLParam(SignedLowWord(static_cast<std::uint64_t>(added.lParam)),
                                          SignedHighWord(static_cast<std::uint64_t>(added.lParam)) +
                                              (added.message == WM_MOVE ? band : -band));
            }
        }
    }
    if (!acceptDrops && queue.size() > before && queue.back().message == WM_DROPFILES) {
        queue.pop_back();
    }
    if (queue.size() > before && queue.back().message >= WM_MOUSEMOVE &&
        queue.back().message <= WM_MBUTTONUP) {
        lastCursorX = SignedLowWord(static_cast<std::uint64_t>(queue.back().lParam));
        lastCursorY = SignedHighWord(static_cast<std::uint64_t>(queue.back().lParam));
    }
    for (std::size_t i = before; i < queue.size(); ++i) {
        pendingEdges += HoldsTranslation(queue[i].message) ? 1 : 0;
    }
}

bool Window::Impl::TranslateBand(const SDL_Event& event)
{
    Message added;
    switch (event.type) {
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != id || event.motion.y >= band || capture) {
                return false;
            }
            added.message = WM_NCMOUSEMOVE;
            added.lParam = MakeLParam(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != id || event.button.y >= band || capture) {
                return false;
            }
            if (event.button.button != SDL_BUTTON_LEFT) {
                return true;
            }
            added.message = event.type == SDL_MOUSEBUTTONDOWN ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP;
            added.lParam = MakeLParam(event.button.x, event.button.y);
            break;
        default:
            return false;
    }
    queue.push_back(std::move(added));
    return true;
}

bool Window::PeekMessage(Message& message)
{
    impl_->PumpHost();
    if (impl_->queue.empty()) {
        return false;
    }
    message = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    if (HoldsTranslation(message.message) && impl_->pendingEdges > 0) {
        --impl_->pendingEdges;
    }
    return true;
}

void Window::PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    // Host events that arrived before the post come before it.
    impl_->PumpHost();
    Message posted;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    if (impl_->waiting.empty()) {
        impl_->queue.push_back(std::move(posted));
    } else {
        impl_->waiting.emplace_back(std::move(posted));
    }
}

void Window::PostQuitMessage(int exitCode)
{
    PostMessage(WM_QUIT, static_cast<std::uint64_t>(static_cast<std::uint32_t>(exitCode)), 0);
}

bool OnVideoThread()
{
    std::lock_guard guard(VideoStartLock());
    return VideoThread() == std::this_thread::get_id();
}

SDL_Window* GetSdlWindow(const Window& window)
{
    return window.GetImpl()->window;
}

std::string SdlErrorText()
{
    std::string text;
    Utf8ToSjis(SDL_GetError(), text);
    return text;
}

void AllowScreenSaver(bool allow)
{
    if (!StartVideo().started) {
        return;
    }
    if (allow) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

bool IsScreenSaverAllowed()
{
    return StartVideo().started && SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

namespace synthetic {

namespace {

bool PushEvent(SDL_Event& event)
{
    event.common.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&event) == 1;
}

std::uint32_t IdOf(const Window& window)
{
    return static_cast<std::uint32_t>(window.Handle());
}

}  // namespace

bool Key(const Window& window, int usage, bool down, unsigned modifiers, bool repeat)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = IdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    Uint16 mod = KMOD_NONE;
    if (modifiers & kModNumLock) {
        mod |= KMOD_NUM;
    }
    if (modifiers & kModShift) {
        mod |= KMOD_LSHIFT;
    }
    if (modifiers & kModCtrl) {
        mod |= KMOD_LCTRL;
    }
    if (modifiers & kModAlt) {
        mod |= KMOD_LALT;
    }
    event.key.keysym.mod = mod;
    return PushEvent(event);
}

void SetAltGrLayout(bool altGr)
{
    AltGrLayout().store(altGr ? 1 : 0);
}

void UseHostLayout()
{
    AltGrLayout().store(-1);
}

bool Text(const Window& window, std::string_view utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = IdOf(window);
    const std::size_t size = std::min(utf8.size(), sizeof event.text.text - 1);
    std::memcpy(event.text.text, utf8.data(), size);
    return PushEvent(event);
}

bool Button(const Window& window, int button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = IdOf(window);
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y + window.GetTopBand();
    return PushEvent(event);
}

bool Move(const Window& window, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = IdOf(window);
    event.motion.x = x;
    event.motion.y = y + window.GetTopBand();
    return PushEvent(event);
}

bool Wheel(const Window& window, float notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = IdOf(window);
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return PushEvent(event);
}

bool Focus(const Window& window, bool gained)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = IdOf(window);
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return PushEvent(event);
}

bool Close(const Window& window)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = IdOf(window);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    return PushEvent(event);
}

bool DropFiles(const Window& window, const std::vector<std::string>& hostPaths)
{
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    event.drop.windowID = IdOf(window);
    if (!PushEvent(event)) {
        return false;
    }
    for (const std::string& path : hostPaths) {
        SDL_Event file{};
        file.type = SDL_DROPFILE;
        file.drop.windowID = IdOf(window);
        file.drop.file = SDL_strdup(path.c_str());
        if (!PushEvent(file)) {
            SDL_free(file.drop.file);
            return false;
        }
    }
    SDL_Event complete{};
    complete.type = SDL_DROPCOMPLETE;
    complete.drop.windowID = IdOf(window);
    return PushEvent(complete);
}

}  // namespace synthetic

}  // namespace platform
