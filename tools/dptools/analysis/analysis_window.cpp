/*
 * Builds and drives the debugger's GTK window: source lines, call stack, variables, breakpoints
 * and memory pages of a running script, all read and changed through m_link. Build makes the
 * widgets first; OnLinked then schedules Begin, which loads the program's files and fills the
 * first lists. From then on Refresh asks whether the game runs and, on a change, hands over to
 * ShowRunning or ShowStopped, and the latter refills the stack, variables and pages from
 * m_position. Handlers can run while a request still waits, so m_inRequest is set around the
 * link's calls and code that finds it set backs out, except that Command leaves its number for
 * Refresh. While m_taken is set another debugger owns the link, and commands and state changes are
 * ignored until Relinked clears it.
 */
#include "dptools/analysis/analysis_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "debugtools/break_point.h"
#include "debugtools/controller.h"
#include "dptools/analysis/waiting_transport.h"
#include "platform/codepage.h"
#include "platform/host_fs.h"

namespace dpanalysistool {
namespace {

using dpdebugger::SPageImage;
using dpdebugger::SVariable;
namespace command = dpanalysis::command;

// Texts of the window as GTK takes them (UTF-8).
const char* Text(const char8_t* text)
{
    // In C++20 a u8 literal has the type char8_t, which does not convert to the char pointer GTK
    // takes; the bytes are UTF-8 either way and may be read through char.
    return reinterpret_cast<const char*>(text);
}

// Source columns.
enum { kSourceMark, kSourceLine, kSourceText, kSourceBackground, kSourceColumns };
// Stack columns: the index counted from the current function, its name, its place.
enum { kStackIndex, kStackName, kStackPlace, kStackColumns };
// Variable columns.
enum {
    // The order is that of the types passed to gtk_tree_store_new for m_variables and for
    // m_pageImage. A column added here needs its type at the same position in both calls, or the
    // stores would read values as the wrong type.
    kVarName,
    kVarType,
    kVarValue,
    // Page and slot are the address SetValue writes to. A row that stands for no slot must store
    // -1 in both, because an integer column left unset reads as 0, which would pass for a real
    // address.
    kVarPage,
    kVarSlot,
    // The slot's number as the machine holds it; for a referencing variable this is the page that
    // OnVariableExpand opens.
    kVarRaw,
    kVarReferencing,
    kVarTypeCode,
    // TRUE once the row's children are the real ones, so that closing and reopening the row sends
    // no second request.
    kVarLoaded,
    kVarColumns
};
// Breakpoint columns.
enum { kPointEnabled, kPointText, kPointCondition, kPointFile, kPointLine, kPointColumns };
// Page table columns.
enum { kPageNumber, kPageKind, kPageDescription, kPageReferences, kPageSize, kPageColumns };
// Reference columns.
enum { kRefPage, kRefSlot, kRefDescription, kRefName, kRefColumns };

// Engine texts pass through here on their way into a widget, since GTK takes UTF-8. Texts made in
// this window are UTF-8 already and must not be converted again.
std::string Utf8(const std::string& sjis)
{
    return dptools::ToUtf8(sjis);
}

// Why the list marks a condition with "△", after its text; empty for the others.
std::string ConditionNote(int conditionState)
{
    // The two failing states share one mark in the engine's text, so the words are what tells a
    // maintainer of the script which of the two it is.
    if (conditionState == dpanalysis::conditionstate::kDoesNotParse) {
        return " (does not parse)";
    }
    if (conditionState == dpanalysis::conditionstate::kCannotEvaluate) {
        return " (cannot be evaluated)";
    }
    return {};
}

// The way back to the engine, used for what the user types: a new value in SetValue and a
// condition in SetCondition.
std::string Sjis(const std::string& utf8)
{
    std::string sjis;
    platform::Utf8ToSjis(utf8, sjis);
    return sjis;
}

// A free page number (kNone) and a kind not listed here both show as "-", so the result can go
// straight into a list cell or title without a null check.
const char* KindName(int kind)
{
    switch (kind) {
        case dpdebugger::pagekind::kGlobal:
            return "global";
        case dpdebugger::pagekind::kFunction:
            return "function";
        case dpdebugger::pagekind::kString:
            return "string";
        case dpdebugger::pagekind::kArray:
            return "array";
        case dpdebugger::pagekind::kStruct:
            return "structure";
        case dpdebugger::pagekind::kDelegate:
            return "delegate";
        default:
            return "-";
    }
}

// An underscore in the text marks the access key. A later gtk_label_set_text switches that off, so
// a script name such as my_value put into a result label keeps its underscore.
GtkWidget* Label(const char* text)
{
    GtkWidget* label = gtk_label_new_with_mnemonic(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return label;
}

// The swapped connection passes `self` as the first argument, which is why the handlers take the
// window alone and not the button. The pointer is kept for the button's life, so the window must
// outlive it.
GtkWidget* Button(const char* text, GCallback callback, CAnalysisWindow* self)
{
    GtkWidget* button = gtk_button_new_with_mnemonic(text);
    g_signal_connect_swapped(button, "clicked", callback, self);
    return button;
}

// Binds the renderer's text to one model column. The model's integer columns work as well, since
// GTK converts the value to text for the cell.
GtkTreeViewColumn* TextColumn(GtkWidget* view, const char* title, int column, bool expand = false)
{
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* added = gtk_tree_view_column_new_with_attributes(title, cell, "text", column, nullptr);
    gtk_tree_view_column_set_resizable(added, TRUE);
    gtk_tree_view_column_set_expand(added, expand ? TRUE : FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), added);
    return added;
}

// Controls side by side, going on to a further row when the window is narrow.
GtkWidget* Row(std::initializer_list<GtkWidget*> children)
{
    GtkWidget* row = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(row), GTK_SELECTION_NONE);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(row), FALSE);
    // Lets the whole list stand on one line when there is room, whatever its length, instead of
    // relying on the flow box's own default limit.
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(row), static_cast<guint>(children.size()));
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(row), 6);
    for (GtkWidget* child : children) {
        gtk_container_add(GTK_CONTAINER(row), child);
        // The control, not its cell, takes the keyboard's focus.
        gtk_widget_set_can_focus(gtk_widget_get_parent(child), FALSE);
    }
    return row;
}

// The flag of each pair is used for both expand and fill: true for the lists that should take the
// spare height, false for rows of controls that keep their natural height.
GtkWidget* Column(std::initializer_list<std::pair<GtkWidget*, bool>> children)
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(column), 6);
    for (const auto& [child, grow] : children) {
        gtk_box_pack_start(GTK_BOX(column), child, grow ? TRUE : FALSE, grow ? TRUE : FALSE, 0);
    }
    return column;
}

// Takes in a number that was typed but not yet confirmed. Without the update, typing 120 and
// pressing an access key could still give the value from before the typing.
int SpinValue(GtkWidget* spin)
{
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

}  // namespace

// Returns the folder two levels above the program's own file, as an engine path. Any failure gives
// an empty string, which the rest of the window accepts: SetCondition then says that conditions
// are not available, while breakpoints can still be listed and placed.
std::string GameFolderOf(const std::string& program)
{
    // A program found through the search path names no folder: the running
    // program's own file does.
    std::error_code error;
    std::filesystem::path path = program.find('/') != std::string::npos
                                     ? std::filesystem::absolute(program, error)
                                     : std::filesystem::read_symlink("/proc/self/exe", error);
    // Checked before going on, since the next call reuses the same error variable and would
    // overwrite what went wrong here.
    if (error || !path.is_absolute()) {
        return {};
    }
    // Links are resolved before the two steps up, so a link to the program in some other folder
    // still leads to the folder of the real file.
    path = std::filesystem::weakly_canonical(path, error);
    std::string folder;
    // With the program at /games/one/DP/tool, the first parent is /games/one/DP and the second
    // /games/one, which is the folder that holds DP.
    if (error || !platform::ToEnginePath(path.parent_path().parent_path().string(), folder)) {
        return {};
    }
    return folder;
}

// Hands the folder to the link and nothing more: the widgets come with Build and the first request
// with Begin.
CAnalysisWindow::CAnalysisWindow(dptools::CToolApp& app, const std::string& gameFolder)
    : m_app(app), m_link(gameFolder)
{
}

void CAnalysisWindow::Status(const std::string& utf8)
{
    m_app.SetStatus(utf8);
}

