/*
 * Shows the setup dialogs as real GTK windows and, when given a script, plays the person's part in
 * them. Each modal dialog builds its widgets from the template, sends the procedure the init
 * message, and runs a nested main loop in which clicks, timers, drawing and window closing become
 * messages back to the procedure, until End quits the loop. In scripted mode a repeating timer
 * source fires inside those nested loops and takes one step at a time, aimed at the newest message
 * box or else the innermost dialog. Texts are Shift_JIS toward the procedures and UTF-8 toward
 * GTK.
 */
#include "platform/setup/gtk/gtk_dialog_runner.h"

#include <gtk/gtk.h>

#include <map>
#include <vector>

#include "platform/codepage.h"
#include "platform/gtk_host.h"
#include "platform/message_box.h"

// GTK, GLib and fontconfig keep caches for the life of the process; under the
// leak checker they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions()
{
    // The LeakSanitizer runtime looks this function up by its unmangled name and reads one pattern
    // per line; a leak whose stack matches a pattern is not reported.
    return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\n"
           "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libatk\nleak:libatk-"
           "bridge\n"
           "leak:libdbus\nleak:libepoxy\nleak:libX11\nleak:libpixman\nleak:libgdk_pixbuf\n";
}

namespace {

// Dialog units to pixels: the dialogs were laid out for a 9-point face.
constexpr double kUnitX = 1.75;
// Results are cut to whole pixels: a dialog of 200 by 100 units becomes 350 by 190, and a control
// at 10, 15 goes to 17, 28.
constexpr double kUnitY = 1.9;
// How often a script takes its next step.
constexpr guint kScriptTick = 120;

std::string Utf8(const std::string& sjis)
{
    std::string utf8;
    platform::SjisToUtf8(sjis, utf8);
    return utf8;
}

std::string Sjis(const char* utf8)
{
    // GTK gives null for a missing title or file name; that becomes an empty text.
    std::string sjis;
    platform::Utf8ToSjis(utf8 != nullptr ? utf8 : "", sjis);
    return sjis;
}

// "&S" marks a mnemonic on the system the texts come from; GTK writes "_S".
std::string Mnemonic(const std::string& utf8)
{
    // An underscore in the text is doubled, because GTK would take a single one as the mark:
    // "&Save_as" becomes "_Save__as". An ampersand at the very end marks nothing and is kept.
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '_') {
            out += "__";
        } else if (utf8[i] == '&' && i + 1 < utf8.size() && utf8[i + 1] != '&') {
            out += '_';
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// A box that only shows a text: it takes no typing and no focus (no caret in
// it), and has the dialog's own background, as a read-only box has there.
void ShowReadOnly(GtkWidget* entry)
{
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    gtk_widget_set_can_focus(entry, FALSE);
    // The style goes on this entry's own context, so other entries keep theirs.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "entry { background: @theme_bg_color; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so the one from creation is dropped here.
    g_object_unref(css);
}

// One dialog on the screen. Signal handlers and timers carry a pointer to this object, so it must
// stay in place from construction to destruction; RunModal keeps it as a local around a single
// Run. The controls_ map holds the addressable controls, while their widgets belong to the GTK
// window and go with it.
class GtkDialogWindow : public DialogWindow {
public:
    GtkDialogWindow(const DialogTemplate& dialog, IDialogCallback& callback, GtkWindow* owner);
    ~GtkDialogWindow() override;

    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void EnableItem(int id, bool enabled) override;
    bool IsEnabled(int id) const override;
    void ShowItem(int id, bool visible) override;
    bool IsVisible(int id) const override;
    void SetProgress(int id, int position) override;
    int GetProgress(int id) const override;
    void SetCaption(const std::string& caption) override;
    std::string GetCaption() const override;
    void SetFocusItem(int id) override;
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    void Redraw(int id) override;
    void End(int result) override;

    int Run();
    bool Ended() const { return ended_; }
    bool HasTimers() const { return !timers_.empty(); }
    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    IDialogCallback& Callback() { return callback_; }
    // Controls with ID 0 are not recorded, so ID 0 gives null; WidgetOf(FirstEditId()) is
    // therefore null in a dialog with no edit box.
    GtkWidget* WidgetOf(int id) const
    {
        auto found = controls_.find(id);
        return found != controls_.end() ? found->second.widget : nullptr;
    }
    ControlKind KindOf(int id) const
    {
        auto found = controls_.find(id);
        return found != controls_.end() ? found->second.kind : ControlKind::Label;
    }
    int FirstEditId() const;

private:
    struct Control {
        ControlKind kind = ControlKind::Label;
        GtkWidget* widget = nullptr;
        // What ShowItem last asked for, kept apart from GTK's own flag, which cannot tell it
        // before the window is shown.
        bool visible = true;
        int progress = 0;
    };
    // Handed to GLib as callback data, so it is allocated on its own and its address stays the
    // same while the timer runs. StopTimer or the destructor deletes it together with its source.
    struct Timer {
        GtkDialogWindow* window = nullptr;
        int id = 0;
        guint source = 0;
    };

    static void OnClicked(GtkButton* button, gpointer data);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
    static gboolean OnTimer(gpointer data);

    IDialogCallback& callback_;
    GtkWidget* window_ = nullptr;
    std::map<int, Control> controls_;
    // IDs in template order, which the sorted map does not keep; FirstEditId needs it.
    std::vector<int> order_;
    std::map<int, Timer*> timers_;
    // Null until Run has shown the window, so an End during the init message has no loop to quit.
    GMainLoop* loop_ = nullptr;
    bool ended_ = false;
    bool shown_ = false;
    int result_ = 0;
};

// Runs dialogs and messages in nested main loops. With a script, steps_ is shared by Step, which
// drives dialogs and message boxes, and BrowseFolder, which takes its folder straight from the
// queue.
class GtkDialogRunner : public DialogRunner {
public:
    GtkDialogRunner(std::deque<DialogStep> steps, bool scripted)
        : steps_(std::move(steps)), scripted_(scripted)
    {
    }
    ~GtkDialogRunner() override
    {
        // The source carries a pointer to this runner, so it must be gone from the main context
        // before the runner is. Destroying detaches it; the unref gives back the reference from
        // its creation.
        if (pump_ != nullptr) {
            g_source_destroy(pump_);
            g_source_unref(pump_);
        }
    }

    int RunModal(const DialogTemplate& dialog, IDialogCallback& callback, DialogWindow* owner) override
    {
        // The pump must be going before a loop runs. The window is on the stack before Run sends
        // the init message, and a dialog opened by the procedure goes on top, so Step acts on the
        // innermost one.
        StartPump();
        GtkDialogWindow window(dialog, callback, OwnerOf(owner));
        stack_.push_back(&window);
        int result = window.Run();
        stack_.pop_back();
        return result;
    }

    int ShowMessage(DialogWindow* owner, const MessageRequest& request) override
    {
        StartPump();
        const bool question = request.buttons == MessageButtons::YesNo;
        GtkWidget* box =
            platform::NewMessageBox(OwnerOf(owner), Utf8(request.caption), Utf8(request.text),
                                    request.icon == MessageIcon::Warning ? platform::MessageBoxIcon::Warning
                                                                         : platform::MessageBoxIcon::NoIcon);
        // A question has the buttons of the engine's own: yes on the left and
        // the default, in Japanese whatever the desktop's language.
        if (question) {
            gtk_dialog_add_button(GTK_DIALOG(box),
                                  platform::ToMnemonicLabel(Utf8(platform::QuestionYesLabel())).c_str(),
                                  GTK_RESPONSE_YES);
            gtk_dialog_add_button(GTK_DIALOG(box),
                                  platform::ToMnemonicLabel(Utf8(platform::QuestionNoLabel())).c_str(),
                                  GTK_RESPONSE_NO);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
        } else {
            gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        }
        gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
        platform::FitMessageBox(box);
        std::fprintf(stderr, "[%s] %s\n", Utf8(request.caption).c_str(), Utf8(request.text).c_str());
        // gtk_dialog_run blocks in a loop of its own; with the box listed here, a scripted Step
        // running in that loop can find and answer it.
        messages_.push_back(box);
        int response = gtk_dialog_run(GTK_DIALOG(box));
        messages_.pop_back();
        gtk_widget_destroy(box);
        // The box leaves the screen now, not when the program next waits.
        gdk_display_flush(gdk_display_get_default());
        // Closing a question without a button counts as No. An OK box gives OK however it was
        // closed.
        if (request.buttons == MessageButtons::YesNo) {
            return response == GTK_RESPONSE_YES ? kAnswerYes : kAnswerNo;
        }
        return kAnswerOk;
    }

    bool BrowseFolder(DialogWindow* owner, const std::string& title, const std::string& initial,
                      std::string& chosen) override
    {
        if (scripted_) {
            // The script names the folder the person would pick.
            if (!steps_.empty() && steps_.front().kind == DialogStep::Kind::Folder) {
                chosen = steps_.front().path;
                steps_.pop_front();
                return true;
            }
            return false;
        }
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            Utf8(title).c_str(), OwnerOf(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
            GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
        // An empty initial folder leaves the chooser at its own starting place.
        std::string start = Utf8(initial);
        if (!start.empty()) {
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), start.c_str());
        }
        bool accepted = gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT;
        if (accepted) {
            // The name is a copy that has to be freed here. An empty result counts as cancelled,
            // so true comes with a non-empty folder.
            char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            chosen = Sjis(name);
            g_free(name);
            accepted = !chosen.empty();
        }
        gtk_widget_destroy(chooser);
        return accepted;
    }

private:
    static GtkWindow* OwnerOf(DialogWindow* owner)
    {
        // The cast gives null both for no owner and for a window of another kind; the new window
        // then has no parent.
        auto* window = dynamic_cast<GtkDialogWindow*>(owner);
        return window != nullptr ? window->Window() : nullptr;
    }

    void StartPump()
    {
        // Started once, by the first dialog or message of a scripted run; without a script the
        // person does it all.
        if (!scripted_ || pump_ != nullptr) {
            return;
        }
        // The pump runs inside the nested loops of the dialogs it drives.
        pump_ = g_timeout_source_new(kScriptTick);
        // A press may open a dialog from within Step, while this source is still being dispatched.
        // GLib would hold back a source in that state, and the inner dialog would never get a
        // step.
        g_source_set_can_recurse(pump_, TRUE);
        g_source_set_callback(pump_, &GtkDialogRunner::OnPump, this, nullptr);
        // Null is the default main context, the one the dialogs' loops run on. The reference is
        // kept for the destructor.
        g_source_attach(pump_, nullptr);
    }

    static gboolean OnPump(gpointer data)
    {
        static_cast<GtkDialogRunner*>(data)->Step();
        return G_SOURCE_CONTINUE;
    }

    void Step()
    {
        // Each pump tick takes 120 off: a wait of 300 goes to 180, 60 and -60, and the fourth tick
        // takes the next step. The dialog's own timers go on meanwhile.
        if (waiting_ > 0) {
            waiting_ -= static_cast<int>(kScriptTick);
            return;
        }
        // A message box blocks the dialogs below it, so the newest one is served first.
        if (!messages_.empty()) {
            GtkWidget* box = messages_.back();
            int response = GTK_RESPONSE_OK;
            // Only the widget is listed, so a question is told by its Yes button.
            bool question = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES) != nullptr;
            if (question) {
                response = GTK_RESPONSE_NO;
            }
            // An answer that does not fit the box stays queued, and the box gets its default: No
            // for a question, OK otherwise.
            if (!steps_.empty() && steps_.front().kind == DialogStep::Kind::Answer) {
                int answer = steps_.front().answer;
                if (question && (answer == kAnswerYes || answer == kAnswerNo)) {
                    response = answer == kAnswerYes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO;
                    steps_.pop_front();
                } else if (!question && answer == kAnswerOk) {
                    steps_.pop_front();
                }
            }
            // Makes the gtk_dialog_run in ShowMessage return with this response.
            gtk_dialog_response(GTK_DIALOG(box), response);
            return;
        }
        if (stack_.empty()) {
            return;
        }
        GtkDialogWindow& window = *stack_.back();
        // An answer step waits for a message box and counts as no step for a dialog.
        if (steps_.empty() || steps_.front().kind == DialogStep::Kind::Answer) {
            // Nothing left for this dialog: close it, unless it is still busy on its own.
            if (!window.HasTimers()) {
                window.Callback().DialogProc(window, kDialogClose, 0, 0);
                // The procedure may leave the dialog open on a close; it is then ended with 0 so
                // RunModal returns.
                if (!window.Ended()) {
                    window.End(0);
                }
            }
            return;
        }
        // Taken off the queue before it is acted on: a press can open another dialog, whose loop
        // calls Step again before this call returns.
        DialogStep step = steps_.front();
        steps_.pop_front();
        switch (step.kind) {
            case DialogStep::Kind::Folder:
                if (GtkWidget* edit = window.WidgetOf(window.FirstEditId())) {
                    gtk_entry_set_text(GTK_ENTRY(edit), Utf8(step.path).c_str());
                }
                break;
            case DialogStep::Kind::Check:
                // The step is used up even when the control is missing, disabled or hidden.
                // Activating sends the procedure nothing, because no handler is connected to check
                // boxes and radio buttons.
                if (GtkWidget* box = window.WidgetOf(step.id); box != nullptr && GTK_IS_TOGGLE_BUTTON(box) &&
                                                               window.IsEnabled(step.id) &&
                                                               window.IsVisible(step.id)) {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), step.on);
                }
                break;
            case DialogStep::Kind::Press:
                if (GtkWidget* button = window.WidgetOf(step.id);
                    button != nullptr && GTK_IS_BUTTON(button) && window.IsEnabled(step.id) &&
                    window.IsVisible(step.id)) {
                    // Emits the same signal as a real click, so the procedure gets its command
                    // through OnClicked.
                    gtk_button_clicked(GTK_BUTTON(button));
                }
                break;
            case DialogStep::Kind::Wait:
                // Counted down by the following ticks; Step itself does not sleep, so the loop
                // goes on serving the window.
                waiting_ = step.milliseconds;
                break;
            case DialogStep::Kind::Close:
                window.Callback().DialogProc(window, kDialogClose, 0, 0);
                break;
            case DialogStep::Kind::Answer:
                break;
        }
    }

    std::deque<DialogStep> steps_;
    bool scripted_;
    // Null until the first scripted dialog or message.
    GSource* pump_ = nullptr;
    int waiting_ = 0;
    // Windows living in the RunModal calls now in progress, innermost last.
    std::vector<GtkDialogWindow*> stack_;
    std::vector<GtkWidget*> messages_;
};

