// The engine's own GTK: started once, on the thread that first shows a box or
// a dialog, and the one way every box and dialog of the engine is run.
#pragma once

#include <cstdint>
#include <functional>

typedef struct _GtkDialog GtkDialog;

namespace platform {

// GTK is started (on the first call) and answers this thread: false without a
// display, when GTK cannot open it, or on another thread than the one that
// started it (GTK answers only that one).
bool GtkReady();

// GTK has been started: it shares the process's fontconfig caches to the end.
bool IsGtkStarted();

// Runs a dialog made by the caller until it is answered, then destroys it and
// lets it leave the screen. Answers GTK's response id.
//
// `owner` is the game window it belongs to (a platform::Window's handle; 0
// for the default owner). The dialog is then modal for that window: kept above it by the window
// manager (transient for it) and centred on it. While it is up the window
// stays alive for its window manager (its events are read, so pings are
// answered, and it is repainted through SetOwnerRepaint when uncovered), and
// no input given to it reaches the game, then or afterwards: presses, motion,
// wheel turns, typed text and close requests are dropped. A release whose
// press came before the dialog still arrives, so no key or button stays down.
int RunGtkDialog(GtkDialog* dialog, std::uint64_t owner);

// The game window of dialogs run with no owner given (0 for none): the main
// window, once it exists.
void SetDefaultDialogOwner(std::uint64_t owner);

// What repaints a game window (its last frame) while a dialog of the engine
// is up over it; an empty function for none. Called on the thread that runs
// the dialog, never inside itself.
using OwnerRepaint = std::function<void(std::uint64_t owner)>;
void SetOwnerRepaint(OwnerRepaint repaint);

}  // namespace platform
