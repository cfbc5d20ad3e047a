// Where the engine's file dialogs open on a real desktop: one asked for with
// no folder opens at the process's current folder (the game's base folder),
// as the system's own dialogs do, not at the toolkit's view of recent files.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_dialog.h"
#include "support/x_test_desktop.h"

namespace filedialogstart {

struct SLook {
    testsupport::XTestDesktop* desktop = nullptr;
    std::string shotName;
    bool found = false;
    bool done = false;  // the look has ended its timer
    std::string folder;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point shownAt;
};

GtkFileChooser* ShownChooser()
{
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_mapped(window)) {
            found = GTK_FILE_CHOOSER(window);
        }
    }
    g_list_free(windows);
    return found;
}

// Runs inside the dialog's own loop: once the chooser is up and has gone to
// its folder (it reads the folder's details first), notes that folder, keeps
// a picture of it and cancels it. A chooser that shows no folder (its view of
// recent files) is noted with none after a while.
gboolean LookAtChooser(gpointer data)
{
    auto* look = static_cast<SLook*>(data);
    GtkFileChooser* chooser = ShownChooser();
    const auto now = std::chrono::steady_clock::now();
    if (chooser == nullptr) {
        look->done = now >= look->deadline;
        return look->done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    if (look->shownAt == std::chrono::steady_clock::time_point{}) {
        look->shownAt = now;
    }
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    if (folder == nullptr && now < look->shownAt + std::chrono::seconds(10)) {
        return G_SOURCE_CONTINUE;
    }
    look->done = true;
    look->found = true;
    look->folder = folder != nullptr ? folder : "";
    g_free(folder);
    const testsupport::XWindow shown =
        look->desktop->FindWindow([look](testsupport::XWindow w) { return look->desktop->IsDialog(w); });
    testsupport::XGrab grab;
    if (shown != 0 && look->desktop->Grab(shown, grab)) {
        testsupport::XTestDesktop::KeepShot(grab, look->shotName);
    }
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

TEST(FileDialogStartFolder, WithoutAFolderTheDialogOpensAtTheCurrentFolder)
{
    testsupport::XTestDesktop desktop;
    VEYRA_NEED_DESKTOP(desktop, desktop.Start(1024, 768) && desktop.StartWindowManager());
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The chooser's own settings stay in this process.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // The game's base folder, with a file of its own to show.
    const std::filesystem::path base = desktop.Folder() / "game";
    std::filesystem::create_directories(base / "save");
    std::ofstream(base / "VeyraStart.ini") << "\n";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base);

    const struct {
        platform::FileDialogKind kind;
        std::string initialPath;
        std::filesystem::path expected;
        const char* shot;
    } cases[] = {
        {platform::FileDialogKind::Open, "", base, "file-dialog-open-no-folder"},
        {platform::FileDialogKind::Save, "", base, "file-dialog-save-no-folder"},
        // A folder relative to the current one, as the game names it.
        {platform::FileDialogKind::Open, "save/", base / "save", "file-dialog-open-relative"},
    };
    for (const auto& c : cases) {
        SLook look;
        look.desktop = &desktop;
        look.shotName = c.shot;
        look.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The toolkit starts with the first dialog; the look waits for it.
        const guint source = g_timeout_add(100, &LookAtChooser, &look);
        platform::FileDialogRequest request;
        request.kind = c.kind;
        request.initialPath = c.initialPath;
        request.filters = {{"INI", "*.ini"}};
        std::string chosen;
        EXPECT_FALSE(platform::ShowFileDialog(request, chosen)) << "cancelled";
        if (!look.done) {
            g_source_remove(source);
        }
        ASSERT_TRUE(look.found) << c.shot << ": no dialog came";
        EXPECT_EQ(look.folder, c.expected.string()) << c.shot;
    }
    std::filesystem::current_path(before);
}

}  // namespace filedialogstart
