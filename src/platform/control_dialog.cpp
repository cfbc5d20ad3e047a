/*
 * Runs a table of controls as a modal dialog, either in a GTK window or through a responder that
 * acts for the person. The ControlDialog holds the state: signal handlers turn clicks, ticks,
 * Escape and close requests into calls on it, and commands go on to its onCommand handler. That
 * handler may call End, which records the answer; the signal handler then notices and sends the
 * GTK dialog a response. The answer itself is read from the ControlDialog afterwards, not from the
 * response.
 */
#include "platform/control_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/codepage.h"
#include "platform/gtk_host.h"
#include "platform/message_box.h"

namespace platform {

namespace {

// Guards the responder below. Being a local static, it is built on first use, so it works even
// when called during another file's static initialisation.
std::mutex& DialogResponderLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared responder, so DialogResponderLock must be held for as long
// as the reference is used.
ControlDialogResponder& DialogResponder()
{
    static ControlDialogResponder responder;
    return responder;
}

// The response that ends a dialog whose code has ended it.
constexpr int kEndedResponse = 1000;

// Ignores the conversion's result: a character without a counterpart simply shows as '*'. Where
// the returned temporary is passed through c_str(), it lives until that call is over, and GTK
// copies the text.
std::string Utf8(const std::string& sjis)
{
    std::string text;
    SjisToUtf8(sjis, text);
    return text;
}

// What the signal handlers need to reach the dialog and its window. It owns neither and lives on
// ShowGtk's stack, so its address holds for as long as that function runs.
struct SShown {
    ControlDialog* dialog = nullptr;
    GtkWidget* window = nullptr;
};

// Signal data for one button or check box. It carries the id rather than a pointer to the control,
// so Press and SetChecked look the control up in the table each time.
struct SButton {
    SShown* shown = nullptr;
    int id = 0;
};

// End merely sets a flag, so this must follow each call that may have run the command handler;
// otherwise an ended dialog would stay on the screen.
void CloseWhenEnded(SShown& shown)
{
    if (shown.dialog->IsEnded()) {
        gtk_dialog_response(GTK_DIALOG(shown.window), kEndedResponse);
    }
}

void OnClicked(GtkButton*, gpointer data)
{
    auto* button = static_cast<SButton*>(data);
    button->shown->dialog->Press(button->id);
    CloseWhenEnded(*button->shown);
}

// GTK has already changed the tick when this runs. Copying it into the table lets the command
// handler read it through IsChecked. A tick gives no command, so there is no end to check for.
void OnToggled(GtkToggleButton* toggle, gpointer data)
{
    auto* button = static_cast<SButton*>(data);
    button->shown->dialog->SetChecked(button->id, gtk_toggle_button_get_active(toggle) != FALSE);
}

// Returning TRUE for Escape keeps GTK from closing the dialog on its own, so the cancel command
// decides. Other keys go on to GTK, which handles Tab and Return.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    if (event->keyval != GDK_KEY_Escape) {
        return FALSE;
    }
    auto* shown = static_cast<SShown*>(data);
    shown->dialog->PressEscape();
    CloseWhenEnded(*shown);
    return TRUE;
}

// TRUE stops GTK from destroying the window, so the dialog stays open when the cancel command does
// not end it.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* shown = static_cast<SShown*>(data);
    shown->dialog->PressCloseBox();
    CloseWhenEnded(*shown);
    return TRUE;
}

GtkWidget* Scrolled(GtkWidget* child, GtkPolicyType horizontal, GtkPolicyType vertical)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), horizontal, vertical);
    gtk_container_add(GTK_CONTAINER(scrolled), child);
    return scrolled;
}

GtkWidget* MakeList(const DialogControl& control)
{
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (const std::string& line : control.lines) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        // The store copies the string, so the temporary may go once the call returns; -1 ends the
        // list of columns.
        gtk_list_store_set(store, &row, 0, Utf8(line).c_str(), -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the store. Dropping this one makes the store go away
    // together with the view.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", gtk_cell_renderer_text_new(),
                                                "text", 0, nullptr);
    return Scrolled(view, GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
}

GtkWidget* MakeEdit(const DialogControl& control)
{
    if (!control.multiLine) {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), Utf8(control.text).c_str());
        gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
        // Return pressed in the entry activates the window's default button, although the entry
        // has the focus.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        // A size request is a minimum and cannot shrink a widget, so the entry's own default width
        // has to be brought down for narrow controls to keep their place.
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
        return entry;
    }
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    const std::string text = Utf8(control.text);
    // The length is in bytes of UTF-8, not characters.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(),
                             static_cast<gint>(text.size()));
    return Scrolled(view, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
}

