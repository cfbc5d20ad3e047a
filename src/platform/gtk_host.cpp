#include "platform/gtk_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/window_sdl.h"
#include "platform/window_x11.h"

namespace platform {

namespace {

struct SGtkState {
    std::mutex lock;
    bool tried = false;
    bool usable = false;
    std::thread::id owner;
    std::uint64_t defaultOwner = 0;
    OwnerRepaint repaint;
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

// How often the game window's events are read while a dialog is up: often
// enough that a window manager's ping and an uncovered window are answered at
// once to a person's eye.
constexpr guint kOwnerPumpMilliseconds = 15;

// The game window a dialog belongs to, while the dialog is up. Its events are
// read here instead of by the game's pump: input is dropped, everything else
// is kept for the game, in order, behind what was waiting before the dialog.
// Once the dialog has gone and the game window has the keyboard again, what
// follows is the player's input to the game, kept like the rest, and a close
// request once the dialog has gone is the game window's: a player who types
// or closes the window as soon as the box closes loses nothing, however long
// the toolkit takes to let go.
class COwnerGuard {
public:
    explicit COwnerGuard(std::uint64_t owner)
    {
        if (owner == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            return;
        }
        window_ = SDL_GetWindowFromID(static_cast<Uint32>(owner));
        if (window_ == nullptr) {
            return;
        }
        id_ = static_cast<Uint32>(owner);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            display_ = info.info.x11.display;
            xwindow_ = info.info.x11.window;
        }
        // Only the thread that started the video may read the host's events.
        pumping_ = OnVideoThread();
        if (!pumping_) {
            return;
        }
        // What came before the dialog reaches the game as it came, the input
        // still on its way from the server too (one round trip).
        if (display_ != nullptr) {
            XSync(static_cast<Display*>(display_), False);
        }
        SDL_PumpEvents();
        TakeInOrder(held_);
        timer_ = g_timeout_add(kOwnerPumpMilliseconds, &COwnerGuard::OnTimer, this);
    }

    ~COwnerGuard()
    {
        if (timer_ != 0) {
            g_source_remove(timer_);
        }
        if (!pumping_) {
            return;
        }
        // Everything the server made of input given while the dialog was up
        // is read now (one round trip), and dropped with the rest.
        if (display_ != nullptr) {
            XSync(static_cast<Display*>(display_), False);
        }
        Pump();
        if (!held_.empty()) {
            SDL_PeepEvents(held_.data(), static_cast<int>(held_.size()), SDL_ADDEVENT, 0, 0);
        }
    }

    COwnerGuard(const COwnerGuard&) = delete;
    COwnerGuard& operator=(const COwnerGuard&) = delete;

    // The dialog has left the screen: the window may get the keyboard back.
    void DialogGone() { dialogGone_ = true; }

    SDL_Window* OwnerWindow() const { return window_; }
    unsigned long OwnerXWindow() const { return xwindow_; }

private:
    static constexpr Uint32 kInputFirst = SDL_KEYDOWN;
    static constexpr Uint32 kInputLast = SDL_MOUSEWHEEL;

    static gboolean OnTimer(gpointer self)
    {
        static_cast<COwnerGuard*>(self)->Pump();
        return G_SOURCE_CONTINUE;
    }

    static void Take(Uint32 first, Uint32 last, std::vector<SDL_Event>& into)
    {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, first, last) == 1) {
            into.push_back(event);
        }
    }

