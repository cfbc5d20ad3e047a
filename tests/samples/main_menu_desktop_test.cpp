// The title sample's menus as a player meets them on a desktop with a window
// manager: the bar with its texts above the picture in a window, a title
// marked under the pointer, pop-ups opened by a click and by Alt+H whose items
// carry out their commands, Escape; and in full screen the panel that slides
// down from the top edge with the game's title, the window buttons and the
// bar. Everything is judged from the screen's pixels, and input comes as the
// server's own pointer and key events (XTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mainsystem/main_window.h"
#include "mainsystem/menu_overlay.h"
#include "mainsystem/menu_painter.h"
#include "mainsystem/window_icon.h"
#include "support/x_test_desktop.h"
#include "title_media.h"

#include <X11/keysym.h>

namespace menudesktop {

using Clock = std::chrono::steady_clock;
using mainwindow::CMenu;
using mainwindow::CMenuOverlay;
using mainwindow::CMenuPainter;
using mainwindow::SMenuRect;
using testsupport::Near;
using testsupport::XGeometry;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

struct SColour {
    int red;
    int green;
    int blue;
};

SColour ColourOf(std::uint32_t argb)
{
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
}

int CountNear(const XGrab& grab, const SMenuRect& rect, std::uint32_t argb, int tolerance = 8)
{
    const SColour colour = ColourOf(argb);
    int count = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, grab.height); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, grab.width); ++x) {
            count += Near(grab.At(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Ink of text: pixels far darker than the bar and the pop-ups.
int CountDark(const XGrab& grab, const SMenuRect& rect)
{
    int count = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, grab.height); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, grab.width); ++x) {
            const XPixel pixel = grab.At(x, y);
            count += pixel.red + pixel.green + pixel.blue < 120 ? 1 : 0;
        }
    }
    return count;
}

class MenuDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/title";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
        // The layout the engine draws: the window's bar with its window menu,
        // and the panel's bar under its caption.
        menu_ = CMenu::MakeMainMenu();
        // The sample has no manual: its item is greyed.
        menu_->DisableManualItem();
    }

    bool StartDesktop()
    {
        return desktop_.Start(kScreenWidth, kScreenHeight, true) && desktop_.StartWindowManager();
    }

    void StartGame(const std::filesystem::path& game = {})
    {
        const testsupport::XProgram program = desktop_.UserProgram({engine_}, game.empty() ? game_ : game);
        engineProcess_ = desktop_.Launch(program);
        ASSERT_NE(engineProcess_, 0);
    }

    bool IsGameWindow(XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); }

    // The title picture in the client area, at its top row too: nothing of the
    // bar lies over the picture.
    bool WaitForPicture(XGrab& grab)
    {
        return desktop_.WaitForGrab(
            window_, [this](XWindow w) { return IsGameWindow(w) && desktop_.MenuBand(w) > 0; }, grab,
            [](const XGrab& g) {
                if (g.width < 400 || g.height < 300) {
                    return false;
                }
                const auto expected = [](int y) {
                    return titlesample::PictureColourAt(titlesample::kTitlePicture, 16, y);
                };
                return Near(g.At(16, 0), expected(0), 12) && Near(g.At(16, g.height / 2), expected(300), 12);
            },
            std::chrono::seconds(90), engineProcess_);
    }

    // What the screen shows of the band above the client area.
    bool GrabBand(XGrab& grab)
    {
        XGeometry client;
        const int band = desktop_.MenuBand(window_);
        if (band <= 0 || !desktop_.GetGeometry(window_, client)) {
            return false;
        }
        return desktop_.GrabScreen({client.x, client.y - band, client.width, band}, grab);
    }

    // Grabs the band until the condition holds (a hang guard only limits it).
    bool WaitForBand(XGrab& grab, const std::function<bool(const XGrab&)>& condition)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline && desktop_.Running(engineProcess_)) {
            if (GrabBand(grab) && condition(grab)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A menu window of the engine's (a pop-up or the panel) of the size given,
    // once it shows what `condition` asks.
    bool WaitForMenuWindow(XWindow& found, int width, int height, XGrab& grab,
                           const std::function<bool(const XGrab&)>& condition,
                           std::chrono::seconds limit = std::chrono::seconds(30))
    {
        found = 0;
        return desktop_.WaitForGrab(
            found,
            [this, width, height](XWindow w) {
                return w != window_ && desktop_.HasClass(w, "VeyraRun") && desktop_.HasSize(w, width, height);
            },
            grab, condition, limit, engineProcess_);
    }

    // Waits until no window of that size shows.
    bool WaitGone(int width, int height)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            const XWindow w = desktop_.FindWindow([this, width, height](XWindow candidate) {
                return candidate != window_ && desktop_.HasClass(candidate, "VeyraRun") &&
                       desktop_.HasSize(candidate, width, height);
            });
            if (w == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Until the game's window fills the screen.
    bool WaitForFullScreen(std::chrono::seconds limit)
    {
        XGeometry geometry;
        return desktop_.WaitForGeometry(
            window_, [](const XGeometry& g) { return g.width == kScreenWidth && g.height == kScreenHeight; },
            geometry, limit, engineProcess_);
    }

    // Until no window of the game's shows (a hang guard only limits it).
    bool WaitForGameWindowGone()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            if (desktop_.FindWindow([this](XWindow w) { return IsGameWindow(w); }) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The full-screen panel at the top edge with its caption's text drawn.
    bool PanelCaptionShown(XWindow panel, const XGrab& grab)
    {
        XGeometry at;
        return desktop_.GetGeometry(panel, at) && at.y == 0 &&
               CountNear(grab, {0, 0, 300, mainwindow::CMainWindow::kPanelCaptionHeight},
                         CMenuPainter::kCaptionTextColour) > 40;
    }

    // A box of the engine's with text in it; 0 when none comes.
    XWindow WaitForBox(XGrab& grab)
    {
        XWindow box = 0;
        desktop_.WaitForGrab(
            box, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w); }, grab,
            [](const XGrab& g) {
                std::size_t dark = 0;
                std::size_t light = 0;
                for (const XPixel& pixel : g.pixels) {
                    const int sum = pixel.red + pixel.green + pixel.blue;
                    dark += sum < 200 ? 1 : 0;
                    light += sum > 600 ? 1 : 0;
                }
                return light > g.pixels.size() / 2 && dark > 100;
            },
            std::chrono::seconds(60), engineProcess_);
        return box;
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    std::shared_ptr<CMenu> menu_;
    int engineProcess_ = 0;
    XWindow window_ = 0;
};

using MainMenuDesktop = MenuDesktopTest;
using FullScreenMenuDesktop = MenuDesktopTest;

// The ways a full-screen window leaves the screen and comes back. Each way
// leaves with the panel down and its pop-up open; the click a person gives
// on the way (in another program, on a box, on a task bar) lies away from
// the top row.
enum class ELeave {
    // A task bar's minimise (what `xdotool windowminimize` asks: WM_CHANGE_STATE iconic).
    WindowManagerMinimise,
    // The window manager's own window menu (Alt+Space), its "Iconify".
    WindowMenuIconify,
    // Another program activated and clicked in: the game minimises itself.
    OtherProgram,
    // The panel's own minimise button.
    PanelMinimiseButton,
    // A second start of the game: its box takes the keyboard, the game minimises itself.
    SecondStartBox,
    // A box of the game's own (the version's, from the panel's help menu) over
    // the window, which stays; answered, the window has the keyboard again.
    OwnBox,
};

struct SWayAway {
    ELeave leave;
    const char* name;
};

// The game full screen on the desktop, and where its panel (with the panel's
// window menu) shows the titles of its bar and the help menu's items.
class FullScreenPanelAfterRestore : public MenuDesktopTest, public ::testing::WithParamInterface<SWayAway> {
protected:
    static constexpr int kPanelHeight =
        mainwindow::CMainWindow::kPanelCaptionHeight + CMenuOverlay::kBarHeight;
    static constexpr int kHelp = 2;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenuDesktopTest::SetUp());
        VEYRA_NEED_DESKTOP(desktop_, StartDesktop());
        ASSERT_NO_FATAL_FAILURE(StartGame());
        XGrab picture;
        ASSERT_TRUE(WaitForPicture(picture));
        CMenuOverlay layout([] { return 0u; });
        ASSERT_TRUE(layout.Open(menu_, kScreenWidth, false, CMenu::MakePanelSystemMenu(),
                                mainwindow::CMainWindow::kPanelCaptionHeight));
        titles_ = layout.BarRects();
        ASSERT_GT(titles_.size(), static_cast<std::size_t>(kHelp));
        layout.OpenPopup(kHelp);
        helpFrame_ = layout.PopupFrame();
        helpItems_ = layout.PopupRects();
        for (SMenuRect& item : helpItems_) {
            item = {item.left - helpFrame_.left, item.top - helpFrame_.top, item.right - helpFrame_.left,
                    item.bottom - helpFrame_.top};
        }
        ASSERT_EQ(helpItems_.size(), 3u);
    }

    // Until the game's window is shown again and covers the screen (shown
    // back, it may first stand elsewhere at the screen's size for a while).
    bool WaitForGameBack()
    {
        XGeometry geometry;
        return desktop_.WaitForGeometry(
            window_,
            [this](const XGeometry& g) {
                return desktop_.IsShown(window_) && g.x == 0 && g.y == 0 && g.width == kScreenWidth &&
                       g.height == kScreenHeight;
            },
            geometry, std::chrono::seconds(60), engineProcess_);
    }

    // Until the game's window is no longer shown (a hang guard only limits it).
    bool WaitForGameAway()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (desktop_.IsShown(window_) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return !desktop_.IsShown(window_);
    }

    // A menu window of the engine's of the size given once it shows what
    // `condition` asks; 0 when none comes (a hang guard only limits the
    // wait). It is looked for afresh at every look: SDL makes a pop-up's
    // window anew when it is first drawn into, and the window found first may
    // go while the one that replaces it is drawn.
    XWindow WaitForDrawn(int width, int height, XGrab& grab,
                         const std::function<bool(XWindow, const XGrab&)>& condition)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline && desktop_.Running(engineProcess_)) {
            const XWindow found = desktop_.FindWindow([&](XWindow w) {
                return w != window_ && desktop_.HasClass(w, "VeyraRun") && desktop_.HasSize(w, width, height);
            });
            if (found != 0 && desktop_.Grab(found, grab) && condition(found, grab)) {
                return found;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // The panel as the screen shows it, at the top edge with its caption and
    // bar drawn, once the engine has been through its loop again (its window
    // made anew by then); 0 when none comes.
    XWindow WaitForPanel(XGrab& grab)
    {
        const auto drawn = [&](XWindow panel, const XGrab& g) {
            return PanelCaptionShown(panel, g) && CountDark(g, titles_[1]) > 60 &&
                   CountDark(g, titles_[kHelp]) > 40;
        };
        if (WaitForDrawn(kScreenWidth, kPanelHeight, grab, drawn) == 0 || !desktop_.Ping(window_)) {
            return 0;
        }
        return WaitForDrawn(kScreenWidth, kPanelHeight, grab, drawn);
    }

    // The pointer comes up from the picture and rests on the top row, once:
    // the engine checks the row on its own while the pointer rests. It is put
    // there as `xdotool mousemove` puts it, with no device's motion.
    void RestOnTopRow()
    {
        ASSERT_TRUE(desktop_.WarpPointer(window_, 500, 300));
        ASSERT_TRUE(desktop_.WarpPointer(window_, 500, 0));
    }

    // Whether the panel is still the one that came down, at the top edge,
    // and no other panel has been made.
    bool SamePanelDown(XWindow panel)
    {
        XGeometry at;
        const XWindow found = desktop_.FindWindow([this](XWindow w) {
            return w != window_ && desktop_.HasClass(w, "VeyraRun") &&
                   desktop_.HasSize(w, kScreenWidth, kPanelHeight);
        });
        return found == panel && desktop_.GetGeometry(panel, at) && at.y == 0;
    }

    // The panel stays down for a second and over a number of rounds of the
    // engine's loop: each answered ping was taken from the queue the engine's
    // timer ticks wait in, so a busy machine stretches the look instead of
    // shortening what the engine has been through.
    void StaysDown(XWindow panel)
    {
        constexpr int kRounds = 6;
        const auto since = Clock::now();
        int rounds = 0;
        while (rounds < kRounds || Clock::now() - since < std::chrono::seconds(1)) {
            ASSERT_TRUE(SamePanelDown(panel)) << "the panel went up (or was made again) after " << rounds
                                              << " rounds of the engine's loop under a resting pointer";
            ASSERT_TRUE(desktop_.Ping(window_)) << "the game stopped answering";
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(SamePanelDown(panel)) << "the panel went up under a resting pointer";
    }

    // A click on the help title opens its pop-up below it with its items.
    void OpenHelp(XWindow panel)
    {
        const SMenuRect& help = titles_[kHelp];
        ASSERT_TRUE(desktop_.MovePointer(panel, help.left + help.Width() / 2, help.top + help.Height() / 2));
        desktop_.Tap(1);
        XGrab shown;
        ASSERT_NE(WaitForDrawn(helpFrame_.Width(), helpFrame_.Height(), shown,
                               [&](XWindow, const XGrab& g) { return CountDark(g, helpItems_[2]) > 40; }),
                  0u)
            << "the panel's help title opens no pop-up";
    }

    // No window of the engine's but its boxes shows: neither the panel nor a
    // pop-up, now and after the engine has been through its loop again.
    void NoMenuWindowShows()
    {
        const auto menuWindow = [this] {
            return desktop_.FindWindow([this](XWindow w) {
                return w != window_ && desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w);
            });
        };
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (menuWindow() != 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(menuWindow(), 0u) << "the panel or its pop-up shows while the game's window is away";
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(desktop_.Ping(window_)) << "the game stopped answering";
            ASSERT_EQ(menuWindow(), 0u)
                << "the panel or its pop-up came back while the game's window is away";
        }
    }

    // Takes the window away the way asked, with the panel down and its pop-up open.
    void Leave(ELeave leave, XWindow panel)
    {
        switch (leave) {
            case ELeave::WindowManagerMinimise:
                desktop_.MinimizeWindow(window_);
                break;
            case ELeave::WindowMenuIconify: {
                desktop_.PressKeys({XK_Alt_L, XK_space});
                // The window manager's own menu, at the window's corner.
                XWindow menu = 0;
                const auto deadline = Clock::now() + std::chrono::seconds(30);
                while (menu == 0 && Clock::now() < deadline) {
                    menu = desktop_.FindWindow([this](XWindow w) {
                        const std::vector<std::string> types = desktop_.AtomNames(w, "_NET_WM_WINDOW_TYPE");
                        return !desktop_.HasClass(w, "VeyraRun") &&
                               std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_POPUP_MENU") !=
                                   types.end();
                    });
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                ASSERT_NE(menu, 0u) << "Alt+Space shows no window menu";
                // "Iconify", the sixth row of openbox's client menu.
                ASSERT_TRUE(desktop_.MovePointer(menu, 40, 5 * 19 + 9));
                desktop_.Tap(1);
                break;
            }
            case ELeave::OtherProgram:
                if (other_ == 0) {
                    other_ = desktop_.OpenWindow(100, 100, 300, 200, 0);
                    ASSERT_NE(other_, 0u);
                }
                desktop_.ActivateWindow(other_);
                break;
            case ELeave::PanelMinimiseButton: {
                const SMenuRect minimise = mainwindow::CaptionButtonRects(
                    kScreenWidth, mainwindow::CMainWindow::kPanelCaptionHeight)[0];
                ASSERT_TRUE(
                    desktop_.MovePointer(panel, minimise.left + minimise.Width() / 2, minimise.Height() / 2));
                desktop_.Tap(1);
                break;
            }
            case ELeave::SecondStartBox:
                second_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
                ASSERT_NE(second_, 0);
                break;
            case ELeave::OwnBox: {
                XGrab shown;
                const XWindow popup = WaitForDrawn(helpFrame_.Width(), helpFrame_.Height(), shown,
                                                   [](XWindow, const XGrab&) { return true; });
                ASSERT_NE(popup, 0u);
                const SMenuRect& version = helpItems_[2];
                ASSERT_TRUE(
                    desktop_.MovePointer(popup, version.left + 20, version.top + version.Height() / 2));
                desktop_.Tap(1);
                break;
            }
        }
    }

    // A box (of the game's or of its second start) answered after a click on
    // its text, away from the top row.
    void AnswerBox()
    {
        XGrab grab;
        const XWindow box = WaitForBox(grab);
        ASSERT_NE(box, 0u) << "no box came";
        ASSERT_TRUE(desktop_.MovePointer(box, grab.width / 4, grab.height / 2));
        desktop_.Tap(1);
        desktop_.PressKeys({XK_Return});
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (desktop_.FindWindow([this](XWindow w) { return desktop_.IsDialog(w); }) != 0 &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(desktop_.FindWindow([this](XWindow w) { return desktop_.IsDialog(w); }), 0u)
            << "the box stays after its answer";
    }

    // While the window is away, a click there, then the window picked again:
    // from a task bar (its entry clicked) or by activation alone.
    void ComeBack(bool fromTaskBar)
    {
        if (fromTaskBar) {
            if (taskBar_ == 0) {
                taskBar_ = desktop_.OpenWindow(0, kScreenHeight - 28, kScreenWidth, 28, 0);
                ASSERT_NE(taskBar_, 0u);
            }
            ASSERT_TRUE(desktop_.MovePointer(taskBar_, 60, 14));
            desktop_.Tap(1);
        } else if (other_ != 0) {
            // The other program is worked in before the game is picked again.
            ASSERT_TRUE(desktop_.MovePointer(other_, 150, 100));
            desktop_.Tap(1);
        }
        desktop_.ActivateWindow(window_);
    }

    std::vector<SMenuRect> titles_;
    SMenuRect helpFrame_;
    std::vector<SMenuRect> helpItems_;
    XWindow other_ = 0;
    XWindow taskBar_ = 0;
    int second_ = 0;
};

TEST_F(MainMenuDesktop, TheBarShowsItsTextsAbovePictureAndAnswersPointerAndKeys)
{
    VEYRA_NEED_DESKTOP(desktop_, StartDesktop());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    XGrab picture;
    ASSERT_TRUE(WaitForPicture(picture)) << "the title picture does not fill the client area below the bar";
    testsupport::XTestDesktop::KeepShot(picture, "main-menu-picture");
    EXPECT_EQ(picture.width, titlesample::kWidth) << "the picture keeps its size";
    EXPECT_EQ(picture.height, titlesample::kHeight);
    ASSERT_EQ(desktop_.MenuBand(window_), CMenuOverlay::kBarHeight);

    CMenuOverlay layout([] { return 0u; });
    ASSERT_TRUE(layout.Open(menu_, picture.width, false, CMenu::MakeSystemMenu()));
    const std::vector<SMenuRect> titles = layout.BarRects();
    ASSERT_EQ(titles.size(), 3u);
    // The bar without any key: the window menu's box and the two titles with
    // their texts, on the bar's grey.
    XGrab band;
    ASSERT_TRUE(WaitForBand(band, [&](const XGrab& g) {
        return CountDark(g, titles[1]) > 60 && CountDark(g, titles[2]) > 40;
    })) << "the bar shows no titles";
    testsupport::XTestDesktop::KeepShot(band, "main-menu-bar");
    EXPECT_GT(CountDark(band, titles[0]), 20) << "the window menu's box";
    EXPECT_EQ(CountDark(band, {titles[2].right + 2, 0, band.width, band.height - 1}), 0);
    EXPECT_GT(CountNear(band, {titles[2].right, 0, band.width, band.height - 1}, CMenuPainter::kBarColour),
              (band.width - titles[2].right) * (band.height - 2) * 9 / 10);

    // The pointer on "ヘルプ(H)" marks it, and only it.
    const SMenuRect help = titles[2];
    ASSERT_TRUE(
        desktop_.MovePointer(window_, help.left + help.Width() / 2, help.top + 8 - CMenuOverlay::kBarHeight));
    EXPECT_TRUE(WaitForBand(band, [&](const XGrab& g) {
        return CountNear(g, help, CMenuPainter::kHotColour) > help.Width() * 6;
    })) << "the title under the pointer is not marked";
    testsupport::XTestDesktop::KeepShot(band, "main-menu-hover");
    EXPECT_EQ(CountNear(band, titles[1], CMenuPainter::kHotColour), 0);

    // A click opens its pop-up below it: the greyed manual, the separator and
    // the version, with their texts.
    layout.OpenPopup(2);
    const SMenuRect frame = layout.PopupFrame();
    std::vector<SMenuRect> items = layout.PopupRects();
    for (SMenuRect& item : items) {
        item = {item.left - frame.left, item.top - frame.top, item.right - frame.left,
                item.bottom - frame.top};
    }
    desktop_.Tap(1);
    XWindow popup = 0;
    XGrab shown;
    ASSERT_TRUE(WaitForMenuWindow(popup, frame.Width(), frame.Height(), shown, [&](const XGrab& g) {
        return CountNear(g, items[0], CMenuPainter::kGreyTextColour, 24) > 40 && CountDark(g, items[2]) > 40;
    })) << "the help menu's pop-up does not show its items";
    testsupport::XTestDesktop::KeepShot(shown, "main-menu-help-popup");
    EXPECT_EQ(CountDark(shown, items[0]), 0) << "the manual's item is greyed: no black text";
    XGeometry client;
    XGeometry placed;
    ASSERT_TRUE(desktop_.GetGeometry(window_, client));
    ASSERT_TRUE(desktop_.GetGeometry(popup, placed));
    EXPECT_EQ(placed.x, client.x + frame.left);
    EXPECT_EQ(placed.y, client.y) << "the pop-up hangs from the bar's bottom edge";

    // Escape closes it.
    desktop_.PressKeys({XK_Escape});
    EXPECT_TRUE(WaitGone(frame.Width(), frame.Height())) << "Escape leaves the pop-up open";

    // Alt+H opens it again; the pointer on the version marks it and a click
    // carries it out: the version box.
    desktop_.PressKeys({XK_Alt_L, XK_h});
    ASSERT_TRUE(WaitForMenuWindow(popup, frame.Width(), frame.Height(), shown, [&](const XGrab& g) {
        return CountDark(g, items[2]) > 40;
    })) << "Alt+H opens no help menu";
    ASSERT_TRUE(desktop_.MovePointer(popup, items[2].left + 20, items[2].top + items[2].Height() / 2));
    ASSERT_TRUE(desktop_.WaitForGrab(
        popup, [](XWindow) { return false; }, shown,
        [&](const XGrab& g) {
            return CountNear(g, items[2], CMenuPainter::kHotColour) > items[2].Width() * 6;
        },
        std::chrono::seconds(30), engineProcess_))
        << "the item under the pointer is not marked";
    testsupport::XTestDesktop::KeepShot(shown, "main-menu-version-marked");
    desktop_.Tap(1);
    XGrab boxGrab;
    const XWindow box = WaitForBox(boxGrab);
    ASSERT_NE(box, 0u) << "choosing the version shows no box";
    testsupport::XTestDesktop::KeepShot(boxGrab, "main-menu-version-box");
    EXPECT_TRUE(WaitGone(frame.Width(), frame.Height()));
    desktop_.PressKeys({XK_Return});
}

TEST_F(FullScreenMenuDesktop, ThePanelCarriesCaptionButtonsAndBar)
{
    VEYRA_NEED_DESKTOP(desktop_, StartDesktop());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    XGrab picture;
    ASSERT_TRUE(WaitForPicture(picture));
    const int panelHeight = mainwindow::CMainWindow::kPanelCaptionHeight + CMenuOverlay::kBarHeight;
    CMenuOverlay layout([] { return 0u; });
    ASSERT_TRUE(
        layout.Open(menu_, kScreenWidth, false, nullptr, mainwindow::CMainWindow::kPanelCaptionHeight));
    const std::vector<SMenuRect> titles = layout.BarRects();
    const auto buttons =
        mainwindow::CaptionButtonRects(kScreenWidth, mainwindow::CMainWindow::kPanelCaptionHeight);
    const auto centre = [](const SMenuRect& rect) {
        return std::pair<int, int>(rect.left + rect.Width() / 2, rect.top + rect.Height() / 2);
    };

    const auto enterFullScreen = [&] {
        desktop_.PressKeys({XK_Alt_L, XK_Return});
        ASSERT_TRUE(WaitForFullScreen(std::chrono::seconds(30))) << "Alt+Enter gives no full screen";
        EXPECT_EQ(desktop_.MenuBand(window_), 0) << "no bar in full screen";
    };
    // The pointer resting on the top row brings the panel down.
    // A pointer that reached the top before the engine took its full-screen
    // window (a busy machine) is brought down and up again.
    const auto openPanel = [&](XWindow& panel, XGrab& grab) {
        bool shown = false;
        for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
            ASSERT_TRUE(desktop_.MovePointer(window_, 500, 300));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(desktop_.MovePointer(window_, 500, 0));
            shown = WaitForMenuWindow(
                panel, kScreenWidth, panelHeight, grab,
                [&](const XGrab& g) {
                    return PanelCaptionShown(panel, g) && CountDark(g, titles[0]) > 60 &&
                           std::all_of(buttons.begin(), buttons.end(), [&](const SMenuRect& button) {
                               return CountNear(g, button, CMenuPainter::kCaptionTextColour) > 8;
                           });
                },
                std::chrono::seconds(10));
        }
        ASSERT_TRUE(shown) << "the full-screen menu does not come down with its caption and bar";
    };

    ASSERT_NO_FATAL_FAILURE(enterFullScreen());
    XWindow panel = 0;
    XGrab grab;
    ASSERT_NO_FATAL_FAILURE(openPanel(panel, grab));
    testsupport::XTestDesktop::KeepShot(grab, "full-screen-menu-panel");
    // The game's title in the caption (white on the caption's blue), the three
    // buttons, and both titles of the bar with their texts.
    EXPECT_GT(CountNear(grab, {0, 0, kScreenWidth, 30}, CMenuPainter::kCaptionColour), kScreenWidth * 20);
    for (const SMenuRect& button : buttons) {
        EXPECT_GT(CountNear(grab, button, CMenuPainter::kCaptionTextColour), 8)
            << "a button without its sign";
    }
    EXPECT_GT(CountDark(grab, titles[1]), 40);

    // Restore leaves full screen: a window again, with its bar.
    auto [restoreX, restoreY] = centre(buttons[1]);
    ASSERT_TRUE(desktop_.MovePointer(panel, restoreX, restoreY));
    desktop_.Tap(1);
    XGeometry geometry;
    EXPECT_TRUE(desktop_.WaitForGeometry(
        window_,
        [this](const XGeometry& g) {
            return desktop_.MenuBand(window_) == CMenuOverlay::kBarHeight && g.width == titlesample::kWidth &&
                   g.height == titlesample::kHeight;
        },
        geometry, std::chrono::seconds(30), engineProcess_))
        << "restore does not bring the window back with its bar above the picture";
    EXPECT_TRUE(WaitGone(kScreenWidth, panelHeight));

    // Close is the window's own: its question comes, and No keeps the game.
    ASSERT_NO_FATAL_FAILURE(enterFullScreen());
    ASSERT_NO_FATAL_FAILURE(openPanel(panel, grab));
    auto [closeX, closeY] = centre(buttons[2]);
    ASSERT_TRUE(desktop_.MovePointer(panel, closeX, closeY));
    desktop_.Tap(1);
    XGrab boxGrab;
    const XWindow box = WaitForBox(boxGrab);
    ASSERT_NE(box, 0u) << "close asks no question";
    testsupport::XTestDesktop::KeepShot(boxGrab, "full-screen-menu-close-question");
    desktop_.PressKeys({XK_Escape});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(desktop_.Running(engineProcess_))
        << "the game ended although the question was not answered yes";

    // Minimise: the window goes from the screen.
    ASSERT_TRUE(WaitForFullScreen(std::chrono::seconds(30)))
        << "the window left full screen with the question";
    {
        ASSERT_NO_FATAL_FAILURE(openPanel(panel, grab));
        auto [minimiseX, minimiseY] = centre(buttons[0]);
        ASSERT_TRUE(desktop_.MovePointer(panel, minimiseX, minimiseY));
        desktop_.Tap(1);
        EXPECT_TRUE(WaitForGameWindowGone()) << "minimise leaves the window on the screen";
    }
}

// Each way the full-screen window leaves the screen and comes back, twenty
// times (back by activation and by a task bar's entry in turn): while the
// window is away neither the panel nor its pop-up shows; back, the pointer
// resting on the top row brings the panel down, it stays down with its
// buttons answering a click, and goes up when the pointer leaves it.
TEST_P(FullScreenPanelAfterRestore, ThePanelComesDownStaysAndGoesUpEachTimeTheWindowIsBack)
{
    const ELeave leave = GetParam().leave;
    desktop_.PressKeys({XK_Alt_L, XK_Return});
    ASSERT_TRUE(WaitForGameBack()) << "Alt+Enter gives no full screen";
    XGrab grab;
    // The first panel after Alt+Enter: on a loaded machine it was once not
    // seen although the pointer rested on the top row, while every panel
    // after a return came. The pointer is brought down and up again then, as
    // a player would, and the miss is said with a picture of the screen so
    // that its cause can be found; the rounds below hold the panel strictly.
    XWindow panel = 0;
    for (int attempt = 0; attempt < 3 && panel == 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(RestOnTopRow());
        panel = WaitForPanel(grab);
        if (panel == 0) {
            XGrab screen;
            if (desktop_.GrabScreen({0, 0, kScreenWidth, kScreenHeight}, screen)) {
                testsupport::XTestDesktop::KeepShot(screen, "full-screen-panel-first-missed");
            }
            std::fprintf(stderr, "the first panel after Alt+Enter did not come down (attempt %d)\n",
                         attempt + 1);
        }
    }
    ASSERT_NE(panel, 0u) << "the panel does not come down";
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(std::string(GetParam().name) + ", round " + std::to_string(round));
        // Away with the panel down and its pop-up open.
        ASSERT_NO_FATAL_FAILURE(OpenHelp(panel));
        ASSERT_NO_FATAL_FAILURE(Leave(leave, panel));
        if (leave == ELeave::OwnBox) {
            ASSERT_NO_FATAL_FAILURE(AnswerBox());
        } else {
            ASSERT_TRUE(WaitForGameAway()) << "the window stays on the screen";
            ASSERT_NO_FATAL_FAILURE(NoMenuWindowShows());
            if (leave == ELeave::SecondStartBox) {
                ASSERT_NO_FATAL_FAILURE(AnswerBox());
                int exitCode = 0;
                ASSERT_TRUE(desktop_.WaitExit(second_, exitCode)) << "the second start does not end";
            }
            ASSERT_NO_FATAL_FAILURE(ComeBack(round % 2 == 0));
        }
        ASSERT_TRUE(WaitForGameBack()) << "the window does not come back in full screen";

        // Back: the panel comes down under the resting pointer and stays.
        ASSERT_NO_FATAL_FAILURE(RestOnTopRow());
        panel = WaitForPanel(grab);
        ASSERT_NE(panel, 0u) << "the panel does not come down with its caption and bar";
        if (round == 1 || round == 20) {
            testsupport::XTestDesktop::KeepShot(
                grab, "full-screen-panel-back-" + std::string(GetParam().name) + "-" + std::to_string(round));
        }
        ASSERT_NO_FATAL_FAILURE(StaysDown(panel));
        // Its buttons answer: the help title opens its pop-up and closes it again.
        ASSERT_NO_FATAL_FAILURE(OpenHelp(panel));
        const SMenuRect& help = titles_[kHelp];
        ASSERT_TRUE(desktop_.MovePointer(panel, help.left + help.Width() / 2, help.top + help.Height() / 2));
        desktop_.Tap(1);
        ASSERT_TRUE(WaitGone(helpFrame_.Width(), helpFrame_.Height()))
            << "the help title leaves its pop-up open";
        ASSERT_TRUE(SamePanelDown(panel));
        // The pointer leaves the panel downwards: it goes up.
        ASSERT_TRUE(desktop_.WarpPointer(window_, 500, 400));
        ASSERT_TRUE(WaitGone(kScreenWidth, kPanelHeight))
            << "the panel stays down under the picture's pointer";
        // Down again for the next way away.
        ASSERT_NO_FATAL_FAILURE(RestOnTopRow());
        panel = WaitForPanel(grab);
        ASSERT_NE(panel, 0u) << "the panel does not come down again";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, FullScreenPanelAfterRestore,
                         ::testing::Values(SWayAway{ELeave::WindowManagerMinimise, "WindowManagerMinimise"},
                                           SWayAway{ELeave::WindowMenuIconify, "WindowMenuIconify"},
                                           SWayAway{ELeave::OtherProgram, "OtherProgram"},
                                           SWayAway{ELeave::PanelMinimiseButton, "PanelMinimiseButton"},
                                           SWayAway{ELeave::SecondStartBox, "SecondStartBox"},
                                           SWayAway{ELeave::OwnBox, "OwnBox"}),
                         [](const ::testing::TestParamInfo<SWayAway>& info) {
                             return std::string(info.param.name);
                         });

// Pixels of the box (in both pictures) where the grab and the painted picture
// differ by more than a little in any channel.
int CountDiffering(const XGrab& grab, const mainwindow::SMenuPicture& painted, const SMenuRect& rect)
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom && y < grab.height && y < painted.height; ++y) {
        for (int x = rect.left; x < rect.right && x < grab.width && x < painted.width; ++x) {
            const SColour colour = ColourOf(painted.At(x, y));
            count += Near(grab.At(x, y), colour, 24) ? 0 : 1;
        }
    }
    return count;
}

