/*
 * Asks for a file or folder, through an installed responder or else a GTK chooser. Both paths
 * start from a FileDialogState, which splits the initial path into folder and name and holds the
 * chosen filter. The responder's answer is read back from that state; the chooser's answer comes
 * from an SChooser that the GTK signal handlers fill while the dialog runs. Titles and filter
 * descriptions arrive as Shift_JIS and are converted to UTF-8 for GTK. Filter indices count from 1
 * throughout, with 0 for none.
 */
#include "platform/file_dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <mutex>

#include "platform/codepage.h"
#include "platform/gtk_host.h"
#include "platform/message_box.h"

namespace platform {

namespace {

// Guards the responder slot below. Both are function-local statics, so they exist by first use,
// even from another file's static initialiser.
std::mutex& FileResponderLock()
{
    static std::mutex lock;
    return lock;
}

FileDialogResponder& FileResponder()
{
    static FileDialogResponder responder;
    return responder;
}

// Since C++20 a u8 literal is char8_t, which does not convert to the const char* that GTK and
// std::string take.
const char* Text(const char8_t* utf8)
{
    return reinterpret_cast<const char*>(utf8);
}

std::string ToUtf8(const std::string& sjis)
{
    std::string utf8;
    SjisToUtf8(sjis, utf8);
    return utf8;
}

// The title a dialog of the kind has when the caller gives none (UTF-8).
std::string DefaultTitle(FileDialogKind kind)
{
    switch (kind) {
        case FileDialogKind::Open:
            return Text(u8"開く");
        case FileDialogKind::Save:
            return Text(u8"名前を付けて保存");
        case FileDialogKind::Folder:
            break;
    }
    return Text(u8"フォルダーの選択");
}

std::string TitleOf(const FileDialogRequest& request)
{
    return request.title.empty() ? DefaultTitle(request.kind) : ToUtf8(request.title);
}

// A person pressed a key and nothing came: a box says why, where a box can be seen.
void SayNotShown(const FileDialogRequest& request)
{
    // The box takes Shift_JIS, so the title, UTF-8 by now, is converted back along with the text.
    MessageBoxRequest box;
    Utf8ToSjis(TitleOf(request), box.caption);
    Utf8ToSjis(Text(u8"ファイルを選ぶ画面を表示できませんでした。"), box.text);
    box.owner = request.owner;
    ShowMessageBox(box);
}

// The size test keeps the root: "/save/" becomes "/save", but "/" stays "/".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// One GTK chooser's link to the state it keeps in step with.
struct SChooser {
    FileDialogState* state = nullptr;
    GtkFileChooser* chooser = nullptr;
    // In the order of the request's filters, so a position here plus one is the filter index. The
    // chooser owns the filters; these pointers are only compared or handed back to it.
    std::vector<GtkFileFilter*> filters;
    bool confirmed = false;
    std::string path;
    int filterIndex = 0;

