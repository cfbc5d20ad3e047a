// The engine's message boxes as a person sees them on a desktop (an X server
// with a window manager): each box shows its caption whole in a title bar of
// its own with the close button alone, and the icon its style names, or none;
// a box with more text than the screen holds fits the screen and scrolls it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/message_box.h"
#include "support/message_box_look.h"
#include "support/text_bytes.h"
#include "support/x_test_desktop.h"

namespace messageboxdesktop {

using platform::MessageBoxIcon;
using testsupport::BoxTint;

struct SCase {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    MessageBoxIcon icon;
    // The desktop's icon shown beside the text ("" for none), and its main
    // colour where the icon has one.
    std::string iconName;
    std::optional<BoxTint> tint;
};

// The boxes of this process go to the desktop's X server.
void ShowBoxesOn(const testsupport::XTestDesktop& desktop)
{
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
}

TEST(MessageBoxDesktop, EachBoxShowsItsCaptionWholeAndTheIconItsStyleNames)
{
    testsupport::XTestDesktop desktop;
    VEYRA_NEED_DESKTOP(desktop, desktop.Start(1024, 768) && desktop.StartWindowManager());
    ShowBoxesOn(desktop);

    const std::vector<SCase> cases = {
        // The version box: a short text under a longer caption.
        {"Veyra Quest", "Veyra Quest\r\n\r\nVersion 1.00", MessageBoxIcon::NoIcon, "", BoxTint::None},
        // The quit question (MB_YESNO | MB_ICONQUESTION) of a game with a long name.
        {testsupport::U8(u8"ベイラクエスト　～はじまりの物語～　体験版"),
         testsupport::U8(u8"ゲームを終了しますか？\n\n※セーブされていないデータは失われます"),
         MessageBoxIcon::Question, "dialog-question", BoxTint::Blue},
        {"Warning", "!", MessageBoxIcon::Warning, "dialog-warning", BoxTint::Yellow},
        // The desktop's information icon may be grey (a light bulb here).
        {"Information", "i", MessageBoxIcon::Information, "dialog-information", std::nullopt},
        {"Error", "x", MessageBoxIcon::Error, "dialog-error", BoxTint::Red},
        {"No icon", "-", MessageBoxIcon::NoIcon, "", BoxTint::None},
    };
    std::vector<testsupport::SBoxSeen> seen(cases.size());
    std::thread person([&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            seen[i] = testsupport::LookAtBox(desktop, cases[i].caption, "message-box-" + std::to_string(i),
                                             std::chrono::seconds(120));
            if (!seen[i].shown) {
                return;
            }
            testsupport::AnswerBoxWithReturn(desktop, seen[i].window);
        }
    });
    testsupport::CShownDialogs dialogs;
    dialogs.Start();
    for (const SCase& c : cases) {
        platform::MessageBoxRequest request;
        ASSERT_TRUE(platform::Utf8ToSjis(c.caption, request.caption));
        ASSERT_TRUE(platform::Utf8ToSjis(c.text, request.text));
        request.icon = c.icon;
        if (c.icon == MessageBoxIcon::Question) {
            request.buttons = platform::MessageBoxButtons::OkCancel;
            request.okLabel = platform::QuestionYesLabel();
            request.cancelLabel = platform::QuestionNoLabel();
        }
        EXPECT_EQ(platform::ShowMessageBox(request), platform::kMessageBoxOk) << c.caption;
    }
    person.join();
    dialogs.Stop();
    ASSERT_EQ(dialogs.Dialogs().size(), cases.size()) << "one dialog a box";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        const testsupport::SBoxSeen& s = seen[i];
        ASSERT_TRUE(s.shown) << c.caption << ": the box never came";
        const testsupport::SShownDialog& shown = dialogs.Dialogs()[i];
        EXPECT_EQ(shown.title, c.caption);
        // Its own title bar: the caption whole, and the close button alone.
        ASSERT_TRUE(shown.ownTitleBar) << c.caption << ": the box draws no title bar of its own";
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_TRUE(shown.captionWhole) << c.caption << ": the title bar cuts the caption";
        EXPECT_EQ(shown.captionButtons, std::vector<std::string>{"close"}) << c.caption;
        EXPECT_EQ(shown.icons,
                  c.iconName.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.iconName})
            << c.caption << ": the icon beside the text";
        if (c.tint) {
            EXPECT_EQ(s.tints.Main(), *c.tint) << c.caption << ": blue " << s.tints.blue << ", yellow "
                                               << s.tints.yellow << ", red " << s.tints.red;
        }
        if (c.tint && *c.tint != BoxTint::None) {
            EXPECT_GT(s.tints.Coloured(), 300) << c.caption << ": no icon drawn";
        }
    }
}

