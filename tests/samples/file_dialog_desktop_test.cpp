// The screenshot command as a player meets it on a desktop: Alt+S in the built
// title sample opens the save dialog inside the engine (a window of the
// engine's own process, no outside program), picking the JPEG type with the
// mouse turns the proposed name's extension into ".jpg", and saving writes
// the view as a JPEG under that name. The engine runs on an X server of the
// test's own with a window manager; input comes as the server's own pointer
// and key events (XTest).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/x_test_desktop.h"
#include "title_media.h"

#include <X11/keysym.h>

namespace filedialogdesktop {

using testsupport::XGeometry;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The width and height a JPEG's start-of-frame marker states; false when the
// bytes hold none.
bool JpegSize(const std::vector<std::uint8_t>& bytes, int& width, int& height)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    std::size_t at = 2;
    while (at + 9 < bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            height = bytes[at + 5] << 8 | bytes[at + 6];
            width = bytes[at + 7] << 8 | bytes[at + 8];
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// A window's picture once it is drawn: mostly light with dark text on it.
bool ShowsLightControls(const XGrab& grab)
{
    std::size_t dark = 0;
    std::size_t light = 0;
    for (const XPixel& pixel : grab.pixels) {
        const int sum = pixel.red + pixel.green + pixel.blue;
        dark += sum < 200 ? 1 : 0;
        light += sum > 600 ? 1 : 0;
    }
    return light > grab.pixels.size() / 2 && dark > 100;
}

// The title's picture at the middle of the view's left edge, scaled or not.
bool ShowsTitle(const XGrab& grab)
{
    if (grab.width < 100 || grab.height < 100) {
        return false;
    }
    const XPixel pixel = grab.At(grab.width / 20, grab.height / 2);
    const titlesample::SRGB expected =
        titlesample::PictureColourAt(titlesample::kTitlePicture, 40, titlesample::kHeight / 2);
    return testsupport::Near(pixel, expected, 16);
}

class FileDialogDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/title";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
    }

    // A window of the engine's process: a normal one (the game's) or a dialog.
    XWindow FindEngineWindow(bool dialog, XWindow other = 0)
    {
        return desktop_.FindWindow([this, dialog, other](XWindow w) {
            return w != other && desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w) == dialog;
        });
    }

    // Waits for a dialog of the engine's that is drawn, other than `other`;
    // keeps its picture.
    XWindow WaitForDialog(const std::string& shotName, XWindow other = 0)
    {
        XWindow dialog = 0;
        XGrab grab;
        const bool drawn = desktop_.WaitForGrab(
            dialog,
            [this, other](XWindow w) {
                return w != other && desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w);
            },
            grab, ShowsLightControls, std::chrono::seconds(90), engineProcess_);
        if (dialog != 0) {
            testsupport::XTestDesktop::KeepShot(grab, shotName);
        }
        EXPECT_TRUE(drawn) << shotName << " shows no controls";
        return dialog;
    }

    // Waits until the window has left the screen (a hang guard only).
    bool WaitGone(XWindow gone)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto shown = [this, gone] {
            return desktop_.FindWindow([gone](XWindow w) { return w == gone; }) != 0;
        };
        while (shown() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return !shown();
    }

    std::filesystem::path ScreenshotFolder() const
    {
        return desktop_.Folder() / "documents" / "Corvel" / "Veyra Quest" / "Screenshot";
    }

    std::vector<std::filesystem::path> Screenshots() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(ScreenshotFolder(), error)) {
            files.push_back(entry.path());
        }
        return files;
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    int engineProcess_ = 0;
};

