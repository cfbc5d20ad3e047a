// The parts viewer's window: the running game's parts as a tree (number, type,
// position, depth, shown or hidden, opacity, comment) refreshed while the game
// runs, the chosen part's pictures for each of its states, and, while asked
// for, the parts engine's messages as the text it sends every frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dptools/common/tool_app.h"
#include "dptools/parts/part_details.h"
#include "dptools/parts/parts_tree.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkTreeStore GtkTreeStore;
typedef struct _GtkTextBuffer GtkTextBuffer;

namespace dptools {

// A part's line of details, as the details pane heads its pictures (UTF-8).
std::string PartSummary(const SPartNode& part);

class CPartsWindow {
public:
    explicit CPartsWindow(CToolApp& app);

    // Asks for the tree and, when a part is chosen, its pictures.
    void Refresh();
    // The refresh timer's round: a refresh while the window follows the game.
    void Tick();
    void OnChosen();
    void OnFollowToggled();
    void OnSceneTextToggled();
    void OnShortFormToggled();
    // The scene text that came last is shown (at most a few times a second).
    void ShowSceneText();
    // The engine's frames outside a request's answer: the scene text, and the
    // scene text's flags as the engine holds them.
    void TakeFrame(const platform::DebugFrame& frame);

private:
    void ShowTree(const std::vector<SPartNode>& parts);
    void AskDetails();
    void ShowDetails(const std::vector<std::uint8_t>& block);
    std::int32_t Chosen() const;
    const SPartNode* Find(std::int32_t number) const;

    CToolApp& m_app;
    bool m_loaderReady = false;
    GtkTreeStore* m_store = nullptr;
    GtkWidget* m_tree = nullptr;
    GtkWidget* m_follow = nullptr;
    GtkWidget* m_sceneText = nullptr;
    GtkWidget* m_shortForm = nullptr;
    GtkWidget* m_summary = nullptr;
    GtkWidget* m_states[3] = {};
    GtkWidget* m_textFrame = nullptr;
    GtkTextBuffer* m_textBuffer = nullptr;
    std::vector<SPartNode> m_parts;
    // Where each part's row is ("0:2:1"), kept while the tree keeps its shape.
    std::map<std::int32_t, std::string> m_rows;
    std::int32_t m_detailsOf = -1;
    std::vector<std::uint8_t> m_detailsBlock;
    std::string m_latestText;
    std::string m_shownText;
    // A text came since the last look; the pane shows one.
    bool m_textArrived = false;
    bool m_textShown = false;
    bool m_updating = false;
    // The boxes are being set to what the engine holds: nothing goes back.
    bool m_showingEngine = false;
};

}  // namespace dptools