// The sample built in development mode: the window's text is the game's name
// with its version, and the panel's caption shows that text after the window's
// icon, which opens the panel's window menu; in a window the bar's window menu
// ends with "close".
TEST_F(FullScreenMenuDesktop, InDevelopmentModeTheCaptionIsTheWindowsTextAfterItsIconWithTheWindowMenu)
{
    VEYRA_NEED_DESKTOP(desktop_, StartDesktop());
    const std::filesystem::path debugGame = std::string(VEYRA_TEST_BINARY_DIR) + "/samples/title-debug";
    ASSERT_TRUE(std::filesystem::exists(debugGame / "code.DebugA"))
        << "the build makes the sample in development mode";
    ASSERT_NO_FATAL_FAILURE(StartGame(debugGame));
    XGrab picture;
    ASSERT_TRUE(WaitForPicture(picture));
    const std::string text = "Veyra Quest [ 1.00 ]";
    EXPECT_EQ(desktop_.Title(window_), text);

    // In a window: the box at the bar's left opens the window menu, whose last
    // row is "close" with its text, not a separator.
    CMenuOverlay bar([] { return 0u; });
    ASSERT_TRUE(bar.Open(menu_, picture.width, false, CMenu::MakeSystemMenu()));
    bar.OpenPopup(0);
    const SMenuRect windowMenu = bar.PopupFrame();
    std::vector<SMenuRect> rows = bar.PopupRects();
    ASSERT_GE(rows.size(), 2u);
    const SMenuRect last{rows.back().left - windowMenu.left, rows.back().top - windowMenu.top,
                         rows.back().right - windowMenu.left, rows.back().bottom - windowMenu.top};
    const SMenuRect box = bar.BarRects()[0];
    ASSERT_TRUE(
        desktop_.MovePointer(window_, box.left + box.Width() / 2, box.top + 8 - CMenuOverlay::kBarHeight));
    desktop_.Tap(1);
    XWindow popup = 0;
    XGrab shown;
    ASSERT_TRUE(WaitForMenuWindow(popup, windowMenu.Width(), windowMenu.Height(), shown, [&](const XGrab& g) {
        return CountNear(g, last, CMenuPainter::kPopupColour) > last.Width() * 8 && CountDark(g, last) > 40;
    })) << "the window menu does not end with \"close\"";
    testsupport::XTestDesktop::KeepShot(shown, "window-menu");
    desktop_.PressKeys({XK_Escape});
    desktop_.PressKeys({XK_Escape});
    EXPECT_TRUE(WaitGone(windowMenu.Width(), windowMenu.Height()));

    // Full screen: the panel's caption is painted as the engine paints the
    // window's text after its icon, not the game's name alone.
    desktop_.PressKeys({XK_Alt_L, XK_Return});
    XGeometry geometry;
    ASSERT_TRUE(desktop_.WaitForGeometry(
        window_, [](const XGeometry& g) { return g.width == kScreenWidth && g.height == kScreenHeight; },
        geometry, std::chrono::seconds(30), engineProcess_))
        << "Alt+Enter gives no full screen";
    const int caption = mainwindow::CMainWindow::kPanelCaptionHeight;
    CMenuOverlay layout([] { return 0u; });
    ASSERT_TRUE(layout.Open(menu_, kScreenWidth, false, CMenu::MakePanelSystemMenu(), caption));
    CMenuPainter painter;
    painter.SetCaptionIcon(mainwindow::WindowIcon(), mainwindow::kWindowIconSize);
    mainwindow::SMenuPicture expected;
    painter.PaintPanel(layout, text, mainwindow::ECaptionButton::None, expected);
    mainwindow::SMenuPicture nameOnly;
    painter.PaintPanel(layout, "Veyra Quest", mainwindow::ECaptionButton::None, nameOnly);
    const SMenuRect captionText{0, 0, 400, caption};
    const int panelHeight = caption + CMenuOverlay::kBarHeight;
    XWindow panel = 0;
    XGrab grab;
    bool drawn = false;
    for (int attempt = 0; attempt < 6 && !drawn; ++attempt) {
        ASSERT_TRUE(desktop_.MovePointer(window_, 500, 300));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(desktop_.MovePointer(window_, 500, 0));
        drawn = WaitForMenuWindow(
            panel, kScreenWidth, panelHeight, grab,
            [&](const XGrab& g) {
                XGeometry at;
                return desktop_.GetGeometry(panel, at) && at.y == 0 &&
                       CountDiffering(g, expected, captionText) < 20;
            },
            std::chrono::seconds(10));
    }
    testsupport::XTestDesktop::KeepShot(grab, "full-screen-panel-development-caption");
    ASSERT_TRUE(drawn) << "the caption is not the window's text after its icon ("
                       << CountDiffering(grab, expected, captionText) << " pixels differ)";
    EXPECT_GT(CountDiffering(grab, nameOnly, captionText), 100) << "the name alone would look the same";

    // The icon opens the panel's window menu below it: restore can be chosen,
    // move is greyed, close ends it; restore gives the window back.
    layout.OpenPopup(0);
    const SMenuRect frame = layout.PopupFrame();
    std::vector<SMenuRect> items = layout.PopupRects();
    for (SMenuRect& item : items) {
        item = {item.left - frame.left, item.top - frame.top, item.right - frame.left,
                item.bottom - frame.top};
    }
    ASSERT_EQ(items.size(), 7u);
    ASSERT_TRUE(desktop_.MovePointer(panel, caption / 2, caption / 2));
    desktop_.Tap(1);
    ASSERT_TRUE(WaitForMenuWindow(popup, frame.Width(), frame.Height(), shown, [&](const XGrab& g) {
        return CountNear(g, items[0], CMenuPainter::kPopupColour) > items[0].Width() * 8 &&
               CountDark(g, items[0]) > 40 &&
               CountNear(g, items[1], CMenuPainter::kGreyTextColour, 24) > 20 &&
               CountDark(g, items[1]) == 0 && CountDark(g, items[6]) > 40;
    })) << "the caption's icon opens no window menu with restore, a greyed move and close";
    testsupport::XTestDesktop::KeepShot(shown, "full-screen-panel-window-menu");
    XGeometry placed;
    ASSERT_TRUE(desktop_.GetGeometry(popup, placed));
    EXPECT_EQ(placed.x, 0);
    EXPECT_EQ(placed.y, caption) << "the menu hangs below the icon";
    ASSERT_TRUE(desktop_.MovePointer(popup, items[0].left + 20, items[0].top + items[0].Height() / 2));
    desktop_.Tap(1);
    EXPECT_TRUE(desktop_.WaitForGeometry(
        window_,
        [this](const XGeometry& g) {
            return desktop_.MenuBand(window_) == CMenuOverlay::kBarHeight && g.width == titlesample::kWidth &&
                   g.height == titlesample::kHeight;
        },
        geometry, std::chrono::seconds(30), engineProcess_))
        << "restore does not give the window back: " << geometry.x << ", " << geometry.y << " "
        << geometry.width << " x " << geometry.height << " band " << desktop_.MenuBand(window_);
}

}  // namespace menudesktop