// Builds the widgets but shows nothing; Run does that after the init message, so the procedure can
// set up the controls unseen.
GtkDialogWindow::GtkDialogWindow(const DialogTemplate& dialog, IDialogCallback& callback, GtkWindow* owner)
    : callback_(callback)
{
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), Utf8(dialog.caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // Transient and modal together keep the dialog above its owner and the owner from taking
    // input.
    if (owner != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    }
    // A fixed container places each child at given pixels, as the template's coordinates need.
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, static_cast<int>(dialog.width * kUnitX),
                                static_cast<int>(dialog.height * kUnitY));
    gtk_container_add(GTK_CONTAINER(window_), fixed);
    // Later radio buttons join the first one's group, so GTK itself keeps at most one on across
    // the dialog.
    GtkWidget* firstRadio = nullptr;
    for (const ControlTemplate& control : dialog.controls) {
        std::string text = Utf8(control.text);
        GtkWidget* widget = nullptr;
        // Each ControlKind has a case, so widget is set before it is used below.
        switch (control.kind) {
            case ControlKind::Label:
                widget = gtk_label_new(text.c_str());
                gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
                break;
            case ControlKind::Edit:
            case ControlKind::ReadOnlyEdit:
                widget = gtk_entry_new();
                gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
                if (control.kind == ControlKind::ReadOnlyEdit) {
                    ShowReadOnly(widget);
                }
                break;
            case ControlKind::Button:
                widget = gtk_button_new_with_mnemonic(Mnemonic(text).c_str());
                g_signal_connect(widget, "clicked", G_CALLBACK(&GtkDialogWindow::OnClicked), this);
                break;
            case ControlKind::CheckBox:
                widget = gtk_check_button_new_with_label(text.c_str());
                break;
            case ControlKind::RadioButton:
                widget = firstRadio == nullptr ? gtk_radio_button_new_with_label(nullptr, text.c_str())
                                               : gtk_radio_button_new_with_label_from_widget(
                                                     GTK_RADIO_BUTTON(firstRadio), text.c_str());
                firstRadio = firstRadio != nullptr ? firstRadio : widget;
                break;
            case ControlKind::GroupBox:
                widget = gtk_frame_new(text.c_str());
                break;
            case ControlKind::ProgressBar:
                widget = gtk_progress_bar_new();
                break;
            case ControlKind::Picture:
                widget = gtk_drawing_area_new();
                g_object_set_data(G_OBJECT(widget), "veyra-id", GINT_TO_POINTER(control.id));
                g_signal_connect(widget, "draw", G_CALLBACK(&GtkDialogWindow::OnDraw), this);
                break;
        }
        // The static handlers are shared between controls and read the ID back from the widget.
        g_object_set_data(G_OBJECT(widget), "veyra-id", GINT_TO_POINTER(control.id));
        gtk_widget_set_size_request(widget, static_cast<int>(control.width * kUnitX),
                                    static_cast<int>(control.height * kUnitY));
        gtk_fixed_put(GTK_FIXED(fixed), widget, static_cast<int>(control.x * kUnitX),
                      static_cast<int>(control.y * kUnitY));
        // Controls with ID 0 are shown like the others, but no call by ID can reach them.
        if (control.id != 0) {
            controls_[control.id] = {control.kind, widget, true, 0};
            order_.push_back(control.id);
        }
    }
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkDialogWindow::OnDelete), this);
}

