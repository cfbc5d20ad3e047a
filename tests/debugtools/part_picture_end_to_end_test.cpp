// The parts viewer's picture of one part, from end to end through the built
// programs: a small game assembled by qcfasm with its debug information runs in
// the engine on an X server of the test's own and draws a real button of the
// parts engine, with its text; dpclient, started as a developer starts it on the
// engine's private link, writes the button's picture with "parts part N". The
// picture is judged against the grab of the window: where the text is drawn,
// the picture is opaque and shows what the screen shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "platform/process_spawn.h"
#include "support/x_test_desktop.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

// The button: part 3, 200 x 48 at 100, 100 of the 800 x 600 screen, blue
// with white text.
constexpr int kPart = 3;
constexpr int kLeft = 100;
constexpr int kTop = 100;
constexpr int kWidth = 200;
constexpr int kHeight = 48;
constexpr int kRed = 40;
constexpr int kGreen = 64;
constexpr int kBlue = 160;

// The libraries before the last function used are declared, as the engine
// binds them by place; the parts engine's block comes from the build.
constexpr char kProgram[] = R"qasm(
.gameversion 100
.callbacks

.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
.end

.library VosketSpriteEngine
    .function int Update()
.end

.library SystemService
    .function int GetGameVersion()
    .function string GetGameName()
    .function bool IsFullScreen()
    .function bool ChangeNormalScreen()
    .function bool ChangeFullScreen()
    .function bool InitWindow()
    .function bool UpdateView()
    .function int GetScreenWidth()
    .function int GetScreenHeight()
    .function int GetViewWidth()
    .function int GetViewHeight()
    .function void SetScreenScale(float scale)
    .function float GetScreenScale()
    .function void SetViewSize(int width, int height)
.end

.function void main()
    Push 800
    Push 600
    CallHll SystemService, SetViewSize, 0
    Push 3
    Push 200
    Push 48
    CallHll PartsEngine, ButtonSetSize, 0
    Push 3
    Push 40
    Push 64
    Push 160
    CallHll PartsEngine, ButtonSetButtonColor, 0
    Push 3
    Push 0
    Push 28
    Push 255
    Push 255
    Push 255
    Push 0.0
    Push 0
    Push 0
    Push 0
    Push 0.0
    CallHll PartsEngine, ButtonSetFont, 0
    Push 3
    Push 100.0
    Push 100.0
    CallHll PartsEngine, SetPos, 0
    Push 3
    Push 10
    CallHll PartsEngine, SetZ, 0
    Push 3
    NewString "Start"
    CallHll PartsEngine, ButtonSetText, 0
frame:
    CallHll system, PumpMessages, 0
    Push 16
    Push 16
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, Update, 0
    CallHll VosketSpriteEngine, Update, 0
    Pop
    CallHll SystemService, UpdateView, 0
    Pop
    Jump frame
.end
)qasm";

bool Near(int a, int b, int tolerance)
{
    return std::abs(a - b) <= tolerance;
}

bool IsButtonColour(const XPixel& pixel)
{
    return Near(pixel.red, kRed, 8) && Near(pixel.green, kGreen, 8) && Near(pixel.blue, kBlue, 8);
}

bool IsLight(int red, int green, int blue)
{
    return red > 200 && green > 200 && blue > 200;
}

// The button as the screen shows it: mostly its colour, with light text.
bool ShowsButton(const XGrab& grab)
{
    if (grab.width < kLeft + kWidth || grab.height < kTop + kHeight) {
        return false;
    }
    int coloured = 0;
    int light = 0;
    for (int y = kTop; y < kTop + kHeight; ++y) {
        for (int x = kLeft; x < kLeft + kWidth; ++x) {
            const XPixel pixel = grab.At(x, y);
            coloured += IsButtonColour(pixel) ? 1 : 0;
            light += IsLight(pixel.red, pixel.green, pixel.blue) ? 1 : 0;
        }
    }
    return coloured > kWidth * kHeight / 2 && light > 50;
}

