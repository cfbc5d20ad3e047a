/*
 * Drives the menu code from plain calls and checks what comes back, with no real window, mouse or
 * system clock involved. Menus are built first, as trees whose pop-ups hold further menus; the
 * overlay lays one out as a bar with pop-ups, and the painter turns the overlay's state into
 * pictures whose pixels are counted. Rectangles read from the overlay feed the clicks and hovers,
 * so most positions follow the layout instead of being fixed. Within a test the order of calls
 * matters, since the open pop-up, marked title and selected item carry over from one call to the
 * next.
 */
#include "mainsystem/menu_model.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "mainsystem/menu_overlay.h"
#include "mainsystem/menu_painter.h"
#include "platform/window_messages.h"

namespace {

using namespace mainwindow;
using platform::Message;

// The top level has just two entries, so finding the five commands proves that FindCommand also
// searches inside the pop-ups.
TEST(MenuModelTest, MainMenuHoldsItsPopupsAndCommands)
{
    const auto menu = CMenu::MakeMainMenu();
    // An ASSERT, because the next lines index the items and would read past the end of a shorter
    // list.
    ASSERT_EQ(menu->Items().size(), 2u);
    EXPECT_EQ(menu->Items()[0].text, "システム(&S)"_sj);
    EXPECT_EQ(menu->Items()[1].text, "ヘルプ(&H)"_sj);
    for (const int command : {40101, 40102, 40103, 40104, 40105}) {
        EXPECT_NE(menu->FindCommand(command), nullptr) << command;
    }
    // A command held by neither pop-up gives a null pointer, so callers must test the result
    // before using it.
    EXPECT_EQ(menu->FindCommand(40112), nullptr);
    // MenuLabel cuts the text at the tab and drops a single ampersand; a doubled one stands for
    // one literal ampersand.
    EXPECT_EQ(MenuLabel("画像保存(&S)...\tAlt+S"_sj), "画像保存(S)..."_sj);
    EXPECT_EQ(MenuLabel("A&&B"), "A&B");
}

TEST(MenuModelTest, ChecksReadTrueOnlyWhenCheckedAndNothingElse)
{
    auto menu = CMenu::MakeMainMenu();
    // The return value tells whether the command was found, not the new state: an unknown command
    // gives false, while clearing a known one, as with kVersion below, gives true.
    EXPECT_FALSE(menu->SetRadioCheck(99999, true));
    EXPECT_TRUE(menu->SetRadioCheck(CMenu::kManual, true));
    EXPECT_TRUE(menu->IsChecked(CMenu::kManual));
    EXPECT_TRUE(menu->DisableManualItem());
    // The item was checked just before and then disabled. IsChecked needs the check mark to be the
    // item's whole state, so the extra disabled state turns the answer to false.
    EXPECT_FALSE(menu->IsChecked(CMenu::kManual)) << "checked but disabled";
    EXPECT_TRUE(menu->SetRadioCheck(CMenu::kVersion, false));
    EXPECT_FALSE(menu->IsChecked(CMenu::kVersion));
}

// Items shift to make room for an insertion. The list grows as b; a b; a b d; a b separator d; and
// the sub-menu then lands at index 2, giving a b p separator d.
TEST(MenuModelTest, InsertionsByPosition)
{
    CMenu menu;
    menu.InsertItem(0, "b", 2);
    menu.InsertItem(0, "a", 1);
    // A position past the end, here 99 with two items present, appends instead of failing.
    menu.InsertItem(99, "d", 4);
    menu.InsertSeparator(2);
    // A sub-menu always goes third, or last when the menu is shorter.
    EXPECT_TRUE(menu.InsertSubMenu("p", std::make_shared<CMenu>()));
    // A null sub-menu is refused and adds nothing; the count of five below would otherwise be six.
    EXPECT_FALSE(menu.InsertSubMenu("q", nullptr));
    ASSERT_EQ(menu.Items().size(), 5u);
    EXPECT_EQ(menu.Items()[0].command, 1);
    EXPECT_EQ(menu.Items()[1].command, 2);
    EXPECT_EQ(menu.Items()[2].kind, SMenuItem::Kind::Popup);
    EXPECT_EQ(menu.Items()[3].kind, SMenuItem::Kind::Separator);
    EXPECT_EQ(menu.Items()[4].command, 4);
    // With an empty menu there is no third place, so the sub-menu becomes the only item.
    CMenu shortMenu;
    shortMenu.InsertSubMenu("p", std::make_shared<CMenu>());
    EXPECT_EQ(shortMenu.Items().size(), 1u);
}

// A key counts only if its Alt and Ctrl states both match the entry exactly. Return with Alt is a
// command, but plain Return and Return with Alt and Ctrl are not.
TEST(AcceleratorTest, KeysMatchWithExactlyTheirModifiers)
{
    CAccelerator table;
    Message message;
    message.message = platform::WM_KEYDOWN;
    message.wParam = platform::VK_F11;
    int command = 0;
    EXPECT_FALSE(table.Translate(message, command)) << "nothing before the table is loaded";
    table.LoadMainTable();
    // A command of 0 in a row means that the key must not be translated.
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
        // The state is built anew for each row, so a modifier held in one row cannot leak into the
        // next. The high bit, 0x80, marks a key as down, as in the Windows keyboard state.
        std::uint8_t state[256] = {};
        state[platform::VK_MENU] = c.alt ? 0x80 : 0;
        state[platform::VK_CONTROL] = c.ctrl ? 0x80 : 0;
        platform::SetKeyboardState(state);
        // Windows reports a key pressed while Alt is held as WM_SYSKEYDOWN, so Translate has to
        // accept both messages.
        message.message = c.alt ? platform::WM_SYSKEYDOWN : platform::WM_KEYDOWN;
        message.wParam = static_cast<std::uint64_t>(c.key);
        // Reset before each call, so a command left over from the previous row cannot pass for a
        // result of this one.
        command = 0;
        EXPECT_EQ(table.Translate(message, command), c.command != 0) << c.key;
        EXPECT_EQ(command, c.command) << c.key;
    }
    // The last row left Alt down, which alone would stop F11 from matching. Clearing the modifiers
    // leaves the message type as the only difference from the first row, which did match.
    const std::uint8_t cleared[256] = {};
    platform::SetKeyboardState(cleared);
    message.message = platform::WM_KEYUP;
    message.wParam = platform::VK_F11;
    EXPECT_FALSE(table.Translate(message, command)) << "releases are no commands";
}

