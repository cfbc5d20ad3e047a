/*
 * Builds the parts viewer's window and keeps it in step with the running game over the tool's
 * debug link. Refresh asks for the tree, ShowTree puts it in the GTK tree store, and the selected
 * row decides which part AskDetails requests and ShowDetails draws. Message text takes another
 * path: TakeFrame only stores what arrives, and ShowSceneText, run from a timer, puts the latest
 * of it on screen. Two flags keep changes made by the code itself from being taken for the user's:
 * m_updating while rows are filled, m_showingEngine while check boxes follow the engine.
 */
#include "dptools/parts/parts_window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <functional>

#include "base/file.h"
#include "debugtools/dp_parts.h"
#include "mainsystem/ini_file.h"
#include "platform/host_fs.h"

namespace dptools {
namespace {

enum { kNumber, kType, kX, kY, kZ, kShown, kAlpha, kComment, kPartsColumnCount };
constexpr const char* kPartsTitles[] = {"No.", "Type", "X", "Y", "Z", "Shown", "Alpha", "Comment"};
constexpr const char* kPartStateNames[] = {"1: normal", "2: cursor over it", "3: pressed"};
// Pictures are shown at most this wide or tall.
constexpr int kPictureBox = 220;

// %g drops trailing zeros and keeps six significant digits: 12.0 gives "12", 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06". The longest such text fits well inside the buffer.
std::string NumberText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// The game's start-up settings name its program; the pictures are "<program>CG.qpa"
// in the folder the tool runs in, the game's own.
std::string GameCodeName()
{
    startup::CIniFile settings;
    // Settings that cannot be loaded are not an error here; the fixed name is used instead.
    return settings.Load(startup::CIniFile::kStartIniName) ? settings.codeName : std::string("code.qcf");
}

// GTK calls plain functions, so this and the handlers below get the window back from the data
// pointer given to g_signal_connect in the constructor.
void OnSelection(GtkTreeSelection*, gpointer data)
{
    static_cast<CPartsWindow*>(data)->OnChosen();
}

void OnRefreshClicked(GtkButton*, gpointer data)
{
    static_cast<CPartsWindow*>(data)->Refresh();
}

void OnFollow(GtkToggleButton*, gpointer data)
{
    static_cast<CPartsWindow*>(data)->OnFollowToggled();
}

void OnSceneText(GtkToggleButton*, gpointer data)
{
    static_cast<CPartsWindow*>(data)->OnSceneTextToggled();
}

void OnShortForm(GtkToggleButton*, gpointer data)
{
    static_cast<CPartsWindow*>(data)->OnShortFormToggled();
}

// The pixbuf calls this when its last reference goes. g_free is the match for the g_memdup2 that
// made the pixels.
void FreePixels(guchar* pixels, gpointer)
{
    g_free(pixels);
}

// Returns a new widget for the caller to pack: a label for a missing surface, otherwise the
// picture, shrunk if needed, above its real size.
GtkWidget* PictureWidget(const SPartPicture& picture)
{
    if (!picture.present) {
        return gtk_label_new("(no surface)");
    }
    // gdk_pixbuf_new_from_data wraps the memory without copying it, and the SPartPicture is gone
    // once ShowDetails returns, so the pixbuf gets a copy of its own.
    auto* pixels = static_cast<guchar*>(g_memdup2(picture.pixels.data(), picture.pixels.size()));
    GdkPixbuf* full = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, picture.width,
                                               picture.height, picture.width * 4, FreePixels, nullptr);
    // The longer side decides and nothing is enlarged: 440 x 110 gives 220 / 440 = 0.5 and is
    // shown at 220 x 55, while 100 x 50 stays as it is.
    const double scale =
        std::min(1.0, static_cast<double>(kPictureBox) / std::max(picture.width, picture.height));
    // A very thin picture would round down to nothing: 1000 x 2 scales by 0.22, its height becomes
    // 0.44 and then 0, and a pixbuf needs at least one pixel each way.
    const int width = std::max(1, static_cast<int>(picture.width * scale));
    const int height = std::max(1, static_cast<int>(picture.height * scale));
    GdkPixbuf* shown = scale < 1.0 ? gdk_pixbuf_scale_simple(full, width, height, GDK_INTERP_BILINEAR) : full;
    GtkWidget* image = gtk_image_new_from_pixbuf(shown);
    // The image widget holds its own reference, so the ones made here are dropped. Unscaled, both
    // names mean one pixbuf, which must be released just once.
    if (shown != full) {
        g_object_unref(shown);
    }
    g_object_unref(full);
    const std::string tip = std::to_string(picture.width) + " x " + std::to_string(picture.height);
    gtk_widget_set_tooltip_text(image, tip.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(tip.c_str()), FALSE, FALSE, 0);
    return box;
}

}  // namespace

