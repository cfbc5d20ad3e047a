/*
 * Shows the game's log channels as a list beside the chosen channel's text. Refresh asks the
 * engine for the channels; the answer is decoded and given to Show, which stores them in
 * m_channels, brings the rows up to date and calls ShowText. Choosing a row leads to ShowText as
 * well, but from the stored channels, with no request. m_shown and m_shownText remember what the
 * text view holds, so that a refresh changes the buffer only when the text did.
 */
#include "dptools/log/log_window.h"

#include <gtk/gtk.h>

#include "debugtools/dp_log_viewer.h"

namespace dptools {
namespace {

// The values are the store's column numbers and also index the titles in the constructor, so the
// two orders must match.
enum { kLogColumnIndex, kLogColumnName, kLogColumnSize, kLogColumnCount };

void OnSelectionChanged(GtkTreeSelection*, gpointer data)
{
    static_cast<CLogWindow*>(data)->OnChosen();
}

void OnClear(GtkButton*, gpointer data)
{
    static_cast<CLogWindow*>(data)->ClearChosen();
}

std::string SizeText(std::size_t bytes)
{
    // 10239 gives "10239 B" and 10240 gives "10 KiB"; the division drops the rest, so 11263 is
    // still "10 KiB".
    return bytes < 10240 ? std::to_string(bytes) + " B" : std::to_string(bytes / 1024) + " KiB";
}

}  // namespace

// CToolApp::Init must have run, since the widgets need GTK started and SetContent needs its box.
CLogWindow::CLogWindow(CToolApp& app) : m_app(app)
{
    m_store = gtk_list_store_new(kLogColumnCount, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING);
    m_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_store));
    // The view holds its own reference, so m_store stays valid for as long as the view does.
    g_object_unref(m_store);
    const char* titles[] = {"No.", "Channel", "Size"};
    for (int column = 0; column < kLogColumnCount; ++column) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* view =
            gtk_tree_view_column_new_with_attributes(titles[column], cell, "text", column, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_list), view);
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
    g_signal_connect(selection, "changed", G_CALLBACK(OnSelectionChanged), this);

    m_text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(m_text), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(m_text), TRUE);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(m_text), 4);
    m_buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_text));

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 4);
    m_title = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_title), 0.0f);
    GtkWidget* clear = gtk_button_new_with_mnemonic("_Clear channel");
    gtk_widget_set_tooltip_text(clear, "Empties the chosen channel's text in the game");
    g_signal_connect(clear, "clicked", G_CALLBACK(OnClear), this);
    gtk_box_pack_start(GTK_BOX(bar), m_title, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(bar), clear, FALSE, FALSE, 0);

    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(right), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), Scrolled(m_text), TRUE, TRUE, 0);

    GtkWidget* panes = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    GtkWidget* left = Scrolled(m_list);
    gtk_widget_set_size_request(left, 200, -1);
    gtk_paned_pack1(GTK_PANED(panes), left, FALSE, FALSE);
    gtk_paned_pack2(GTK_PANED(panes), right, TRUE, FALSE);
    app.SetContent(panes);
}

void CLogWindow::Refresh()
{
    m_app.Link().Request(dplogviewer::kChannelRequest, 0, 0,
                         [this](bool ok, const std::vector<platform::DebugFrame>& replies) {
                             if (!ok) {
                                 return;
                             }
                             for (const platform::DebugFrame& reply : replies) {
                                 std::vector<SLogChannel> channels;
                                 // The replies can include other frames the engine sent in the
                                 // meantime.
                                 if (reply.message != dplogviewer::kChannelRequest) {
                                     continue;
                                 }
                                 if (ReadChannelBlock(reply.block, channels)) {
                                     Show(channels);
                                 } else {
                                     m_app.SetStatus("The game sent channels this tool cannot read.");
                                 }
                             }
                         });
}

int CLogWindow::Chosen() const
{
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list));
    GtkTreeModel* model = nullptr;
    GtkTreeIter at;
    if (!gtk_tree_selection_get_selected(selection, &model, &at)) {
        return -1;
    }
    gint index = -1;
    gtk_tree_model_get(model, &at, kLogColumnIndex, &index, -1);
    return index;
}