TEST(MenuTextTest, AccessLettersHintsAndLabels)
{
    // A null label skips the label and offset checks for that row. An access key of 0 goes with an
    // offset of npos: the text has no letter to underline.
    struct Case {
        const char* text;
        const char* label;
        const char* hint;
        int accessKey;
        std::size_t offset;
    };
    // The converted strings live in named variables because the table keeps only their c_str()
    // pointers, which would dangle if taken from temporaries.
    const std::string system = "システム(&S)"_sj;
    const std::string save = "画像保存(&S)...\tAlt+S"_sj;
    const std::string help = "ヘルプ(&H)"_sj;
    const std::string reset = "ｳｨﾝﾄﾞｳの位置とｻｲｽﾞを初期化(&I)"_sj;
    const std::string plugins = "デバッグプラグイン(&P)"_sj;
    const std::string systemLabel = "システム(S)"_sj;
    const std::string saveLabel = "画像保存(S)..."_sj;
    const std::string helpLabel = "ヘルプ(H)"_sj;
    const std::string resetLabel = "ｳｨﾝﾄﾞｳの位置とｻｲｽﾞを初期化(I)"_sj;
    // Offsets count bytes in the finished label, after the ampersand is gone. In the first row
    // four double-byte characters and the bracket fill bytes 0 to 8, so S is at 9, which is the
    // size of 11 less 2. A trailing ampersand is dropped and marks nothing.
    const Case cases[] = {
        {system.c_str(), systemLabel.c_str(), "", 'S', systemLabel.size() - 2},
        {save.c_str(), saveLabel.c_str(), "Alt+S", 'S', saveLabel.size() - 5},
        {help.c_str(), helpLabel.c_str(), "", 'H', helpLabel.size() - 2},
        // Half-width katakana are single bytes; the letter is found after them.
        {reset.c_str(), resetLabel.c_str(), "", 'I', resetLabel.size() - 2},
        {plugins.c_str(), nullptr, "", 'P', std::string::npos},
        {"e&xit", "exit", "", 'X', 1},
        {"A&&B", "A&B", "", 0, std::string::npos},
        {"Tail&", "Tail", "", 0, std::string::npos},
        {"Go\tF5", "Go", "F5", 0, std::string::npos},
    };
    for (const Case& c : cases) {
        const SMenuText text = SplitMenuText(c.text);
        if (c.label != nullptr) {
            EXPECT_EQ(text.label, c.label) << c.text;
            EXPECT_EQ(text.accessOffset, c.offset) << c.text;
        }
        EXPECT_EQ(text.hint, c.hint) << c.text;
        EXPECT_EQ(text.accessKey, c.accessKey) << c.text;
        if (c.accessKey != 0) {
            // The access key is upper case even where the label's letter is not, as in "exit". The
            // cast matters because toupper is undefined for negative values, which the high bytes
            // of Japanese text become where char is signed.
            EXPECT_EQ(std::toupper(static_cast<unsigned char>(text.label[text.accessOffset])), c.accessKey)
                << c.text;
        }
    }
}

