#include "platform/window_x11.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/debug_console.h"

namespace platform::x11 {

namespace {

struct SKnown {
    ::Window window = 0;
    bool destroyed = false;
    bool told = false;
};

// The windows of ours on the server. The error handler runs inside whichever
// Xlib call read the error, on the thread that made it.
struct SKnownWindows {
    std::mutex lock;
    std::vector<SKnown> windows;
    // SDL's connection, where the windows are.
    Display* display = nullptr;
    XErrorHandler previous = nullptr;
    bool installed = false;
};

SKnownWindows& Known()
{
    static SKnownWindows known;
    return known;
}

// An error about one of our windows can only mean that it is gone (another
// program destroyed it): the window then closes through the queue, and the
// calls still made on it until then are harmless. Any other error on SDL's
// connection is said and the game goes on (Xlib's own handler, behind SDL's,
// would end the program); errors on another connection (the message boxes'
// toolkit's) go to the handler that was there before.
int OnXError(Display* display, XErrorEvent* error)
{
    SKnownWindows& known = Known();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard guard(known.lock);
        for (SKnown& entry : known.windows) {
            if (entry.window == error->resourceid) {
                entry.destroyed = true;
                return 0;
            }
        }
        previous = known.previous;
        if (display != known.display) {
            return previous != nullptr ? previous(display, error) : 0;
        }
    }
    char text[160];
    std::snprintf(text, sizeof(text),
                  "the X server refused request %d.%d on 0x%lx (error %d); the game goes on\n",
                  error->request_code, error->minor_code, error->resourceid, error->error_code);
    WriteDebuggerText(text);
    return 0;
}

bool Describe(SDL_Window* window, Display*& display, ::Window& xwindow)
{
    if (window == nullptr) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr && xwindow != 0;
}

SKnown* Find(SKnownWindows& known, ::Window xwindow)
{
    const auto found = std::find_if(known.windows.begin(), known.windows.end(),
                                    [xwindow](const SKnown& entry) { return entry.window == xwindow; });
    return found != known.windows.end() ? &*found : nullptr;
}

// Whether the window was found destroyed, by an event or an error about it.
bool KnownDestroyed(::Window xwindow)
{
    SKnownWindows& known = Known();
    std::lock_guard guard(known.lock);
    const SKnown* entry = Find(known, xwindow);
    return entry != nullptr && entry->destroyed;
}

// Reads `count` values of a format-32 property (they come as longs whatever
// the size of a long); false unless it holds exactly that many of the type asked.
bool ReadProperty32(Display* display, ::Window window, Atom property, Atom wanted, unsigned long count,
                    long* values)
{
    Atom type = 0;
    int format = 0;
    unsigned long got = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, static_cast<long>(count), False,
                                          wanted, &type, &format, &got, &after, &data) == Success &&
                       type == wanted && format == 32 && got == count && data != nullptr;
    if (found) {
        std::copy_n(reinterpret_cast<const long*>(data), count, values);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

}  // namespace

void PrepareWindow(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        return;
    }
    SKnownWindows& known = Known();
    {
        std::lock_guard guard(known.lock);
        if (!known.installed) {
            known.installed = true;
            known.display = display;
            known.previous = XSetErrorHandler(OnXError);
        }
        if (Find(known, xwindow) == nullptr) {
            known.windows.push_back({xwindow, false, false});
        }
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XSetWindowBackground(display, xwindow, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, xwindow);
    XFlush(display);
}

void KeepErrorHandler()
{
    SKnownWindows& known = Known();
    std::lock_guard guard(known.lock);
    if (!known.installed) {
        return;
    }
    const XErrorHandler current = XSetErrorHandler(OnXError);
    if (current != OnXError) {
        known.previous = current;
    }
}

void DestroyWindow(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        SDL_DestroyWindow(window);
        return;
    }
    // Destroying a window that is gone, or unbinding the GL context drawn into
    // it, has the software GL driver flush into a drawable the server no longer
    // has (it writes out of bounds), and SDL would wait for good for the server
    // to say it is hidden: SDL keeps such a window, and its context, to the end
    // of the process. Its entry stays, so that the GPU device knows it too.
    if (IsGoneAtServer(window)) {
        return;
    }
    SDL_DestroyWindow(window);
    // Destroying a window that is already gone is one more error about it: the
    // entry stays until the server has answered.
    XSync(display, False);
    SKnownWindows& known = Known();
    std::lock_guard guard(known.lock);
    std::erase_if(known.windows, [xwindow](const SKnown& entry) { return entry.window == xwindow; });
}

bool TakeDestroyedOutside(SDL_Window* window, const SDL_Event* event)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        return false;
    }
    SKnownWindows& known = Known();
    std::lock_guard guard(known.lock);
    SKnown* entry = Find(known, xwindow);
    if (entry == nullptr) {
        return false;
    }
    if (event != nullptr && event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr &&
        event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == xwindow) {
            entry->destroyed = true;
        }
    }
    if (!entry->destroyed || entry->told) {
        return false;
    }
    entry->told = true;
    return true;
}

bool TakeConfigured(SDL_Window* window, const SDL_Event* event, int& width, int& height)
{
    if (event == nullptr || event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr ||
        event->syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        return false;
    }
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type != ConfigureNotify || x.xconfigure.window != xwindow || x.xconfigure.width <= 0 ||
        x.xconfigure.height <= 0) {
        return false;
    }
    width = x.xconfigure.width;
    height = x.xconfigure.height;
    return true;
}