// Builds one line such as "Part 12: TYPE at (10, 20.5), z 3, shown, alpha 255, in 4 - note". The
// parent is left out when it is 0, the comment when it is empty. Type name and comment are
// Shift_JIS and are converted, since GTK takes UTF-8 only.
std::string PartSummary(const SPartNode& part)
{
    return "Part " + std::to_string(part.number) + ": " + ToUtf8(part.typeName) + " at (" +
           NumberText(part.x) + ", " + NumberText(part.y) + "), z " + std::to_string(part.z) + ", " +
           (part.shown ? "shown" : "hidden") + ", alpha " + std::to_string(part.alpha) +
           (part.parent != 0 ? ", in " + std::to_string(part.parent) : std::string()) +
           (part.comment.empty() ? std::string() : " - " + ToUtf8(part.comment));
}

// The order matters: base folder, loader, widgets, and the link's listener last.
CPartsWindow::CPartsWindow(CToolApp& app) : m_app(app)
{
    std::string folder;
    std::string error;
    {
        // Has to come before GameCodeName and PreparePartsLoader, which open the game's files. If
        // the path cannot be converted, the base folder stays as it was. The string from GLib is
        // freed either way.
        gchar* current = g_get_current_dir();
        if (platform::ToEnginePath(current, folder)) {
            filesystem::SetBaseFolder(folder + "\\");
        }
        g_free(current);
    }
    m_loaderReady = PreparePartsLoader(GameCodeName(), error);
    // The window is still built without a loader; Refresh then drops the trees that arrive, and
    // this status tells the user why the list stays empty.
    if (!m_loaderReady) {
        m_app.SetStatus("The parts cannot be read here: " + error);
    }

    // The types follow the order of the column enum, and the values given in ShowTree must match
    // them. X and Y are strings so that NumberText decides how they look.
    m_store = gtk_tree_store_new(kPartsColumnCount, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                 G_TYPE_INT, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING);
    m_tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_store));
    // The view keeps its own reference, so m_store stays valid for as long as the view does.
    g_object_unref(m_store);
    for (int column = 0; column < kPartsColumnCount; ++column) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* view =
            gtk_tree_view_column_new_with_attributes(kPartsTitles[column], cell, "text", column, nullptr);
        gtk_tree_view_column_set_resizable(view, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_tree), view);
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_tree));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
    // Also emitted when code changes the selection, which is why OnChosen checks m_updating.
    g_signal_connect(selection, "changed", G_CALLBACK(OnSelection), this);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 4);
    GtkWidget* refresh = gtk_button_new_with_mnemonic("_Refresh");
    g_signal_connect(refresh, "clicked", G_CALLBACK(OnRefreshClicked), this);
    m_follow = gtk_check_button_new_with_mnemonic("_Follow the game");
    // Switched on before the signal is connected, so OnFollowToggled does not run in the middle of
    // the constructor.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_follow), TRUE);
    gtk_widget_set_tooltip_text(m_follow, "Reads the tree again every second");
    g_signal_connect(m_follow, "toggled", G_CALLBACK(OnFollow), this);
    m_sceneText = gtk_check_button_new_with_mnemonic("_Messages each frame");
    gtk_widget_set_tooltip_text(m_sceneText, "The parts engine sends its messages as text after every frame");
    gtk_widget_set_name(m_sceneText, "scene-text");
    g_signal_connect(m_sceneText, "toggled", G_CALLBACK(OnSceneText), this);
    m_shortForm = gtk_check_button_new_with_mnemonic("_Short form");
    gtk_widget_set_tooltip_text(m_shortForm, "The messages' short form");
    gtk_widget_set_name(m_shortForm, "short-form");
    g_signal_connect(m_shortForm, "toggled", G_CALLBACK(OnShortForm), this);
    gtk_box_pack_start(GTK_BOX(bar), refresh, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), m_follow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), m_sceneText, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), m_shortForm, FALSE, FALSE, 0);

    m_summary = gtk_label_new("Choose a part in the tree.");
    gtk_label_set_xalign(GTK_LABEL(m_summary), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(m_summary), TRUE);
    gtk_widget_set_margin_start(m_summary, 6);
    GtkWidget* states = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (int state = 0; state < 3; ++state) {
        GtkWidget* frame = gtk_frame_new(kPartStateNames[state]);
        // Kept in a member because ShowDetails empties and refills these three boxes; their frames
        // stay.
        m_states[state] = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(m_states[state]), 4);
        gtk_container_add(GTK_CONTAINER(frame), m_states[state]);
        gtk_box_pack_start(GTK_BOX(states), frame, TRUE, TRUE, 0);
    }
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(text), TRUE);
    // The buffer belongs to the text view; this pointer is borrowed and must not be released here.
    m_textBuffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
    m_textFrame = gtk_frame_new("Messages (sent after every frame)");
    gtk_container_add(GTK_CONTAINER(m_textFrame), Scrolled(text));

    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(right), 4);
    gtk_box_pack_start(GTK_BOX(right), m_summary, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), Scrolled(states), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(right), m_textFrame, TRUE, TRUE, 0);

    GtkWidget* panes = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    GtkWidget* left = Scrolled(m_tree);
    gtk_widget_set_size_request(left, 430, -1);
    gtk_paned_pack1(GTK_PANED(panes), left, FALSE, FALSE);
    gtk_paned_pack2(GTK_PANED(panes), right, TRUE, FALSE);

    GtkWidget* all = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(all), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(all), panes, TRUE, TRUE, 0);
    app.SetContent(all);
    // Connected once the check boxes exist, since TakeFrame sets them.
    app.Link().SetListener([this](const platform::DebugFrame& frame) { TakeFrame(frame); });
}