GtkDialogWindow::~GtkDialogWindow()
{
    // Timers go first, since their callbacks use this object.
    for (auto& [id, timer] : timers_) {
        g_source_remove(timer->source);
        delete timer;
    }
    gtk_widget_destroy(window_);
    // The dialog leaves the screen now, not when the program next waits.
    gdk_display_flush(gdk_display_get_default());
    // Run made no loop if the procedure ended the dialog during init.
    if (loop_ != nullptr) {
        g_main_loop_unref(loop_);
    }
}

int GtkDialogWindow::Run()
{
    callback_.DialogProc(*this, kDialogInit, 0, 0);
    // A dialog ended during init never appears on the screen.
    if (ended_) {
        return result_;
    }
    gtk_widget_show_all(window_);
    shown_ = true;
    // gtk_widget_show_all also shows the controls the procedure hid during init, so the recorded
    // visibility is applied afterwards.
    for (const auto& [id, control] : controls_) {
        gtk_widget_set_visible(control.widget, control.visible);
    }
    gtk_window_present(GTK_WINDOW(window_));
    loop_ = g_main_loop_new(nullptr, FALSE);
    // An End called before loop_ was set found no loop to quit; running one now would wait with
    // nothing left to stop it.
    if (!ended_) {
        g_main_loop_run(loop_);
    }
    gtk_widget_hide(window_);
    return result_;
}