// One picture of the viewer's stream: four bytes a pixel in the engine's
// surface order (red, green, blue, alpha), rows top first.
struct SPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The pictures of the part's first state; false when the stream is cut short
// or is not the viewer's.
bool ReadStatePictures(const std::vector<std::uint8_t>& bytes, std::vector<SPicture>& pictures)
{
    fileimage::CFileImageAnalyser in(bytes);
    int32_t version = 0;
    int32_t count = 0;
    if (!in.ReadInt(version) || version != 45 || !in.ReadInt(count) || count < 0 || count > 64) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        bool present = false;
        if (!in.ReadBool(present)) {
            return false;
        }
        if (!present) {
            continue;
        }
        SPicture picture;
        if (!in.ReadInt(picture.width) || !in.ReadInt(picture.height) || picture.width <= 0 ||
            picture.height <= 0 || picture.width > 4096 || picture.height > 4096) {
            return false;
        }
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
        if (!in.ReadBytes(picture.pixels.data(), static_cast<int32_t>(picture.pixels.size()))) {
            return false;
        }
        pictures.push_back(std::move(picture));
    }
    return true;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PartPictureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* binaries = std::getenv("VEYRA_BINARY_DIR");
        ASSERT_NE(binaries, nullptr);
        binaries_ = binaries;
        ASSERT_TRUE(fs::exists(binaries_ / "bin" / "VeyraRun")) << "the build makes the engine";
    }

    // The game's folder with its start settings, program and debug
    // information (which makes it run in development mode).
    void MakeGame()
    {
        game_ = desktop_.Folder() / "game";
        fs::create_directories(game_);
        std::ofstream(game_ / "VeyraStart.ini") << "GameName = \"Part Picture\"\n"
                                                   "CodeName = \"code.qcf\"\n"
                                                   "BootName = \"VeyraPartPictureTest\"\n"
                                                   "SaveFolder = \"SaveData\"\n";
        const fs::path block = binaries_ / "src" / "parts" / "library" / "generated" / "partsengine.qasm";
        ASSERT_TRUE(fs::exists(block)) << "the build generates the parts engine's block";
        std::ofstream(game_ / "game.qasm") << ".include \"" << block.string() << "\"\n" << kProgram;
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(
            platform::RunProgramCaptured({(binaries_ / "bin" / "qcfasm").string(), "-g", "-o",
                                          (game_ / "code.qcf").string(), (game_ / "game.qasm").string()},
                                         output, exitCode));
        ASSERT_EQ(exitCode, 0) << output;
        ASSERT_TRUE(fs::exists(game_ / "code.DebugA"));
    }

    testsupport::XTestDesktop desktop_;
    fs::path binaries_;
    fs::path game_;
};

TEST_F(PartPictureEndToEnd, AButtonsPictureIsOpaqueWhereItsTextIsDrawnAndShowsWhatTheScreenShows)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    const int engine =
        desktop_.Launch(desktop_.UserProgram({(binaries_ / "bin" / "VeyraRun").string()}, game_));
    ASSERT_NE(engine, 0);

    // The button drawn in the window; the engine's start under the sanitizers
    // on a loaded machine can take half a minute.
    XWindow window = 0;
    XGrab grab;
    const bool shown = desktop_.WaitForGrab(
        window, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); }, grab,
        ShowsButton, std::chrono::seconds(240), engine);
    ASSERT_NE(window, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
    ASSERT_TRUE(shown) << "the button never showed: " << desktop_.UserErrors();

    // dpclient on the game's private link in the user's runtime folder, named
    // from its boot name.
    const fs::path socket = desktop_.Folder() / "runtime" / "veyrarun" / "debug-VeyraPartPictureTest.sock";
    ASSERT_TRUE(fs::exists(socket)) << "a game in development mode opens its link";
    const fs::path picture = desktop_.Folder() / "part.bin";
    std::ofstream(desktop_.Folder() / "viewer.txt")
        << "parts part " << kPart << " " << picture.string() << "\n";
    testsupport::XProgram client;
    client.args = {(binaries_ / "bin" / "dpclient").string(), socket.string(),
                   (desktop_.Folder() / "viewer.txt").string()};
    client.output = desktop_.Folder() / "dpclient.txt";
    client.errors = desktop_.Folder() / "dpclient-errors.txt";
    const int tool = desktop_.Launch(client);
    ASSERT_NE(tool, 0);
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(tool, exitCode)) << "dpclient did not end";
    EXPECT_EQ(exitCode, 0) << ReadText(client.errors);
    const std::string said = ReadText(client.output);
    EXPECT_NE(said.find("part 3: "), std::string::npos) << said << ReadText(client.errors);

    // The grab after the picture was taken: the button does not change.
    ASSERT_TRUE(desktop_.Grab(window, grab));
    ASSERT_TRUE(ShowsButton(grab));

    std::ifstream in(picture, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::vector<SPicture> pictures;
    ASSERT_TRUE(ReadStatePictures(bytes, pictures)) << bytes.size() << " bytes: " << said;
    const SPicture* button = nullptr;
    for (const SPicture& candidate : pictures) {
        if (candidate.width == kWidth && candidate.height == kHeight) {
            button = &candidate;
        }
    }
    ASSERT_NE(button, nullptr) << pictures.size() << " pictures, none of the button's size";

    int text = 0;
    int textOpaque = 0;
    int textAsShown = 0;
    int asShown = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* pixel = &button->pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            const XPixel screen = grab.At(kLeft + x, kTop + y);
            const bool same = Near(pixel[0], screen.red, 12) && Near(pixel[1], screen.green, 12) &&
                              Near(pixel[2], screen.blue, 12);
            asShown += same ? 1 : 0;
            if (IsLight(pixel[0], pixel[1], pixel[2])) {
                ++text;
                textOpaque += pixel[3] == 0xFF ? 1 : 0;
                textAsShown += same ? 1 : 0;
            }
        }
    }
    EXPECT_GT(text, 50) << "the picture holds the button's light text";
    EXPECT_EQ(textOpaque, text) << "the text is drawn opaque";
    EXPECT_GE(textAsShown, text * 95 / 100) << "the text's pixels are what the screen shows";
    EXPECT_GE(asShown, kWidth * kHeight * 95 / 100) << "the picture is what the screen shows";
}

}  // namespace