    // The 1-based index of a filter, or 0 when it is null or not one of ours.
    int IndexOf(GtkFileFilter* filter) const
    {
        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (filters[i] == filter) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    }
};

// Copies a string GTK allocated and frees it; null gives an empty string.
std::string TakeText(gchar* text)
{
    std::string value = text != nullptr ? text : "";
    g_free(text);
    return value;
}

// The person picked another type: the name box follows it.
void OnFilterChanged(GObject*, GParamSpec*, gpointer data)
{
    auto& link = *static_cast<SChooser*>(data);
    const int index = link.IndexOf(gtk_file_chooser_get_filter(link.chooser));
    if (index == 0) {
        return;
    }
    const bool save = link.state->Request().kind == FileDialogKind::Save;
    // The state does not follow typing, so the name box is read first; otherwise the new type
    // would be applied to an outdated name.
    if (save) {
        link.state->SetName(TakeText(gtk_file_chooser_get_current_name(link.chooser)));
    }
    const std::string before = link.state->Name();
    link.state->ChooseFilter(index);
    // Only a name that really changed is written back, which leaves the box alone when the type
    // does not affect it.
    if (save && link.state->Name() != before) {
        gtk_file_chooser_set_current_name(link.chooser, link.state->Name().c_str());
    }
}

// The answer is read before the dialog is destroyed.
void OnResponse(GtkDialog*, gint response, gpointer data)
{
    auto& link = *static_cast<SChooser*>(data);
    if (response != GTK_RESPONSE_ACCEPT) {
        return;
    }
    link.path = TakeText(gtk_file_chooser_get_filename(link.chooser));
    link.filterIndex = link.IndexOf(gtk_file_chooser_get_filter(link.chooser));
    // Null from GTK, for a choice with no local path, arrives here as empty and leaves the dialog
    // unconfirmed.
    link.confirmed = !link.path.empty();
}

// GTK's chooser sizes its dialog itself as it is shown (to the size it last
// had, or one for a long list that may take most of the screen): the size it
// was given before it is shown stays.
void KeepGivenSize(GtkWidget*, gpointer dialog)
{
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(GTK_WINDOW(dialog), &width, &height);
    // GTK reports -1 for a default size that was never set.
    if (width > 0 && height > 0) {
        gtk_window_resize(GTK_WINDOW(dialog), width, height);
    }
}

void KeepChooserSize(GtkWidget* widget, gpointer dialog)
{
    // Looked up first because connecting to a signal the widget's type lacks draws a GLib warning.
    // Connecting after lets GTK's own handler resize first, so the given size wins.
    if (g_signal_lookup("default-size-changed", G_OBJECT_TYPE(widget)) != 0) {
        g_signal_connect_after(widget, "default-size-changed", G_CALLBACK(KeepGivenSize), dialog);
    }
}

bool IsFolder(const std::string& path)
{
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE;
}

// Shows GTK's chooser; false when it could not be made.
bool RunChooser(const FileDialogRequest& request, FileDialogState& state, SChooser& link)
{
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = Text(u8"開く(_O)");
    if (request.kind == FileDialogKind::Save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        accept = Text(u8"保存(_S)");
    } else if (request.kind == FileDialogKind::Folder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        accept = Text(u8"選択(_S)");
    }
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(TitleOf(request).c_str(), nullptr, action, Text(u8"キャンセル(_C)"),
                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) {
        return false;
    }
    link.state = &state;
    link.chooser = GTK_FILE_CHOOSER(dialog);
    SetDialogTitleBar(GTK_WINDOW(dialog), CaptionButtons::Close);
    gtk_container_foreach(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), KeepChooserSize,
                          dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(link.chooser, TRUE);
    // GTK asks this only for the save action; the other actions ignore it.
    gtk_file_chooser_set_do_overwrite_confirmation(link.chooser, TRUE);
    if (request.kind != FileDialogKind::Folder) {
        for (const FileDialogFilter& filter : request.filters) {
            GtkFileFilter* gtkFilter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtkFilter, ToUtf8(filter.description).c_str());
            // Splits the pattern at semicolons: "*.bmp;*.png" gives "*.bmp" from 0 to 5 and
            // "*.png" from 6 to 11, then start is 12, past the size of 11, and the loop ends.
            // Empty pieces, as after a trailing semicolon, are skipped.
            std::size_t start = 0;
            while (start <= filter.pattern.size()) {
                std::size_t end = filter.pattern.find(';', start);
                if (end == std::string::npos) {
                    end = filter.pattern.size();
                }
                const std::string pattern = filter.pattern.substr(start, end - start);
                if (!pattern.empty()) {
                    gtk_file_filter_add_pattern(gtkFilter, CaseFoldPattern(pattern).c_str());
                }
                start = end + 1;
            }
            gtk_file_chooser_add_filter(link.chooser, gtkFilter);
            link.filters.push_back(gtkFilter);
        }
        // The state keeps its index between 1 and the filter count whenever there are filters, so
        // the subtraction stays in range.
        if (state.FilterIndex() > 0) {
            gtk_file_chooser_set_filter(link.chooser, link.filters[state.FilterIndex() - 1]);
        }
    }
    const std::string path = state.Path();
    // A folder not made yet opens at its nearest parent that is there.
    std::string folder = state.Folder();
    // Cuts one component at a time: "/a/b/c", "/a/b", "/a", then "/", where it stops. The slash at
    // position 0 is kept so that "/a" becomes "/" and not an empty string.
    while (!folder.empty() && folder != "/" && !IsFolder(folder)) {
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
    }
    if (IsFolder(folder)) {
        gtk_file_chooser_set_current_folder(link.chooser, folder.c_str());
    }
    // Saving may name a file that does not exist yet, so only the name box is filled. Opening
    // selects the file itself, which must be there.
    if (request.kind == FileDialogKind::Save) {
        gtk_file_chooser_set_current_name(link.chooser, state.Name().c_str());
    } else if (!state.Name().empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS) != FALSE) {
        gtk_file_chooser_set_filename(link.chooser, path.c_str());
    }
    // Connected after the starting filter is set, so that setting it does not count as the
    // person's choice and rename the file. The handlers keep a pointer to link, which must outlive
    // the dialog's run.
    g_signal_connect(dialog, "notify::filter", G_CALLBACK(OnFilterChanged), &link);
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &link);
    RunGtkDialog(GTK_DIALOG(dialog), request.owner);
    return true;
}

}  // namespace

