#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::FileDialogKind;
using Args = std::vector<std::string>;

TEST(FileDialogTest, ZenityArguments)
{
    const struct {
        platform::FileDialogRequest request;
        Args args;
    } cases[] = {
        {{FileDialogKind::Open, "", "", {}}, {"zenity", "--file-selection"}},
        {{FileDialogKind::Save,
          "\x95\xdb\x91\xb6",
          "/home/u/shot.bmp",
          {{"BMP", "*.bmp"}, {"JPEG|x", "*.jpg;*.jpeg"}}},
         {"zenity", "--file-selection", "--save", "--confirm-overwrite",
          "--title=" + std::string(reinterpret_cast<const char*>(u8"保存")), "--filename=/home/u/shot.bmp",
          "--file-filter=BMP | *.bmp", "--file-filter=JPEG/x | *.jpg *.jpeg"}},
        {{FileDialogKind::Folder, "--help", "/srv/", {{"ignored", "*"}}},
         {"zenity", "--file-selection", "--directory", "--title=--help", "--filename=/srv/"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::BuildZenityArguments(c.request), c.args);
    }
}

TEST(FileDialogTest, WithoutADisplayTheDialogIsCancelled)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string chosen = "stale";
    EXPECT_FALSE(platform::ShowFileDialog({FileDialogKind::Open, "t", "/tmp/", {}}, chosen));
    EXPECT_EQ(chosen, "");
}

}  // namespace