void GtkDialogWindow::OnClicked(GtkButton* button, gpointer data)
{
    auto* self = static_cast<GtkDialogWindow*>(data);
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "veyra-id"));
    self->callback_.DialogProc(*self, kDialogCommand, static_cast<std::uintptr_t>(id), 0);
}

gboolean GtkDialogWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GtkDialogWindow*>(data);
    self->callback_.DialogProc(*self, kDialogClose, 0, 0);
    // TRUE keeps GTK from destroying the window on its own: the procedure decides whether to call
    // End, and the destructor removes the widget.
    return TRUE;
}

gboolean GtkDialogWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<GtkDialogWindow*>(data);
    int width = gtk_widget_get_allocated_width(widget);
    int height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0) {
        return FALSE;
    }
    // Four bytes a pixel with the top one unused, which on a little-endian machine is the B, G, R,
    // X order of DrawItemTarget.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo asks for a flush before its pixels are touched directly and for a mark_dirty after.
    cairo_surface_flush(surface);
    DrawItemTarget target;
    target.id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "veyra-id"));
    target.width = width;
    target.height = height;
    target.stride = cairo_image_surface_get_stride(surface);
    target.pixels = cairo_image_surface_get_data(surface);
    // Rows are stride bytes apart, so the whole buffer is stride times height: at 100 by 50
    // pixels, 400 times 50 is 20000 bytes. Clearing it makes whatever the procedure leaves out
    // black.
    std::fill(target.pixels, target.pixels + static_cast<std::size_t>(target.stride) * height, 0);
    // The target and its pixels last only for this call. A zero answer means nothing was drawn,
    // and the surface is thrown away unpainted.
    bool drawn =
        self->callback_.DialogProc(*self, kDialogDrawItem, 0, reinterpret_cast<std::intptr_t>(&target)) != 0;
    cairo_surface_mark_dirty(surface);
    if (drawn) {
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
    }
    cairo_surface_destroy(surface);
    return drawn ? TRUE : FALSE;
}