// Gives each test a closed overlay, both menus and a clock that moves only when the test changes
// it. Googletest builds a new fixture per test, so no open state is carried between them.
class MenuOverlayTest : public ::testing::Test {
protected:
    std::uint32_t now = 5000;
    // The clock reads the member through the captured pointer, so assigning to now is enough to
    // let time pass for the overlay.
    CMenuOverlay overlay{[this] { return now; }};
    std::shared_ptr<CMenu> menu = CMenu::MakeMainMenu();
    std::shared_ptr<CMenu> system = CMenu::MakeSystemMenu();

    // Greys the manual item, so that the tests have an entry that is visible but cannot be chosen.
    void SetUp() override { menu->DisableManualItem(); }
};

TEST_F(MenuOverlayTest, OpenIsRefusedWhileOpen)
{
    // A null menu is refused without leaving the overlay open; the next call could not succeed
    // otherwise.
    EXPECT_FALSE(overlay.Open(nullptr, 640, false));
    EXPECT_TRUE(overlay.Open(menu, 640, true));
    EXPECT_FALSE(overlay.Open(menu, 640, true));
    overlay.Close();
    EXPECT_TRUE(overlay.Open(menu, 640, false));
}

// The panel starts wholly above the edge and needs 150 ticks of the clock to come down. Its
// position follows the time since opening, not the number of Step calls.
TEST_F(MenuOverlayTest, SlideStepsFollowTheClock)
{
    // The full-screen panel: a caption above the bar, both sliding.
    ASSERT_TRUE(overlay.Open(menu, 640, true, nullptr, 30));
    const int height = 30 + CMenuOverlay::kBarHeight;
    ASSERT_EQ(overlay.GetHeight(), height);
    struct Step {
        std::uint32_t elapsed;
        int top;
        bool full;
    };
    // With a bar 22 high and the caption's 30 the height is 52, so halfway gives -26. At 149 the
    // panel has moved 51 whole pixels and is still one short; it counts as fully shown only at
    // 150, and stays put afterwards.
    for (const Step& step : {Step{0, -height, false}, Step{75, -height / 2, false}, Step{149, -1, false},
                             Step{150, 0, true}, Step{400, 0, true}}) {
        now = 5000 + step.elapsed;
        overlay.Step(0);
        EXPECT_EQ(overlay.GetTop(), step.top) << step.elapsed;
        EXPECT_EQ(overlay.IsShownFully(), step.full) << step.elapsed;
    }
    EXPECT_EQ(overlay.BarRects()[0].top, 30) << "the bar lies under the caption";
}