// Shows the dialog with GTK: the table's controls at their places, with the
// dialog units taken from the dialog's font, and widened where a control's
// text needs more room than the font's units give it.
int ShowGtk(ControlDialog& dialog)
{
    GtkWidget* window = gtk_dialog_new();
    if (window == nullptr) {
        return kDialogNotShown;
    }
    SShown shown{&dialog, window};
    // Each SButton has its own allocation, since GTK keeps the raw pointers while the vector grows
    // and moves its elements.
    std::vector<std::unique_ptr<SButton>> buttons;
    gtk_window_set_title(GTK_WINDOW(window), Utf8(dialog.caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // A title bar to move it by, with the close box only where the table asks
    // for one.
    SetDialogTitleBar(GTK_WINDOW(window), dialog.closeBox ? CaptionButtons::Close : CaptionButtons::None);
    gtk_window_set_keep_above(GTK_WINDOW(window), dialog.topmost ? TRUE : FALSE);
    GtkWidget* fixed = gtk_fixed_new();
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(window));
    gtk_container_add(GTK_CONTAINER(content), fixed);
    gtk_widget_set_margin_bottom(fixed, 0);

    std::vector<std::pair<const DialogControl*, GtkWidget*>> placed;
    GtkWidget* focus = nullptr;
    for (DialogControl& control : dialog.controls) {
        GtkWidget* widget = nullptr;
        // Tells whether the control's text may widen the dialog units. Edits and lists can scroll
        // their contents, so they are left out.
        bool measured = true;
        switch (control.kind) {
            case DialogControlKind::Label:
                widget = gtk_label_new(Utf8(control.text).c_str());
                gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
                gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
                break;
            case DialogControlKind::Edit:
                widget = MakeEdit(control);
                measured = false;
                break;
            case DialogControlKind::List:
                widget = MakeList(control);
                measured = false;
                break;
            case DialogControlKind::CheckBox: {
                widget = gtk_check_button_new_with_label(Utf8(control.text).c_str());
                // Set before the signal is connected, so the initial tick does not call OnToggled.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.checked ? TRUE : FALSE);
                buttons.push_back(std::make_unique<SButton>(SButton{&shown, control.id}));
                g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), buttons.back().get());
                break;
            }
            case DialogControlKind::Button:
                widget = gtk_button_new_with_label(Utf8(control.text).c_str());
                buttons.push_back(std::make_unique<SButton>(SButton{&shown, control.id}));
                g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), buttons.back().get());
                if (control.isDefault) {
                    gtk_widget_set_can_default(widget, TRUE);
                }
                break;
        }
        gtk_widget_set_sensitive(widget, control.enabled ? TRUE : FALSE);
        // Placed at the origin for now, because the dialog units are not known until all the
        // controls have been measured.
        gtk_fixed_put(GTK_FIXED(fixed), widget, 0, 0);
        gtk_widget_show_all(widget);
        if (control.isDefault) {
            gtk_window_set_default(GTK_WINDOW(window), widget);
        }
        // Id 0 belongs to controls nobody addresses, and a focus of 0 means no choice, so the two
        // must not match each other.
        if (control.id != 0 && control.id == dialog.focus) {
            focus = widget;
        }
        // Adds an entry for unmeasured controls too, with a null pointer, so that index i here
        // stays index i in dialog.controls for the placing loop.
        placed.emplace_back(measured ? &control : nullptr, widget);
    }

    // Dialog units from the font, as a dialog's are: a quarter of the average
    // character's width, an eighth of the line's height.
    PangoContext* context = gtk_widget_get_pango_context(window);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
    // Pango reports sizes in units of 1/PANGO_SCALE pixel. An average character 8 pixels wide
    // gives a unitX of 2.
    double unitX =
        pango_font_metrics_get_approximate_char_width(metrics) / static_cast<double>(PANGO_SCALE) / 4.0;
    double unitY = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                   static_cast<double>(PANGO_SCALE) / 8.0;
    pango_font_metrics_unref(metrics);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const DialogControl* control = placed[i].first;
        if (control == nullptr || control->width <= 0 || control->height <= 0) {
            continue;
        }
        GtkRequisition least{};
        gtk_widget_get_preferred_size(placed[i].second, &least, nullptr);
        // One tight control widens the unit for the whole dialog, which keeps the layout in
        // proportion: with a unitX of 2, a label 40 units wide that needs 100 pixels raises it to
        // 2.5.
        unitX = std::max(unitX, least.width / static_cast<double>(control->width));
        unitY = std::max(unitY, least.height / static_cast<double>(control->height));
    }
    // A second pass, since any control in the first one may still have raised the units.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const DialogControl& control = dialog.controls[i];
        gtk_widget_set_size_request(placed[i].second, static_cast<int>(control.width * unitX),
                                    static_cast<int>(control.height * unitY));
        gtk_fixed_move(GTK_FIXED(fixed), placed[i].second, static_cast<int>(control.x * unitX),
                       static_cast<int>(control.y * unitY));
    }
    // A fixed container would otherwise ask for no more than its controls cover, losing the
    // table's margin at the right and bottom.
    gtk_widget_set_size_request(fixed, static_cast<int>(dialog.width * unitX),
                                static_cast<int>(dialog.height * unitY));
    gtk_widget_show(fixed);

    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &shown);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &shown);
    if (focus != nullptr) {
        gtk_window_set_focus(GTK_WINDOW(window), focus);
    }
    RunGtkDialog(GTK_DIALOG(window), dialog.owner);
    // The run can be over without the dialog's code having ended it. The cancel command then gives
    // that code a last chance to set an answer.
    if (!dialog.IsEnded()) {
        dialog.PressEscape();
    }
    return dialog.IsEnded() ? dialog.Result() : 0;
}

}  // namespace

