#include "mainsystem/menu_model.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include "mainsystem/menu_overlay.h"
#include "platform/window_messages.h"

namespace {

using namespace mainwindow;
using platform::Message;

TEST(MenuModelTest, MainMenuHoldsItsPopupsAndCommands)
{
    const auto menu = CMenu::MakeMainMenu();
    ASSERT_EQ(menu->Items().size(), 2u);
    EXPECT_EQ(menu->Items()[0].text, "システム(&S)"_sj);
    EXPECT_EQ(menu->Items()[1].text, "ヘルプ(&H)"_sj);
    for (const int command : {40101, 40102, 40103, 40104, 40105}) {
        EXPECT_NE(menu->FindCommand(command), nullptr) << command;
    }
    EXPECT_EQ(menu->FindCommand(40112), nullptr);
    EXPECT_EQ(MenuLabel("画像保存(&S)...\tAlt+S"_sj), "画像保存(S)..."_sj);
    EXPECT_EQ(MenuLabel("A&&B"), "A&B");
}

TEST(MenuModelTest, ChecksReadTrueOnlyWhenCheckedAndNothingElse)
{
    auto menu = CMenu::MakeMainMenu();
    EXPECT_FALSE(menu->SetRadioCheck(99999, true));
    EXPECT_TRUE(menu->SetRadioCheck(CMenu::kManual, true));
    EXPECT_TRUE(menu->IsChecked(CMenu::kManual));
    EXPECT_TRUE(menu->DisableManualItem());
    EXPECT_FALSE(menu->IsChecked(CMenu::kManual)) << "checked but disabled";
    EXPECT_TRUE(menu->SetRadioCheck(CMenu::kVersion, false));
    EXPECT_FALSE(menu->IsChecked(CMenu::kVersion));
}

TEST(MenuModelTest, InsertionsByPosition)
{
    CMenu menu;
    menu.InsertItem(0, "b", 2);
    menu.InsertItem(0, "a", 1);
    menu.InsertItem(99, "d", 4);
    menu.InsertSeparator(2);
    // A sub-menu always goes third, or last when the menu is shorter.
    EXPECT_TRUE(menu.InsertSubMenu("p", std::make_shared<CMenu>()));
    EXPECT_FALSE(menu.InsertSubMenu("q", nullptr));
    ASSERT_EQ(menu.Items().size(), 5u);
    EXPECT_EQ(menu.Items()[0].command, 1);
    EXPECT_EQ(menu.Items()[1].command, 2);
    EXPECT_EQ(menu.Items()[2].kind, SMenuItem::Kind::Popup);
    EXPECT_EQ(menu.Items()[3].kind, SMenuItem::Kind::Separator);
    EXPECT_EQ(menu.Items()[4].command, 4);
    CMenu shortMenu;
    shortMenu.InsertSubMenu("p", std::make_shared<CMenu>());
    EXPECT_EQ(shortMenu.Items().size(), 1u);
}

TEST(AcceleratorTest, KeysMatchWithExactlyTheirModifiers)
{
    CAccelerator table;
    Message message;
    message.message = platform::WM_KEYDOWN;
    message.wParam = platform::VK_F11;
    int command = 0;
    EXPECT_FALSE(table.Translate(message, command)) << "nothing before the table is loaded";
    table.LoadMainTable();
    struct Case {
        int key;
        bool alt;
        bool ctrl;
        int command;
    };
    const Case cases[] = {
        {platform::VK_F11, false, false, CAccelerator::kToggleFullScreenKey},
        {platform::VK_RETURN, true, false, CAccelerator::kToggleFullScreen},
        {'L', true, false, CAccelerator::kReload},
        {'R', true, false, CAccelerator::kReturnToTitle},
        {'S', true, false, CAccelerator::kSaveScreenshot},
        {platform::VK_RETURN, false, false, 0},
        {platform::VK_RETURN, true, true, 0},
        {'S', false, false, 0},
        {platform::VK_F11, true, false, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t state[256] = {};
        state[platform::VK_MENU] = c.alt ? 0x80 : 0;
        state[platform::VK_CONTROL] = c.ctrl ? 0x80 : 0;
        platform::SetKeyboardState(state);
        message.message = c.alt ? platform::WM_SYSKEYDOWN : platform::WM_KEYDOWN;
        message.wParam = static_cast<std::uint64_t>(c.key);
        command = 0;
        EXPECT_EQ(table.Translate(message, command), c.command != 0) << c.key;
        EXPECT_EQ(command, c.command) << c.key;
    }
    const std::uint8_t cleared[256] = {};
    platform::SetKeyboardState(cleared);
    message.message = platform::WM_KEYUP;
    message.wParam = platform::VK_F11;
    EXPECT_FALSE(table.Translate(message, command)) << "releases are no commands";
}

class MenuOverlayTest : public ::testing::Test {
protected:
    std::uint32_t now = 5000;
    CMenuOverlay overlay{[this] { return now; }};
};

TEST_F(MenuOverlayTest, OpenIsRefusedWhileOpen)
{
    EXPECT_FALSE(overlay.Open(nullptr, 640, false));
    EXPECT_TRUE(overlay.Open(CMenu::MakeMainMenu(), 640, true));
    EXPECT_FALSE(overlay.Open(CMenu::MakeMainMenu(), 640, true));
    overlay.Close();
    EXPECT_TRUE(overlay.Open(CMenu::MakeMainMenu(), 640, false));
}

TEST_F(MenuOverlayTest, SlideStepsFollowTheClock)
{
    ASSERT_TRUE(overlay.Open(CMenu::MakeMainMenu(), 640, true));
    const int height = CMenuOverlay::kBarHeight;
    struct Step {
        std::uint32_t elapsed;
        int top;
        bool full;
    };
    for (const Step& step : {Step{0, -height, false}, Step{75, -height / 2, false}, Step{149, -1, false},
                             Step{150, 0, true}, Step{400, 0, true}}) {
        now = 5000 + step.elapsed;
        overlay.Step(0);
        EXPECT_EQ(overlay.GetTop(), step.top) << step.elapsed;
        EXPECT_EQ(overlay.IsShownFully(), step.full) << step.elapsed;
    }
}

TEST_F(MenuOverlayTest, ClicksOpenPopupsAndChooseEnabledItems)
{
    auto menu = CMenu::MakeMainMenu();
    menu->DisableManualItem();
    ASSERT_TRUE(overlay.Open(menu, 640, false));
    const std::vector<SMenuRect> bar = overlay.BarRects();
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].left, 0);
    EXPECT_EQ(bar[1].left, bar[0].right);
    EXPECT_EQ(overlay.HitBar(bar[1].left, 5), 1);
    EXPECT_EQ(overlay.Click(bar[1].left + 1, 1), 0);
    EXPECT_EQ(overlay.GetOpenPopup(), 1);
    const std::vector<SMenuRect> items = overlay.PopupRects();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].top, CMenuOverlay::kBarHeight);
    EXPECT_EQ(items[1].bottom - items[1].top, CMenuOverlay::kSeparatorHeight);
    // The disabled manual and the separator choose nothing and keep the menu.
    EXPECT_EQ(overlay.Click(items[0].left + 1, items[0].top + 1), 0);
    EXPECT_EQ(overlay.Click(items[1].left + 1, items[1].top + 1), 0);
    EXPECT_TRUE(overlay.IsOpen());
    EXPECT_EQ(overlay.Click(items[2].left + 1, items[2].top + 1), CMenu::kVersion);
    EXPECT_FALSE(overlay.IsOpen());
    // A click elsewhere closes it.
    overlay.Open(menu, 640, false);
    EXPECT_EQ(overlay.Click(600, 300), 0);
    EXPECT_FALSE(overlay.IsOpen());
}