bool IsDestroyedOutside(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    return Describe(window, display, xwindow) && KnownDestroyed(xwindow);
}

bool IsGoneAtServer(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        return false;
    }
    if (KnownDestroyed(xwindow)) {
        return true;
    }
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    return XGetGeometry(display, xwindow, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
           KnownDestroyed(xwindow);
}

bool GetGeometry(SDL_Window* window, int& x, int& y, int& width, int& height)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window)) {
        return false;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xwindow, &attributes) == 0) {
        return false;
    }
    ::Window child = 0;
    if (!XTranslateCoordinates(display, xwindow, attributes.root, 0, 0, &x, &y, &child)) {
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool QueryPointer(SDL_Window* window, int& x, int& y)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    // A window destroyed by another program answers with an error, which
    // marks it gone; no round trip beyond the query itself.
    if (!Describe(window, display, xwindow) || KnownDestroyed(xwindow)) {
        return false;
    }
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    // One request: the pointer and the window's origin as the server has them
    // at the same moment. False when the pointer is on another screen.
    if (XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) == 0 ||
        KnownDestroyed(xwindow)) {
        return false;
    }
    x = windowX;
    y = windowY;
    return true;
}

bool SetGeometry(SDL_Window* window, int x, int y, int width, int height)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || width <= 0 || height <= 0 || IsDestroyedOutside(window)) {
        return false;
    }
    XMoveResizeWindow(display, xwindow, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
    return true;
}

bool RaiseToTop(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window)) {
        return false;
    }
    XRaiseWindow(display, xwindow);
    XFlush(display);
    return true;
}

bool HasWindowManager(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        return false;
    }
    // A window manager after the desktop's conventions names its check window
    // on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) {
        return false;
    }
    long checkWindow = 0;
    return ReadProperty32(display, DefaultRootWindow(display), check, XA_WINDOW, 1, &checkWindow);
}

bool SetMenuBandProperty(SDL_Window* window, int height)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window)) {
        return false;
    }
    const Atom property = XInternAtom(display, "_VEYRA_MENU_BAR_HEIGHT", False);
    if (height > 0) {
        const long value = height;
        XChangeProperty(display, xwindow, property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    } else {
        XDeleteProperty(display, xwindow, property);
    }
    XFlush(display);
    return true;
}

bool SetAspectHint(SDL_Window* window, int width, int height, int baseHeight)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window)) {
        return false;
    }
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) {
        return false;
    }
    long supplied = 0;
    XGetWMNormalHints(display, xwindow, hints, &supplied);
    if (width > 0 && height > 0) {
        hints->flags |= PAspect;
        hints->min_aspect.x = hints->max_aspect.x = width;
        hints->min_aspect.y = hints->max_aspect.y = height;
        // Rows of our own above the client area (the menu bar) are left out
        // of the shape the window manager keeps.
        hints->flags |= PBaseSize;
        hints->base_width = 0;
        hints->base_height = baseHeight;
    } else {
        hints->flags &= ~(PAspect | PBaseSize);
    }
    XSetWMNormalHints(display, xwindow, hints);
    XFree(hints);
    XFlush(display);
    return true;
}

bool RightAltIsAltGr(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow)) {
        return false;
    }
    // The key the keyboard's description names the right Alt, whatever its
    // number, and what the layout puts on it now.
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (keyboard == nullptr) {
        return false;
    }
    int keycode = 0;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr &&
        keyboard->names->keys != nullptr) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && keycode == 0; ++code) {
            if (std::strncmp(keyboard->names->keys[code].name, "RALT", XkbKeyNameLength) == 0) {
                keycode = code;
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    if (keycode == 0) {
        return false;
    }
    int perCode = 0;
    KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode), 1, &perCode);
    if (symbols == nullptr) {
        return false;
    }
    const bool shifts = perCode > 0 && (symbols[0] == XK_ISO_Level3_Shift || symbols[0] == XK_Mode_switch);
    XFree(symbols);
    return shifts;
}

bool StartKeyboardMoveResize(SDL_Window* window, bool resize)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window) || !HasWindowManager(window)) {
        return false;
    }
    // The desktop's conventions: the window manager moves or sizes the window
    // by the arrow keys until Return or Escape.
    constexpr long kSizeKeyboard = 9;
    constexpr long kMoveKeyboard = 10;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[2] = resize ? kSizeKeyboard : kMoveKeyboard;
    event.xclient.data.l[4] = 1;  // asked by the program for its user
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
    return true;
}

bool GetFrameExtents(SDL_Window* window, int& left, int& right, int& top, int& bottom)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window)) {
        return false;
    }
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (property == 0) {
        return false;
    }
    long values[4] = {};
    if (!ReadProperty32(display, xwindow, property, XA_CARDINAL, 4, values)) {
        return false;
    }
    left = static_cast<int>(values[0]);
    right = static_cast<int>(values[1]);
    top = static_cast<int>(values[2]);
    bottom = static_cast<int>(values[3]);
    return left >= 0 && right >= 0 && top >= 0 && bottom >= 0;
}

bool MoveFrame(SDL_Window* window, int x, int y)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!Describe(window, display, xwindow) || IsDestroyedOutside(window)) {
        return false;
    }
    // Asked of a framed window, the position is the frame's corner (the
    // window's gravity is north-west).
    XMoveWindow(display, xwindow, x, y);
    XFlush(display);
    return true;
}

}  // namespace platform::x11