gboolean GtkDialogWindow::OnTimer(gpointer data)
{
    // The procedure may stop this very timer, which deletes it, so nothing reads timer after the
    // call. The return value then has no effect, since the source is already removed.
    auto* timer = static_cast<Timer*>(data);
    GtkDialogWindow* self = timer->window;
    self->callback_.DialogProc(*self, kDialogTimer, static_cast<std::uintptr_t>(timer->id), 0);
    return G_SOURCE_CONTINUE;
}

void GtkDialogWindow::SetItemText(int id, const std::string& text)
{
    GtkWidget* widget = WidgetOf(id);
    if (widget == nullptr) {
        return;
    }
    std::string utf8 = Utf8(text);
    // Check boxes and radio buttons are GTK buttons too, so the last test covers them. Frames,
    // progress bars and pictures are left as they are.
    if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
    } else if (GTK_IS_LABEL(widget)) {
        gtk_label_set_text(GTK_LABEL(widget), utf8.c_str());
    } else if (GTK_IS_BUTTON(widget)) {
        gtk_button_set_label(GTK_BUTTON(widget), utf8.c_str());
    }
}

std::string GtkDialogWindow::GetItemText(int id) const
{
    GtkWidget* widget = WidgetOf(id);
    if (widget == nullptr) {
        return {};
    }
    if (GTK_IS_ENTRY(widget)) {
        return Sjis(gtk_entry_get_text(GTK_ENTRY(widget)));
    }
    if (GTK_IS_LABEL(widget)) {
        return Sjis(gtk_label_get_text(GTK_LABEL(widget)));
    }
    if (GTK_IS_BUTTON(widget)) {
        return Sjis(gtk_button_get_label(GTK_BUTTON(widget)));
    }
    return {};
}

