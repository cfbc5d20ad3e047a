/*
 * Opens extra SDL windows, draws 32-bit images into them and hands their input to a handler. An
 * event watch picks out a window's events as they are queued and stores them in that window's own
 * list; Pump later takes the list and calls the handler on the pumping thread. A registry of open
 * windows lets PumpToolWindows serve them in one call. One lock guards the registry and another
 * each window's list, and neither is held while a handler runs. The synthetic functions push
 * made-up host events that take the same path.
 */
#include "platform/tool_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>

#include "platform/codepage.h"
#include "platform/event_translator.h"
#include "platform/window.h"
#include "platform/window_sdl.h"
#include "platform/window_x11.h"

namespace platform {

namespace {

// Lower limit for windows from Create only; popups may shrink to one pixel.
constexpr int kMinSide = 64;
constexpr int kMaxSide = 16384;
constexpr int kWheelNotch = 120;

// Every live tool window, for the main loop's pump.
struct Registry {
    std::mutex lock;
    std::set<ToolWindow*> windows;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

// The event watch holds a plain pointer to this object, so the watch has to be removed before the
// object is freed; the destructor does so through Destroy.
struct ToolWindow::Impl {
    SDL_Window* window = nullptr;
    std::uint32_t id = 0;
    // Filled by the event watch, which runs on whichever thread pushes the event.
    std::mutex lock;
    std::deque<ToolEvent> events;
    // Destroy leaves it in place, so a handler set once also serves a window created later by the
    // same object.
    Handler handler;
    // Cleared when the window goes, so a pump in progress stops.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void Take(const SDL_Event& event);
};

namespace {

// The main window reads the host queue itself and drops other windows' events:
// a watch sees every event as it is queued, before anyone takes it out.
int WatchEvents(void* data, SDL_Event* event)
{
    static_cast<ToolWindow::Impl*>(data)->Take(*event);
    return 0;
}

}  // namespace

// Turns a host event into a ToolEvent and queues it. Events of other windows, and kinds without a
// case here (key releases among them), return before anything is stored. The result is built in a
// local first, so the lock is held just for the append.
void ToolWindow::Impl::Take(const SDL_Event& event)
{
    ToolEvent out;
    switch (event.type) {
        case SDL_KEYDOWN: {
            if (event.key.windowID != id) {
                return;
            }
            out.kind = ToolEvent::kKey;
            out.virtualKey = static_cast<std::uint32_t>(
                TranslateKey(event.key.keysym.scancode, event.key.keysym.sym, false).virtualKey);
            out.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            // Keys that translate to no virtual key are dropped, so a handler never receives code
            // 0.
            if (out.virtualKey == 0) {
                return;
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.windowID != id) {
                return;
            }
            // The precise value keeps part notches from touchpads and fine wheels: 0.25 becomes 30
            // and -1.5 becomes -180 after scaling. A flipped direction is undone first, so the
            // sign means the same on each setup.
            float notches = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            out.kind = ToolEvent::kWheel;
            out.wheel = static_cast<int>(std::lround(notches * kWheelNotch));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != id) {
                return;
            }
            out.kind = event.type == SDL_MOUSEBUTTONDOWN ? ToolEvent::kButtonDown : ToolEvent::kButtonUp;
            out.button = event.button.button;
            out.x = event.button.x;
            out.y = event.button.y;
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != id) {
                return;
            }
            out.kind = ToolEvent::kMotion;
            out.x = event.motion.x;
            out.y = event.motion.y;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) {
                return;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out.kind = ToolEvent::kResized;
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    out.kind = ToolEvent::kMoved;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    out.kind = ToolEvent::kClose;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                    out.kind = ToolEvent::kExposed;
                    break;
                default:
                    return;
            }
            // For a resize these are the new width and height, for a move the new position; the
            // other kinds give them no meaning.
            out.x = event.window.data1;
            out.y = event.window.data2;
            break;
        default:
            return;
    }
    std::lock_guard guard(lock);
    events.push_back(out);
}

// Asking also starts video through StartVideo, so this is more than a query. A headless start
// counts as not shown.
bool ToolWindowsShown()
{
    const VideoStart video = StartVideo();
    return video.started && !video.headless;
}

// The Impl exists from construction on, which is why the methods test its window and not impl_
// itself.
ToolWindow::ToolWindow() : impl_(std::make_shared<Impl>()) {}

ToolWindow::~ToolWindow()
{
    Destroy();
}

// A window already open is destroyed first, so a failure leaves none. The title arrives in
// Shift-JIS and SDL wants UTF-8. Sides are clamped, not refused: a width of 10 opens as 64.
bool ToolWindow::Create(const std::string& title, int x, int y, int width, int height, std::string& error)
{
    Destroy();
    if (!ToolWindowsShown()) {
        error = "no display shows a tool window";
        return false;
    }
    std::string utf8;
    SjisToUtf8(title, utf8);
    width = std::clamp(width, kMinSide, kMaxSide);
    height = std::clamp(height, kMinSide, kMaxSide);
    SDL_Window* window =
        SDL_CreateWindow(utf8.c_str(), x, y, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        error = SdlErrorText();
        return false;
    }
    impl_->window = window;
    impl_->id = SDL_GetWindowID(window);
    // A new flag, not the old one set back to true: a Pump still running for the previous window
    // holds the old flag and must go on seeing false, even when its handler reopens this object.
    impl_->alive = std::make_shared<bool>(true);
    // Added once the id is set, because Take compares against it. Events queued while SDL created
    // the window are not seen by this watch.
    SDL_AddEventWatch(WatchEvents, impl_.get());
    std::lock_guard guard(GetRegistry().lock);
    GetRegistry().windows.insert(this);
    return true;
}

// Follows the same steps as Create, but without a title or frame, on top of other windows and with
// sides down to 1.
bool ToolWindow::CreatePopup(int x, int y, int width, int height, std::string& error)
{
    Destroy();
    if (!ToolWindowsShown()) {
        error = "no display shows a tool window";
        return false;
    }
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    SDL_Window* window =
        SDL_CreateWindow("", x, y, width, height,
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR |
                             SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        error = SdlErrorText();
        return false;
    }
    SDL_SetWindowPosition(window, x, y);
    impl_->window = window;
    impl_->id = SDL_GetWindowID(window);
    impl_->alive = std::make_shared<bool>(true);
    SDL_AddEventWatch(WatchEvents, impl_.get());
    std::lock_guard guard(GetRegistry().lock);
    GetRegistry().windows.insert(this);
    return true;
}

bool ToolWindow::Move(int x, int y)
{
    if (impl_->window == nullptr) {
        return false;
    }
    SDL_SetWindowPosition(impl_->window, x, y);
    // A window just made may not have taken SDL's move yet: the server is told
    // directly as well.
    int width = 0;
    int height = 0;
    // SetGeometry takes a size as well, so the current one is passed along to change the position
    // alone.
    SDL_GetWindowSize(impl_->window, &width, &height);
    x11::SetGeometry(impl_->window, x, y, width, height);
    return true;
}

bool ToolWindow::RaiseToTop()
{
    return impl_->window != nullptr && x11::RaiseToTop(impl_->window);
}

// Undoes creation in order: out of the registry so that no new pump round picks it up, then the
// watch, then the window. With no window open it returns at once, so repeated calls do nothing.
void ToolWindow::Destroy()
{
    if (impl_->window == nullptr) {
        return;
    }
    {
        std::lock_guard guard(GetRegistry().lock);
        GetRegistry().windows.erase(this);
    }
    SDL_DelEventWatch(WatchEvents, impl_.get());
    SDL_DestroyWindow(impl_->window);
    impl_->window = nullptr;
    impl_->id = 0;
    *impl_->alive = false;
    // Events still waiting belong to the window that is gone; a later window of this object must
    // not receive them.
    std::lock_guard guard(impl_->lock);
    impl_->events.clear();
}

bool ToolWindow::IsOpen() const
{
    return impl_->window != nullptr;
}

std::uint32_t ToolWindow::Handle() const
{
    return impl_->id;
}

bool ToolWindow::GetPlace(int& x, int& y, int& width, int& height) const
{
    if (impl_->window == nullptr) {
        return false;
    }
    SDL_GetWindowPosition(impl_->window, &x, &y);
    SDL_GetWindowSize(impl_->window, &width, &height);
    return true;
}

// Paints the window surface white, then copies the image unscaled to its top left corner. A larger
// image is clipped, and a smaller one leaves white around it: 100x50 in a 200x200 window covers
// just that corner. An empty image may come with null pixels and gives a blank window.
bool ToolWindow::Present(const std::uint32_t* pixels, int width, int height)
{
    if (impl_->window == nullptr || width < 0 || height < 0 || (pixels == nullptr && width * height != 0)) {
        return false;
    }
    SDL_Surface* target = SDL_GetWindowSurface(impl_->window);
    if (target == nullptr) {
        return false;
    }
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0xFF, 0xFF, 0xFF));
    if (width > 0 && height > 0) {
        // The surface borrows the caller's pixels without copying them, so they must stay valid
        // until it is freed below; the blit only reads them, which makes the const_cast
        // acceptable.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (source == nullptr) {
            return false;
        }
        // A surface with an alpha channel would otherwise be blended, and pixels with alpha 0
        // would leave the white showing.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        const int blitted = SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        if (blitted != 0) {
            return false;
        }
    }
    return SDL_UpdateWindowSurface(impl_->window) == 0;
}