// Under a caption the window menu is the caption's icon, and its pop-up hangs
// below the icon over the bar: a point on the pop-up is the pop-up's, not the
// title's beneath it.
TEST_F(MenuOverlayTest, TheCaptionsWindowMenuCoversTheBarBelowIt)
{
    ASSERT_TRUE(overlay.Open(menu, 640, false, CMenu::MakePanelSystemMenu(), 30));
    const std::vector<SMenuRect> bar = overlay.BarRects();
    ASSERT_EQ(bar.size(), 3u);
    // The icon's box is a square as wide as the caption is high, and takes index 0, ahead of the
    // menu's own titles.
    EXPECT_EQ(bar[0], (SMenuRect{0, 0, 30, 30}));
    EXPECT_EQ(bar[1].left, 0) << "the bar's titles start at its left";
    EXPECT_EQ(bar[1].top, 30);
    // A click that opens a pop-up returns 0, as no command has been chosen yet.
    EXPECT_EQ(overlay.Click(15, 15), 0);
    ASSERT_EQ(overlay.GetOpenPopup(), 0);
    const std::vector<SMenuRect> items = overlay.PopupRects();
    ASSERT_EQ(items.size(), 7u);
    // Guards the point of the test: the spot must lie in both rectangles, or the checks below
    // would not show which of them wins.
    ASSERT_TRUE(bar[1].Contains(items[0].left + 4, items[0].top + 4))
        << "the pop-up lies over the first title";
    overlay.Hover(items[0].left + 4, items[0].top + 4);
    // Had the title beneath been hit, the hover would have switched to pop-up 1, as it does when
    // the pointer reaches another title while a pop-up is open.
    EXPECT_EQ(overlay.GetOpenPopup(), 0);
    EXPECT_EQ(overlay.GetSelectedItem(), 0);
    EXPECT_EQ(overlay.Click(items[0].left + 4, items[0].top + 4), CMenu::kRestore);
    // Greyed: move, size and maximise of the maximised panel choose nothing.
    overlay.Click(15, 15);
    // The greyed item leaves the pop-up open, which is why the next click can still reach Close.
    // The rectangles read earlier still hold, because the same pop-up was opened again at the same
    // place.
    EXPECT_EQ(overlay.Click(items[1].left + 4, items[1].top + 4), 0);
    EXPECT_EQ(overlay.Click(items[6].left + 4, items[6].top + 4), CMenu::kClose);
}

// The windowed bar: the window menu's box, then the bar's titles; the pop-up
// hangs below its title.
TEST_F(MenuOverlayTest, PointsHitTheTitleOrItemUnderThem)
{
    ASSERT_TRUE(overlay.Open(menu, 640, false, system));
    const std::vector<SMenuRect> bar = overlay.BarRects();
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_EQ(bar[0], (SMenuRect{0, 0, CMenuOverlay::kSystemBoxWidth, CMenuOverlay::kBarHeight}));
    // "システム(S)": four double-byte and three single-byte characters.
    const int systemWidth = 11 * CMenuOverlay::kCellWidth + 2 * CMenuOverlay::kPadding;
    EXPECT_EQ(bar[1], (SMenuRect{bar[0].right, 0, bar[0].right + systemWidth, CMenuOverlay::kBarHeight}));
    EXPECT_EQ(bar[2].left, bar[1].right);
    struct Hit {
        int x;
        int y;
        int title;
    };
    // Left and top edges belong to a rectangle, right and bottom edges do not. So bar[1].right - 1
    // is title 1 while bar[1].right is already title 2, and y = 21 hits where 22 misses. Off the
    // titles the result is -1.
    for (const Hit& hit :
         {Hit{0, 0, 0}, Hit{bar[1].left, 5, 1}, Hit{bar[1].right - 1, 21, 1}, Hit{bar[2].left, 10, 2},
          Hit{bar[2].right, 10, -1}, Hit{bar[1].left, 22, -1}, Hit{bar[1].left, -1, -1}}) {
        EXPECT_EQ(overlay.HitBar(hit.x, hit.y), hit.title) << hit.x << "," << hit.y;
        overlay.Hover(hit.x, hit.y);
        EXPECT_EQ(overlay.GetHotTitle(), hit.title) << "hover marks the title under the pointer";
    }
    // Help's pop-up: manual (greyed), separator, version.
    EXPECT_EQ(overlay.Click(bar[2].left + 1, 1), 0);
    ASSERT_EQ(overlay.GetOpenPopup(), 2);
    const SMenuRect frame = overlay.PopupFrame();
    EXPECT_EQ(frame.left, bar[2].left);
    EXPECT_EQ(frame.top, CMenuOverlay::kBarHeight);
    const std::vector<SMenuRect> items = overlay.PopupRects();
    ASSERT_EQ(items.size(), 3u);
    // The frame keeps a border of two pixels above the first item and below the last.
    EXPECT_EQ(items[0].top, frame.top + 2);
    EXPECT_EQ(items[1].Height(), CMenuOverlay::kSeparatorHeight);
    EXPECT_EQ(items[2].bottom, frame.bottom - 2);
    // The item hit and the item selected are kept apart, because the two differ over a separator
    // and outside the items.
    struct ItemHit {
        int x;
        int y;
        int item;
        int selected;
    };
    // The rows depend on their order. The separator is hit as item 1 but clears the selection to
    // -1; the last item then sets it to 2, and the two points outside the items leave that 2 in
    // place.
    for (const ItemHit& hit :
         {ItemHit{items[0].left, items[0].top, 0, 0}, ItemHit{items[1].right - 1, items[1].top + 4, 1, -1},
          ItemHit{items[2].left + 5, items[2].bottom - 1, 2, 2},
          ItemHit{items[2].left + 5, items[2].bottom, -1, 2},
          ItemHit{items[0].right, items[0].top + 1, -1, 2}}) {
        EXPECT_EQ(overlay.HitPopupItem(hit.x, hit.y), hit.item) << hit.x << "," << hit.y;
        overlay.Hover(hit.x, hit.y);
        EXPECT_EQ(overlay.GetSelectedItem(), hit.selected) << "the item under the pointer is marked";
    }
    // With a pop-up open, the pointer on another title opens that one's.
    overlay.Hover(bar[1].left + 2, 3);
    EXPECT_EQ(overlay.GetOpenPopup(), 1);
}