// Must run once before the link's events arrive, since Begin, OnLinkHeld and the Show methods use
// the widgets made here. The plus before each lambda turns it into a plain function pointer that
// GTK can call; `this` travels as the signal's data.
void CAnalysisWindow::Build()
{
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(m_app.Window()), keys);
    // The key fires the button's "clicked" signal, so it takes the same path as the mouse. GTK
    // ignores an accelerator whose widget is insensitive, so greying out a button also switches
    // off its key.
    const auto key = [keys](GtkWidget* widget, guint value, GdkModifierType modifiers) {
        gtk_widget_add_accelerator(widget, "clicked", keys, value, modifiers, GTK_ACCEL_VISIBLE);
    };

    // The toolbar: F6 pause, F5 continue, F11 step, F10 step over, Shift+F11 step
    // out, F7 one instruction, F9 a breakpoint on the chosen line.
    m_pauseButton = Button("_Pause (F6)",
                           G_CALLBACK(+[](CAnalysisWindow* self) { self->Command(command::kPause); }), this);
    m_continueButton =
        Button("_Continue (F5)",
               G_CALLBACK(+[](CAnalysisWindow* self) { self->Command(command::kContinue); }), this);
    m_stepButtons[0] = Button(
        "_Step (F11)", G_CALLBACK(+[](CAnalysisWindow* self) { self->Command(command::kStep); }), this);
    m_stepButtons[1] =
        Button("Step _over (F10)",
               G_CALLBACK(+[](CAnalysisWindow* self) { self->Command(command::kStepOver); }), this);
    m_stepButtons[2] =
        Button("Step o_ut (Shift+F11)",
               G_CALLBACK(+[](CAnalysisWindow* self) { self->Command(command::kStepOut); }), this);
    m_stepButtons[3] =
        Button("_Instruction (F7)",
               G_CALLBACK(+[](CAnalysisWindow* self) { self->Command(command::kInstructionStep); }), this);
    GtkWidget* toggle =
        Button("_Breakpoint (F9)",
               G_CALLBACK(+[](CAnalysisWindow* self) { self->ToggleBreakPointAtSelection(); }), this);
    m_toggleButton = toggle;
    gtk_widget_set_name(m_pauseButton, "pause");
    gtk_widget_set_name(m_continueButton, "continue");
    key(m_pauseButton, GDK_KEY_F6, GdkModifierType(0));
    key(m_continueButton, GDK_KEY_F5, GdkModifierType(0));
    key(m_stepButtons[0], GDK_KEY_F11, GdkModifierType(0));
    key(m_stepButtons[1], GDK_KEY_F10, GdkModifierType(0));
    key(m_stepButtons[2], GDK_KEY_F11, GDK_SHIFT_MASK);
    key(m_stepButtons[3], GDK_KEY_F7, GdkModifierType(0));
    key(toggle, GDK_KEY_F9, GdkModifierType(0));
    m_runState = gtk_label_new("");
    gtk_widget_set_name(m_runState, "run-state");
    GtkWidget* buttons = Row({m_pauseButton, m_continueButton, m_stepButtons[0], m_stepButtons[1],
                              m_stepButtons[2], m_stepButtons[3], toggle});
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(toolbar), buttons, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(toolbar), m_runState, FALSE, FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(toolbar), 4);

    // The source: the file chooser, the line shown, and the lines with their marks.
    m_files = gtk_combo_box_text_new();
    // The signal also comes when code sets the active row. ShowStopped relies on that to change
    // files, and ShowFile has to guard against it.
    g_signal_connect_swapped(m_files, "changed",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->OnFileChosen(); }), this);
    m_place = Label("");
    gtk_label_set_selectable(GTK_LABEL(m_place), TRUE);
    // The types follow the source columns in order: mark, line number, text, background. The
    // background is a string so that a null can mean no colour at all.
    m_source = gtk_list_store_new(kSourceColumns, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING);
    m_sourceView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_source));
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(m_sourceView), FALSE);
    for (int column : {kSourceMark, kSourceLine, kSourceText}) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        if (column == kSourceText) {
            g_object_set(cell, "family", "Monospace", nullptr);
        }
        // Each of the three cells takes its background from the same model column, so MarkSource
        // colours a whole line by setting one value.
        GtkTreeViewColumn* added = gtk_tree_view_column_new_with_attributes(
            column == kSourceMark   ? ""
            : column == kSourceLine ? "Line"
                                    : "Source",
            cell, "text", column, "cell-background", kSourceBackground, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_sourceView), added);
    }
    g_signal_connect(m_sourceView, "row-activated",
                     G_CALLBACK(+[](GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*,
                                    CAnalysisWindow* self) { self->OnSourceActivated(path); }),
                     this);
    GtkWidget* fileLabel = Label("_File:");
    gtk_label_set_mnemonic_widget(GTK_LABEL(fileLabel), m_files);
    GtkWidget* sourcePane =
        Column({{Row({fileLabel, m_files, m_place}), false},
                {dptools::Scrolled(m_sourceView), true},
                {Label("Double-click a line or press F9 to place or remove a breakpoint."), false}});

    // The call stack.
    m_stack = gtk_list_store_new(kStackColumns, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING);
    m_stackView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_stack));
    gtk_widget_set_name(m_stackView, "stack");
    TextColumn(m_stackView, "#", kStackIndex);
    TextColumn(m_stackView, "Function", kStackName);
    TextColumn(m_stackView, "Place", kStackPlace, true);
    // The signal is also sent while rows are cleared or added under the selection, so
    // OnFrameChosen checks that a row is selected and that its index differs from m_frame.
    g_signal_connect_swapped(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_stackView)), "changed",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->OnFrameChosen(); }), this);

    // The variables: the chosen frame's, then the globals, each opened on demand.
    m_variables = gtk_tree_store_new(kVarColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT,
                                     G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_INT, G_TYPE_BOOLEAN);
    m_variablesView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_variables));
    TextColumn(m_variablesView, "Name", kVarName);
    TextColumn(m_variablesView, "Type", kVarType);
    TextColumn(m_variablesView, "Value", kVarValue, true);
    // Sent before a row opens. This is the moment at which the row's placeholder is replaced by
    // the members fetched from the engine.
    g_signal_connect(m_variablesView, "test-expand-row",
                     G_CALLBACK(+[](GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, CAnalysisWindow* self) {
                         self->OnVariableExpand(iter);
                         // FALSE allows the row to open; TRUE would keep it shut.
                         return FALSE;
                     }),
                     this);
    g_signal_connect_swapped(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_variablesView)), "changed",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->OnVariableChosen(); }), this);
    m_chosenVariable = Label("(choose a variable)");
    m_valueEntry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_valueEntry), 24);
    g_signal_connect_swapped(m_valueEntry, "activate",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->SetValue(); }), this);
    m_valueResult = Label("");
    GtkWidget* setLabel = Label("New _value:");
    gtk_label_set_mnemonic_widget(GTK_LABEL(setLabel), m_valueEntry);
    GtkWidget* variablesPane =
        Column({{dptools::Scrolled(m_variablesView), true},
                {Row({m_chosenVariable}), false},
                {Row({setLabel, m_valueEntry,
                      Button("S_et", G_CALLBACK(+[](CAnalysisWindow* self) { self->SetValue(); }), this),
                      m_valueResult}),
                 false}});

    // The breakpoints.
    m_pointsStore = gtk_list_store_new(kPointColumns, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING,
                                       G_TYPE_INT, G_TYPE_INT);
    m_pointsView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_pointsStore));
    {
        // The renderer reports a click but does not change the model. The tick moves only when
        // FillBreakPoints writes the state the engine gives back.
        GtkCellRenderer* check = gtk_cell_renderer_toggle_new();
        g_signal_connect(check, "toggled",
                         G_CALLBACK(+[](GtkCellRendererToggle*, gchar* path, CAnalysisWindow* self) {
                             self->OnBreakPointToggled(path);
                         }),
                         this);
        gtk_tree_view_append_column(
            GTK_TREE_VIEW(m_pointsView),
            gtk_tree_view_column_new_with_attributes("On", check, "active", kPointEnabled, nullptr));
    }
    TextColumn(m_pointsView, "Breakpoint", kPointText);
    TextColumn(m_pointsView, "Condition", kPointCondition, true);
    g_signal_connect_swapped(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pointsView)), "changed",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->OnBreakPointChosen(); }), this);
    m_pointFile = gtk_combo_box_text_new();
    // Lines are shown from 1 and kept from 0, so code that reads this control subtracts 1 and code
    // that sets it adds 1. The lower limit of 1 keeps the result from going negative.
    m_pointLine = gtk_spin_button_new_with_range(1, 1000000, 1);
    m_condition = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_condition), 28);
    m_conditionKind = gtk_combo_box_text_new();
    // The position in this list is the condition kind itself: 0 none, 1 stop when true, 2 stop
    // when changed. SetCondition sends the index as it is and OnBreakPointChosen sets it from the
    // engine's kind, so the order must stay.
    for (const char* kind : {"no condition", "stop when true", "stop when changed"}) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_conditionKind), kind);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_conditionKind), 0);
    m_pointResult = Label("");
    // Named for what looks at the window from outside (tests, accessibility).
    gtk_widget_set_name(m_pointsView, "breakpoints");
    gtk_widget_set_name(m_pointResult, "breakpoint-result");
    gtk_widget_set_name(m_pointFile, "breakpoint-file");
    gtk_widget_set_name(m_pointLine, "breakpoint-line");
    gtk_widget_set_name(m_condition, "breakpoint-condition");
    gtk_widget_set_name(m_conditionKind, "breakpoint-kind");
    GtkWidget* setCondition =
        Button("Set co_ndition", G_CALLBACK(+[](CAnalysisWindow* self) { self->SetCondition(); }), this);
    gtk_widget_set_name(setCondition, "set-condition");
    GtkWidget* addPoint =
        Button("_Add", G_CALLBACK(+[](CAnalysisWindow* self) { self->AddBreakPoint(); }), this);
    gtk_widget_set_name(addPoint, "add-breakpoint");
    GtkWidget* removePoint =
        Button("_Remove", G_CALLBACK(+[](CAnalysisWindow* self) { self->RemoveBreakPoint(); }), this);
    gtk_widget_set_name(removePoint, "remove-breakpoint");
    GtkWidget* conditionLabel = Label("Con_dition:");
    gtk_label_set_mnemonic_widget(GTK_LABEL(conditionLabel), m_condition);
    GtkWidget* pointsPane = Column(
        {{dptools::Scrolled(m_pointsView), true},
         {Row({Label("File:"), m_pointFile, Label("Line:"), m_pointLine, addPoint, removePoint}), false},
         {Row({conditionLabel, m_condition, m_conditionKind, setCondition}), false},
         {m_pointResult, false},
         {Label(Text(
              u8"○ on, × off, ◎ with a condition, △ a condition that does not parse or cannot be evaluated")),
          false}});

    // The pages: the table, one page by page, slot or frame, and the reference check.
    m_pages =
        gtk_list_store_new(kPageColumns, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT);
    m_pagesView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_pages));
    TextColumn(m_pagesView, "Page", kPageNumber);
    TextColumn(m_pagesView, "Kind", kPageKind);
    TextColumn(m_pagesView, "Description", kPageDescription);
    TextColumn(m_pagesView, "Refs", kPageReferences);
    TextColumn(m_pagesView, "Bytes", kPageSize);
    g_signal_connect_swapped(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pagesView)), "changed",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->OnPageChosen(); }), this);
    m_pageKind = gtk_combo_box_text_new();
    // ViewPage tests these by index, 0 to 3, so a new way of naming a page belongs at the end of
    // the list.
    for (const char* kind : {"page", "page held in slot", "frame", "current function"}) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_pageKind), kind);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_pageKind), 0);
    m_pageNumber = gtk_spin_button_new_with_range(0, 1000000, 1);
    // Serves two meanings chosen by m_pageKind: a slot of the page given beside it, or a frame
    // index as the call stack shows it.
    m_pageSlot = gtk_spin_button_new_with_range(0, 1000000, 1);
    m_pageTitle = Label("");
    // Laid out with the same columns as m_variables, so that AddVariableRow can fill either store.
    m_pageImage = gtk_tree_store_new(kVarColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT,
                                     G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_INT, G_TYPE_BOOLEAN);
    m_pageImageView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_pageImage));
    TextColumn(m_pageImageView, "Slot", kVarName);
    TextColumn(m_pageImageView, "Type", kVarType);
    TextColumn(m_pageImageView, "Value", kVarValue, true);
    m_referenceResult = Label("");
    m_references = gtk_list_store_new(kRefColumns, G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* referencesView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_references));
    TextColumn(referencesView, "Page", kRefPage);
    TextColumn(referencesView, "Slot", kRefSlot);
    TextColumn(referencesView, "Description", kRefDescription, true);
    TextColumn(referencesView, "Name", kRefName);
    GtkWidget* pageLabel = Label("Pa_ge:");
    gtk_label_set_mnemonic_widget(GTK_LABEL(pageLabel), m_pageNumber);
    GtkWidget* pagesTop = dptools::Scrolled(m_pagesView);
    GtkWidget* pageBottom =
        Column({{Row({m_pageKind, pageLabel, m_pageNumber, Label("Slot/frame:"), m_pageSlot,
                      Button("_View", G_CALLBACK(+[](CAnalysisWindow* self) { self->ViewPage(); }), this)}),
                 false},
                {Row({Button("References _to the page",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->FindReferences(); }), this),
                      Button("Reference _check",
                             G_CALLBACK(+[](CAnalysisWindow* self) { self->CheckReferences(); }), this)}),
                 false},
                {m_pageTitle, false},
                {dptools::Scrolled(m_pageImageView), true},
                {m_referenceResult, false},
                {dptools::Scrolled(referencesView), true}});
    GtkWidget* pagesPane = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_pack1(GTK_PANED(pagesPane), pagesTop, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(pagesPane), pageBottom, TRUE, TRUE);

    GtkWidget* tabs = gtk_notebook_new();
    m_tabs = tabs;
    gtk_widget_set_name(tabs, "views");
    gtk_notebook_append_page(GTK_NOTEBOOK(tabs), variablesPane, gtk_label_new_with_mnemonic("_Variables"));
    gtk_notebook_append_page(GTK_NOTEBOOK(tabs), pointsPane, gtk_label_new_with_mnemonic("B_reakpoints"));
    gtk_notebook_append_page(GTK_NOTEBOOK(tabs), pagesPane, gtk_label_new_with_mnemonic("Pa_ges"));

    GtkWidget* stackPane = Column({{Label("Call stack"), false}, {dptools::Scrolled(m_stackView), true}});
    GtkWidget* right = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_pack1(GTK_PANED(right), stackPane, FALSE, TRUE);
    gtk_paned_pack2(GTK_PANED(right), tabs, TRUE, TRUE);
    gtk_paned_set_position(GTK_PANED(right), 170);
    GtkWidget* body = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_pack1(GTK_PANED(body), sourcePane, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(body), right, TRUE, TRUE);
    gtk_paned_set_position(GTK_PANED(body), 470);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(content), toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), body, TRUE, TRUE, 0);
    m_app.SetContent(content);
    // Nothing is known about the machine yet, so the window starts in the running state. Begin's
    // Refresh turns it into the stopped one if the engine answers so.
    ShowRunning();
}