// Asks for the tree and, in the same round, for the chosen part's pictures, so that both follow
// the game. A failed request leaves the last tree on screen.
void CPartsWindow::Refresh()
{
    m_app.Link().Request(dpparts::kPartsTree, 0, 0,
                         [this](bool ok, const std::vector<platform::DebugFrame>& replies) {
                             if (!ok) {
                                 return;
                             }
                             for (const platform::DebugFrame& reply : replies) {
                                 // A reply can hold frames of other kinds; only the ones carrying
                                 // a tree are read.
                                 if (reply.message != dpparts::kPartsTree) {
                                     continue;
                                 }
                                 std::vector<SPartNode> parts;
                                 std::string error;
                                 if (!m_loaderReady) {
                                     return;
                                 }
                                 if (ReadPartsTree(reply.block, parts, error)) {
                                     ShowTree(parts);
                                 } else {
                                     m_app.SetStatus("The tree cannot be read: " + error);
                                 }
                             }
                         });
    // Asked even if the tree turns out unchanged, because a part's pictures can change while its
    // row does not.
    AskDetails();
}

// Run by the timer in main once a second; with the box cleared, the tree changes only through the
// Refresh button.
void CPartsWindow::Tick()
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_follow))) {
        Refresh();
    }
}

void CPartsWindow::OnFollowToggled()
{
    // Switching on reads at once rather than waiting for the next tick. Switching off needs no
    // action, as Tick looks at the box itself.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_follow))) {
        Refresh();
    }
}

