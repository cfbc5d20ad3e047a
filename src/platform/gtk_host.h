// The engine's own GTK: started once, on the thread that first shows a box or
// a dialog, and the one way every box and dialog of the engine is run.
#pragma once

#include <cstdint>

typedef struct _GtkDialog GtkDialog;

namespace platform {

// GTK is started (on the first call) and answers this thread: false without a
// display, when GTK cannot open it, or on another thread than the one that
// started it (GTK answers only that one).
bool GtkReady();

// GTK has been started: it shares the process's fontconfig caches to the end.
bool IsGtkStarted();

// Runs a dialog made by the caller until it is answered, then destroys it and
// lets it leave the screen. `owner` is the window it belongs to (0 for none).
// Answers GTK's response id.
int RunGtkDialog(GtkDialog* dialog, std::uint64_t owner);

}  // namespace platform