void CAnalysisWindow::OnLinked()
{
    // Called while the link hands over the hello's answer, whose watch does not
    // run again until it returns: the first requests wait for the next turn of the loop.
    g_idle_add(
        +[](gpointer self) -> gboolean {
            static_cast<CAnalysisWindow*>(self)->Begin();
            // Removes the idle source, so Begin runs once. The window is passed as a bare pointer
            // and must still exist when the loop comes round.
            return G_SOURCE_REMOVE;
        },
        this);
}

// First exchange with the engine: attach, load the program, then breakpoints and running state. It
// runs from the idle callback, because waiting for an answer inside the hello's own callback could
// not succeed.
void CAnalysisWindow::Begin()
{
    m_link.Attach(WaitingTransport(m_app.Link()));
    m_linked = true;
    // m_linked is already true while the program loads, so a loss of the link in that time is
    // shown at once by OnLinkHeld. A command key pressed meanwhile is kept by Command and carried
    // out by the Refresh at the end.
    m_inRequest = true;
    if (m_link.LoadProgram()) {
        // Both choosers are filled in the order of GetFiles, so a row's index is the engine's file
        // number. Sorting or skipping entries would break each place that passes the active index
        // on as a file.
        for (const auto& file : m_link.GetFiles()) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_files), Utf8(file.name).c_str());
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_pointFile), Utf8(file.name).c_str());
        }
        if (!m_link.GetFiles().empty()) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(m_pointFile), 0);
        }
    }
    // Cleared before the steps below, since FillBreakPoints and Refresh return without doing
    // anything while it is set.
    m_inRequest = false;
    ShowFile(m_link.GetFiles().empty() ? -1 : 0);
    // The link may have been lost while the program loaded. The source text stays readable then,
    // but no request is sent.
    if (m_taken) {
        ShowUnlinked();
        return;
    }
    FillBreakPoints();
    // Sets m_running before Refresh compares it with the engine's answer. A game that already
    // stands still is then seen as a change from running to stopped and gets its full display.
    ShowRunning();
    Refresh();
}