void GtkDialogWindow::SetChecked(int id, bool checked)
{
    if (GtkWidget* widget = WidgetOf(id); widget != nullptr && GTK_IS_TOGGLE_BUTTON(widget)) {
        // Turning a radio button on makes GTK turn off the others of its group.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), checked);
    }
}

bool GtkDialogWindow::IsChecked(int id) const
{
    GtkWidget* widget = WidgetOf(id);
    return widget != nullptr && GTK_IS_TOGGLE_BUTTON(widget) &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
}

void GtkDialogWindow::EnableItem(int id, bool enabled)
{
    if (GtkWidget* widget = WidgetOf(id)) {
        gtk_widget_set_sensitive(widget, enabled);
    }
}

bool GtkDialogWindow::IsEnabled(int id) const
{
    GtkWidget* widget = WidgetOf(id);
    // This is the control's own flag, not the state it inherits from its parents.
    return widget != nullptr && gtk_widget_get_sensitive(widget);
}

void GtkDialogWindow::ShowItem(int id, bool visible)
{
    auto found = controls_.find(id);
    if (found == controls_.end()) {
        return;
    }
    // Before Run shows the window, the wish is only recorded; Run applies it.
    found->second.visible = visible;
    if (shown_) {
        gtk_widget_set_visible(found->second.widget, visible);
    }
}