// Receives frames from the link's listener. Switch states go straight to the check boxes; a scene
// text is only stored, and a newer one replaces it. Texts can come after every frame, so drawing
// each here would be wasted work.
void CPartsWindow::TakeFrame(const platform::DebugFrame& frame)
{
    if (frame.message == dpparts::kSceneTextSwitch || frame.message == dpparts::kSceneTextOption) {
        // The engine keeps both across the viewer's links and tells them at the hello.
        m_showingEngine = true;
        // Setting the box emits "toggled" before this call returns, if the state changes. With
        // m_showingEngine set, the handlers do not send the engine's own value back to it.
        gtk_toggle_button_set_active(
            GTK_TOGGLE_BUTTON(frame.message == dpparts::kSceneTextSwitch ? m_sceneText : m_shortForm),
            frame.lParam != 0);
        m_showingEngine = false;
        return;
    }
    if (frame.message != dpparts::kSceneText) {
        return;
    }
    // An empty text comes as one zero byte.
    m_textArrived = true;
    m_latestText.assign(frame.block.begin(), frame.block.end());
    // Cuts at the first zero byte, so the one-byte block of an empty text becomes an empty string.
    if (const std::size_t end = m_latestText.find('\0'); end != std::string::npos) {
        m_latestText.resize(end);
    }
}

// Run by the timer in main every 200 ms. It draws the newest stored text and skips one already on
// screen, so the view is not reset for nothing.
void CPartsWindow::ShowSceneText()
{
    // m_textShown covers the first text after switching on: if that is empty it equals the empty
    // m_shownText, yet "(no messages)" still has to appear.
    if (!m_textArrived || (m_latestText == m_shownText && m_textShown)) {
        return;
    }
    m_textArrived = false;
    m_textShown = true;
    m_shownText = m_latestText;
    std::string lines;
    // Drops carriage returns, so a line ending in CR LF ends in LF alone. This is done on the raw
    // bytes, before the conversion to UTF-8.
    for (char c : m_shownText) {
        if (c != '\r') {
            lines += c;
        }
    }
    const std::string utf8 = ToUtf8(lines);
    gtk_text_buffer_set_text(m_textBuffer, utf8.empty() ? "(no messages)" : utf8.c_str(), -1);
}

// Runs for a click and also when TakeFrame moves the box. Only a click is sent to the engine, but
// the clearing below applies to both.
void CPartsWindow::OnSceneTextToggled()
{
    const bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_sceneText));
    if (!m_showingEngine) {
        m_app.Link().Request(dpparts::kSceneTextSwitch, 0, on ? 1 : 0);
    }
    // Forgets the stored text too; otherwise the next ShowSceneText could bring back a text that
    // arrived just before switching off.
    if (!on) {
        m_textArrived = false;
        m_textShown = false;
        m_latestText.clear();
        m_shownText.clear();
        gtk_text_buffer_set_text(m_textBuffer, "", -1);
    }
}

void CPartsWindow::OnShortFormToggled()
{
    // Nothing on screen depends on this box directly, so a change that came from the engine needs
    // no further work.
    if (m_showingEngine) {
        return;
    }
    m_app.Link().Request(dpparts::kSceneTextOption, 0,
                         gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_shortForm)) ? 1 : 0);
}

// The pointer leads into m_parts and is good only until ShowTree replaces that list. Null when the
// number is not there, which includes the -1 from Chosen.
const SPartNode* CPartsWindow::Find(std::int32_t number) const
{
    for (const SPartNode& part : m_parts) {
        if (part.number == number) {
            return &part;
        }
    }
    return nullptr;
}

