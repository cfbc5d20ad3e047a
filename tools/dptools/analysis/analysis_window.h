// The script debugger's window: a toolbar to pause, continue and step; the
// source of the current file with its breakpoints and the current line; the
// call stack; the chosen frame's variables and the globals, opened member by
// member, with a value to set; the breakpoints with their switches and
// conditions; the pages by page, slot or frame; the reference check and the
// references to a page.
#pragma once

#include <string>
#include <vector>

#include "dpdebugger/debugger_link.h"
#include "dptools/common/tool_app.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkListStore GtkListStore;
typedef struct _GtkTreeStore GtkTreeStore;
typedef struct _GtkTreeIter GtkTreeIter;
typedef struct _GtkTreePath GtkTreePath;

namespace dpanalysistool {

class CAnalysisWindow {
public:
    // `gameFolder` (engine path, may be empty) holds the breakpoint file.
    CAnalysisWindow(dptools::CToolApp& app, const std::string& gameFolder);
    CAnalysisWindow(const CAnalysisWindow&) = delete;
    CAnalysisWindow& operator=(const CAnalysisWindow&) = delete;

    // Builds the widgets into the tool's window; the link is attached once linked.
    void Build();
    void OnLinked();
    // Another debugger took the link (false), or this window has it again (true).
    void OnLinkHeld(bool held);
    // Reads the program and the breakpoints once the link is up.
    void Begin();
    // The timer's look at the game: a stop is shown as it happens.
    void Refresh();

    // Toolbar and keys.
    void Command(int command);
    void ToggleBreakPointAtSelection();
    void OnSourceActivated(GtkTreePath* path);
    void OnFileChosen();
    void OnFrameChosen();
    void OnVariableExpand(GtkTreeIter* iter);
    void OnVariableChosen();
    void SetValue();
    void OnBreakPointToggled(const char* path);
    void OnBreakPointChosen();
    void AddBreakPoint();
    void RemoveBreakPoint();
    void SetCondition();
    void ViewPage();
    void OnPageChosen();
    void CheckReferences();
    void FindReferences();

private:
    void ShowStopped(const dpdebugger::SPosition& position);
    void ShowRunning();
    // Greys what needs the link, and says why.
    void ShowUnlinked();
    void Relinked();
    void ShowFile(int file);
    void MarkSource();
    void FillStack();
    void FillVariables();
    void FillBreakPoints();
    void FillPages();
    void AddVariableRow(GtkTreeStore* store, GtkTreeIter* parent, const dpdebugger::SVariable& variable);
    void FillPageImage(const dpdebugger::SPageImage& image);
    int ChosenFile() const;
    void Status(const std::string& utf8);

    dptools::CToolApp& m_app;
    dpdebugger::CDebuggerLink m_link;
    bool m_linked = false;
    // Another debugger holds the link: nothing this window asks is answered.
    bool m_taken = false;
    bool m_running = true;
    bool m_inRequest = false;
    // The breakpoint list is being refilled: its selection changes are not the person's.
    bool m_fillingPoints = false;
    // A command asked for before the link was up, or -1.
    int m_pendingCommand = -1;
    dpdebugger::SPosition m_position;
    std::vector<dpdebugger::SBreakPoint> m_points;
    int m_shownFile = -1;
    // The frame chosen in the stack, counted from the current function.
    int m_frame = 0;

    GtkWidget* m_runState = nullptr;
    GtkWidget* m_pauseButton = nullptr;
    GtkWidget* m_continueButton = nullptr;
    GtkWidget* m_stepButtons[4] = {};
    GtkWidget* m_toggleButton = nullptr;
    GtkWidget* m_tabs = nullptr;
    GtkWidget* m_files = nullptr;
    GtkWidget* m_place = nullptr;
    GtkWidget* m_sourceView = nullptr;
    GtkListStore* m_source = nullptr;
    GtkWidget* m_stackView = nullptr;
    GtkListStore* m_stack = nullptr;
    GtkWidget* m_variablesView = nullptr;
    GtkTreeStore* m_variables = nullptr;
    GtkWidget* m_chosenVariable = nullptr;
    GtkWidget* m_valueEntry = nullptr;
    GtkWidget* m_valueResult = nullptr;
    GtkWidget* m_pointsView = nullptr;
    GtkListStore* m_pointsStore = nullptr;
    GtkWidget* m_pointFile = nullptr;
    GtkWidget* m_pointLine = nullptr;
    GtkWidget* m_condition = nullptr;
    GtkWidget* m_conditionKind = nullptr;
    GtkWidget* m_pointResult = nullptr;
    GtkWidget* m_pageKind = nullptr;
    GtkWidget* m_pageNumber = nullptr;
    GtkWidget* m_pageSlot = nullptr;
    GtkWidget* m_pagesView = nullptr;
    GtkListStore* m_pages = nullptr;
    GtkWidget* m_pageTitle = nullptr;
    GtkTreeStore* m_pageImage = nullptr;
    GtkWidget* m_pageImageView = nullptr;
    GtkWidget* m_referenceResult = nullptr;
    GtkListStore* m_references = nullptr;
};

// The game folder of a tool started as "<game>/DP/DPAnalysis": the folder above
// the program's own; empty when it cannot be found.
std::string GameFolderOf(const std::string& program);

}  // namespace dpanalysistool
