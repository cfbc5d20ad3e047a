// What the engine's window needs of X itself, below SDL: a background the
// server paints before the first frame, the window's real geometry, and a
// window that another program destroyed. Every call does nothing (false) when
// the window is not on X. For the window and the GPU device's present only.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::x11 {

// Asks for the X events of the window (SDL passes them on as SDL_SYSWMEVENT),
// gives it a black background, so that no picture of what was under it ever
// shows before the game draws, and lets errors about it pass once it is gone.
void PrepareWindow(SDL_Window* window);
// A toolkit started later (GTK, for the message boxes) puts its own X error
// handler in front of ours: ours is put back in front, passing on the errors
// of the toolkit's own connection.
void KeepErrorHandler();
// SDL_DestroyWindow, quiet about a window that is gone already. A window
// another program destroyed is left to SDL as it is, with its GL context: the
// GPU device leaves that context alone too (IsDestroyedOutside).
void DestroyWindow(SDL_Window* window);

// True when the window was destroyed by someone else (a DestroyNotify seen in
// `event`, or an error of the server naming it); each window is told once.
bool TakeDestroyedOutside(SDL_Window* window, const SDL_Event* event);
// The window was destroyed by someone else, told or not.
bool IsDestroyedOutside(SDL_Window* window);
// As IsDestroyedOutside, but asks the server when nothing has said so yet (a
// round trip): the events saying so may not have come in. Presenting into a
// window that is gone can crash the software GL driver.
bool IsGoneAtServer(SDL_Window* window);

// A size the server gave the window (a ConfigureNotify of it in `event`), which
// SDL does not always pass on: a window manager that answers a request with
// the size it gave before sends nothing SDL would report.
bool TakeConfigured(SDL_Window* window, const SDL_Event* event, int& width, int& height);

// The window's client area as the server has it, in root coordinates.
bool GetGeometry(SDL_Window* window, int& x, int& y, int& width, int& height);
// Where the pointer is, in pixels from the window's top-left corner, as the
// server has it now (a round trip): SDL only knows what its events and its
// cache of the input extension's raw motion told it. False when the pointer
// is on another screen.
bool QueryPointer(SDL_Window* window, int& x, int& y);
// Moves and sizes the window at the server at once (no window manager asked).
bool SetGeometry(SDL_Window* window, int x, int y, int width, int height);
// The frame the window manager has put around the window now
// (_NET_FRAME_EXTENTS, read from the server: SDL's copy follows only once its
// events have been read). False where none is named.
bool GetFrameExtents(SDL_Window* window, int& left, int& right, int& top, int& bottom);
// Asks for the window's frame to stand with its corner at x, y.
bool MoveFrame(SDL_Window* window, int x, int y);
// Puts a window nobody manages (a pop-up) on top of every window of the
// screen; a window manager restacking its own windows may have put one above it.
bool RaiseToTop(SDL_Window* window);
// Whether a window manager runs on the window's screen.
bool HasWindowManager(SDL_Window* window);
// Asks the window manager to keep the client area's shape (width : height)
// while the frame is dragged; 0 lifts the request.
bool SetAspectHint(SDL_Window* window, int width, int height, int baseHeight = 0);
// Names on the window how many rows above its client area belong to the
// engine's menu bar ("_VEYRA_MENU_BAR_HEIGHT"; removed for 0), so that tools
// looking at the window from outside find its client area.
bool SetMenuBandProperty(SDL_Window* window, int height);
// The keyboard layout makes the right Alt key AltGr (a level or group shift
// that types characters, as German or French layouts do) rather than an Alt.
bool RightAltIsAltGr(SDL_Window* window);
// Asks the window manager to move (or size) the window by the keyboard, as a
// window menu's "move" and "size" do; false without a window manager.
bool StartKeyboardMoveResize(SDL_Window* window, bool resize);

}  // namespace platform::x11