// Told by the link's owner when another debugger takes the link and when it is free again. The
// loss is shown at once, while the return waits for an idle turn because it needs requests.
void CAnalysisWindow::OnLinkHeld(bool held)
{
    if (!held) {
        m_taken = true;
        // A command still waiting is dropped. Kept, it would be carried out after the link's
        // return, on a game that may be somewhere else by then.
        m_pendingCommand = -1;
        // Before Begin there is nothing of the game on show; Begin looks at m_taken itself.
        if (m_linked) {
            ShowUnlinked();
        }
        return;
    }
    // Called while the link hands over the hello's answer: the requests wait
    // for the next turn of the loop.
    g_idle_add(
        +[](gpointer self) -> gboolean {
            static_cast<CAnalysisWindow*>(self)->Relinked();
            return G_SOURCE_REMOVE;
        },
        this);
}

void CAnalysisWindow::Relinked()
{
    // The link can be lost again between the scheduling of this call and its turn in the loop.
    // Leaving m_taken set then keeps the window in its unlinked state.
    if (!m_app.HoldsLink()) {
        return;
    }
    // Comes first, because ShowRunning and Refresh return at once while it is set.
    m_taken = false;
    gtk_widget_set_sensitive(m_toggleButton, TRUE);
    gtk_widget_set_sensitive(m_tabs, TRUE);
    gtk_widget_set_sensitive(m_stackView, TRUE);
    m_app.SetTitleDetail({});
    // The link came back before Begin has run. Begin fills the lists itself, so only the controls
    // need freeing here.
    if (!m_linked) {
        return;
    }
    // The other debugger may have changed the breakpoints and let the game go.
    FillBreakPoints();
    // Puts the window into the running state first, so that Refresh treats a stopped game as a
    // change and fetches its position, stack and variables anew.
    ShowRunning();
    Refresh();
}

// Greys out what would send a request and empties what describes the machine's state. The source
// text and the breakpoint marks stay, as they come from data already held here.
void CAnalysisWindow::ShowUnlinked()
{
    gtk_label_set_markup(GTK_LABEL(m_runState), "<b>Not linked</b>");
    gtk_widget_set_sensitive(m_pauseButton, FALSE);
    gtk_widget_set_sensitive(m_continueButton, FALSE);
    for (GtkWidget* button : m_stepButtons) {
        gtk_widget_set_sensitive(button, FALSE);
    }
    gtk_widget_set_sensitive(m_toggleButton, FALSE);
    gtk_widget_set_sensitive(m_tabs, FALSE);
    gtk_widget_set_sensitive(m_stackView, FALSE);
    // What it showed of the game is the other debugger's to show now.
    gtk_list_store_clear(m_stack);
    gtk_tree_store_clear(m_variables);
    // An empty position has `known` false, so the MarkSource that follows removes the arrow and
    // the line's colour.
    m_position = dpdebugger::SPosition();
    MarkSource();
    m_app.SetTitleDetail("another debugger holds the link");
    Status(
        "Another debugger took the link to the game. It comes back when that one ends, or from the game's "
        "menu.");
}

// The regular look at the engine. It asks one small question and redraws only when the answer
// differs from m_running, so a stopped view keeps the user's selection and opened rows between
// calls.
void CAnalysisWindow::Refresh()
{
    if (!m_linked || m_taken || m_inRequest || !m_link.IsOpen()) {
        return;
    }
    // A command kept back by Command goes first. There is one place for it, so of several keys
    // pressed during a wait the last one counts.
    if (m_pendingCommand >= 0) {
        const int pending = m_pendingCommand;
        // Cleared before the call: Command calls Refresh again when the game is still running, and
        // a number left here would be sent over and over.
        m_pendingCommand = -1;
        Command(pending);
        return;
    }
    m_inRequest = true;
    bool running = true;
    const bool asked = m_link.QueryRunning(running);
    m_inRequest = false;
    // No answer says nothing about the machine, so the display stays as it is.
    if (!asked) {
        return;
    }
    // The game was set going by something other than this window's own command.
    if (running && !m_running) {
        ShowRunning();
    } else if (!running && m_running) {
        // The machine stopped by itself, for example at a breakpoint or when a pause took effect.
        // The position needs a second request, sent only at this change.
        m_inRequest = true;
        dpdebugger::SPosition position;
        const bool placed = m_link.GetPosition(position);
        m_inRequest = false;
        if (placed) {
            ShowStopped(position);
        }
    }
}

// Sends one of the command numbers and shows the state that comes back with the answer. With the
// link taken the command is dropped and not kept, since the game is the other debugger's to steer.
void CAnalysisWindow::Command(int which)
{
    if (m_taken) {
        return;
    }
    if (!m_linked || m_inRequest) {
        // A key pressed while the link comes up or another request waits is
        // carried out once the link is free.
        m_pendingCommand = which;
        return;
    }
    m_inRequest = true;
    dpdebugger::SPosition position;
    bool running = true;
    const bool sent = m_link.SendCommand(which, position, running);
    m_inRequest = false;
    if (!sent) {
        return;
    }
    // The answer may still say running, as after a pause that has not taken effect. ShowRunning
    // then leaves m_running true, which is what lets a later Refresh notice the stop.
    if (running) {
        ShowRunning();
        // A pause takes effect at the machine's next instruction; the timer sees it.
        Refresh();
    } else {
        ShowStopped(position);
    }
}

// Shows the game as running and forgets the last position. The controls are set in the opposite
// way by ShowStopped, so a new one that needs a stopped machine has to be handled in both.
void CAnalysisWindow::ShowRunning()
{
    if (m_taken) {
        // A request answered before the link was taken says nothing now.
        return;
    }
    // Set before the lists are cleared. Clearing can move the selection and so reach FillVariables
    // through OnFrameChosen, and that asks the engine nothing while m_running is true.
    m_running = true;
    gtk_label_set_markup(GTK_LABEL(m_runState), "<b>Running</b>");
    gtk_widget_set_sensitive(m_pauseButton, TRUE);
    gtk_widget_set_sensitive(m_continueButton, FALSE);
    for (GtkWidget* button : m_stepButtons) {
        gtk_widget_set_sensitive(button, FALSE);
    }
    gtk_list_store_clear(m_stack);
    gtk_tree_store_clear(m_variables);
    m_position = dpdebugger::SPosition();
    MarkSource();
    Status("The game runs. Pause it (F6) or let a breakpoint stop it.");
}

// Shows the machine standing at `position`. The position and the frame index are stored first,
// because MarkSource, FillStack and FillVariables read them from the members and not from an
// argument.
void CAnalysisWindow::ShowStopped(const dpdebugger::SPosition& position)
{
    if (m_taken) {
        return;
    }
    m_running = false;
    m_position = position;
    // Index 0 is the current function, the newest frame; each step up goes one caller further out.
    m_frame = 0;
    gtk_label_set_markup(GTK_LABEL(m_runState), "<b>Stopped</b>");
    gtk_widget_set_sensitive(m_pauseButton, FALSE);
    gtk_widget_set_sensitive(m_continueButton, TRUE);
    for (GtkWidget* button : m_stepButtons) {
        gtk_widget_set_sensitive(button, TRUE);
    }
    if (position.known) {
        const std::string place =
            Utf8(m_link.GetFileName(position.file)) + ":" + std::to_string(position.line + 1);
        Status("Stopped at " + place + "   " + Utf8(m_link.GetSourceLine(position.file, position.line)));
        // Changing the chooser runs OnFileChosen, which loads the file through ShowFile. When the
        // file is already shown this is skipped, and the user's list is not rebuilt at each step.
        if (position.file != m_shownFile) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(m_files), position.file);
        }
    } else {
        Status("Stopped outside the source.");
    }
    // Needed also when the file did not change, to move the arrow. The two fills after the stack
    // each send requests, so m_inRequest has to be clear when this point is reached.
    MarkSource();
    FillStack();
    FillVariables();
    FillPages();
}

int CAnalysisWindow::ChosenFile() const
{
    return gtk_combo_box_get_active(GTK_COMBO_BOX(m_files));
}

// The comparison ends the circle between the chooser and ShowFile, each of which can set off the
// other.
void CAnalysisWindow::OnFileChosen()
{
    const int file = ChosenFile();
    if (file != m_shownFile) {
        ShowFile(file);
    }
}

