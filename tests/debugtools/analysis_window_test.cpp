// The script debugger's window against the engine's side of its link: the
// breakpoint form keeps showing the breakpoint it set, whatever the list's
// refill does to the list's cursor.
#include <gtest/gtest.h>

#include <string>

#include "debugtools/dp_analysis.h"

#include "analysis_session_fixture.h"
#include "analysis_window_fixture.h"

namespace {

using debugtoolstest::TurnUntil;

// Lines are counted from 0; the window shows them from 1.
constexpr char kFormSource[] =
    ".global int counter\n"       // 0
    ".callbacks\n"                // 1
    ".function void bump()\n"     // 2
    "    PushGlobalPageNumber\n"  // 3
    "    Push 0\n"                // 4
    "    VariableInc\n"           // 5
    "    Return\n"                // 6
    ".end\n"                      // 7
    ".function void main()\n"     // 8
    "again:\n"                    // 9
    "    CallFunc bump\n"         // 10
    "    Jump again\n"            // 11
    ".end\n";                     // 12

class AnalysisWindowBreakPointForm : public debugtoolstest::AnalysisSessionTest {
protected:
    AnalysisWindowBreakPointForm() : AnalysisSessionTest(kFormSource, "loop.qasm", "veyra-awf-") {}
};

struct SForm {
    int file = -1;
    int line = 0;  // as shown, from 1
    std::string condition;
    int kind = -1;
    int row = -1;  // the list's chosen row, -1 for none
};

SForm ReadForm(debugtoolstest::CAnalysisTool& tool)
{
    SForm form;
    form.file = gtk_combo_box_get_active(GTK_COMBO_BOX(tool.Named("breakpoint-file")));
    form.line = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(tool.Named("breakpoint-line")));
    form.condition = gtk_entry_get_text(GTK_ENTRY(tool.Named("breakpoint-condition")));
    form.kind = gtk_combo_box_get_active(GTK_COMBO_BOX(tool.Named("breakpoint-kind")));
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tool.Named("breakpoints")));
    if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
        GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
        form.row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
    }
    return form;
}

int RowCount(debugtoolstest::CAnalysisTool& tool)
{
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(tool.Named("breakpoints"))),
                                          nullptr);
}

// The developer places three breakpoints, clicks the first in the list, gives
// it a condition and sets it: the form still shows that breakpoint, with the
// condition and kind it now has, and the list still has it chosen (as the old
// rows went, the list's cursor moved on to the next row, and the form once
// followed it to another line and an empty condition). The same after
// switching another breakpoint off in the list; choosing another shows its own.
TEST_F(AnalysisWindowBreakPointForm, TheFormShowsTheRowThatWasSet)
{
    VEYRA_NEED_TOOL_DISPLAY();
    debugtoolstest::CEnginePump engine(hub_);
    debugtoolstest::CAnalysisTool tool(hub_.GetPath(), folder_);
    ASSERT_TRUE(tool.IsOpen());
    GtkWidget* files = tool.Named("breakpoint-file");
    GtkWidget* line = tool.Named("breakpoint-line");
    GtkWidget* condition = tool.Named("breakpoint-condition");
    GtkWidget* kind = tool.Named("breakpoint-kind");
    GtkWidget* add = tool.Named("add-breakpoint");
    GtkWidget* set = tool.Named("set-condition");
    GtkWidget* list = tool.Named("breakpoints");
    ASSERT_TRUE(files && line && condition && kind && add && set && list);
    // The person opens the breakpoints' tab.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(tool.Named("views")), 1);
    ASSERT_TRUE(TurnUntil([&] {
        return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(files)), nullptr) == 1;
    })) << tool.Status();

    for (int shown : {4, 5, 6}) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(line), shown);
        gtk_button_clicked(GTK_BUTTON(add));
    }
    ASSERT_EQ(RowCount(tool), 3);

    // A click on the first row: the view's cursor goes there, and the form follows.
    const auto click = [&](int row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(list), path, nullptr, FALSE);
        gtk_tree_path_free(path);
    };
    click(0);
    SForm form = ReadForm(tool);
    ASSERT_EQ(form.line, 4);
    ASSERT_EQ(form.row, 0);

    gtk_entry_set_text(GTK_ENTRY(condition), "counter");
    gtk_combo_box_set_active(GTK_COMBO_BOX(kind), 1);
    gtk_button_clicked(GTK_BUTTON(set));
    TurnUntil([] { return !g_main_context_pending(nullptr); });
    debugtoolstest::CToolDisplay::Shot("DPAnalysis", "debugger-condition-set");
    form = ReadForm(tool);
    EXPECT_EQ(form.file, 0);
    EXPECT_EQ(form.line, 4);
    EXPECT_EQ(form.condition, "counter");
    EXPECT_EQ(form.kind, 1);
    EXPECT_EQ(form.row, 0) << "the row set stays chosen";
    ASSERT_EQ(RowCount(tool), 3);

    // The second switched off in the list: the form stays on the first.
    GtkTreeViewColumn* onColumn = gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(onColumn));
    ASSERT_NE(cells, nullptr);
    g_signal_emit_by_name(cells->data, "toggled", "1");
    g_list_free(cells);
    form = ReadForm(tool);
    EXPECT_EQ(form.line, 4);
    EXPECT_EQ(form.condition, "counter");
    EXPECT_EQ(form.kind, 1);
    EXPECT_EQ(form.row, 0);

    // Chosen, the second shows its own: no condition.
    click(1);
    form = ReadForm(tool);
    EXPECT_EQ(form.line, 5);
    EXPECT_EQ(form.condition, "");
    EXPECT_EQ(form.kind, 0);

    // Set on the third, each condition is answered by what the engine then
    // holds, and listed with its mark and why.
    struct SCondition {
        const char* text;
        int kind;
        const char* result;
        const char* listed;
        const char* mark;
    };
    const SCondition conditions[] = {
        {"counter", 0, "No condition: the breakpoint stops every time.", "",
         reinterpret_cast<const char*>(u8"○ loop.qasm(6)")},
        {"counter[]", 1, "The condition does not parse: the breakpoint never stops.",
         "stop when counter[] (does not parse)", reinterpret_cast<const char*>(u8"△ loop.qasm(6)")},
        {"counter", 2, "Condition set.", "stop when counter changed",
         reinterpret_cast<const char*>(u8"◎ loop.qasm(6)")},
    };
    for (const SCondition& c : conditions) {
        SCOPED_TRACE(c.text);
        click(2);
        gtk_entry_set_text(GTK_ENTRY(condition), c.text);
        gtk_combo_box_set_active(GTK_COMBO_BOX(kind), c.kind);
        gtk_button_clicked(GTK_BUTTON(set));
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tool.Named("breakpoint-result"))), c.result);
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
        GtkTreeIter iter;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &iter, nullptr, 2));
        gchar* mark = nullptr;
        gchar* listed = nullptr;
        gtk_tree_model_get(model, &iter, 1, &mark, 2, &listed, -1);
        EXPECT_STREQ(mark, c.mark);
        EXPECT_STREQ(listed, c.listed);
        g_free(mark);
        g_free(listed);
        debugtoolstest::CToolDisplay::Shot(
            "DPAnalysis",
            std::string("debugger-condition-kind-") + std::to_string(c.kind) + (c.kind == 1 ? "-bad" : ""));
    }
}

}  // namespace
