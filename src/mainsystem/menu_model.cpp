/*
 * Builds the window menus as trees of items, where a popup item holds a shared pointer to its
 * submenu, and turns key presses into command numbers like those the menu items carry. The
 * factories fill a tree, and enabling, radio marking and check queries then reach an item through
 * one recursive search by command. Key translation is separate from the trees: it compares a
 * message and the current modifier state with the table that LoadMainTable fills.
 */
#include "mainsystem/menu_model.h"

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "platform/window_messages.h"

namespace mainwindow {

namespace {

// A negative position or one past the end means append. With three items, -1 and 7 both give 3,
// while 2 inserts before the last item.
std::size_t ClampPosition(const std::vector<SMenuItem>& items, int position)
{
    if (position < 0 || static_cast<std::size_t>(position) > items.size()) {
        return items.size();
    }
    return static_cast<std::size_t>(position);
}

SMenuItem Command(const char* text, int command)
{
    SMenuItem item;
    item.text = text;
    item.command = command;
    return item;
}

SMenuItem Separator()
{
    SMenuItem item;
    item.kind = SMenuItem::Kind::Separator;
    return item;
}

// A window's own menu, as the system gives every window with a caption.
std::shared_ptr<CMenu> WindowCommands()
{
    // Each call builds a fresh menu, so an item disabled for one window stays enabled in
    // another's.
    auto menu = std::make_shared<CMenu>();
    menu->InsertItem(-1, "元のサイズに戻す(&R)"_sj, CMenu::kRestore);
    menu->InsertItem(-1, "移動(&M)"_sj, CMenu::kMove);
    menu->InsertItem(-1, "サイズ変更(&S)"_sj, CMenu::kSize);
    menu->InsertItem(-1, "最小化(&N)"_sj, CMenu::kMinimize);
    menu->InsertItem(-1, "最大化(&X)"_sj, CMenu::kMaximize);
    menu->InsertSeparator(-1);
    menu->InsertItem(-1, "閉じる(&C)\tAlt+F4"_sj, CMenu::kClose);
    return menu;
}

}  // namespace

std::shared_ptr<CMenu> CMenu::MakeMainMenu()
{
    auto system = std::make_shared<CMenu>();
    system->items_ = {Command("画像保存(&S)...\tAlt+S"_sj, kSaveScreenshot), Separator(),
                      Command("タイトル画面に戻る(&R)\tAlt+R"_sj, kReturnToTitle), Separator(),
                      Command("ゲームを終了する(&X)\tAlt+F4"_sj, kQuit)};
    auto help = std::make_shared<CMenu>();
    help->items_ = {Command("プレイングマニュアル(&M)"_sj, kManual), Separator(),
                    Command("バージョン情報(&A)"_sj, kVersion)};
    auto bar = std::make_shared<CMenu>();
    SMenuItem first;
    first.kind = SMenuItem::Kind::Popup;
    first.text = "システム(&S)"_sj;
    first.popup = system;
    SMenuItem second;
    second.kind = SMenuItem::Kind::Popup;
    second.text = "ヘルプ(&H)"_sj;
    second.popup = help;
    bar->items_ = {first, second};
    return bar;
}

std::shared_ptr<CMenu> CMenu::MakeSystemMenu()
{
    auto menu = WindowCommands();
    menu->EnableItem(kRestore, false);
    // Both inserts go to position 0, so the order is reversed: the separator goes in first and the
    // reset item then pushes it down to sit above Restore.
    menu->InsertSeparator(0);
    menu->InsertItem(0, "ｳｨﾝﾄﾞｳの位置とｻｲｽﾞを初期化(&I)"_sj, kResetPlacement);
    return menu;
}

std::shared_ptr<CMenu> CMenu::MakePanelSystemMenu()
{
    auto menu = WindowCommands();
    for (const int command : {kMove, kSize, kMaximize}) {
        menu->EnableItem(command, false);
    }
    return menu;
}

bool CMenu::IsSystemCommand(int command)
{
    // Both ends of the range count, and the reset command is tested on its own because it need not
    // lie inside it.
    return command == kResetPlacement || (command >= kSize && command <= 0xF1F0);
}

bool CMenu::InsertItem(int position, const std::string& text, int command)
{
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(ClampPosition(items_, position)),
                  Command(text.c_str(), command));
    return true;
}