// Reads the number from the selected row itself, so there is no separate copy to keep in step.
// Gives -1 when no row is selected.
std::int32_t CPartsWindow::Chosen() const
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter at;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_tree)), &model, &at)) {
        return -1;
    }
    gint number = -1;
    // The last -1 ends GTK's list of column and value pairs; it is not a default.
    gtk_tree_model_get(model, &at, kNumber, &number, -1);
    return number;
}

// Updates the rows in place when the same parts hang under the same parents, and rebuilds the
// store otherwise. In-place updates leave the user's folded rows, scrolling and selection alone
// during the steady refresh.
void CPartsWindow::ShowTree(const std::vector<SPartNode>& parts)
{
    // Only number and parent decide where a row stands; position, alpha or comment can change
    // without a rebuild.
    const auto shape = [](const std::vector<SPartNode>& list) {
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (const SPartNode& part : list) {
            pairs.emplace_back(part.number, part.parent);
        }
        return pairs;
    };
    // Compared before m_parts is replaced below. Without rows there is nothing to update, so the
    // first tree goes to the rebuild.
    const bool sameShape = shape(parts) == shape(m_parts) && !m_rows.empty();
    // Read before the store is cleared, because clearing loses the selection.
    const std::int32_t chosen = Chosen();
    m_parts = parts;
    // Clearing and selecting emit "changed" while rows and m_parts do not yet match; OnChosen
    // ignores these until the flag is lowered.
    m_updating = true;
    const auto fill = [this](GtkTreeIter& at, const SPartNode& part) {
        // The converted strings are temporaries that live until this call ends, which is enough
        // because the store copies them.
        gtk_tree_store_set(m_store, &at, kNumber, part.number, kType, ToUtf8(part.typeName).c_str(), kX,
                           NumberText(part.x).c_str(), kY, NumberText(part.y).c_str(), kZ, part.z, kShown,
                           part.shown ? "shown" : "hidden", kAlpha, part.alpha, kComment,
                           ToUtf8(part.comment).c_str(), -1);
    };
    if (sameShape) {
        for (const SPartNode& part : m_parts) {
            GtkTreeIter at;
            // The saved paths still lead to the right rows, as no row has been added or removed
            // since they were noted.
            if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(m_store), &at,
                                                    m_rows[part.number].c_str())) {
                fill(at, part);
            }
        }
    } else {
        gtk_tree_store_clear(m_store);
        m_rows.clear();
        // A part whose parent is not in the tree stands at the top.
        const std::function<void(GtkTreeIter*, std::int32_t)> add = [&](GtkTreeIter* parent,
                                                                        std::int32_t number) {
            for (const SPartNode& part : m_parts) {
                // Number 0 asks for the top level. With part 1 under 0, part 2 under 1 and part 5
                // under an absent 9, parts 1 and 5 stand at the top and 2 below 1, giving the
                // paths "0", "1" and "0:0". A part naming itself as parent also counts as top.
                const bool top = number == 0 && (part.parent == 0 || Find(part.parent) == nullptr ||
                                                 part.parent == part.number);
                if (top || (number != 0 && part.parent == number && part.number != number)) {
                    GtkTreeIter at;
                    gtk_tree_store_append(m_store, &at, parent);
                    fill(at, part);
                    // The path is kept as text for later in-place updates; GTK allocates it, so it
                    // is freed once copied.
                    gchar* path = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(m_store), &at);
                    m_rows[part.number] = path;
                    g_free(path);
                    // Each part is placed once, so a loop in the parents cannot recurse for ever.
                    if (m_rows.size() <= m_parts.size()) {
                        add(&at, part.number);
                    }
                }
            }
        };
        add(nullptr, 0);
        // Done before selecting, so that the kept row is visible wherever it stands.
        gtk_tree_view_expand_all(GTK_TREE_VIEW(m_tree));
        // The part chosen before stays chosen; at first the first part is.
        const std::int32_t keep = chosen >= 0 ? chosen : (m_parts.empty() ? -1 : m_parts.front().number);
        // A chosen part that has left the tree has no row, and no other is selected in its place
        // here.
        if (keep >= 0 && m_rows.count(keep) != 0) {
            GtkTreePath* path = gtk_tree_path_new_from_string(m_rows[keep].c_str());
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_tree)), path);
            gtk_tree_path_free(path);
        }
    }
    m_updating = false;
    // Makes up for the signals ignored above, but only when the choice really differs. On the
    // first tree it goes from -1 to the first part, which fills the summary and asks for its
    // pictures.
    if (chosen != Chosen()) {
        OnChosen();
    }
    std::int32_t shown = 0;
    for (const SPartNode& part : m_parts) {
        shown += part.shown ? 1 : 0;
    }
    const std::string summary =
        std::to_string(m_parts.size()) + " parts, " + std::to_string(shown) + " shown";
    m_app.SetTitleDetail(summary);
    m_app.SetStatus(summary);
    // Repeated even when the choice is the same, since the part's position, alpha or visibility
    // may be new.
    if (const SPartNode* part = Find(Chosen())) {
        gtk_label_set_text(GTK_LABEL(m_summary), PartSummary(*part).c_str());
    }
}

