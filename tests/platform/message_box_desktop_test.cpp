// The engine's message boxes as a person sees them on a desktop (an X server
// with a window manager): each box shows its caption whole in a title bar of
// its own with the close button alone, and the icon its style names, or none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

TEST(MessageBoxDesktop, EachBoxShowsItsCaptionWholeAndTheIconItsStyleNames)
{
    testsupport::XTestDesktop desktop;
    VEYRA_NEED_DESKTOP(desktop, desktop.Start(1024, 768) && desktop.StartWindowManager());
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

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

}  // namespace messageboxdesktop