FileDialogState::FileDialogState(const FileDialogRequest& request) : request_(request)
{
    const std::string& start = request.initialPath;
    // A folder request, or a path ending in a slash, has no name part. Otherwise the last slash
    // divides it: "/save/a.dat" gives "/save" and "a.dat", "/a.dat" gives "/" and "a.dat", and
    // "a.dat" is a name alone.
    if (request.kind == FileDialogKind::Folder || (!start.empty() && start.back() == '/')) {
        folder_ = WithoutTrailingSlash(start);
    } else {
        const std::size_t slash = start.rfind('/');
        if (slash == std::string::npos) {
            name_ = start;
        } else {
            folder_ = slash == 0 ? "/" : start.substr(0, slash);
            name_ = start.substr(slash + 1);
        }
    }
    // Without a folder, or with one relative to it, the dialog starts from the
    // process's current folder (the game's base folder), as the system's own
    // dialogs do; never in a view of recent files.
    if (folder_.empty() || folder_[0] != '/') {
        std::error_code error;
        const std::string current = WithoutTrailingSlash(std::filesystem::current_path(error).string());
        if (!error && !current.empty()) {
            // With the current folder "/game", "sub" becomes "/game/sub"; at the root the prefix
            // is dropped to give "/sub" rather than "//sub". If the current folder cannot be read,
            // folder_ stays as it was.
            folder_ = folder_.empty() ? current : (current == "/" ? "" : current) + "/" + folder_;
        }
    }
    if (request.kind != FileDialogKind::Folder && !request.filters.empty()) {
        const int count = static_cast<int>(request.filters.size());
        // An index out of range falls back to the first filter: 5 with three filters gives 1.
        filterIndex_ = request.filterIndex >= 1 && request.filterIndex <= count ? request.filterIndex : 1;
    }
}

// Refuses an index outside the list and leaves the state unchanged. For a save, the request's
// nameForFilter may then replace the name to suit the new type.
bool FileDialogState::ChooseFilter(int index)
{
    if (request_.kind == FileDialogKind::Folder || index < 1 ||
        index > static_cast<int>(request_.filters.size())) {
        return false;
    }
    filterIndex_ = index;
    if (request_.kind == FileDialogKind::Save && request_.nameForFilter) {
        name_ = request_.nameForFilter(name_, index);
    }
    return true;
}

// Joins folder and name. An absolute name overrides the folder, the root adds no second slash, and
// an empty name gives an empty path, except for a folder request, whose answer is the folder
// itself.
std::string FileDialogState::Path() const
{
    if (name_.empty()) {
        return request_.kind == FileDialogKind::Folder ? folder_ : std::string();
    }
    if (name_[0] == '/' || folder_.empty()) {
        return name_;
    }
    return (folder_ == "/" ? folder_ : folder_ + "/") + name_;
}

// GTK matches filter patterns by case, so each ASCII letter becomes a set of both cases: "*.bmp"
// turns into "*.[bB][mM][pP]". Other bytes, including those of multibyte characters, pass
// unchanged.
std::string CaseFoldPattern(const std::string& pattern)
{
    std::string out;
    for (char c : pattern) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u) != 0 && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Returns true only with a non-empty path; on every false return the answer stays cleared.
bool ShowFileDialog(const FileDialogRequest& request, FileDialogAnswer& answer)
{
    answer = {};
    FileDialogResponder responder;
    {
        std::lock_guard guard(FileResponderLock());
        responder = FileResponder();
    }
    FileDialogState state(request);
    if (responder) {
        // A responder that accepts but leaves no path counts as a cancel.
        if (!responder(state) || state.Path().empty()) {
            return false;
        }
        answer.path = state.Path();
        answer.filterIndex = state.FilterIndex();
        return true;
    }
    // Without a display no box could be seen either, so this fails silently; the failures below
    // are reported.
    if (!HasDisplay()) {
        return false;
    }
    SChooser link;
    if (!GtkReady() || !RunChooser(request, state, link)) {
        SayNotShown(request);
        return false;
    }
    if (!link.confirmed) {
        return false;
    }
    answer.path = link.path;
    answer.filterIndex = link.filterIndex;
    return true;
}

// For callers that need no filter index. Cancelling empties chosen, since the answer is cleared
// first.
bool ShowFileDialog(const FileDialogRequest& request, std::string& chosen)
{
    FileDialogAnswer answer;
    const bool confirmed = ShowFileDialog(request, answer);
    chosen = answer.path;
    return confirmed;
}

// Replaces the current responder; an empty one brings the GTK chooser back.
void SetFileDialogResponder(FileDialogResponder responder)
{
    std::lock_guard guard(FileResponderLock());
    FileResponder() = std::move(responder);
}

}  // namespace platform