DialogControl MakeControl(int id, DialogControlKind kind, int x, int y, int width, int height,
                          std::string text)
{
    DialogControl control;
    control.id = id;
    control.kind = kind;
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
    control.text = std::move(text);
    return control;
}

// Returns the first match, and nothing for id 0. The pointer leads into the controls vector and is
// invalid once that vector reallocates.
DialogControl* ControlDialog::Find(int id)
{
    for (DialogControl& control : controls) {
        if (control.id == id && id != 0) {
            return &control;
        }
    }
    return nullptr;
}

// Reuses the other overload's search, which changes nothing, and makes the result const again.
const DialogControl* ControlDialog::Find(int id) const
{
    return const_cast<ControlDialog*>(this)->Find(id);
}

bool ControlDialog::IsChecked(int id) const
{
    const DialogControl* control = Find(id);
    return control != nullptr && control->checked;
}

// Records the answer without touching a window. Nothing sets ended_ back, so a ControlDialog
// serves for one run.
void ControlDialog::End(int result)
{
    ended_ = true;
    result_ = result;
}

// Changes the table, not a widget on the screen, and gives no command.
void ControlDialog::SetChecked(int id, bool checked)
{
    DialogControl* control = Find(id);
    if (control != nullptr && control->kind == DialogControlKind::CheckBox && control->enabled) {
        control->checked = checked;
    }
}

// A button's command is its id. With the default cancelCommand, a button with id 2 therefore does
// the same as Escape.
void ControlDialog::Press(int id)
{
    const DialogControl* control = Find(id);
    if (control != nullptr && control->kind == DialogControlKind::Button && control->enabled) {
        Command(id);
    }
}

// Does not look for a button, so it works even where the cancel button is disabled or not in the
// table.
void ControlDialog::PressEscape()
{
    Command(cancelCommand);
}

void ControlDialog::PressCloseBox()
{
    // As a dialog's close request always does, with a close box shown or not
    // (a window manager may show one anyway, and Alt+F4 asks the same).
    Command(cancelCommand);
}

// Once the dialog has ended, further commands are dropped, so a late press cannot replace the
// answer. Without a handler, commands do nothing.
void ControlDialog::Command(int command)
{
    if (!ended_ && onCommand) {
        onCommand(command, *this);
    }
}

int RunControlDialog(ControlDialog& dialog)
{
    ControlDialogResponder responder;
    {
        // The responder is copied under the lock and called after its release, so it may run
        // another dialog or replace the responder without a deadlock.
        std::lock_guard guard(DialogResponderLock());
        responder = DialogResponder();
    }
    if (responder) {
        responder(dialog);
        return dialog.IsEnded() ? dialog.Result() : kDialogNotShown;
    }
    if (!HasDisplay() || !GtkReady()) {
        return kDialogNotShown;
    }
    return ShowGtk(dialog);
}

// Takes effect with the next RunControlDialog; a run already under way keeps the copy it took.
void SetControlDialogResponder(ControlDialogResponder responder)
{
    std::lock_guard guard(DialogResponderLock());
    DialogResponder() = std::move(responder);
}

}  // namespace platform
