// Menus and accelerator tables of our own: the window has no native menu bar, so
// a menu is data that the menu overlay lays out and the view draws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace mainwindow {

class CMenu;

struct SMenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    std::string text;  // Shift_JIS; "&" marks the access key, "\t" starts the key hint
    int command = 0;
    bool disabled = false;
    bool radio = false;
    bool checked = false;
    std::shared_ptr<CMenu> popup;
};

class CMenu {
public:
    // Commands of the window's menus.
    static constexpr int kSaveScreenshot = 40101;
    static constexpr int kReturnToTitle = 40102;
    static constexpr int kQuit = 40103;
    static constexpr int kManual = 40104;
    static constexpr int kVersion = 40105;
    static constexpr int kResetPlacement = 40112;
    // The window commands of a window menu: its system commands.
    static constexpr int kRestore = 0xF120;
    static constexpr int kMove = 0xF010;
    static constexpr int kSize = 0xF000;
    static constexpr int kMinimize = 0xF020;
    static constexpr int kMaximize = 0xF030;
    static constexpr int kClose = 0xF060;

    virtual ~CMenu() = default;

    // The window's menu bar.
    static std::shared_ptr<CMenu> MakeMainMenu();
    // The window menu: the placement reset and a separator above a window's
    // own commands (restore, move, size, minimise, maximise, close), with
    // restore greyed as for a window neither minimised nor maximised.
    static std::shared_ptr<CMenu> MakeSystemMenu();
    // The full-screen panel's window menu: the panel is maximised and cannot
    // be moved, so only restore, minimise and close can be chosen.
    static std::shared_ptr<CMenu> MakePanelSystemMenu();
    // Whether a command names a window command (sent as a system command).
    static bool IsSystemCommand(int command);

    // A position past the end (or negative) appends.
    bool InsertItem(int position, const std::string& text, int command);
    // Always as the third entry, where the debug plug-ins' pop-up belongs.
    bool InsertSubMenu(const std::string& text, std::shared_ptr<CMenu> subMenu);
    bool InsertSeparator(int position);
    bool DisableManualItem();
    // Greys a command's item out or makes it choosable again.
    bool EnableItem(int command, bool enabled);
    bool SetRadioCheck(int command, bool checked);
    // Checked and nothing else: a checked item that is also disabled reads false.
    bool IsChecked(int command) const;

    const std::vector<SMenuItem>& Items() const { return items_; }
    // The item of a command here or in a pop-up; null when none.
    SMenuItem* FindCommand(int command);
    const SMenuItem* FindCommand(int command) const;

private:
    std::vector<SMenuItem> items_;
};

// The text of an item without its access-key marks and its key hint.
std::string MenuLabel(const std::string& text);

struct SAcceleratorKey {
    int virtualKey = 0;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    int command = 0;
};

class CAccelerator {
public:
    // Full screen, Alt+Enter, reload, return to title, screenshot.
    static constexpr int kToggleFullScreenKey = 40004;
    static constexpr int kToggleFullScreen = 40001;
    static constexpr int kReload = 43014;
    static constexpr int kReturnToTitle = 40002;
    static constexpr int kSaveScreenshot = 40003;

    virtual ~CAccelerator() = default;

    // The window's table.
    void LoadMainTable();
    bool IsLoaded() const { return !keys_.empty(); }
    // The command of a key press with the modifiers now down, exactly matched.
    bool Translate(const platform::Message& message, int& command) const;

private:
    std::vector<SAcceleratorKey> keys_;
};

}  // namespace mainwindow
