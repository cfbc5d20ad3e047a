// What a person sees of a message box on the test desktop: its title bar and
// the colours of the icon beside its text.
// Header only: the programs that include it link GTK.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/x_test_desktop.h"

#include <X11/keysym.h>

namespace testsupport {

// The colours a box shows beside its greys: its icon's.
enum class BoxTint { None, Blue, Yellow, Red };

struct SBoxTints {
    int blue = 0;
    int yellow = 0;
    int red = 0;
    int Coloured() const { return blue + yellow + red; }
    BoxTint Main() const
    {
        if (Coloured() == 0) {
            return BoxTint::None;
        }
        if (blue >= yellow && blue >= red) {
            return BoxTint::Blue;
        }
        return yellow >= red ? BoxTint::Yellow : BoxTint::Red;
    }
};

inline SBoxTints CountBoxTints(const XGrab& grab)
{
    SBoxTints tints;
    for (const XPixel& pixel : grab.pixels) {
        const int r = pixel.red;
        const int g = pixel.green;
        const int b = pixel.blue;
        if (b > r + 60 && b > g + 10) {
            ++tints.blue;
        } else if (r > b + 80 && g > b + 60) {
            ++tints.yellow;
        } else if (r > g + 80 && r > b + 80) {
            ++tints.red;
        }
    }
    return tints;
}

// The dialogs GTK shows in this process, in the order they came, each with
// its title, the icons beside its text (their names in the icon theme) and
// its own title bar as last seen. It looks from GTK's own loop (a dialog's),
// on the thread that runs GTK, from Start until Stop.
struct SShownDialog {
    std::string title;  // UTF-8
    std::vector<std::string> icons;
    // The title bar the dialog draws itself: its caption, whether the caption
    // shows whole (not cut short with an ellipsis), and its buttons
    // ("minimize", "maximize", "close"), left to right.
    bool ownTitleBar = false;
    std::string caption;
    bool captionWhole = false;
    std::vector<std::string> captionButtons;
    // The scrolled part of its text, in pixels: the top of what is in view,
    // the height in view, and the whole height (0 without a scrolled part).
    double textTop = 0;
    double textInView = 0;
    double textHeight = 0;
    // Its buttons (beside the title bar's), left to right: their labels and
    // where they stand in the dialog's X window.
    struct SButton {
        std::string label;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    std::vector<SButton> buttons;
    bool TextScrolls() const { return textHeight > textInView + 0.5; }
    bool TextAtEnd() const { return textTop + textInView >= textHeight - 0.5; }
};

class CShownDialogs {
public:
    CShownDialogs() = default;
    CShownDialogs(const CShownDialogs&) = delete;
    CShownDialogs& operator=(const CShownDialogs&) = delete;
    ~CShownDialogs() { Stop(); }

    void Start() { source_ = g_timeout_add(20, &CShownDialogs::Look, this); }
    void Stop()
    {
        if (source_ != 0) {
            g_source_remove(source_);
            source_ = 0;
        }
    }
    const std::vector<SShownDialog>& Dialogs() const { return shown_; }
    // What has been seen so far, for a thread other than GTK's.
    std::vector<SShownDialog> Snapshot() const
    {
        std::lock_guard guard(lock_);
        return shown_;
    }

private:
    static constexpr const char* kSeenKey = "veyra-test-shown-dialog";