// Reads back the window surface, converted to ARGB whatever format the display uses. The size
// returned is the window surface's, not that of the image last given to Present.
bool ToolWindow::ReadPresented(std::vector<std::uint32_t>& pixels, int& width, int& height) const
{
    if (impl_->window == nullptr) {
        return false;
    }
    SDL_Surface* shown = SDL_GetWindowSurface(impl_->window);
    if (shown == nullptr || SDL_LockSurface(shown) != 0) {
        return false;
    }
    width = shown->w;
    height = shown->h;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const int converted = SDL_ConvertPixels(width, height, shown->format->format, shown->pixels, shown->pitch,
                                            SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
    SDL_UnlockSurface(shown);
    if (converted != 0) {
        return false;
    }
    for (std::uint32_t& pixel : pixels) {
        // Window formats often carry no alpha, so it is forced to opaque to make results
        // comparable between displays.
        pixel |= 0xFF000000u;
    }
    return true;
}

// A Pump in progress keeps calling its own copy; the new handler takes over from the next Pump.
void ToolWindow::SetHandler(Handler handler)
{
    impl_->handler = std::move(handler);
}

void ToolWindow::Pump()
{
    if (impl_->window == nullptr) {
        return;
    }
    // Gathering host events runs the watch, and Take locks the list, so this must come before the
    // lock below: the mutex is not recursive.
    SDL_PumpEvents();
    std::deque<ToolEvent> events;
    {
        std::lock_guard guard(impl_->lock);
        // Taking the whole list lets the handler run unlocked. Events that arrive meanwhile wait
        // for the next Pump.
        events.swap(impl_->events);
    }
    // Copies: the handler may destroy this window and the object holding it.
    const std::shared_ptr<bool> alive = impl_->alive;
    const Handler handler = impl_->handler;
    for (const ToolEvent& event : events) {
        // With three events waiting, a handler that closes the window on the first ends the loop
        // here and the other two are dropped. Only locals are touched from this point, since the
        // object may be gone.
        if (!*alive) {
            return;
        }
        if (handler) {
            handler(event);
        }
    }
}

void PumpToolWindows()
{
    // Works from a copy because handlers may open or close windows, which changes the set. Windows
    // opened during the round are not in the copy and wait for the next call.
    std::vector<ToolWindow*> windows;
    {
        std::lock_guard guard(GetRegistry().lock);
        windows.assign(GetRegistry().windows.begin(), GetRegistry().windows.end());
    }
    for (ToolWindow* window : windows) {
        // One window's handler may have closed another.
        {
            std::lock_guard guard(GetRegistry().lock);
            // Only the pointer's value is looked up, so a destroyed window is never dereferenced.
            // The lock ends with this block, since a handler that calls Create or Destroy takes it
            // again.
            if (GetRegistry().windows.count(window) == 0) {
                continue;
            }
        }
        window->Pump();
    }
}

namespace synthetic {

namespace {

// SDL runs event watches inside SDL_PushEvent, so the event is already in the window's list on
// return, and the handler sees it at the next Pump. SDL answers 1 only when the event was queued;
// 0 means filtered out and a negative value an error.
bool Push(SDL_Event& event)
{
    event.common.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&event) == 1;
}

}  // namespace

// The usage number serves directly as SDL's scancode, since SDL numbers its keyboard scancodes by
// USB usage: 4 is the A key. A release is pushed too, though Take ignores it.
bool ToolKey(const ToolWindow& window, int usage, bool down, bool alt)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window.Handle();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    return Push(event);
}

bool ToolWheel(const ToolWindow& window, float notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window.Handle();
    // The whole-number field loses fractions: 0.5 gives 0 here, while preciseY keeps it and Take
    // makes 60 of it.
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(event);
}

bool ToolButton(const ToolWindow& window, int button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window.Handle();
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return Push(event);
}

// Posts the close request and no more: it reaches the handler as kClose, and the window stays open
// until something calls Destroy.
bool ToolClose(const ToolWindow& window)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window.Handle();
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    return Push(event);
}

}  // namespace synthetic

}  // namespace platform