// Rebuilds the source list for one file; -1 leaves it empty. One row is added per line, so the row
// index equals the line number from 0, and MarkSource and OnSourceActivated depend on that.
void CAnalysisWindow::ShowFile(int file)
{
    // Stored before the chooser is set further down: its signal runs OnFileChosen at once, which
    // then finds the same number and does not load the file a second time.
    m_shownFile = file;
    gtk_list_store_clear(m_source);
    if (file < 0) {
        return;
    }
    if (ChosenFile() != file) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_files), file);
    }
    const std::string& text = m_link.GetFiles()[static_cast<std::size_t>(file)].text;
    int line = 0;
    std::size_t start = 0;
    // Splits at line feeds. For "a\r\nb\n" the rounds give "a" and "b"; the third starts at the
    // end of the text, finds an empty rest and stops, so a final line end adds no blank row.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Cut while still Shift_JIS and converted line by line. A line feed or carriage return
        // cannot be the second byte of a Shift_JIS character, so the cut does not split one.
        std::string one = text.substr(start, end - start);
        if (!one.empty() && one.back() == '\r') {
            one.pop_back();
        }
        // Blank lines inside the text do not end the loop, because their `end` lies before the end
        // of the text. Leaving them out would shift the lines below against the engine's numbers.
        if (end == text.size() && one.empty()) {
            break;
        }
        GtkTreeIter iter;
        gtk_list_store_append(m_source, &iter);
        // The -1 ends GTK's list of column and value pairs; leaving it out makes the call read
        // past its arguments.
        gtk_list_store_set(m_source, &iter, kSourceMark, "", kSourceLine, line + 1, kSourceText,
                           Utf8(one).c_str(), kSourceBackground, nullptr, -1);
        ++line;
        start = end + 1;
    }
    // An empty text left the loop without a row. The notice has line number 0, which no real line
    // shows.
    if (text.empty()) {
        GtkTreeIter iter;
        gtk_list_store_append(m_source, &iter);
        gtk_list_store_set(m_source, &iter, kSourceMark, "", kSourceLine, 0, kSourceText,
                           "(the debug information keeps no text of this file)", kSourceBackground, nullptr,
                           -1);
    }
    MarkSource();
}

// Writes the mark and colour of each row anew from m_points, m_position and m_frame. Call it after
// a change to any of these; since old marks and colours are overwritten, nothing has to be cleared
// beforehand.
void CAnalysisWindow::MarkSource()
{
    if (m_source == nullptr) {
        return;
    }
    GtkTreeIter iter;
    bool valid = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(m_source), &iter);
    int line = 0;
    int current = -1;
    // The chosen frame's line: the current position, or where a caller waits.
    int markFile = m_position.file;
    int markLine = m_position.line;
    const auto& frames = m_position.frames;
    // A caller's place is stored with the frame it called. With three frames and m_frame 1,
    // frames[3 - 1] is the newest, and its return place is where the middle one waits. Index 0 has
    // no callee and uses the position itself.
    if (m_frame > 0 && static_cast<std::size_t>(m_frame) < frames.size()) {
        const auto& callee = frames[frames.size() - static_cast<std::size_t>(m_frame)];
        markFile = callee.returnFile;
        markLine = callee.returnLine;
    }
    while (valid) {
        std::string mark;
        for (const auto& point : m_points) {
            if (point.file == m_shownFile && point.line == line) {
                // The mark the engine gives it, without the place.
                mark = Utf8(point.displayText.substr(0, point.displayText.find(' ')));
            }
        }
        // `known` is tested too, so a machine outside the source gets no arrow even where an old
        // caller's line would match.
        const bool here = m_position.known && markFile == m_shownFile && markLine == line;
        if (here) {
            mark = Text(u8"▶") + mark;
            current = line;
        }
        // One colour for the line where the machine stands, another for a line where a caller
        // waits; the null takes the colour away from a row that had it before.
        gtk_list_store_set(m_source, &iter, kSourceMark, mark.c_str(), kSourceBackground,
                           here ? (m_frame == 0 ? "#fff3a0" : "#d8e8ff") : nullptr, -1);
        valid = gtk_tree_model_iter_next(GTK_TREE_MODEL(m_source), &iter);
        ++line;
    }
    // Scrolls the line into view a little above the middle and puts the cursor there, so F9 acts
    // on the current line without a click. With no such line in this file, the user's place in the
    // list is left alone.
    if (current >= 0) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(current, -1);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_sourceView), path, nullptr, TRUE, 0.4f, 0.0f);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_sourceView), path, nullptr, FALSE);
        gtk_tree_path_free(path);
        gtk_label_set_text(GTK_LABEL(m_place), ("line " + std::to_string(current + 1)).c_str());
    } else {
        gtk_label_set_text(GTK_LABEL(m_place), "");
    }
}

// Places a breakpoint on the activated line, or removes the one there. Reached by double click,
// Enter and F9; the row index is used directly as the line from 0.
void CAnalysisWindow::OnSourceActivated(GtkTreePath* path)
{
    const int line = gtk_tree_path_get_indices(path)[0];
    if (m_shownFile < 0 || !m_linked || m_taken || m_inRequest) {
        return;
    }
    // Decided by m_points, the list last read from the engine, and not by the mark in the row,
    // which may also hold the arrow.
    bool present = false;
    for (const auto& point : m_points) {
        present = present || (point.file == m_shownFile && point.line == line);
    }
    m_inRequest = true;
    const bool done =
        present ? m_link.RemoveBreakPoint(m_shownFile, line) : m_link.AddBreakPoint(m_shownFile, line);
    m_inRequest = false;
    gtk_label_set_text(
        GTK_LABEL(m_pointResult),
        done ? (present ? "Breakpoint removed." : "Breakpoint placed.") : "No code at or before that line.");
    Status(done ? (present ? "Breakpoint removed at line " : "Breakpoint placed at line ") +
                      std::to_string(line + 1)
                : "No code at or before line " + std::to_string(line + 1));
    // The list is read again whether or not the request succeeded, so the marks show what the
    // engine holds and not what was asked for.
    FillBreakPoints();
}

// Uses the cursor, which MarkSource sets to the current line, and not the selection.
void CAnalysisWindow::ToggleBreakPointAtSelection()
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(m_sourceView), &path, nullptr);
    if (path != nullptr) {
        OnSourceActivated(path);
        // GTK hands out a copy of the path, which is freed here; OnSourceActivated only reads it.
        // A list without a cursor gives null, and F9 then does nothing.
        gtk_tree_path_free(path);
    }
}

// Lists the frames newest first, the reverse of how they are held. With three frames, k = 0 is
// frames[2], k = 1 is frames[1] and k = 2 is frames[0].
void CAnalysisWindow::FillStack()
{
    gtk_list_store_clear(m_stack);
    const auto& frames = m_position.frames;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::size_t at = frames.size() - 1 - k;
        int file = m_position.file;
        int line = m_position.line;
        // Only the newest frame stands at the machine's position. For the others the place comes
        // from the next newer frame, which holds where it will return to.
        if (k > 0) {
            file = frames[at + 1].returnFile;
            line = frames[at + 1].returnLine;
        }
        // The display name is preferred; the plain function name stands in when it is empty.
        const std::string& name =
            frames[at].displayName.empty() ? frames[at].functionName : frames[at].displayName;
        const std::string place =
            file >= 0 ? Utf8(m_link.GetFileName(file)) + ":" + std::to_string(line + 1) : "?";
        GtkTreeIter iter;
        gtk_list_store_append(m_stack, &iter);
        gtk_list_store_set(m_stack, &iter, kStackIndex, static_cast<int>(k), kStackName, Utf8(name).c_str(),
                           kStackPlace, place.c_str(), -1);
    }
    // Selecting the first row sets off OnFrameChosen with index 0. ShowStopped has already set
    // m_frame to 0, so that call returns early and the variables are not fetched twice.
    if (!frames.empty()) {
        GtkTreePath* path = gtk_tree_path_new_first();
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_stackView)), path);
        gtk_tree_path_free(path);
    }
}

void CAnalysisWindow::OnFrameChosen()
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_stackView)), &model,
                                         &iter)) {
        return;
    }
    int index = 0;
    gtk_tree_model_get(model, &iter, kStackIndex, &index, -1);
    // A signal for the frame already shown would only repeat the requests for its variables and
    // close the rows the user had opened.
    if (index == m_frame) {
        return;
    }
    m_frame = index;
    FillVariables();
    MarkSource();
}