// A shader's compile failure shows the compiler's log and the whole compiled
// text: more lines than a screen holds. The box stays on the screen, its OK
// button in sight; the text scrolls with the keys and the wheel, and OK
// answers a click.
TEST(MessageBoxDesktop, ATextTallerThanTheScreenScrollsInsideABoxThatFitsIt)
{
    testsupport::XTestDesktop desktop;
    VEYRA_NEED_DESKTOP(desktop, desktop.Start(1280, 1024) && desktop.StartWindowManager());
    ShowBoxesOn(desktop);

    const std::string caption = "Veyra Quest";
    std::string text = testsupport::U8(u8"ピクセルシェーダファイルのコンパイルに失敗しました\n");
    text += "ERROR: shader_ps.fx:40: 'undeclared' : unknown variable\nERROR: 1 compilation errors.\n";
    for (int line = 1; line <= 120; ++line) {
        text += "static float4 value" + std::to_string(line) + " = float4(" + std::to_string(line) +
                ", 0, 0, 1);\r\n";
    }
    text += "last line of the compiled text";

    struct SSeen {
        testsupport::SBoxSeen box;
        bool scrolls = false;
        bool keysReachEnd = false;
        bool keysReachTop = false;
        bool wheelScrolls = false;
        std::vector<testsupport::SShownDialog::SButton> buttons;
        bool clicked = false;
    } seen;
    testsupport::CShownDialogs dialogs;
    // Waits (a hang guard, not a verdict) until GTK's side of the box shows
    // what `condition` asks; the last look stays in `dialog`.
    const auto waitFor = [&](const std::function<bool(const testsupport::SShownDialog&)>& condition,
                             testsupport::SShownDialog& dialog,
                             std::chrono::seconds ceiling = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + ceiling;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<testsupport::SShownDialog> shown = dialogs.Snapshot();
            if (!shown.empty()) {
                dialog = shown.back();
                if (condition(dialog)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // Keys go to the box once it has the keyboard: given again until they tell.
    const auto pressUntil = [&](const std::vector<testsupport::XKeySym>& keys,
                                const std::function<bool(const testsupport::SShownDialog&)>& condition) {
        testsupport::SShownDialog dialog;
        for (int attempt = 0; attempt < 12; ++attempt) {
            desktop.PressKeys(keys);
            if (waitFor(condition, dialog, std::chrono::seconds(5))) {
                return true;
            }
        }
        return false;
    };
    std::thread person([&] {
        seen.box = testsupport::LookAtBox(desktop, caption, "message-box-tall", std::chrono::seconds(120));
        if (!seen.box.shown) {
            return;
        }
        testsupport::SShownDialog dialog;
        seen.scrolls = waitFor([](const auto& d) { return d.TextScrolls() && !d.buttons.empty(); }, dialog);
        seen.buttons = dialog.buttons;
        if (!seen.scrolls) {
            testsupport::AnswerBoxWithReturn(desktop, seen.box.window);
            return;
        }
        seen.keysReachEnd = pressUntil({XK_Control_L, XK_End}, [](const auto& d) { return d.TextAtEnd(); });
        testsupport::XGrab end;
        if (desktop.Grab(seen.box.window, end)) {
            testsupport::XTestDesktop::KeepShot(end, "message-box-tall-end");
        }
        seen.keysReachTop =
            pressUntil({XK_Control_L, XK_Home}, [](const auto& d) { return d.textTop < 0.5; });
        // The wheel over the text.
        desktop.MovePointer(seen.box.window, seen.box.client.width / 2, seen.box.client.height / 3);
        for (int turn = 0; turn < 3 && !seen.wheelScrolls; ++turn) {
            desktop.Tap(5);
            seen.wheelScrolls =
                waitFor([](const auto& d) { return d.textTop > 0.5; }, dialog, std::chrono::seconds(10));
        }
        const testsupport::SShownDialog::SButton& ok = seen.buttons.back();
        desktop.MovePointer(seen.box.window, ok.x + ok.width / 2, ok.y + ok.height / 2);
        desktop.Tap(1);
        seen.clicked = testsupport::WaitBoxGone(desktop, seen.box.window, std::chrono::seconds(30));
        if (!seen.clicked) {
            testsupport::AnswerBoxWithReturn(desktop, seen.box.window);
        }
    });
    dialogs.Start();
    platform::MessageBoxRequest request;
    ASSERT_TRUE(platform::Utf8ToSjis(caption, request.caption));
    ASSERT_TRUE(platform::Utf8ToSjis(text, request.text));
    // As the engine's error notices ask.
    request.topmost = true;
    EXPECT_EQ(platform::ShowMessageBox(request), platform::kMessageBoxOk);
    person.join();
    dialogs.Stop();

    ASSERT_TRUE(seen.box.shown) << "the box never came";
    // The whole box, its frame included, lies on the screen.
    const testsupport::XGeometry& client = seen.box.client;
    const int left = client.x - (seen.box.Framed() ? static_cast<int>(seen.box.frame[0]) : 0);
    const int top = client.y - (seen.box.Framed() ? static_cast<int>(seen.box.frame[2]) : 0);
    const int bottom =
        client.y + client.height + (seen.box.Framed() ? static_cast<int>(seen.box.frame[3]) : 0);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + seen.box.FramedWidth(), desktop.ScreenWidth());
    EXPECT_LE(bottom, desktop.ScreenHeight()) << "a box " << client.height << " pixels high";
    ASSERT_TRUE(seen.scrolls) << "the text does not scroll";
    ASSERT_EQ(seen.buttons.size(), 1u);
    const testsupport::SShownDialog::SButton& ok = seen.buttons.front();
    EXPECT_EQ(ok.label, "OK");
    EXPECT_GE(ok.y, 0);
    EXPECT_LE(ok.y + ok.height, client.height) << "the OK button below the box's edge";
    EXPECT_LE(client.y + ok.y + ok.height, desktop.ScreenHeight()) << "the OK button off the screen";
    EXPECT_TRUE(seen.keysReachEnd) << "Ctrl+End does not bring the text's end into view";
    EXPECT_TRUE(seen.keysReachTop) << "Ctrl+Home does not bring the text's start into view";
    EXPECT_TRUE(seen.wheelScrolls) << "the wheel does not scroll the text";
    EXPECT_TRUE(seen.clicked) << "a click on OK does not answer the box";
}

}  // namespace messageboxdesktop