void CLogWindow::Show(const std::vector<SLogChannel>& channels)
{
    // Stored before the selection below is touched, because selecting a row calls OnChosen at once
    // and that reads m_channels.
    m_channels = channels;
    // Channels are never removed: rows are refreshed in place and new ones added.
    GtkTreeModel* model = GTK_TREE_MODEL(m_store);
    GtkTreeIter at;
    bool more = gtk_tree_model_get_iter_first(model, &at);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // With 2 rows and 3 channels, the third pass finds `more` false and appends; it stays
        // false, so the iterator is not advanced past a row just added.
        if (!more) {
            gtk_list_store_append(m_store, &at);
        }
        gtk_list_store_set(m_store, &at, kLogColumnIndex, static_cast<gint>(i), kLogColumnName,
                           ToUtf8(channels[i].name).c_str(), kLogColumnSize,
                           SizeText(channels[i].text.size()).c_str(), -1);
        more = more && gtk_tree_model_iter_next(model, &at);
    }
    // Rows beyond the last channel go: with 3 rows and 2 channels, `at` stands on the third. The
    // remove call moves `at` to the next row and returns false after the last.
    while (more) {
        more = gtk_list_store_remove(m_store, &at);
    }
    if (Chosen() < 0 && !channels.empty()) {
        GtkTreeIter first;
        gtk_tree_model_get_iter_first(model, &first);
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list)), &first);
    }
    // Not forced, so unchanged text keeps its scroll position. If the first row was selected just
    // above, OnChosen has already filled the view.
    ShowText(false);
    m_app.SetStatus(std::to_string(channels.size()) + (channels.size() == 1 ? " channel" : " channels"));
    const int chosen = Chosen();
    m_app.SetTitleDetail(chosen >= 0 && static_cast<std::size_t>(chosen) < channels.size()
                             ? ToUtf8(channels[static_cast<std::size_t>(chosen)].name) + " (" +
                                   std::to_string(channels.size()) +
                                   (channels.size() == 1 ? " channel)" : " channels)")
                             : std::string());
}

void CLogWindow::OnChosen()
{
    ShowText(true);
}

void CLogWindow::ShowText(bool force)
{
    const int chosen = Chosen();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_channels.size()) {
        gtk_text_buffer_set_text(m_buffer, "", -1);
        gtk_label_set_text(GTK_LABEL(m_title), "");
        m_shown = -1;
        m_shownText.clear();
        return;
    }
    const SLogChannel& channel = m_channels[static_cast<std::size_t>(chosen)];
    gtk_label_set_text(GTK_LABEL(m_title), (std::to_string(chosen) + ": " + ToUtf8(channel.name)).c_str());
    if (!force && chosen == m_shown && channel.text == m_shownText) {
        return;
    }
    GtkTextIter end;
    // From "ab" to "abcd" the sizes are 2 and 4 and the first 2 bytes match, so only "cd" is
    // inserted. A cleared, shortened or rewritten text fails the test and replaces the whole
    // buffer, as does a newly chosen channel.
    if (!force && chosen == m_shown && channel.text.size() > m_shownText.size() &&
        channel.text.compare(0, m_shownText.size(), m_shownText) == 0) {
        // The text grew: only what was added is put in.
        gtk_text_buffer_get_end_iter(m_buffer, &end);
        const std::string added = LogTextForView(channel.text.substr(m_shownText.size()));
        gtk_text_buffer_insert(m_buffer, &end, added.c_str(), -1);
    } else {
        gtk_text_buffer_set_text(m_buffer, LogTextForView(channel.text).c_str(), -1);
    }
    m_shown = chosen;
    // The raw Shift_JIS bytes are kept, since the next comparison is with the engine's bytes and
    // not the converted text.
    m_shownText = channel.text;
    gtk_text_buffer_get_end_iter(m_buffer, &end);
    // GTK may not have measured the new lines yet; scrolling to a mark waits for that, which
    // scrolling to an iterator does not.
    GtkTextMark* mark = gtk_text_buffer_create_mark(m_buffer, nullptr, &end, FALSE);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(m_text), mark, 0.0, FALSE, 0.0, 1.0);
    gtk_text_buffer_delete_mark(m_buffer, mark);
}

void CLogWindow::ClearChosen()
{
    const int chosen = Chosen();
    if (chosen < 0) {
        return;
    }
    m_app.Link().Request(dplogviewer::kClearChannel, 0, chosen);
    // The link sends one request at a time, so this one goes out only after the clear has been
    // answered.
    Refresh();
}

}  // namespace dptools