    // The window events, the input and the drops in the order they came: taken
    // kind by kind, every key would come before every window event, and a key
    // pressed once the window has the keyboard back would reach the game
    // before the focus does.
    static void TakeInOrder(std::vector<SDL_Event>& into)
    {
        const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_DROPCOMPLETE);
        if (count <= 0) {
            return;
        }
        std::vector<SDL_Event> order(static_cast<std::size_t>(count));
        const int peeked =
            SDL_PeepEvents(order.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_DROPCOMPLETE);
        std::vector<SDL_Event> kinds[3];
        Take(SDL_WINDOWEVENT, SDL_WINDOWEVENT, kinds[0]);
        Take(kInputFirst, kInputLast, kinds[1]);
        Take(SDL_DROPFILE, SDL_DROPCOMPLETE, kinds[2]);
        std::size_t next[3] = {};
        for (int at = 0; at < peeked; ++at) {
            const Uint32 type = order[static_cast<std::size_t>(at)].type;
            const int kind = type == SDL_WINDOWEVENT                            ? 0
                             : type >= kInputFirst && type <= kInputLast        ? 1
                             : type >= SDL_DROPFILE && type <= SDL_DROPCOMPLETE ? 2
                                                                                : -1;
            if (kind >= 0 && next[kind] < kinds[kind].size()) {
                into.push_back(kinds[kind][next[kind]++]);
            }
        }
        for (int kind = 0; kind < 3; ++kind) {
            into.insert(into.end(), kinds[kind].begin() + static_cast<std::ptrdiff_t>(next[kind]),
                        kinds[kind].end());
        }
    }

    // Reading the events answers the window manager (SDL answers its pings
    // as it reads them); then the input is sorted out of them.
    void Pump()
    {
        SDL_PumpEvents();
        std::vector<SDL_Event> taken;
        TakeInOrder(taken);
        bool exposed = false;
        for (SDL_Event& event : taken) {
            if (event.type == SDL_WINDOWEVENT && event.window.windowID == id_ &&
                event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                exposed = true;
            }
            if (event.type == SDL_WINDOWEVENT && event.window.windowID == id_ &&
                event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && dialogGone_) {
                ownerBack_ = true;
            }
            if (Drops(event)) {
                if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
                    SDL_free(event.drop.file);
                }
                continue;
            }
            held_.push_back(event);
        }
        if (exposed) {
            Repaint();
        }
    }

    void Repaint()
    {
        if (repainting_) {
            return;
        }
        OwnerRepaint repaint;
        {
            SGtkState& state = Gtk();
            std::lock_guard guard(state.lock);
            repaint = state.repaint;
        }
        if (repaint) {
            repainting_ = true;
            repaint(id_);
            repainting_ = false;
        }
    }

    // Input to the game window, and its close requests, while the dialog is
    // up. A release is dropped only when its press was, also once the window
    // is back; nothing else is dropped then.
    bool Drops(const SDL_Event& event)
    {
        switch (event.type) {
            case SDL_KEYUP:
                return event.key.windowID == id_ && droppedKeys_.erase(event.key.keysym.scancode) != 0;
            case SDL_MOUSEBUTTONUP:
                return event.button.windowID == id_ && droppedButtons_.erase(event.button.button) != 0;
            default:
                break;
        }
        if (ownerBack_) {
            return false;
        }
        switch (event.type) {
            case SDL_KEYDOWN:
                if (event.key.windowID != id_) {
                    return false;
                }
                droppedKeys_.insert(event.key.keysym.scancode);
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.windowID != id_) {
                    return false;
                }
                droppedButtons_.insert(event.button.button);
                return true;
            case SDL_MOUSEMOTION:
                return event.motion.windowID == id_;
            case SDL_MOUSEWHEEL:
                return event.wheel.windowID == id_;
            case SDL_TEXTINPUT:
                return event.text.windowID == id_;
            case SDL_TEXTEDITING:
                return event.edit.windowID == id_;
            case SDL_WINDOWEVENT:
                return event.window.windowID == id_ && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                       !dialogGone_;
            case SDL_DROPFILE:
            case SDL_DROPTEXT:
            case SDL_DROPBEGIN:
            case SDL_DROPCOMPLETE:
                return event.drop.windowID == id_;
            default:
                return false;
        }
    }

    SDL_Window* window_ = nullptr;
    Uint32 id_ = 0;
    void* display_ = nullptr;
    unsigned long xwindow_ = 0;
    bool pumping_ = false;
    bool repainting_ = false;
    bool dialogGone_ = false;
    // The window got the keyboard back after the dialog went.
    bool ownerBack_ = false;
    guint timer_ = 0;
    std::vector<SDL_Event> held_;
    std::set<int> droppedKeys_;
    std::set<int> droppedButtons_;
};

// A resizable dialog (a file chooser) is this many of its font's average
// characters wide and lines high, as the system's own file dialogs are about
// (a toolkit's own choice may take most of the screen)...
constexpr int kResizableDialogChars = 100;
constexpr int kResizableDialogLines = 30;
// ...and takes at most this share (in percent) of the screen part it opens on.
constexpr int kResizableDialogMostPercent = 85;