TEST_F(MenuOverlayTest, ClicksChooseEnabledItemsAndKeepTheBar)
{
    ASSERT_TRUE(overlay.Open(menu, 640, false, system));
    const std::vector<SMenuRect> bar = overlay.BarRects();
    overlay.Click(bar[2].left + 1, 1);
    const std::vector<SMenuRect> items = overlay.PopupRects();
    // The greyed manual and the separator choose nothing and keep the pop-up.
    EXPECT_EQ(overlay.Click(items[0].left + 1, items[0].top + 1), 0);
    EXPECT_EQ(overlay.Click(items[1].left + 1, items[1].top + 1), 0);
    EXPECT_EQ(overlay.GetOpenPopup(), 2);
    // Choosing an enabled item returns its command, closes the pop-up and ends the menu's active
    // state in one call.
    EXPECT_EQ(overlay.Click(items[2].left + 1, items[2].top + 1), CMenu::kVersion);
    EXPECT_EQ(overlay.GetOpenPopup(), -1);
    EXPECT_FALSE(overlay.IsActive());
    EXPECT_TRUE(overlay.IsOpen()) << "the windowed bar stays";
    // A second click on an open title closes its pop-up; a click elsewhere lets go.
    overlay.Click(bar[1].left + 1, 1);
    overlay.Click(bar[1].left + 1, 1);
    EXPECT_EQ(overlay.GetOpenPopup(), -1);
    overlay.Click(bar[0].left + 1, 1);
    ASSERT_EQ(overlay.GetOpenPopup(), 0);
    const std::vector<SMenuRect> systemItems = overlay.PopupRects();
    EXPECT_EQ(overlay.Click(systemItems[0].left + 1, systemItems[0].top + 1), CMenu::kResetPlacement);
    overlay.Click(bar[1].left + 1, 1);
    // This point lies outside both the bar and the pop-up, so the click yields no command and only
    // dismisses the menu.
    EXPECT_EQ(overlay.Click(600, 300), 0);
    EXPECT_FALSE(overlay.IsActive());
    EXPECT_EQ(overlay.GetOpenPopup(), -1);
}

