// Program menu and desktop entries, settings-store entries, and undoing an
// install from its journal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "setup/common/install_settings.h"
#include "setup/installer/install_context.h"

// Makes the folder below the menu or desktop folder, journaling each one it makes.
bool CreateShortcutFolder(InstallContext& context, InstallJournal::Place place, const std::string& relative);
// Shortcuts are desktop entries ("NAME.desktop") in a folder below the place.
bool CreateShortcut(InstallContext& context, const std::string& target, InstallJournal::Place place,
                    const std::string& linkFolder, const std::string& name);
bool CreateMenuShortcuts(const std::string& gameMenuFolder, InstallContext& context);
// The program menu's folders of the maker and the game, the way desktops read
// them: a description of each (".directory") and a menu file that the desktop
// merges into its menu, holding the game's menu entries.
bool CreateMenuFolder(const std::string& gameMenuFolder, InstallContext& context);
// The host path of the entries' icon: the game's picture beside its program
// ("Game.png" for "Game.exe"), else the engine's, written into the install's
// information folder on first use.
bool MenuIcon(InstallContext& context, std::string& icon);
inline constexpr const char* kEngineIconFile = "InstallInfo\\VeyraRun.png";
bool CreateDesktopShortcuts(InstallContext& context);
bool RegisterInstallPath(InstallContext& context);
bool RegisterUninstallEntry(InstallContext& context);
bool RegisterVersion(InstallContext& context, const std::string& uninstallKey);
// The text of a desktop entry for a program, or for a document that the
// desktop's handler opens, below the install folder; `icon` a host path (none
// when empty). Both are applications, which every desktop's menu lists. Empty
// for a program that no entry can start (see IsLaunchableShortcutTarget).
std::string BuildDesktopEntry(const std::string& name, const std::string& installFolder,
                              const std::string& target, const std::string& icon);
// GLib's own command, which opens a document with the desktop's handler for its type.
inline constexpr const char* kDocumentOpener = "gio";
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
