// Installer: copies a game from its install medium into a folder of the
// user's choice, with program menu and desktop entries, settings-store
// entries, a journal of what it made, rollback on failure, and uninstall.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/setup/dialog/dialog_layer.h"
#include "setup/common/install_settings.h"
#include "setup/installer/install_journal.h"

namespace platform {
class RootedFolder;
}

// A string shared by the install thread and the dialog thread.
class LockedText {
public:
    std::string Get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void Set(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
    }
    // Appends, with an empty line between messages.
    void Append(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += text_.empty() ? text : "\n\n" + text;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

struct InstallContext {
    InstallSettings settings;
    std::vector<InstallFileEntry> fileList;
    std::string installFolder;  // engine path, no trailing separator
    std::string settingsFilePath;
    std::string fileListPath;
    bool desktopShortcuts = false;
    std::int32_t saveFolderMode = 0;
    std::atomic<bool> stopRequested{false};
    std::thread installThread;
    std::atomic<bool> threadRunning{false};
    std::atomic<std::uint64_t> totalCopied{0};
    std::atomic<std::int32_t> filePercent{0};
    std::atomic<std::int32_t> totalPercent{0};
    LockedText currentFile;
    DialogWindow* owner = nullptr;
    LockedText errorText;
    // What this run made, after what earlier installs into the same folder
    // made (their entries come first); saved into "InstallInfo" as it grows.
    InstallJournal journal;
    // Entries of earlier installs at the start of `journal`; a rollback keeps them.
    std::size_t earlierEntries = 0;
    std::mutex journalMutex;
    // The install folder while the install thread runs.
    platform::RootedFolder* root = nullptr;
    // Called after each block of a file is written (tests stop a run there).
    void (*afterBlock)(InstallContext&) = nullptr;

    ~InstallContext()
    {
        if (installThread.joinable()) {
            installThread.join();
        }
    }
};

// Store paths of the two keys the install writes.
std::string InstallKeyPath(const InstallSettings& settings);
std::string UninstallKeyPath(const InstallSettings& settings);

bool InstallerRun();
bool InstallerLoadSettings(InstallContext& context);
// Shows the message, or collects it while the install thread runs; always false.
bool ReportInstallError(InstallContext& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ShowInstallerMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int AskInstallerYesNo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The main dialog while it is open (owner of the messages).
DialogWindow* InstallerMessageOwner();
void SetInstallerMessageOwner(DialogWindow* owner);

bool IsValidInstallFolder(const std::string& folder);
bool ConfirmInstallDrive(DialogWindow& owner, const std::string& folder);
bool BrowseInstallFolder(DialogWindow& owner, const std::string& initial, std::string& chosen);

// Whether a program menu entry opens a manual; the completion message points to it only then.
bool MenuHasManual(const InstallSettings& settings);
bool RunInstall(DialogWindow& owner, InstallContext& context, bool desktopShortcuts,
                std::int32_t saveFolderMode);
bool StartInstall(bool desktopShortcuts, std::int32_t saveFolderMode, InstallContext& context,
                  DialogWindow* owner);
bool InstallThread(InstallContext& context);
bool WriteSaveFolderSetting(InstallContext& context, const std::string& relativeFolder);
bool CopyInstallFiles(const std::string& sourceRoot, InstallContext& context,
                      const std::vector<InstallFileEntry>& list);
// The destination is relative to the install folder.
bool CopyInstallFile(const std::string& source, InstallContext& context, const std::string& destination,
                     std::uint64_t expectedSize, std::uint32_t expectedCrc, std::uint64_t totalSize);

// Adds to the journal and saves it once "InstallInfo" exists.
void RecordInstall(InstallContext& context, const InstallJournal::Entry& entry);
// Makes the folder below the menu or desktop folder, journaling each one it makes.
bool CreateShortcutFolder(InstallContext& context, InstallJournal::Place place, const std::string& relative);
// Shortcuts are desktop entries ("NAME.desktop") in a folder below the place.
bool CreateShortcut(InstallContext& context, const std::string& target, InstallJournal::Place place,
                    const std::string& linkFolder, const std::string& name);
bool CreateMenuShortcuts(const std::string& gameMenuFolder, InstallContext& context);
bool CreateDesktopShortcuts(InstallContext& context);
bool RegisterInstallPath(InstallContext& context);
bool RegisterUninstallEntry(InstallContext& context);
bool RegisterVersion(InstallContext& context, const std::string& uninstallKey);
// The text of a desktop entry for a program or a document below the install folder.
std::string BuildDesktopEntry(const std::string& name, const std::string& installFolder,
                              const std::string& target);
// The argument as one word of a desktop entry's Exec line (quoted, escaped).
std::string QuoteExecArgument(const std::string& utf8);

// Undoes what the journal lists, newest first, and removes the store entries
// this run made; single failures are ignored.
bool RollbackInstall(InstallContext& context);
bool DeleteRegistryKeyIfEmpty(const std::string& key);
// What rollback and uninstall share: the journal's entries from `firstEntry`
// on undone newest first. With `firstEntry` 0 the journal itself goes too, then
// the install folder and a parent named after the maker when they are empty;
// otherwise the journal is kept, cut back to the entries before `firstEntry`.
// Gives what it could not remove or put back (shown paths and store keys).
std::vector<std::string> UndoInstall(const InstallJournal& journal, const std::string& installFolder,
                                     const InstallSettings& settings, std::size_t firstEntry = 0);

// The uninstaller: finds the install from the journal beside it, asks, undoes
// it and reports. True when it was removed.
bool RunUninstall(const std::string& installFolder);
// The install folder of an uninstaller started from `programPath`; empty when none.
std::string FindInstallOfUninstaller(const std::string& programPath);