// Arrow keys move the mark between titles while no pop-up is open, and from pop-up to pop-up once
// one is. Return opens the marked title's pop-up or, with one already open, chooses the selected
// item.
TEST_F(MenuOverlayTest, KeysWalkTheMenuSkippingWhatCannotBeChosen)
{
    ASSERT_TRUE(overlay.Open(menu, 640, false, system));
    overlay.Activate();
    ASSERT_TRUE(overlay.IsActive());
    EXPECT_EQ(overlay.GetHotTitle(), 1) << "the keyboard starts on the first menu, not the window menu";
    overlay.Key(platform::VK_RIGHT);
    EXPECT_EQ(overlay.GetHotTitle(), 2);
    EXPECT_EQ(overlay.GetOpenPopup(), -1);
    // Opening by key also selects the first item that can be chosen, unlike opening by mouse,
    // where the pointer selects.
    overlay.Key(platform::VK_DOWN);
    EXPECT_EQ(overlay.GetOpenPopup(), 2);
    EXPECT_EQ(overlay.GetSelectedItem(), 2) << "past the greyed manual and the separator";
    EXPECT_EQ(overlay.Key(platform::VK_RETURN), CMenu::kVersion);
    EXPECT_FALSE(overlay.IsActive());
    overlay.Activate();
    // No pop-up is open at this point, so Return opens the first menu and yields no command.
    overlay.Key(platform::VK_RETURN);
    EXPECT_EQ(overlay.GetOpenPopup(), 1);
    EXPECT_EQ(overlay.GetSelectedItem(), 0);
    overlay.Key(platform::VK_UP);
    EXPECT_EQ(overlay.GetSelectedItem(), 4) << "up from the first item wraps to the last";
    overlay.Key(platform::VK_LEFT);
    EXPECT_EQ(overlay.GetOpenPopup(), 0) << "left from the first menu reaches the window menu";
    // Escape backs out one level at a time: first the pop-up closes with the bar still active,
    // then the bar is let go. Neither press closes the overlay itself.
    overlay.Key(platform::VK_ESCAPE);
    EXPECT_EQ(overlay.GetOpenPopup(), -1);
    EXPECT_TRUE(overlay.IsActive());
    overlay.Key(platform::VK_ESCAPE);
    EXPECT_FALSE(overlay.IsActive());
    EXPECT_TRUE(overlay.IsOpen());
}

TEST_F(MenuOverlayTest, AccessLettersOpenTitlesAndChooseItems)
{
    ASSERT_TRUE(overlay.Open(menu, 640, false, system));
    // Starts at -1 to show that AccessKey writes 0 even when it finds nothing and returns false.
    int command = -1;
    EXPECT_FALSE(overlay.AccessKey('Q', command));
    EXPECT_EQ(command, 0);
    EXPECT_FALSE(overlay.IsActive());
    // The return value says whether the letter was used, and command whether something was chosen.
    // Opening a title therefore gives true with 0.
    ASSERT_TRUE(overlay.AccessKey('H', command));
    EXPECT_EQ(command, 0);
    EXPECT_EQ(overlay.GetOpenPopup(), 2);
    // The manual's letter chooses nothing while it is greyed.
    EXPECT_TRUE(overlay.AccessKey('M', command));
    EXPECT_EQ(command, 0);
    EXPECT_EQ(overlay.GetOpenPopup(), 2);
    EXPECT_EQ(overlay.Key('A'), CMenu::kVersion) << "a letter in the open pop-up chooses its item";
    EXPECT_FALSE(overlay.IsActive());
    // Choosing the version closed the pop-up, so S is looked up among the bar's titles again. X is
    // then looked up in the pop-up that S opened.
    ASSERT_TRUE(overlay.AccessKey('S', command));
    EXPECT_EQ(overlay.GetOpenPopup(), 1);
    ASSERT_TRUE(overlay.AccessKey('X', command));
    EXPECT_EQ(command, CMenu::kQuit);
}