// Adds one variable, at the top level when `parent` is null. The address and raw number are stored
// in unseen columns, so that SetValue and OnVariableExpand can work from the row alone.
void CAnalysisWindow::AddVariableRow(GtkTreeStore* store, GtkTreeIter* parent, const SVariable& variable)
{
    GtkTreeIter iter;
    gtk_tree_store_append(store, &iter, parent);
    gtk_tree_store_set(store, &iter, kVarName, Utf8(variable.name).c_str(), kVarType,
                       Utf8(variable.typeName).c_str(), kVarValue, Utf8(variable.text).c_str(), kVarPage,
                       variable.page, kVarSlot, variable.slot, kVarRaw, variable.raw, kVarReferencing,
                       variable.referencing ? TRUE : FALSE, kVarTypeCode, variable.typeCode, kVarLoaded,
                       FALSE, -1);
    // A page it names opens below it; a string's text is its value already.
    if (variable.referencing && variable.raw >= 0 && variable.typeCode != 12 && store == m_variables) {
        // GTK draws an expander only on a row that has a child. OnVariableExpand swaps this one
        // for the real members. Rows of m_pageImage get none, because that view has no handler to
        // replace it.
        GtkTreeIter placeholder;
        gtk_tree_store_append(store, &placeholder, &iter);
        gtk_tree_store_set(store, &placeholder, kVarName, Text(u8"…"), kVarPage, -1, kVarSlot, -1, -1);
    }
}

// Shows the chosen frame's variables and the globals as two groups. The old rows go even when
// nothing can be asked, so values of an earlier stop do not stay on show.
void CAnalysisWindow::FillVariables()
{
    gtk_tree_store_clear(m_variables);
    if (m_running || m_inRequest) {
        return;
    }
    const auto& frames = m_position.frames;
    int page = -1;
    std::string title = "Function";
    // m_frame counts from the newest and the frames are held oldest first: with four frames,
    // m_frame 1 is frames[4 - 1 - 1], that is frames[2]. Its function page says whose variables to
    // read.
    if (static_cast<std::size_t>(m_frame) < frames.size()) {
        const auto& frame = frames[frames.size() - 1 - static_cast<std::size_t>(m_frame)];
        page = frame.functionPage;
        title = Utf8(frame.displayName.empty() ? frame.functionName : frame.displayName);
    }
    m_inRequest = true;
    std::vector<SVariable> locals;
    // Without frames there is no function to ask about. A failure here does not stop the globals
    // from being read.
    const bool haveLocals = !frames.empty() && m_link.GetFrameVariables(page, locals);
    std::vector<dpdebugger::SPageInfo> pages;
    std::int32_t total = 0;
    SPageImage globals;
    bool haveGlobals = false;
    if (m_link.GetPageTable(pages, total)) {
        // The globals' page number is looked up in the page table by kind. The first page of that
        // kind is used, and slot -1 asks for the page itself and not for one held in a slot.
        for (const auto& info : pages) {
            if (info.kind == dpdebugger::pagekind::kGlobal) {
                haveGlobals = m_link.GetPage(info.page, -1, globals);
                break;
            }
        }
    }
    m_inRequest = false;
    GtkTreeIter group;
    if (haveLocals) {
        gtk_tree_store_append(m_variables, &group, nullptr);
        // A group row is a heading: it has no address to write to, and being marked as loaded
        // makes OnVariableExpand leave its children alone.
        gtk_tree_store_set(m_variables, &group, kVarName, (title + " (locals)").c_str(), kVarPage, -1,
                           kVarSlot, -1, kVarLoaded, TRUE, -1);
        for (const SVariable& variable : locals) {
            AddVariableRow(m_variables, &group, variable);
        }
        // A row without children cannot be opened, so an empty group gets a line that says so.
        if (locals.empty()) {
            GtkTreeIter none;
            gtk_tree_store_append(m_variables, &none, &group);
            gtk_tree_store_set(m_variables, &none, kVarName, "(no variables)", kVarPage, -1, kVarSlot, -1,
                               -1);
        }
        // Done after the children are added, since expanding a childless row has no effect. FALSE
        // opens this one level; opening deeper ones would send a request for each page.
        GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_variables), &group);
        gtk_tree_view_expand_row(GTK_TREE_VIEW(m_variablesView), path, FALSE);
        gtk_tree_path_free(path);
    }
    if (haveGlobals) {
        gtk_tree_store_append(m_variables, &group, nullptr);
        gtk_tree_store_set(m_variables, &group, kVarName, "Globals", kVarPage, -1, kVarSlot, -1, kVarLoaded,
                           TRUE, -1);
        for (const SVariable& variable : globals.slots) {
            AddVariableRow(m_variables, &group, variable);
        }
        if (globals.slots.empty()) {
            GtkTreeIter none;
            gtk_tree_store_append(m_variables, &none, &group);
            gtk_tree_store_set(m_variables, &none, kVarName, "(no globals)", kVarPage, -1, kVarSlot, -1, -1);
        }
        GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_variables), &group);
        gtk_tree_view_expand_row(GTK_TREE_VIEW(m_variablesView), path, FALSE);
        gtk_tree_path_free(path);
    }
}

// Fetches a variable's members when its row is first opened. The raw number names the page, so
// reading a deep or circular structure goes only as far as the user opens it.
void CAnalysisWindow::OnVariableExpand(GtkTreeIter* iter)
{
    gboolean loaded = FALSE;
    gboolean referencing = FALSE;
    int raw = -1;
    gtk_tree_model_get(GTK_TREE_MODEL(m_variables), iter, kVarLoaded, &loaded, kVarReferencing, &referencing,
                       kVarRaw, &raw, -1);
    // When another request waits, the row keeps its placeholder and is not marked as loaded, so
    // opening it again later still fetches the members.
    if (loaded || !referencing || m_inRequest) {
        return;
    }
    SVariable variable;
    variable.referencing = true;
    variable.raw = raw;
    SPageImage image;
    m_inRequest = true;
    const bool opened = m_link.OpenVariable(variable, image);
    m_inRequest = false;
    // The placeholder goes; the members take its place.
    GtkTreeIter child;
    // Asks for the first child anew each round, because removing a row makes the iterator to it
    // unusable for going on.
    while (gtk_tree_model_iter_children(GTK_TREE_MODEL(m_variables), &child, iter)) {
        gtk_tree_store_remove(m_variables, &child);
    }
    gtk_tree_store_set(m_variables, iter, kVarLoaded, TRUE, -1);
    // The row already counts as loaded, so a page that cannot be opened is not asked for again
    // until FillVariables rebuilds the tree.
    if (!opened) {
        gtk_tree_store_append(m_variables, &child, iter);
        gtk_tree_store_set(m_variables, &child, kVarName, "(nothing to open)", kVarPage, -1, kVarSlot, -1,
                           -1);
        return;
    }
    for (const SVariable& member : image.slots) {
        AddVariableRow(m_variables, iter, member);
    }
    // A delegate's entries are texts for reading; with page and slot at -1 they cannot be chosen
    // for a new value.
    for (const auto& entry : image.entries) {
        gtk_tree_store_append(m_variables, &child, iter);
        gtk_tree_store_set(m_variables, &child, kVarName, "entry", kVarValue, Utf8(entry.text).c_str(),
                           kVarPage, -1, kVarSlot, -1, -1);
    }
    if (image.kind == dpdebugger::pagekind::kString) {
        gtk_tree_store_append(m_variables, &child, iter);
        gtk_tree_store_set(m_variables, &child, kVarName, "text", kVarValue, Utf8(image.text).c_str(),
                           kVarPage, -1, kVarSlot, -1, -1);
    }
}

void CAnalysisWindow::OnVariableChosen()
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_variablesView)), &model,
                                         &iter)) {
        return;
    }
    gchar* name = nullptr;
    gchar* value = nullptr;
    int page = -1;
    int slot = -1;
    gtk_tree_model_get(model, &iter, kVarName, &name, kVarValue, &value, kVarPage, &page, kVarSlot, &slot,
                       -1);
    // Both are 0 or more only on rows that stand for a real slot. Headings, placeholders and
    // delegate entries carry -1 and bring back the prompt.
    if (page >= 0 && slot >= 0) {
        const std::string text = std::string(name != nullptr ? name : "") + " (page " + std::to_string(page) +
                                 ", slot " + std::to_string(slot) + ") = " + (value != nullptr ? value : "");
        gtk_label_set_text(GTK_LABEL(m_chosenVariable), text.c_str());
        // Filled with the present value as a starting point, which also means that pressing Enter
        // unchanged writes the same text back.
        gtk_entry_set_text(GTK_ENTRY(m_valueEntry), value != nullptr ? value : "");
    } else {
        gtk_label_set_text(GTK_LABEL(m_chosenVariable), "(choose a variable)");
    }
    // gtk_tree_model_get returns its own copies of the strings, so both are freed here; g_free
    // accepts null for a column that was not set.
    g_free(name);
    g_free(value);
}