// Shows what is already known from the tree at once; the pictures follow when the engine answers.
void CPartsWindow::OnChosen()
{
    if (m_updating) {
        return;
    }
    if (const SPartNode* part = Find(Chosen())) {
        gtk_label_set_text(GTK_LABEL(m_summary), PartSummary(*part).c_str());
    }
    AskDetails();
}

// Requests the pictures of the selected part, and does nothing without a selection.
void CPartsWindow::AskDetails()
{
    const std::int32_t number = Chosen();
    if (number < 0) {
        return;
    }
    m_app.Link().Request(dpparts::kPartDetails, 0, number,
                         [this, number](bool ok, const std::vector<platform::DebugFrame>& replies) {
                             // The user may have chosen another part before the answer came. Its
                             // pictures would then stand under the wrong summary, so a late answer
                             // is dropped.
                             if (!ok || number != Chosen()) {
                                 return;
                             }
                             for (const platform::DebugFrame& reply : replies) {
                                 if (reply.message == dpparts::kPartDetails) {
                                     m_detailsOf = number;
                                     ShowDetails(reply.block);
                                     return;
                                 }
                             }
                         });
}

// Replaces the contents of the three state boxes with the pictures in the block.
void CPartsWindow::ShowDetails(const std::vector<std::uint8_t>& block)
{
    // Refreshing usually brings the same bytes again. Leaving the widgets alone then saves the
    // decoding and scaling and avoids flicker.
    if (block == m_detailsBlock) {
        return;
    }
    m_detailsBlock = block;
    SPartDetails details;
    // A block that fails leaves `details` empty, so the picture loop below adds nothing and each
    // state shows just the failure label.
    const bool read = ReadPartDetails(block, details);
    for (int state = 0; state < 3; ++state) {
        GtkWidget* box = m_states[state];
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        // GTK returns a separate list, so destroying the widgets does not disturb the walk.
        // g_list_free then releases the list alone.
        for (GList* child = children; child != nullptr; child = child->next) {
            gtk_widget_destroy(GTK_WIDGET(child->data));
        }
        g_list_free(children);
        if (!read) {
            gtk_box_pack_start(GTK_BOX(box), gtk_label_new("(cannot be read)"), FALSE, FALSE, 0);
        } else if (details.states[state].empty()) {
            gtk_box_pack_start(GTK_BOX(box), gtk_label_new("(none)"), FALSE, FALSE, 0);
        }
        for (const SPartPicture& picture : details.states[state]) {
            gtk_box_pack_start(GTK_BOX(box), PictureWidget(picture), FALSE, FALSE, 0);
        }
        // New widgets start hidden, so they have to be shown after each refill.
        gtk_widget_show_all(box);
    }
}

}  // namespace dptools