TEST_F(MenuOverlayTest, LeavingDownwardsClosesThePanelUnlessAPopupIsOpen)
{
    ASSERT_TRUE(overlay.Open(menu, 640, false, nullptr, 30));
    const int bottom = overlay.GetBottom();
    // One pixel below the bottom is still tolerated; the panel closes from two pixels on, as the
    // last check shows.
    overlay.CheckCursorLeft(bottom + 1);
    EXPECT_TRUE(overlay.IsOpen());
    overlay.Activate();
    overlay.Key(platform::VK_DOWN);
    // The pointer is far below the panel here, yet the open pop-up keeps it. After one Escape the
    // bar is still active, but that alone no longer holds the panel open.
    overlay.CheckCursorLeft(200);
    EXPECT_TRUE(overlay.IsOpen());
    overlay.Key(platform::VK_ESCAPE);
    overlay.CheckCursorLeft(bottom + 2);
    EXPECT_FALSE(overlay.IsOpen());
}

// The pictures the window shows: text where the titles and items are, the
// greyed item in grey, the marked item and title in the marking colour.
class MenuPainterTest : public ::testing::Test {
protected:
    // Counts exact matches only, so blended edge pixels of the text are left out. The rectangle is
    // clipped to the picture first, which keeps At within bounds and gives 0 for a rectangle
    // wholly outside.
    static int CountColour(const SMenuPicture& picture, const SMenuRect& rect, std::uint32_t colour)
    {
        int count = 0;
        for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, picture.height); ++y) {
            for (int x = std::max(rect.left, 0); x < std::min(rect.right, picture.width); ++x) {
                count += picture.At(x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }
    // PopupRects uses the overlay's coordinates, while a painted pop-up has its origin at the
    // frame's top left corner. Subtracting the frame's corner turns one into the other.
    static SMenuRect Local(SMenuRect rect, const SMenuRect& frame)
    {
        return {rect.left - frame.left, rect.top - frame.top, rect.right - frame.left,
                rect.bottom - frame.top};
    }

    // The clock stands still at 0, which does no harm because these tests open the overlay without
    // the slide.
    CMenuOverlay overlay{[] { return 0u; }};
    CMenuPainter painter;
};

TEST_F(MenuPainterTest, TitlesAndItemsShowTheirTextAndState)
{
    // Without a font there would be no ink to count, so the test stops here instead of failing at
    // each count.
    ASSERT_TRUE(painter.HasFace()) << "the Japanese face is installed by tools/bootstrap";
    auto menu = CMenu::MakeMainMenu();
    menu->DisableManualItem();
    ASSERT_TRUE(overlay.Open(menu, 400, false, CMenu::MakeSystemMenu()));
    SMenuPicture bar;
    painter.PaintPanel(overlay, "", ECaptionButton::None, bar);
    ASSERT_EQ(bar.width, 400);
    ASSERT_EQ(bar.height, CMenuOverlay::kBarHeight);
    const std::vector<SMenuRect> titles = overlay.BarRects();
    // Starts at 1 because index 0 is the window menu's box, not one of the text titles.
    for (std::size_t i = 1; i < titles.size(); ++i) {
        // Ink of a dozen characters, and the access letter's underline.
        EXPECT_GT(CountColour(bar, titles[i], CMenuPainter::kTextColour), 60) << i;
    }
    EXPECT_EQ(CountColour(bar, {titles.back().right, 0, 400, CMenuOverlay::kBarHeight - 1},
                          CMenuPainter::kTextColour),
              0);
    overlay.Hover(titles[2].left + 1, 1);
    painter.PaintPanel(overlay, "", ECaptionButton::None, bar);
    // Four pixels per column of width is under a fifth of the 22-pixel height, which leaves ample
    // room for the text drawn over the mark.
    EXPECT_GT(CountColour(bar, titles[2], CMenuPainter::kHotColour), titles[2].Width() * 4) << "hover marks";
    EXPECT_EQ(CountColour(bar, titles[1], CMenuPainter::kHotColour), 0);

    overlay.Click(titles[2].left + 1, 1);
    const std::vector<SMenuRect> items = overlay.PopupRects();
    // The click only opened the pop-up; the hover is what selects the version item, so that it is
    // painted on the marking colour.
    overlay.Hover(items[2].left + 1, items[2].top + 1);
    SMenuPicture popup;
    painter.PaintPopup(overlay, popup);
    const SMenuRect frame = overlay.PopupFrame();
    ASSERT_EQ(popup.width, frame.Width());
    ASSERT_EQ(popup.height, frame.Height());
    // The greyed manual is all grey text; the version black on the mark.
    EXPECT_GT(CountColour(popup, Local(items[0], frame), CMenuPainter::kGreyTextColour), 60);
    EXPECT_EQ(CountColour(popup, Local(items[0], frame), CMenuPainter::kTextColour), 0);
    EXPECT_GT(CountColour(popup, Local(items[2], frame), CMenuPainter::kTextColour), 60);
    EXPECT_GT(CountColour(popup, Local(items[2], frame), CMenuPainter::kHotColour), items[2].Width() * 4);
    // The threshold is half the width, so the rule may stop short of the item's sides.
    EXPECT_GT(CountColour(popup, Local(items[1], frame), CMenuPainter::kRuleColour), items[1].Width() / 2)
        << "the separator's rule";
}

TEST_F(MenuPainterTest, KeyHintsAndMarksAreDrawnInTheirColumns)
{
    ASSERT_TRUE(painter.HasFace());
    auto menu = CMenu::MakeMainMenu();
    ASSERT_TRUE(menu->SetRadioCheck(CMenu::kReturnToTitle, true));
    ASSERT_TRUE(overlay.Open(menu, 400, false));
    // No window menu was passed to Open, so index 0 is the first menu here; with one it would be
    // index 1.
    overlay.OpenPopup(0);
    SMenuPicture popup;
    painter.PaintPopup(overlay, popup);
    const SMenuRect frame = overlay.PopupFrame();
    const std::vector<SMenuRect> items = overlay.PopupRects();
    const SMenuRect save = Local(items[0], frame);
    const SMenuRect title = Local(items[2], frame);
    const int labelLeft = CMenuOverlay::kPadding + CMenuOverlay::kCheckWidth;
    // The hint column is shared by the whole pop-up. It starts a fixed gap after the fifth item's
    // label, not after the label of the item measured here.
    const int hintLeft = save.left + labelLeft +
                         MenuTextWidth(SplitMenuText(menu->Items()[0].popup->Items()[4].text).label) +
                         CMenuOverlay::kHintGap;
    // "Alt+S" after the tab, in the hint column.
    EXPECT_GT(CountColour(popup, {hintLeft, save.top, save.right, save.bottom}, CMenuPainter::kTextColour),
              20);
    // The radio mark in the check column of the checked item only.
    const auto checkColumn = [&](const SMenuRect& rect) {
        // Ends two pixels before the label starts, so that ink from the label cannot be taken for
        // a radio mark.
        return SMenuRect{rect.left, rect.top, rect.left + labelLeft - 2, rect.bottom};
    };
    EXPECT_GT(CountColour(popup, checkColumn(title), CMenuPainter::kTextColour), 10);
    EXPECT_EQ(CountColour(popup, checkColumn(save), CMenuPainter::kTextColour), 0);
}

// The rectangles run from left to right as minimise, restore, close, each touching the next, with
// the last one ending exactly at the panel's width.
TEST(CaptionButtonTest, ButtonsSitAtTheRightEdgeInOrder)
{
    const auto rects = CaptionButtonRects(1024, 30);
    EXPECT_EQ(rects[2].right, 1024);
    EXPECT_EQ(rects[1].right, rects[2].left);
    EXPECT_EQ(rects[0].right, rects[1].left);
    EXPECT_EQ(HitCaptionButton(1024, 30, 1023, 0), ECaptionButton::Close);
    EXPECT_EQ(HitCaptionButton(1024, 30, rects[1].left, 29), ECaptionButton::Restore);
    EXPECT_EQ(HitCaptionButton(1024, 30, rects[0].left, 10), ECaptionButton::Minimize);
    // One pixel left of the minimise button hits nothing. The caption covers y from 0 to 29, so 29
    // still finds a button above while 30 does not.
    EXPECT_EQ(HitCaptionButton(1024, 30, rects[0].left - 1, 10), ECaptionButton::None);
    EXPECT_EQ(HitCaptionButton(1024, 30, 1023, 30), ECaptionButton::None) << "the bar is below the caption";
}

}  // namespace