    static void Collect(GtkWidget* widget, gpointer data)
    {
        auto* names = static_cast<std::vector<std::string>*>(data);
        if (GTK_IS_IMAGE(widget) && gtk_widget_get_visible(widget) &&
            gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
            const gchar* name = nullptr;
            gtk_image_get_icon_name(GTK_IMAGE(widget), &name, nullptr);
            names->push_back(name != nullptr ? name : "");
        }
        if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), &CShownDialogs::Collect, data);
        }
    }

    static void CollectTitleBar(GtkWidget* widget, gpointer data)
    {
        auto* dialog = static_cast<SShownDialog*>(data);
        if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget)) {
            return;
        }
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        if (GTK_IS_BUTTON(widget) && gtk_style_context_has_class(style, "titlebutton")) {
            for (const char* kind : {"minimize", "maximize", "close"}) {
                if (gtk_style_context_has_class(style, kind)) {
                    dialog->captionButtons.push_back(kind);
                }
            }
        }
        if (GTK_IS_LABEL(widget) && gtk_style_context_has_class(style, "title")) {
            dialog->caption = gtk_label_get_text(GTK_LABEL(widget));
            dialog->captionWhole =
                pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget))) == FALSE;
        }
        if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), &CShownDialogs::CollectTitleBar, data);
        }
    }

    static void CollectText(GtkWidget* widget, gpointer data)
    {
        auto* dialog = static_cast<SShownDialog*>(data);
        if (GTK_IS_SCROLLED_WINDOW(widget)) {
            GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
            dialog->textTop = gtk_adjustment_get_value(adjustment) - gtk_adjustment_get_lower(adjustment);
            dialog->textInView = gtk_adjustment_get_page_size(adjustment);
            dialog->textHeight = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_lower(adjustment);
        } else if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), &CShownDialogs::CollectText, data);
        }
    }

    // Where a widget stands in its toplevel's X window.
    static bool InWindow(GtkWidget* widget, int& x, int& y)
    {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        GdkWindow* own = gtk_widget_get_window(widget);
        GdkWindow* window = gtk_widget_get_window(top);
        if (own == nullptr || window == nullptr) {
            return false;
        }
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        int ownX = 0;
        int ownY = 0;
        int windowX = 0;
        int windowY = 0;
        gdk_window_get_origin(own, &ownX, &ownY);
        gdk_window_get_origin(window, &windowX, &windowY);
        x = ownX - windowX + allocation.x;
        y = ownY - windowY + allocation.y;
        return true;
    }

    static void CollectButtons(GtkWidget* widget, gpointer data)
    {
        auto* dialog = static_cast<SShownDialog*>(data);
        if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
            SShownDialog::SButton button;
            const gchar* label = gtk_button_get_label(GTK_BUTTON(widget));
            button.label = label != nullptr ? label : "";
            button.width = gtk_widget_get_allocated_width(widget);
            button.height = gtk_widget_get_allocated_height(widget);
            if (InWindow(widget, button.x, button.y)) {
                dialog->buttons.push_back(button);
            }
        } else if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), &CShownDialogs::CollectButtons, data);
        }
    }

    static gboolean Look(gpointer self)
    {
        auto* shown = static_cast<CShownDialogs*>(self);
        std::lock_guard guard(shown->lock_);
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            GtkWidget* window = GTK_WIDGET(item->data);
            if (!GTK_IS_DIALOG(window) || !gtk_widget_get_mapped(window)) {
                continue;
            }
            // Each dialog is marked the first time it is seen (a later one
            // may come at the same address).
            std::size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), kSeenKey));
            if (index == 0) {
                shown->shown_.push_back({});
                index = shown->shown_.size();
                g_object_set_data(G_OBJECT(window), kSeenKey, GSIZE_TO_POINTER(index));
            }
            SShownDialog& dialog = shown->shown_[index - 1];
            const char* title = gtk_window_get_title(GTK_WINDOW(window));
            dialog.title = title != nullptr ? title : "";
            dialog.icons.clear();
            Collect(gtk_dialog_get_content_area(GTK_DIALOG(window)), &dialog.icons);
            GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(window));
            dialog.ownTitleBar = bar != nullptr && gtk_widget_get_mapped(bar);
            dialog.caption.clear();
            dialog.captionWhole = false;
            dialog.captionButtons.clear();
            if (bar != nullptr) {
                CollectTitleBar(bar, &dialog);
            }
            dialog.textTop = dialog.textInView = dialog.textHeight = 0;
            CollectText(gtk_dialog_get_content_area(GTK_DIALOG(window)), &dialog);
            dialog.buttons.clear();
            // Below the title bar, which is not the dialog's child.
            CollectButtons(gtk_bin_get_child(GTK_BIN(window)), &dialog);
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    guint source_ = 0;
    mutable std::mutex lock_;
    std::vector<SShownDialog> shown_;
};

