// The engine's own GTK: started once, on the thread that first shows a box or
// a dialog, and the one way every box and dialog of the engine is run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/message_box.h"

typedef struct _GtkDialog GtkDialog;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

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
// for the default owner). The dialog is then modal for that window: kept
// above it by the window manager (transient for it) and centred on it; a
// resizable dialog (a file chooser) opens at a size of ours, within the
// screen part around the window. While it is up the window stays alive for
// its window manager (its events are read, so pings are answered, and it is
// repainted through SetOwnerRepaint when uncovered), and no input given to it
// reaches the game, then or afterwards: presses, motion, wheel turns, typed
// text and close requests are dropped. A release whose press came before the
// dialog still arrives, so no key or button stays down.
int RunGtkDialog(GtkDialog* dialog, std::uint64_t owner);

// A message box (a GtkDialog), not shown yet, for the engine and the setup
// programs alike: its text beside the icon its style names (none for
// MessageBoxIcon::NoIcon), kept above `parent` when one is given, and at least
// as wide as its title bar needs to draw `title` whole. The caller adds the
// buttons. Texts in UTF-8.
GtkWidget* NewMessageBox(GtkWindow* parent, const std::string& title, const std::string& text,
                         MessageBoxIcon icon);

// Fits a box of NewMessageBox, with its buttons added, to the work area of
// the screen part its parent is on (the primary one without a parent): a text
// too tall for it scrolls, with the mouse and with the keys (arrows, Page Up
// and Page Down, Ctrl+Home and Ctrl+End), while the buttons stay in sight.
// RunGtkDialog does the same for the screen part it opens the box on.
void FitMessageBox(GtkWidget* box);

// The buttons in a dialog's title bar.
enum class CaptionButtons { None, Close };

// Gives a dialog, before it is realized, a title bar of its own drawn by GTK:
// its title and only the buttons given. A window manager's frame would show
// minimise and maximise on any dialog whatever the dialog asks (openbox keeps
// them), and no dialog of the engine has either. The window manager is asked
// for no more than moving, closing (with the close button) and resizing (a
// resizable dialog).
void SetDialogTitleBar(GtkWindow* dialog, CaptionButtons buttons);

// The icon theme's name of a box's icon ("dialog-question", ...); empty for NoIcon.
std::string MessageBoxIconName(MessageBoxIcon icon);

// The width in pixels a window's title bar takes to draw `title` (UTF-8)
// whole: the title in the bold of the window's font, and beside it the
// window's icon and three buttons (minimise, maximise, close), each about as
// wide as the bar is high. A window manager draws its titles in a face of
// its own, mostly smaller than a toolkit's text; this errs on the wide side.
int TitleBarWidth(GtkWidget* window, const std::string& title);

// The game window of dialogs run with no owner given (0 for none): the main
// window, once it exists.
void SetDefaultDialogOwner(std::uint64_t owner);

// What repaints a game window (its last frame) while a dialog of the engine
// is up over it; an empty function for none. Called on the thread that runs
// the dialog, never inside itself.
using OwnerRepaint = std::function<void(std::uint64_t owner)>;
void SetOwnerRepaint(OwnerRepaint repaint);

}  // namespace platform
