// The state one install run shares between the dialogs and the install
// thread: the settings and file list, the choices made in the main dialog,
// progress, collected errors and the journal of what the run made.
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