TEST_F(MenuOverlayTest, KeysWalkTheMenuSkippingWhatCannotBeChosen)
{
    auto menu = CMenu::MakeMainMenu();
    menu->DisableManualItem();
    ASSERT_TRUE(overlay.Open(menu, 640, false));
    overlay.Key(platform::VK_RIGHT);
    EXPECT_EQ(overlay.GetOpenPopup(), 1);
    overlay.Key(platform::VK_DOWN);
    EXPECT_EQ(overlay.GetSelectedItem(), 2) << "past the disabled manual and the separator";
    EXPECT_EQ(overlay.Key(platform::VK_RETURN), CMenu::kVersion);
    EXPECT_FALSE(overlay.IsOpen());
    overlay.Open(menu, 640, false);
    overlay.Key(platform::VK_DOWN);
    EXPECT_EQ(overlay.GetOpenPopup(), 0);
    overlay.Key(platform::VK_UP);
    EXPECT_EQ(overlay.GetSelectedItem(), 4) << "up from nothing wraps to the last item";
    overlay.Key(platform::VK_ESCAPE);
    EXPECT_TRUE(overlay.IsOpen());
    overlay.Key(platform::VK_ESCAPE);
    EXPECT_FALSE(overlay.IsOpen());
}

TEST_F(MenuOverlayTest, LeavingDownwardsClosesUnlessAPopupIsOpen)
{
    ASSERT_TRUE(overlay.Open(CMenu::MakeMainMenu(), 640, false));
    overlay.CheckCursorLeft(CMenuOverlay::kBarHeight + 1);
    EXPECT_TRUE(overlay.IsOpen());
    overlay.Key(platform::VK_DOWN);
    overlay.CheckCursorLeft(200);
    EXPECT_TRUE(overlay.IsOpen());
    overlay.Key(platform::VK_ESCAPE);
    overlay.CheckCursorLeft(CMenuOverlay::kBarHeight + 2);
    EXPECT_FALSE(overlay.IsOpen());
}

}  // namespace