// Runs for Enter in the entry and for the Set button. The address comes from the selected row, not
// from the label, so the two cannot name different slots.
void CAnalysisWindow::SetValue()
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (m_inRequest || !gtk_tree_selection_get_selected(
                           gtk_tree_view_get_selection(GTK_TREE_VIEW(m_variablesView)), &model, &iter)) {
        return;
    }
    gchar* name = nullptr;
    int page = -1;
    int slot = -1;
    gtk_tree_model_get(model, &iter, kVarName, &name, kVarPage, &page, kVarSlot, &slot, -1);
    const std::string shown = name != nullptr ? name : "";
    g_free(name);
    if (page < 0 || slot < 0) {
        gtk_label_set_text(GTK_LABEL(m_valueResult), "Choose a variable first.");
        return;
    }
    std::string result;
    m_inRequest = true;
    const bool set = m_link.SetValue(page, slot, Sjis(gtk_entry_get_text(GTK_ENTRY(m_valueEntry))), result);
    m_inRequest = false;
    // False means that the exchange failed. Text the engine did not accept is no failure here: it
    // comes back as the old value in `result`.
    if (!set) {
        gtk_label_set_text(GTK_LABEL(m_valueResult), "The engine did not answer.");
        return;
    }
    // Shows what the engine read back, so a refused text is visibly undone. Only this row is
    // updated; the tree is not rebuilt, and the opened rows stay open.
    gtk_tree_store_set(m_variables, &iter, kVarValue, Utf8(result).c_str(), -1);
    // Changing a value in the store does not change the selection, so no signal comes; the label
    // and the entry have to be brought up to date by hand.
    OnVariableChosen();
    const std::string said = shown + " = " + Utf8(result);
    gtk_label_set_text(GTK_LABEL(m_valueResult), said.c_str());
    Status("Set: " + said);
}

// Reads the breakpoints from the engine and rebuilds the list, the source marks and, where it
// fits, the form. The methods that change a breakpoint end here, so they need not alter m_points
// themselves.
void CAnalysisWindow::FillBreakPoints()
{
    if (m_inRequest) {
        return;
    }
    m_inRequest = true;
    std::vector<dpdebugger::SBreakPoint> points;
    const bool listed = m_link.GetBreakPoints(points);
    m_inRequest = false;
    if (!listed) {
        return;
    }
    // Replaced only after a successful answer; a failed request leaves the last known breakpoints
    // and their marks in place.
    m_points = points;
    // The form keeps the place it shows. As the old rows go, the view moves its
    // cursor, and the selection with it, from row to row: the form must not
    // follow, or it ends on whichever row went last.
    const int formFile = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pointFile));
    const int formLine = SpinValue(m_pointLine) - 1;
    m_fillingPoints = true;
    gtk_list_store_clear(m_pointsStore);
    GtkTreePath* formRow = nullptr;
    // Turns each condition into words. "x > 3" of the first kind reads "stop when x > 3", and "x"
    // of the second reads "stop when x changed"; a text that does not parse gets the note behind
    // it.
    for (const auto& point : m_points) {
        std::string condition;
        if (point.conditionKind == dpanalysis::conditionkind::kWhenTrue && !point.condition.empty()) {
            condition = "stop when " + Utf8(point.condition);
        } else if (point.conditionKind == dpanalysis::conditionkind::kWhenChanged &&
                   !point.condition.empty()) {
            condition = "stop when " + Utf8(point.condition) + " changed";
        }
        condition += ConditionNote(point.conditionState);
        GtkTreeIter iter;
        gtk_list_store_append(m_pointsStore, &iter);
        gtk_list_store_set(m_pointsStore, &iter, kPointEnabled, point.enabled ? TRUE : FALSE, kPointText,
                           Utf8(point.displayText).c_str(), kPointCondition, condition.c_str(), kPointFile,
                           point.file, kPointLine, point.line, -1);
        // Remembers the row for the place shown in the form. Without a match the form keeps what
        // was typed, so a place and condition being prepared are not lost.
        if (formRow == nullptr && point.file == formFile && point.line == formLine) {
            formRow = gtk_tree_model_get_path(GTK_TREE_MODEL(m_pointsStore), &iter);
        }
    }
    const bool formListed = formRow != nullptr;
    if (formListed) {
        // Still under m_fillingPoints, so that the cursor's signal does nothing; the form is then
        // filled by the one direct call below.
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_pointsView), formRow, nullptr, FALSE);
        gtk_tree_path_free(formRow);
    }
    m_fillingPoints = false;
    if (formListed) {
        // The row the form set, as the engine now holds it.
        OnBreakPointChosen();
    }
    MarkSource();
}

// Sends the opposite of the state in the list. The result is not looked at, since the refill that
// follows shows whether the engine made the change.
void CAnalysisWindow::OnBreakPointToggled(const char* path)
{
    GtkTreeIter iter;
    if (m_inRequest || !gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(m_pointsStore), &iter, path)) {
        return;
    }
    gboolean enabled = FALSE;
    int file = -1;
    int line = -1;
    gtk_tree_model_get(GTK_TREE_MODEL(m_pointsStore), &iter, kPointEnabled, &enabled, kPointFile, &file,
                       kPointLine, &line, -1);
    m_inRequest = true;
    m_link.SetBreakPointEnabled(file, line, !enabled);
    m_inRequest = false;
    FillBreakPoints();
}

// Carries the chosen breakpoint into the form and brings its line into view. It backs out while
// the list is being rebuilt, when the selection passes over rows the user did not choose.
void CAnalysisWindow::OnBreakPointChosen()
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (m_fillingPoints || !gtk_tree_selection_get_selected(
                               gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pointsView)), &model, &iter)) {
        return;
    }
    int file = -1;
    int line = -1;
    gtk_tree_model_get(model, &iter, kPointFile, &file, kPointLine, &line, -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_pointFile), file);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_pointLine), line + 1);
    // The condition is taken from m_points, because the list's own column holds it worded for
    // reading and not in the form in which it can be sent back.
    for (const auto& point : m_points) {
        if (point.file == file && point.line == line) {
            gtk_entry_set_text(GTK_ENTRY(m_condition), Utf8(point.condition).c_str());
            gtk_combo_box_set_active(GTK_COMBO_BOX(m_conditionKind), point.conditionKind);
        }
    }
    // The file has to be loaded before the scroll below, which addresses a row by line number in
    // whatever list is shown.
    if (file != m_shownFile) {
        ShowFile(file);
    }
    GtkTreePath* path = gtk_tree_path_new_from_indices(line, -1);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_sourceView), path, nullptr, TRUE, 0.4f, 0.0f);
    gtk_tree_path_free(path);
}

// Places a breakpoint from the form. Unlike OnSourceActivated it does not toggle, so using it on a
// line that has one does not ask for its removal.
void CAnalysisWindow::AddBreakPoint()
{
    const int file = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pointFile));
    const int line = SpinValue(m_pointLine) - 1;
    if (file < 0 || m_inRequest) {
        return;
    }
    m_inRequest = true;
    const bool added = m_link.AddBreakPoint(file, line);
    m_inRequest = false;
    gtk_label_set_text(GTK_LABEL(m_pointResult),
                       added ? "Breakpoint placed." : "No code at or before that line.");
    FillBreakPoints();
}

// Uses the place in the form, which follows the chosen row but can also be typed, so a breakpoint
// can be removed without being selected.
void CAnalysisWindow::RemoveBreakPoint()
{
    const int file = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pointFile));
    const int line = SpinValue(m_pointLine) - 1;
    if (file < 0 || m_inRequest) {
        return;
    }
    m_inRequest = true;
    const bool removed = m_link.RemoveBreakPoint(file, line);
    m_inRequest = false;
    gtk_label_set_text(GTK_LABEL(m_pointResult),
                       removed ? "Breakpoint removed." : "No breakpoint at that line.");
    FillBreakPoints();
}