bool CMenu::InsertSubMenu(const std::string& text, std::shared_ptr<CMenu> subMenu)
{
    if (!subMenu) {
        return false;
    }
    SMenuItem item;
    item.kind = SMenuItem::Kind::Popup;
    item.text = text;
    item.popup = std::move(subMenu);
    // On the two-popup main bar this appends. A second call also uses position 2, so its menu
    // lands before the one added earlier.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(ClampPosition(items_, 2)), std::move(item));
    return true;
}

bool CMenu::InsertSeparator(int position)
{
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(ClampPosition(items_, position)), Separator());
    return true;
}

bool CMenu::DisableManualItem()
{
    SMenuItem* item = FindCommand(kManual);
    if (item == nullptr) {
        return false;
    }
    item->disabled = true;
    return true;
}

bool CMenu::EnableItem(int command, bool enabled)
{
    SMenuItem* item = FindCommand(command);
    if (item == nullptr) {
        return false;
    }
    item->disabled = !enabled;
    return true;
}

bool CMenu::SetRadioCheck(int command, bool checked)
{
    SMenuItem* item = FindCommand(command);
    if (item == nullptr) {
        return false;
    }
    // Only this item changes. When the choice moves within a group, the caller must uncheck the
    // previous item itself.
    item->radio = true;
    item->checked = checked;
    return true;
}

bool CMenu::IsChecked(int command) const
{
    const SMenuItem* item = FindCommand(command);
    // A disabled item reads as unchecked, though its mark is kept and counts again once it is
    // enabled.
    return item != nullptr && item->checked && !item->disabled;
}

// Searches depth first in item order, so the first of two equal commands wins. The pointer refers
// into a menu's vector, and a later insert into that menu can invalidate it.
SMenuItem* CMenu::FindCommand(int command)
{
    for (SMenuItem& item : items_) {
        if (item.kind == SMenuItem::Kind::Command && item.command == command) {
            return &item;
        }
        if (item.kind == SMenuItem::Kind::Popup && item.popup) {
            if (SMenuItem* found = item.popup->FindCommand(command)) {
                return found;
            }
        }
    }
    return nullptr;
}

const SMenuItem* CMenu::FindCommand(int command) const
{
    return const_cast<CMenu*>(this)->FindCommand(command);
}

// Makes plain text from a menu caption: "A&&B\tAlt+S" becomes "A&B", and "(&S)" becomes "(S)".
std::string MenuLabel(const std::string& text)
{
    std::string label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // A trail byte can have the value of a lead byte, so both bytes are copied together to
        // keep the scan in step. A lead byte ending the text is copied alone.
        if (common::IsSJISLeadByte(byte) && i + 1 < text.size()) {
            label += text[i];
            label += text[++i];
            continue;
        }
        if (text[i] == '\t') {
            break;
        }
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                label += '&';
                ++i;
            }
            continue;
        }
        label += text[i];
    }
    return label;
}

void CAccelerator::LoadMainTable()
{
    using platform::VK_F1;
    keys_ = {
        {VK_F1 + 10, false, false, false, kToggleFullScreenKey},
        {platform::VK_RETURN, true, false, false, kToggleFullScreen},
        {'L', true, false, false, kReload},
        {'R', true, false, false, kReturnToTitle},
        {'S', true, false, false, kSaveScreenshot},
    };
}

bool CAccelerator::Translate(const platform::Message& message, int& command) const
{
    // A key pressed with Alt held arrives as WM_SYSKEYDOWN, so the Alt entries depend on the
    // second test.
    if (message.message != platform::WM_KEYDOWN && message.message != platform::WM_SYSKEYDOWN) {
        return false;
    }
    const bool alt = platform::GetKeyState(platform::VK_MENU) < 0;
    const bool ctrl = platform::GetKeyState(platform::VK_CONTROL) < 0;
    const bool shift = platform::GetKeyState(platform::VK_SHIFT) < 0;
    for (const SAcceleratorKey& key : keys_) {
        // Modifiers must match exactly: Ctrl+Alt+S does not trigger the Alt+S entry. Without a
        // match, command keeps its old value.
        if (static_cast<std::uint64_t>(key.virtualKey) == message.wParam && key.alt == alt &&
            key.ctrl == ctrl && key.shift == shift) {
            command = key.command;
            return true;
        }
    }
    return false;
}

}  // namespace mainwindow