// The size a resizable dialog opens at, within `area`, and never smaller than
// its content needs.
void SizeResizable(GtkWindow* dialog, const GdkRectangle& area)
{
    PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(dialog));
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
    const int charWidth = pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE;
    const int lineHeight =
        (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    GtkRequisition least{};
    gtk_widget_get_preferred_size(GTK_WIDGET(dialog), &least, nullptr);
    const int width = std::max(least.width, std::min(kResizableDialogChars * charWidth,
                                                     area.width * kResizableDialogMostPercent / 100));
    const int height = std::max(least.height, std::min(kResizableDialogLines * lineHeight,
                                                       area.height * kResizableDialogMostPercent / 100));
    gtk_window_set_default_size(dialog, width, height);
    gtk_window_resize(dialog, width, height);
}

// The frame GTK draws around a dialog with a title bar of its own (outside
// what GTK counts as the window, and placed without it): pinned for every
// such dialog, a line and a band inside it to take for resizing, no shadow,
// so that the dialog is centred by its outer edge.
constexpr int kDialogFrameLine = 1;
constexpr int kDialogFrameBand = 4;
constexpr const char* kDialogStyleClass = "veyra-dialog";

void PinDialogFrame(GtkWindow* dialog)
{
    static GtkCssProvider* provider = nullptr;
    if (provider == nullptr) {
        provider = gtk_css_provider_new();
        const std::string css =
            std::string("window.") + kDialogStyleClass +
            " decoration { margin: 0; box-shadow: none; border-width: " + std::to_string(kDialogFrameLine) +
            "px; padding: " + std::to_string(kDialogFrameBand) + "px; }";
        gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(dialog)), kDialogStyleClass);
}

// The frame's edge on each side: none for a dialog the window manager frames.
int FrameEdge(GtkWindow* dialog)
{
    return gtk_window_get_titlebar(dialog) != nullptr ? kDialogFrameLine + kDialogFrameBand : 0;
}

// A box's text scrolls when the box would be taller than the screen part it
// opens on, but it keeps at least this many pixels of it in view.
constexpr int kBoxLeastTextHeight = 48;
// The scrolled window around a box's text, kept with the box.
constexpr const char* kBoxTextKey = "veyra-box-text";

// The keys that scroll a box's text while its buttons have the keyboard (the
// text takes no focus of its own): arrows by a line, pages by a page, and
// Ctrl+Home and Ctrl+End to either end. Answers whether the key was taken.
gboolean ScrollBoxText(GtkWidget*, GdkEventKey* event, gpointer data)
{
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(data));
    const double page = gtk_adjustment_get_page_size(adjustment);
    const double lower = gtk_adjustment_get_lower(adjustment);
    const double upper = gtk_adjustment_get_upper(adjustment);
    if (upper - lower <= page) {
        return FALSE;
    }
    const bool control = (event->state & GDK_CONTROL_MASK) != 0;
    double value = gtk_adjustment_get_value(adjustment);
    switch (event->keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            value -= gtk_adjustment_get_step_increment(adjustment);
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            value += gtk_adjustment_get_step_increment(adjustment);
            break;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            value -= gtk_adjustment_get_page_increment(adjustment);
            break;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            value += gtk_adjustment_get_page_increment(adjustment);
            break;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            if (!control) {
                return FALSE;
            }
            value = lower;
            break;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            if (!control) {
                return FALSE;
            }
            value = upper;
            break;
        default:
            return FALSE;
    }
    gtk_adjustment_set_value(adjustment, std::clamp(value, lower, upper - page));
    return TRUE;
}

// The box's text gets at most the height that leaves the whole box (its title
// bar, its buttons and its frame) within `area`; the rest of it scrolls.
void FitBoxText(GtkWindow* box, const GdkRectangle& area)
{
    auto* text = static_cast<GtkScrolledWindow*>(g_object_get_data(G_OBJECT(box), kBoxTextKey));
    if (text == nullptr || area.height <= 0) {
        return;
    }
    // The box's height less its text's, measured with the text held to a
    // height it surely exceeds or meets.
    gtk_scrolled_window_set_min_content_height(text, -1);
    gtk_scrolled_window_set_max_content_height(text, kBoxLeastTextHeight);
    GtkRequisition held{};
    gtk_widget_get_preferred_size(GTK_WIDGET(box), nullptr, &held);
    int heldText = 0;
    gtk_widget_get_preferred_height(GTK_WIDGET(text), nullptr, &heldText);
    const int others = held.height - heldText;
    gtk_scrolled_window_set_max_content_height(text, std::max(kBoxLeastTextHeight, area.height - others));
}

