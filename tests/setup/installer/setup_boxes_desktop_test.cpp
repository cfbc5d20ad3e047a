// The setup programs' message boxes as a person sees them on a desktop (an X
// server with a window manager): a short message under "Installer" still
// shows its caption whole, and a warning carries the warning icon while a
// plain message carries none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sjis_literal.h"
#include "platform/codepage.h"
#include "platform/setup/gtk/gtk_dialog_runner.h"
#include "setup/installer/main_dlg.h"
#include "support/message_box_look.h"
#include "support/x_test_desktop.h"

namespace setupboxes {

using testsupport::BoxTint;

struct SBox {
    std::string caption;  // ASCII, the same in Shift_JIS and UTF-8
    std::string text;     // Shift_JIS
    MessageButtons buttons;
    MessageIcon icon;
    int answer;
    std::string iconName;  // the desktop's icon beside the text, "" for none
    BoxTint tint;
};

TEST(SetupBoxesDesktop, ABoxShowsItsCaptionWholeAndTheIconItsStyleNames)
{
    testsupport::XTestDesktop desktop;
    VEYRA_NEED_DESKTOP(desktop, desktop.Start(1024, 768) && desktop.StartWindowManager());
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    std::unique_ptr<DialogRunner> runner = CreateGtkDialogRunner({}, false);
    ASSERT_NE(runner, nullptr);

    // The Installer's refusals of a shortcut no menu entry could start: which
    // name is wrong and why, in a few lines under the warning icon.
    InstallSettings medium;
    medium.gameFolderName = "Demo 5%";
    const ShortcutEntry shortcut{"bin\\Run=1.exe", "Play"};
    const std::vector<SBox> boxes = {
        // The end of a declined install: a short text under the caption.
        {"Installer", "インストールを中止しました"_sj, MessageButtons::Ok, MessageIcon::None, kAnswerOk, "",
         BoxTint::None},
        {"Installer", "インストールフォルダ名が不正です"_sj, MessageButtons::Ok, MessageIcon::Warning,
         kAnswerOk, "dialog-warning", BoxTint::Yellow},
        {"Installer", UnlaunchableShortcutMessage(medium, shortcut), MessageButtons::Ok, MessageIcon::Warning,
         kAnswerOk, "dialog-warning", BoxTint::Yellow},
        {"Installer", UnlaunchableFolderMessage("\\home\\player\\Games 5%", shortcut), MessageButtons::Ok,
         MessageIcon::Warning, kAnswerOk, "dialog-warning", BoxTint::Yellow},
        // Return answers the question's default, yes.
        {"Foyer", "アンインストーラの実行ファイルが見つかりませんでした。\nレジストリ情報を削除しますか？"_sj,
         MessageButtons::YesNo, MessageIcon::Warning, kAnswerYes, "dialog-warning", BoxTint::Yellow},
        {"Sweeper", "OK"_sj, MessageButtons::Ok, MessageIcon::None, kAnswerOk, "", BoxTint::None},
    };
    std::vector<testsupport::SBoxSeen> seen(boxes.size());
    std::thread person([&] {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            seen[i] = testsupport::LookAtBox(desktop, boxes[i].caption, "setup-box-" + std::to_string(i),
                                             std::chrono::seconds(120));
            if (!seen[i].shown) {
                return;
            }
            testsupport::AnswerBoxWithReturn(desktop, seen[i].window);
        }
    });
    testsupport::CShownDialogs dialogs;
    dialogs.Start();
    for (const SBox& box : boxes) {
        MessageRequest request;
        request.caption = box.caption;
        request.text = box.text;
        request.buttons = box.buttons;
        request.icon = box.icon;
        EXPECT_EQ(runner->ShowMessage(nullptr, request), box.answer) << box.caption;
    }
    person.join();
    dialogs.Stop();
    ASSERT_EQ(dialogs.Dialogs().size(), boxes.size()) << "one dialog a box";

    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const SBox& box = boxes[i];
        const testsupport::SBoxSeen& s = seen[i];
        ASSERT_TRUE(s.shown) << i << ": the box never came";
        const testsupport::SShownDialog& shown = dialogs.Dialogs()[i];
        EXPECT_EQ(shown.title, box.caption);
        // Its own title bar: the caption whole, and the close button alone.
        ASSERT_TRUE(shown.ownTitleBar) << i << ": the box draws no title bar of its own";
        EXPECT_EQ(shown.caption, box.caption);
        EXPECT_TRUE(shown.captionWhole) << i << ": the title bar cuts the caption";
        EXPECT_EQ(shown.captionButtons, std::vector<std::string>{"close"}) << i;
        EXPECT_EQ(shown.icons,
                  box.iconName.empty() ? std::vector<std::string>{} : std::vector<std::string>{box.iconName})
            << i << ": the icon beside the text";
        EXPECT_EQ(s.tints.Main(), box.tint)
            << i << ": blue " << s.tints.blue << ", yellow " << s.tints.yellow << ", red " << s.tints.red;
    }
}

}  // namespace setupboxes