// A box as the desktop shows it.
struct SBoxSeen {
    bool shown = false;
    XWindow window = 0;
    XGeometry client;
    std::vector<unsigned long> frame;  // the frame's left, right, top and bottom
    SBoxTints tints;
    bool Framed() const { return frame.size() == 4; }
    int FramedWidth() const { return client.width + (Framed() ? static_cast<int>(frame[0] + frame[1]) : 0); }
};

// Waits (at most `ceiling`) for a dialog titled `caption` to be drawn, looks
// at it once it has settled and keeps its picture, frame and title bar with
// it, as `shotName`. The box stays up.
inline SBoxSeen LookAtBox(XTestDesktop& desktop, const std::string& caption, const std::string& shotName,
                          std::chrono::seconds ceiling)
{
    SBoxSeen seen;
    XWindow box = 0;
    XGrab grab;
    // Drawn: mostly light, with dark text.
    const auto drawn = [](const XGrab& g) {
        std::size_t light = 0;
        std::size_t dark = 0;
        for (const XPixel& pixel : g.pixels) {
            light += pixel.red > 160 && pixel.green > 160 && pixel.blue > 160 ? 1 : 0;
            dark += pixel.red + pixel.green + pixel.blue < 200 ? 1 : 0;
        }
        return light > g.pixels.size() / 2 && dark > 20;
    };
    if (!desktop.WaitForGrab(
            box, [&](XWindow w) { return desktop.IsDialog(w) && desktop.Title(w) == caption; }, grab, drawn,
            ceiling)) {
        return seen;
    }
    // The icon may come a moment after the text: look until two grabs agree.
    for (int look = 0; look < 50; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XGrab again;
        if (!desktop.Grab(box, again)) {
            break;
        }
        const bool same = again.pixels.size() == grab.pixels.size() &&
                          CountBoxTints(again).Coloured() == CountBoxTints(grab).Coloured();
        grab = again;
        if (same) {
            break;
        }
    }
    seen.shown = true;
    seen.window = box;
    seen.tints = CountBoxTints(grab);
    desktop.GetGeometry(box, seen.client);
    desktop.GetProperty32(box, "_NET_FRAME_EXTENTS", seen.frame);
    XGrab whole;
    if (seen.Framed()) {
        const XGeometry framed{seen.client.x - static_cast<int>(seen.frame[0]),
                               seen.client.y - static_cast<int>(seen.frame[2]), seen.FramedWidth(),
                               seen.client.height + static_cast<int>(seen.frame[2] + seen.frame[3])};
        if (desktop.GrabScreen(framed, whole)) {
            XTestDesktop::KeepShot(whole, shotName);
        }
    } else {
        XTestDesktop::KeepShot(grab, shotName);
    }
    return seen;
}

// Waits (at most `ceiling`) until the box has left the screen.
inline bool WaitBoxGone(XTestDesktop& desktop, XWindow box, std::chrono::seconds ceiling)
{
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    const auto shown = [&] { return desktop.FindWindow([box](XWindow w) { return w == box; }) != 0; };
    while (shown() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !shown();
}

// Answers the box with the Return key (its default button) until it has left
// the screen: a key given before the box had the keyboard is given again.
inline bool AnswerBoxWithReturn(XTestDesktop& desktop, XWindow box)
{
    for (int attempt = 0; attempt < 12; ++attempt) {
        desktop.PressKeys({XK_Return});
        if (WaitBoxGone(desktop, box, std::chrono::seconds(10))) {
            return true;
        }
    }
    return false;
}

}  // namespace testsupport