// The screen part given, else the primary one, else the first; null when the
// display has none.
GdkMonitor* MonitorOrPrimary(GdkDisplay* display, GdkMonitor* monitor)
{
    if (monitor == nullptr) {
        monitor = gdk_display_get_primary_monitor(display);
    }
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    return monitor;
}

// Kept above the game window by the window manager, and centred on it (on
// the screen part that holds it).
void PlaceOver(GtkWindow* dialog, const COwnerGuard& owner)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const bool placed =
        owner.OwnerWindow() != nullptr && x11::GetGeometry(owner.OwnerWindow(), x, y, width, height);
    gtk_window_set_position(dialog, placed ? GTK_WIN_POS_NONE : GTK_WIN_POS_CENTER);
    gtk_widget_realize(GTK_WIDGET(dialog));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
    GdkMonitor* monitor = MonitorOrPrimary(
        display, placed ? gdk_display_get_monitor_at_point(display, x + width / 2, y + height / 2) : nullptr);
    GdkRectangle area{};
    if (monitor != nullptr) {
        gdk_monitor_get_workarea(monitor, &area);
        FitBoxText(dialog, area);
    }
    // The X window's size: the request holds the frame's edges and the title
    // bar, a size given to a resizable one neither.
    const int edge = FrameEdge(dialog);
    GtkRequisition size{};
    gtk_widget_get_preferred_size(GTK_WIDGET(dialog), nullptr, &size);
    if (gtk_window_get_resizable(dialog) && monitor != nullptr) {
        SizeResizable(dialog, area);
        int given = 0;
        int givenHeight = 0;
        gtk_window_get_default_size(dialog, &given, &givenHeight);
        int bar = 0;
        if (GtkWidget* titleBar = gtk_window_get_titlebar(dialog)) {
            gtk_widget_get_preferred_height(titleBar, nullptr, &bar);
        }
        size.width = std::max(size.width, given + 2 * edge);
        size.height = std::max(size.height, givenHeight + bar + 2 * edge);
    }
    if (!placed) {
        return;
    }
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display) && owner.OwnerXWindow() != 0) {
        if (GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner.OwnerXWindow())) {
            gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(dialog)), foreign);
            g_object_unref(foreign);
        }
    }
#endif
    int left = x + (width - size.width) / 2;
    int top = y + (height - size.height) / 2;
    if (monitor != nullptr) {
        left = std::clamp(left, area.x, std::max(area.x, area.x + area.width - size.width));
        top = std::clamp(top, area.y, std::max(area.y, area.y + area.height - size.height));
    }
    gtk_window_move(dialog, left + edge, top + edge);
}

// What the window manager may do with a dialog of SetDialogTitleBar: move
// it, close it when it has the close button, resize it when it is resizable.
void AskFunctions(GtkWidget* dialog, gpointer)
{
    int functions = GDK_FUNC_MOVE;
    if (gtk_window_get_deletable(GTK_WINDOW(dialog)) != FALSE) {
        functions |= GDK_FUNC_CLOSE;
    }
    if (gtk_window_get_resizable(GTK_WINDOW(dialog)) != FALSE) {
        functions |= GDK_FUNC_RESIZE;
    }
    gdk_window_set_functions(gtk_widget_get_window(dialog), static_cast<GdkWMFunction>(functions));
}

// Beside its title a title bar holds the window's icon and three buttons.
constexpr int kTitleBarItems = 4;
// Each item is about as wide as the bar is high: the title's line and a
// margin above and below it.
constexpr int kTitleBarItemPadding = 10;
// The frame's edges and the space at both ends of the title.
constexpr int kTitleBarMargins = 32;
// Where a box's text wraps, in average characters: a long line (a path, a
// report) breaks there instead of widening the box past the screen.
constexpr int kBoxTextWidthChars = 70;
// Between the box's edge, its icon and its text.
constexpr int kBoxSpacing = 12;

}  // namespace

std::string MessageBoxIconName(MessageBoxIcon icon)
{
    switch (icon) {
        case MessageBoxIcon::Question:
            return "dialog-question";
        case MessageBoxIcon::Warning:
            return "dialog-warning";
        case MessageBoxIcon::Information:
            return "dialog-information";
        case MessageBoxIcon::Error:
            return "dialog-error";
        case MessageBoxIcon::NoIcon:
            break;
    }
    return std::string();
}

