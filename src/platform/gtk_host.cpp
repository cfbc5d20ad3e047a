#include "platform/gtk_host.h"

#include <gtk/gtk.h>

#include <mutex>
#include <thread>

#include "platform/window_x11.h"

namespace platform {

namespace {

struct SGtkState {
    std::mutex lock;
    bool tried = false;
    bool usable = false;
    std::thread::id owner;
};

SGtkState& Gtk()
{
    static SGtkState state;
    return state;
}

// Shown, the dialog takes the keyboard: without a window manager nobody else
// gives it, and the keys would stay with the game's window behind it.
gboolean FocusWhenMapped(GtkWidget* dialog, GdkEvent*, gpointer)
{
    gtk_window_present(GTK_WINDOW(dialog));
    return FALSE;
}

}  // namespace

bool GtkReady()
{
    SGtkState& state = Gtk();
    std::lock_guard guard(state.lock);
    if (!state.tried) {
        state.tried = true;
        state.owner = std::this_thread::get_id();
        state.usable = gtk_init_check(nullptr, nullptr) != FALSE;
        x11::KeepErrorHandler();
    }
    return state.usable && state.owner == std::this_thread::get_id();
}

bool IsGtkStarted()
{
    SGtkState& state = Gtk();
    std::lock_guard guard(state.lock);
    return state.usable;
}

int RunGtkDialog(GtkDialog* dialog, std::uint64_t /*owner*/)
{
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    g_signal_connect(dialog, "map-event", G_CALLBACK(FocusWhenMapped), nullptr);
    const int answer = gtk_dialog_run(dialog);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The dialog leaves the screen now, not at the next one.
    while (gtk_events_pending() != FALSE) {
        gtk_main_iteration();
    }
    return answer;
}

}  // namespace platform