TEST_F(FileDialogDesktop, AltSSavesAJpegThroughTheEnginesOwnDialogWhoseTypeSetsTheExtension)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start(1280, 1024, true) && desktop_.StartWindowManager());
    engineProcess_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engineProcess_, 0);

    XWindow window = 0;
    XGrab grab;
    ASSERT_TRUE(desktop_.WaitForGrab(
        window, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); }, grab,
        ShowsTitle, std::chrono::seconds(240), engineProcess_))
        << "the title never showed: " << desktop_.UserErrors();
    XGeometry shown;
    ASSERT_TRUE(desktop_.GetGeometry(window, shown));
    ASSERT_TRUE(desktop_.MovePointer(window, shown.width / 2, shown.height / 8));
    desktop_.Tap(1);
    desktop_.PressKeys({XK_Alt_L, XK_s});

    // The save dialog is a window of the engine itself.
    const XWindow dialog = WaitForDialog("save-dialog");
    ASSERT_NE(dialog, 0u) << "Alt+S showed no dialog; the engine said: " << desktop_.UserErrors();
    XGeometry box;
    ASSERT_TRUE(desktop_.GetGeometry(dialog, box));
    EXPECT_GT(box.width, 500) << "a file chooser, not a message box";

    // The type list sits at the bottom right, above the buttons. As a hand
    // does, the pointer rests on it until it shows so, then presses: the list
    // opens (a window of its own) and the next entry is JPEG.
    const int clickX = box.width - 90;
    const int clickY = box.height - 72;
    const auto look = [clickX, clickY](const XGrab& g) {
        std::int64_t sum = 0;
        for (int y = clickY - 8; y < clickY + 8 && y < g.height; ++y) {
            for (int x = clickX - 60; x < clickX + 60 && x < g.width; ++x) {
                const XPixel pixel = g.At(x, y);
                sum += pixel.red * 3 + pixel.green * 5 + pixel.blue * 7;
            }
        }
        return sum;
    };
    XGrab before;
    ASSERT_TRUE(desktop_.Grab(dialog, before));
    const std::int64_t resting = look(before);
    ASSERT_TRUE(desktop_.MovePointer(dialog, clickX, clickY));
    XWindow hovered = dialog;
    XGrab hover;
    EXPECT_TRUE(desktop_.WaitForGrab(
        hovered, {}, hover, [&](const XGrab& g) { return look(g) != resting; }, std::chrono::seconds(20),
        engineProcess_))
        << "the type list's button does not show the pointer over it";
    desktop_.Button(1, true);
    // A pop-up of the toolkit's carries no class: the list is the small window
    // that opens over the pressed place, its chosen entry under the pointer.
    const int rootX = box.x + clickX;
    const int rootY = box.y + clickY;
    const auto isList = [this, window, dialog, box, rootX, rootY](XWindow w) {
        XGeometry geometry;
        return w != window && w != dialog && desktop_.GetGeometry(w, geometry) &&
               geometry.width < box.width / 2 && geometry.x <= rootX && rootX < geometry.x + geometry.width &&
               geometry.y <= rootY && rootY < geometry.y + geometry.height;
    };
    XWindow list = 0;
    XGrab listGrab;
    const bool opened = desktop_.WaitForGrab(
        list, isList, listGrab, [](const XGrab& g) { return g.width > 0; }, std::chrono::seconds(30),
        engineProcess_);
    desktop_.Button(1, false);
    ASSERT_TRUE(opened) << "the type list did not open";
    testsupport::XTestDesktop::KeepShot(listGrab, "type-list");
    desktop_.PressKeys({XK_Down});
    desktop_.PressKeys({XK_Return});
    ASSERT_TRUE(WaitGone(list)) << "the type list stayed open";
    XGrab typed;
    XWindow same = dialog;
    ASSERT_TRUE(desktop_.Grab(same, typed));
    testsupport::XTestDesktop::KeepShot(typed, "save-dialog-jpeg");
    // Return in the name box saves under the name the dialog shows.
    desktop_.PressKeys({XK_Return});

    // The engine says it saved; the file is the view as a JPEG under the
    // proposed name with the type's extension, and no BMP was written.
    const XWindow saved = WaitForDialog("saved-box", dialog);
    ASSERT_NE(saved, 0u) << "no box after saving; the engine said: " << desktop_.UserErrors();
    const std::vector<std::filesystem::path> files = Screenshots();
    ASSERT_EQ(files.size(), 1u) << "in " << ScreenshotFolder();
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("Veyra Quest_[0-9]{8}_[0-9]{6}\\.jpg"))) << name;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(JpegSize(FileBytes(files[0]), width, height)) << name << " is no JPEG";
    EXPECT_EQ(width, titlesample::kWidth);
    EXPECT_EQ(height, titlesample::kHeight);
    XGeometry message;
    ASSERT_TRUE(desktop_.GetGeometry(saved, message));
    ASSERT_TRUE(desktop_.MovePointer(saved, message.width / 2, message.height / 2));
    desktop_.PressKeys({XK_Return});
    ASSERT_TRUE(WaitGone(saved)) << "the box stayed";
    // The game runs again once it draws its title again.
    XWindow game = window;
    ASSERT_TRUE(desktop_.WaitForGrab(game, {}, grab, ShowsTitle, std::chrono::seconds(60), engineProcess_))
        << "the game did not come back after the box";

    // The next Alt+S offers JPEG first; Escape cancels and writes nothing.
    // The window shows its last frame again as soon as the box goes, a moment
    // before the engine reads its input again: input given in between is the
    // box's and goes, as a person's would, so the keys are given again until
    // a dialog comes (a busy machine widens that moment).
    XWindow second = 0;
    for (int attempt = 0; attempt < 8 && second == 0; ++attempt) {
        ASSERT_TRUE(desktop_.MovePointer(window, shown.width / 2, shown.height / 8));
        desktop_.Tap(1);
        desktop_.PressKeys({XK_Alt_L, XK_s});
        XGrab dialogGrab;
        desktop_.WaitForGrab(
            second,
            [this, saved](XWindow w) {
                return w != saved && desktop_.HasClass(w, "VeyraRun") && desktop_.IsDialog(w);
            },
            dialogGrab, ShowsLightControls, std::chrono::seconds(10), engineProcess_);
        if (second != 0) {
            testsupport::XTestDesktop::KeepShot(dialogGrab, "save-dialog-again");
        }
    }
    ASSERT_NE(second, 0u) << desktop_.UserErrors();
    desktop_.PressKeys({XK_Escape});
    ASSERT_TRUE(WaitGone(second)) << "Escape did not close the dialog";
    EXPECT_EQ(Screenshots().size(), 1u);
    EXPECT_TRUE(desktop_.Running(engineProcess_)) << desktop_.UserErrors();
}

}  // namespace filedialogdesktop