int TitleBarWidth(GtkWidget* window, const std::string& title)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(window, title.c_str());
    PangoFontDescription* bold =
        pango_font_description_copy(pango_context_get_font_description(pango_layout_get_context(layout)));
    pango_font_description_set_weight(bold, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, bold);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(bold);
    g_object_unref(layout);
    return width + kTitleBarItems * (height + kTitleBarItemPadding) + kTitleBarMargins;
}

void SetDialogTitleBar(GtkWindow* dialog, CaptionButtons buttons)
{
    GtkWidget* bar = gtk_header_bar_new();
    const gchar* title = gtk_window_get_title(dialog);
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title != nullptr ? title : "");
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    // Whatever the desktop's layout of title buttons: only these.
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar),
                                         buttons == CaptionButtons::Close ? ":close" : ":");
    gtk_widget_show(bar);
    gtk_window_set_titlebar(dialog, bar);
    PinDialogFrame(dialog);
    gtk_window_set_deletable(dialog, buttons == CaptionButtons::Close ? TRUE : FALSE);
    g_signal_connect_after(dialog, "realize", G_CALLBACK(AskFunctions), nullptr);
}

GtkWidget* NewMessageBox(GtkWindow* parent, const std::string& title, const std::string& text,
                         MessageBoxIcon icon)
{
    GtkWidget* box = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    SetDialogTitleBar(GTK_WINDOW(box), CaptionButtons::Close);
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(box), parent);
    }
    gtk_window_set_position(GTK_WINDOW(box),
                            parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(box), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(box), TRUE);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kBoxSpacing);
    gtk_container_set_border_width(GTK_CONTAINER(row), kBoxSpacing);
    const std::string iconName = MessageBoxIconName(icon);
    if (!iconName.empty()) {
        GtkWidget* image = gtk_image_new_from_icon_name(iconName.c_str(), GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kBoxTextWidthChars);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    // The text as tall as it is, until the box is fitted to its screen part;
    // then it scrolls behind a scroll bar that stays in sight.
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroller);
    gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    gtk_scrolled_window_set_shadow_type(scrolled, GTK_SHADOW_NONE);
    gtk_widget_set_margin_start(gtk_scrolled_window_get_vscrollbar(scrolled), kBoxSpacing / 2);
    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(viewport), label);
    gtk_container_add(GTK_CONTAINER(scroller), viewport);
    gtk_box_pack_start(GTK_BOX(row), scroller, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(box), kBoxTextKey, scroller);
    g_signal_connect(box, "key-press-event", G_CALLBACK(ScrollBoxText), scroller);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);
    gtk_widget_show_all(row);

    // The title is drawn whole: the box is at least as wide as its bar needs.
    gtk_widget_set_size_request(box, TitleBarWidth(box, title), -1);
    return box;
}

void FitMessageBox(GtkWidget* box)
{
    GdkDisplay* display = gtk_widget_get_display(box);
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(box));
    GdkWindow* parentWindow = parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    GdkMonitor* monitor = MonitorOrPrimary(
        display,
        parentWindow != nullptr ? gdk_display_get_monitor_at_window(display, parentWindow) : nullptr);
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        FitBoxText(GTK_WINDOW(box), area);
    }
}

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

void SetOwnerRepaint(OwnerRepaint repaint)
{
    SGtkState& state = Gtk();
    std::lock_guard guard(state.lock);
    state.repaint = std::move(repaint);
}

void SetDefaultDialogOwner(std::uint64_t owner)
{
    SGtkState& state = Gtk();
    std::lock_guard guard(state.lock);
    state.defaultOwner = owner;
}

int RunGtkDialog(GtkDialog* dialog, std::uint64_t owner)
{
    if (owner == 0) {
        SGtkState& state = Gtk();
        std::lock_guard guard(state.lock);
        owner = state.defaultOwner;
    }
    int answer = GTK_RESPONSE_NONE;
    {
        COwnerGuard guard(owner);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        PlaceOver(GTK_WINDOW(dialog), guard);
        g_signal_connect(dialog, "map-event", G_CALLBACK(FocusWhenMapped), nullptr);
        answer = gtk_dialog_run(dialog);
        gtk_widget_destroy(GTK_WIDGET(dialog));
        guard.DialogGone();
        // The dialog leaves the screen now, not at the next one.
        while (gtk_events_pending() != FALSE) {
            gtk_main_iteration();
        }
    }
    return answer;
}

}  // namespace platform