bool GtkDialogWindow::IsVisible(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() && found->second.visible;
}

void GtkDialogWindow::SetProgress(int id, int position)
{
    auto found = controls_.find(id);
    if (found == controls_.end() || !GTK_IS_PROGRESS_BAR(found->second.widget)) {
        return;
    }
    // Clamped as in the headless window, then scaled to GTK's range of 0 to 1: 45 becomes 0.45,
    // while 250 becomes 100 and so 1.0.
    found->second.progress = position < 0 ? 0 : position > 100 ? 100 : position;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(found->second.widget), found->second.progress / 100.0);
}

int GtkDialogWindow::GetProgress(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() ? found->second.progress : 0;
}

void GtkDialogWindow::SetCaption(const std::string& caption)
{
    gtk_window_set_title(GTK_WINDOW(window_), Utf8(caption).c_str());
}

std::string GtkDialogWindow::GetCaption() const
{
    return Sjis(gtk_window_get_title(GTK_WINDOW(window_)));
}

void GtkDialogWindow::SetFocusItem(int id)
{
    if (GtkWidget* widget = WidgetOf(id)) {
        // Any control takes the focus it is given (a progress bar as well):
        // otherwise GTK hands it to the first box that takes typing.
        if (KindOf(id) != ControlKind::ReadOnlyEdit) {
            gtk_widget_set_can_focus(widget, TRUE);
        }
        gtk_widget_grab_focus(widget);
    }
}

void GtkDialogWindow::StartTimer(int id, int milliseconds)
{
    // A timer ID has one source at most: without this, the old one would keep firing with no entry
    // left to stop it.
    StopTimer(id);
    auto* timer = new Timer{this, id, 0};
    timer->source = g_timeout_add(static_cast<guint>(milliseconds), &GtkDialogWindow::OnTimer, timer);
    timers_[id] = timer;
}

void GtkDialogWindow::StopTimer(int id)
{
    auto found = timers_.find(id);
    if (found != timers_.end()) {
        // This may run inside the timer's own callback; GLib allows a source to be removed while
        // it is being dispatched.
        g_source_remove(found->second->source);
        delete found->second;
        timers_.erase(found);
    }
}

void GtkDialogWindow::Redraw(int id)
{
    if (GtkWidget* widget = WidgetOf(id)) {
        // Only marks the widget; a picture's content is asked for in OnDraw when GTK next paints.
        gtk_widget_queue_draw(widget);
    }
}

void GtkDialogWindow::End(int result)
{
    ended_ = true;
    result_ = result;
    // The loop leaves only after the handler that called this returns, and the window object lives
    // on until RunModal is done with it.
    if (loop_ != nullptr) {
        g_main_loop_quit(loop_);
    }
}

int GtkDialogWindow::FirstEditId() const
{
    // Skips read-only boxes; the scripted "folder" step types into the box found here.
    for (int id : order_) {
        if (controls_.at(id).kind == ControlKind::Edit) {
            return id;
        }
    }
    return 0;
}

}  // namespace

std::unique_ptr<DialogRunner> CreateGtkDialogRunner(std::deque<DialogStep> steps, bool scripted)
{
    // Fails instead of ending the program when no display can be opened; the caller gets null and
    // can use another runner.
    if (!gtk_init_check(nullptr, nullptr)) {
        return nullptr;
    }
    // The scripted flag is separate from the steps: an empty script with it set still closes
    // dialogs by itself, while without it the steps are never read.
    return std::make_unique<GtkDialogRunner>(std::move(steps), scripted);
}
