/*
 * Polls the running game for the state of its sound channels and shows it as a table, one row per
 * record. Refresh sends the request, its callback decodes each matching reply into records, and
 * Show rewrites the rows from them and puts a summary in the status line and title. The window's
 * timer in main repeats this four times a second.
 */
#include "dptools/sound/sound_window.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace dptools {
namespace {

// The order here is the order of the texts SoundRowTexts returns: Show pairs them by index, so a
// new column needs both.
constexpr const char* kSoundTitles[] = {"Kind",   "No.",      "Sound",  "Top group",  "Playing",
                                        "Volume", "Position", "Length", "Group chain"};
constexpr int kSoundColumns = sizeof kSoundTitles / sizeof kSoundTitles[0];

}  // namespace

std::vector<std::string> SoundRowTexts(const dpsound::SSoundStateRecord& record)
{
    char volume[32];
    std::snprintf(volume, sizeof volume, "%.3f", static_cast<double>(record.volume));
    std::string chain;
    // Groups are joined in the record's order: 3, 1, 0 becomes "3 > 1 > 0", and an empty chain
    // stays an empty text.
    for (std::int32_t group : record.chain) {
        chain += (chain.empty() ? "" : " > ") + std::to_string(group);
    }
    return {record.single ? "channel" : "set", std::to_string(record.number),          ToUtf8(record.name),
            std::to_string(record.top),        record.playing ? "playing" : "stopped", volume,
            std::to_string(record.position),   std::to_string(record.length),          chain};
}

CSoundWindow::CSoundWindow(CToolApp& app) : m_app(app)
{
    std::vector<GType> types(kSoundColumns, G_TYPE_STRING);
    m_store = gtk_list_store_newv(kSoundColumns, types.data());
    m_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_store));
    // The tree view holds its own reference, so m_store stays valid only as long as the view
    // lives.
    g_object_unref(m_store);
    for (int column = 0; column < kSoundColumns; ++column) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* view =
            gtk_tree_view_column_new_with_attributes(kSoundTitles[column], cell, "text", column, nullptr);
        gtk_tree_view_column_set_resizable(view, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_list), view);
    }
    gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(m_list), GTK_TREE_VIEW_GRID_LINES_VERTICAL);
    app.SetContent(Scrolled(m_list));
}

void CSoundWindow::Refresh()
{
    m_app.Link().Request(dpsound::kSoundState, 0, 0,
                         [this](bool ok, const std::vector<platform::DebugFrame>& replies) {
                             // A failed request leaves the last rows on show.
                             if (!ok) {
                                 return;
                             }
                             for (const platform::DebugFrame& reply : replies) {
                                 if (reply.message != dpsound::kSoundState) {
                                     continue;
                                 }
                                 std::vector<dpsound::SSoundStateRecord> records;
                                 if (dpsound::ReadSoundStateBlock(reply.block, records)) {
                                     Show(records);
                                 } else {
                                     m_app.SetStatus("The game sent a sound state this tool cannot read.");
                                 }
                             }
                         });
}

// Rows are overwritten in place instead of cleared, so a selection can outlast the refresh. With
// five rows and three records, three are rewritten and two removed.
void CSoundWindow::Show(const std::vector<dpsound::SSoundStateRecord>& records)
{
    GtkTreeModel* model = GTK_TREE_MODEL(m_store);
    GtkTreeIter at;
    bool more = gtk_tree_model_get_iter_first(model, &at);
    for (const dpsound::SSoundStateRecord& record : records) {
        if (!more) {
            gtk_list_store_append(m_store, &at);
        }
        const std::vector<std::string> texts = SoundRowTexts(record);
        for (int column = 0; column < kSoundColumns; ++column) {
            gtk_list_store_set(m_store, &at, column, texts[static_cast<std::size_t>(column)].c_str(), -1);
        }
        // Once the rows run out, more stays false and each further record appends its own row.
        more = more && gtk_tree_model_iter_next(model, &at);
    }
    while (more) {
        // Removing moves the iterator to the next row and returns false after the last, which ends
        // the loop.
        more = gtk_list_store_remove(m_store, &at);
    }
    int playing = 0;
    for (const dpsound::SSoundStateRecord& record : records) {
        playing += record.playing ? 1 : 0;
    }
    const std::string summary = std::to_string(records.size()) +
                                (records.size() == 1 ? " channel, " : " channels, ") +
                                std::to_string(playing) + " playing";
    m_app.SetStatus(summary);
    m_app.SetTitleDetail(summary);
}

}  // namespace dptools