// Gives the breakpoint at the form's place a condition, adding the breakpoint if there is none.
// The message is built from the state the engine reports back, since a condition can be stored and
// still not be usable.
void CAnalysisWindow::SetCondition()
{
    const int file = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pointFile));
    const int line = SpinValue(m_pointLine) - 1;
    const int kind = gtk_combo_box_get_active(GTK_COMBO_BOX(m_conditionKind));
    if (file < 0 || m_inRequest) {
        return;
    }
    // The condition reaches the engine through a file in the game's folder. Without the folder the
    // request is not tried, and the user learns the reason instead of a misleading message about
    // the line.
    if (m_link.GetGameFolder().empty()) {
        gtk_label_set_text(GTK_LABEL(m_pointResult),
                           "Conditions need the game's DP folder, which was not found.");
        return;
    }
    m_inRequest = true;
    dpdebugger::SBreakPoint point;
    // A chooser without an active row gives -1, which is sent as 0, no condition.
    const bool set = m_link.SetBreakPointCondition(
        file, line, Sjis(gtk_entry_get_text(GTK_ENTRY(m_condition))), kind < 0 ? 0 : kind, &point);
    m_inRequest = false;
    // What the engine now holds, not what was asked for.
    const char* result = "No code at or before that line.";
    if (set) {
        // A successful call does not mean a working condition: one that does not parse or evaluate
        // is held all the same, and its breakpoint lets the game run past. The default case is the
        // usable condition.
        switch (point.conditionState) {
            case dpanalysis::conditionstate::kNone:
                result = "No condition: the breakpoint stops every time.";
                break;
            case dpanalysis::conditionstate::kDoesNotParse:
                result = "The condition does not parse: the breakpoint never stops.";
                break;
            case dpanalysis::conditionstate::kCannotEvaluate:
                result = "The condition cannot be evaluated there: the breakpoint never stops.";
                break;
            default:
                result = "Condition set.";
                break;
        }
    }
    gtk_label_set_text(GTK_LABEL(m_pointResult), result);
    FillBreakPoints();
}

// Fills the page table at each stop. It asks for the table afresh and does not share the copy that
// FillVariables fetched, so either can be called alone.
void CAnalysisWindow::FillPages()
{
    gtk_list_store_clear(m_pages);
    if (m_inRequest) {
        return;
    }
    std::vector<dpdebugger::SPageInfo> pages;
    std::int32_t total = 0;
    m_inRequest = true;
    const bool listed = m_link.GetPageTable(pages, total);
    m_inRequest = false;
    if (!listed) {
        return;
    }
    for (const auto& info : pages) {
        // Free page numbers are left out of the list.
        if (info.kind == dpdebugger::pagekind::kNone) {
            continue;
        }
        GtkTreeIter iter;
        gtk_list_store_append(m_pages, &iter);
        gtk_list_store_set(m_pages, &iter, kPageNumber, info.page, kPageKind, KindName(info.kind),
                           kPageDescription, Utf8(info.description).c_str(), kPageReferences,
                           info.referenceCount, kPageSize, info.size, -1);
    }
    // Counts the free numbers too: a table of five with two free shows three rows and says "5 page
    // numbers". The label is shared with the reference check and search, whose next result
    // replaces this one.
    const std::string said =
        std::to_string(pages.size()) + " page numbers, " + std::to_string(total) + " bytes of data";
    gtk_label_set_text(GTK_LABEL(m_referenceResult), said.c_str());
}

void CAnalysisWindow::OnPageChosen()
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pagesView)), &model,
                                         &iter)) {
        return;
    }
    int page = -1;
    gtk_tree_model_get(model, &iter, kPageNumber, &page, -1);
    // Sets the way of naming back to a plain page. Left on "frame", ViewPage would read the frame
    // index and ignore the number just chosen.
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_pageKind), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_pageNumber), page);
    ViewPage();
}

// Shows one page whatever its kind: slots as variable rows, delegate entries as texts, and a
// string's text in the title. The parts that do not apply are empty and add nothing.
void CAnalysisWindow::FillPageImage(const SPageImage& image)
{
    gtk_tree_store_clear(m_pageImage);
    // Uses the page number from the answer, because a request by slot or by frame does not name
    // the page that it ends at.
    std::string title = "Page " + std::to_string(image.page) + ": " + KindName(image.kind);
    if (!image.description.empty()) {
        title += " " + Utf8(image.description);
    }
    if (image.kind == dpdebugger::pagekind::kString) {
        title += " \"" + Utf8(image.text) + "\"";
    }
    title += "   (all pages: " + std::to_string(image.totalSize) + " bytes)";
    gtk_label_set_text(GTK_LABEL(m_pageTitle), title.c_str());
    for (const SVariable& slot : image.slots) {
        AddVariableRow(m_pageImage, nullptr, slot);
    }
    for (const auto& entry : image.entries) {
        GtkTreeIter iter;
        gtk_tree_store_append(m_pageImage, &iter, nullptr);
        gtk_tree_store_set(m_pageImage, &iter, kVarName, "entry", kVarValue, Utf8(entry.text).c_str(),
                           kVarPage, -1, kVarSlot, -1, -1);
    }
}

// Turns the form into a page and slot for GetPage: a plain page goes with slot -1, and frames and
// the current function go as special negative page numbers.
void CAnalysisWindow::ViewPage()
{
    if (m_inRequest || !m_linked) {
        return;
    }
    const int how = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pageKind));
    int page = SpinValue(m_pageNumber);
    int slot = -1;
    // Both numbers count here: the page is the holder, and the engine shows the page that its slot
    // names.
    if (how == 1) {
        slot = SpinValue(m_pageSlot);
    } else if (how == 2) {
        // Counted as the stack shows them; the engine counts from the oldest.
        const int shown = SpinValue(m_pageSlot);
        page = dpdebugger::kFramePage;
        // Turns the stack's index round. With four frames, 0 as shown becomes 3, the newest, and 3
        // becomes 0, the oldest. It uses the frames of the last stop.
        slot = static_cast<int>(m_position.frames.size()) - 1 - shown;
    } else if (how == 3) {
        page = dpdebugger::kCurrentFunctionPage;
    }
    SPageImage image;
    m_inRequest = true;
    const bool viewed = m_link.GetPage(page, slot, image);
    m_inRequest = false;
    // The old image is removed as well, so that its rows do not stand under a title saying that
    // there is no such page.
    if (!viewed) {
        gtk_tree_store_clear(m_pageImage);
        gtk_label_set_text(GTK_LABEL(m_pageTitle), "No such page.");
        return;
    }
    FillPageImage(image);
}

// Has the engine compare each page's stored reference count with a fresh count. Pages that differ
// go into the list shared with FindReferences.
void CAnalysisWindow::CheckReferences()
{
    if (m_inRequest || !m_linked) {
        return;
    }
    bool agree = false;
    std::vector<dpdebugger::SReferenceMismatch> mismatches;
    m_inRequest = true;
    const bool checked = m_link.CheckReferences(agree, mismatches);
    m_inRequest = false;
    // Cleared before the outcome is looked at, so a failed check does not leave an earlier result
    // under its message.
    gtk_list_store_clear(m_references);
    if (!checked) {
        gtk_label_set_text(GTK_LABEL(m_referenceResult), "The reference check could not be made.");
        return;
    }
    gtk_label_set_text(GTK_LABEL(m_referenceResult),
                       agree ? "Reference check: every page's reference count agrees."
                             : "Reference check: these pages' counts differ (counted / the machine's):");
    for (const auto& mismatch : mismatches) {
        GtkTreeIter iter;
        gtk_list_store_append(m_references, &iter);
        // The name column is borrowed for the two numbers: 2 references counted where the machine
        // holds 3 reads "2 / 3". The slot is -1 because the mismatch belongs to the whole page.
        const std::string counts =
            std::to_string(mismatch.counted) + " / " + std::to_string(mismatch.machineCount);
        gtk_list_store_set(m_references, &iter, kRefPage, mismatch.page, kRefSlot, -1, kRefDescription,
                           Utf8(mismatch.description).c_str(), kRefName, counts.c_str(), -1);
    }
}

// Lists the slots that hold the given page, which helps to find what keeps it alive or why its
// count differs.
void CAnalysisWindow::FindReferences()
{
    if (m_inRequest || !m_linked) {
        return;
    }
    // Read as a plain page number whichever way of naming is set in m_pageKind; the slot or frame
    // field plays no part in the search.
    const int page = SpinValue(m_pageNumber);
    std::vector<dpdebugger::SReference> references;
    m_inRequest = true;
    const bool found = m_link.FindReferences(page, references);
    m_inRequest = false;
    gtk_list_store_clear(m_references);
    if (!found) {
        gtk_label_set_text(GTK_LABEL(m_referenceResult), "The references could not be searched.");
        return;
    }
    // Says the number even when it is 0, so an empty list reads as a finished search and not as
    // one that failed.
    const std::string said =
        std::to_string(references.size()) + " reference(s) to page " + std::to_string(page) + ":";
    gtk_label_set_text(GTK_LABEL(m_referenceResult), said.c_str());
    for (const auto& reference : references) {
        GtkTreeIter iter;
        gtk_list_store_append(m_references, &iter);
        gtk_list_store_set(m_references, &iter, kRefPage, reference.page, kRefSlot, reference.slot,
                           kRefDescription, Utf8(reference.description).c_str(), kRefName,
                           Utf8(reference.name).c_str(), -1);
    }
}

}  // namespace dpanalysistool
