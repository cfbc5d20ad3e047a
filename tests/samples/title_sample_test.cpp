// The built title sample as a player meets it: the engine program on an X
// server of the test's own, with SDL's x11 video driver and its "disk" audio
// driver. The window is grabbed through X, clicks are the server's own pointer
// events (XTest), and the mixed sound lands in a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/process_spawn.h"
#include "support/source_path.h"
#include "support/x_test_desktop.h"
#include "title_media.h"

namespace {

using titlesample::SBox;
using titlesample::SPictureColours;
using titlesample::SRGB;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kBytesPerSecond = platform::audio::kOutputRate * platform::audio::kOutputChannels * 2;

std::size_t FileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// The disk driver writes the mixer's output as it is: 16-bit little-endian stereo.
int SampleAt(const std::vector<std::uint8_t>& sound, std::size_t byte)
{
    return static_cast<std::int16_t>(sound[byte] | sound[byte + 1] << 8);
}

bool Loud(int sample)
{
    return std::abs(sample) > 1000;
}

// The first byte of a loud sample, rounded down to a whole frame; 0 when none.
std::size_t FirstLoudByte(const std::vector<std::uint8_t>& sound)
{
    for (std::size_t i = 0; i + 1 < sound.size(); i += 2) {
        if (Loud(SampleAt(sound, i))) {
            return i - i % 4;
        }
    }
    return 0;
}

double LoudShare(const std::vector<std::uint8_t>& sound, std::size_t from, std::size_t to)
{
    std::size_t loud = 0;
    for (std::size_t i = from; i + 1 < to; i += 2) {
        loud += Loud(SampleAt(sound, i)) ? 1 : 0;
    }
    return static_cast<double>(loud) / static_cast<double>((to - from) / 2);
}

using testsupport::Near;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;

// Places of the picture that no part covers.
constexpr int kOpenPlaces[][2] = {{12, 12},   {787, 12}, {400, 60}, {40, 300},
                                  {760, 420}, {12, 587}, {787, 587}};

bool ShowsPicture(const XGrab& grab, const SPictureColours& colours)
{
    for (const auto& place : kOpenPlaces) {
        if (!Near(grab.At(place[0], place[1]), titlesample::PictureColourAt(colours, place[0], place[1]),
                  6)) {
            return false;
        }
    }
    return true;
}

// What the open places show, for a failure's message.
std::string DescribeOpenPlaces(const XGrab& grab)
{
    if (grab.pixels.empty()) {
        return "no grab";
    }
    std::string text;
    for (const auto& place : kOpenPlaces) {
        const XPixel pixel = grab.At(place[0], place[1]);
        text += "(" + std::to_string(place[0]) + "," + std::to_string(place[1]) +
                ")=" + std::to_string(pixel.red) + "/" + std::to_string(pixel.green) + "/" +
                std::to_string(pixel.blue) + " ";
    }
    return text;
}

// Pixels of the box that are not the picture behind it.
int CountCovered(const XGrab& grab, const SBox& box, const SPictureColours& colours)
{
    int count = 0;
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            if (!Near(grab.At(x, y), titlesample::PictureColourAt(colours, x, y), 24)) {
                ++count;
            }
        }
    }
    return count;
}

class TitleSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/title";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code.qcf")) << "the build assembles the sample";
    }

    // Starts the engine in the game's folder with the user's folders moved aside.
    void StartGame()
    {
        testsupport::XProgram game = desktop_.UserProgram({engine_}, game_);
        game.Set("SDL_AUDIODRIVER", "disk");
        game.Set("SDL_DISKAUDIOFILE", (desktop_.Folder() / "sound.raw").string());
        engineProcess_ = desktop_.Launch(game);
        ASSERT_NE(engineProcess_, 0);
    }

    std::string EngineErrors() const { return desktop_.UserErrors(); }

    // Grabs the game's window until the condition holds; the last grab stays
    // in `grab`. The waits are ceilings for a machine loaded with other tests
    // under the sanitizers, where the engine's start alone can take half a
    // minute; on an idle machine the whole run takes about twenty seconds.
    bool WaitFor(XGrab& grab, const std::function<bool(const XGrab&)>& condition, std::chrono::seconds limit)
    {
        return desktop_.WaitForGrab(
            window_, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); },
            grab, condition, limit, engineProcess_);
    }

    std::vector<std::uint8_t> ReadSound() const
    {
        std::ifstream in(desktop_.Folder() / "sound.raw", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A left click at the centre of a button, through the server as a player's
    // would come. Each step waits until the button shows it (the cursor over
    // it, then pressed), so every edge reaches a frame of its own however slow
    // the frames are.
    void Click(const SBox& button)
    {
        const auto look = [&button](const XGrab& grab) {
            std::int64_t sum = 0;
            for (int y = button.y; y < button.y + button.height; ++y) {
                for (int x = button.x; x < button.x + button.width; ++x) {
                    const XPixel pixel = grab.At(x, y);
                    sum += pixel.red * 3 + pixel.green * 5 + pixel.blue * 7;
                }
            }
            return sum;
        };
        XGrab grab;
        ASSERT_TRUE(desktop_.Grab(window_, grab));
        const std::int64_t resting = look(grab);
        ASSERT_TRUE(desktop_.MovePointer(window_, button.x + button.width / 2, button.y + button.height / 2));
        EXPECT_TRUE(WaitFor(
            grab, [&](const XGrab& g) { return look(g) != resting; }, std::chrono::seconds(20)))
            << "the button at " << button.x << ", " << button.y << " does not show the cursor over it";
        const std::int64_t hovered = look(grab);
        desktop_.Button(1, true);
        EXPECT_TRUE(WaitFor(
            grab, [&](const XGrab& g) { return look(g) != hovered; }, std::chrono::seconds(20)))
            << "the button at " << button.x << ", " << button.y << " does not show it is pressed";
        desktop_.Button(1, false);
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    int engineProcess_ = 0;
    XWindow window_ = 0;
};

TEST_F(TitleSample, FadesInPlaysMusicStartsTheSecondPictureAndQuitsWithZero)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    ASSERT_NO_FATAL_FAILURE(StartGame());

    // After the cross-fade from black: the picture, the name's text and both buttons.
    XGrab grab;
    const bool titleShown = WaitFor(
        grab, [](const XGrab& g) { return ShowsPicture(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240));
    ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << EngineErrors();
    ASSERT_TRUE(titleShown) << "the title picture never showed at the open places: "
                            << DescribeOpenPlaces(grab);
    // The cross-fade blends whole frames: the parts have come in with the picture.
    int bright = 0;
    const SBox& name = titlesample::kNameBox;
    for (int y = name.y; y < name.y + name.height; ++y) {
        for (int x = name.x; x < name.x + name.width; ++x) {
            const XPixel pixel = grab.At(x, y);
            bright += pixel.red > 200 && pixel.green > 200 && pixel.blue > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 1500) << "the game's name is white text inside its box";
    for (const SBox& button : {titlesample::kStartButton, titlesample::kQuitButton}) {
        const int area = button.width * button.height;
        EXPECT_GT(CountCovered(grab, button, titlesample::kTitlePicture), area * 9 / 10)
            << "a button covers its box at " << button.x << ", " << button.y;
        // Just outside the box the picture shows again.
        const SBox around[] = {{button.x - 8, button.y, 4, button.height},
                               {button.x + button.width + 4, button.y, 4, button.height},
                               {button.x, button.y - 8, button.width, 4},
                               {button.x, button.y + button.height + 4, button.width, 4}};
        for (const SBox& side : around) {
            EXPECT_EQ(CountCovered(grab, side, titlesample::kTitlePicture), 0)
                << "the button at " << button.x << ", " << button.y << " is 200 x 48";
        }
    }

    // "Start" brings the second picture, with the buttons still there.
    const SBox& start = titlesample::kStartButton;
    ASSERT_NO_FATAL_FAILURE(Click(start));
    EXPECT_TRUE(WaitFor(
        grab, [](const XGrab& g) { return ShowsPicture(g, titlesample::kNextPicture); },
        std::chrono::seconds(60)))
        << "the second picture never showed after a click on \"Start\": " << DescribeOpenPlaces(grab);
    const SBox& quit = titlesample::kQuitButton;
    EXPECT_GT(CountCovered(grab, quit, titlesample::kNextPicture), quit.width * quit.height * 9 / 10);

    // The music is four seconds long: the game stays until the device has mixed
    // six seconds after the music's first sound, to hear whether it loops.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    std::size_t first = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first = FirstLoudByte(ReadSound());
    } while ((first == 0 || FileSize(desktop_.Folder() / "sound.raw") < first + 6 * kBytesPerSecond) &&
             Clock::now() < end && desktop_.Running(engineProcess_));

    // "Quit" ends the game with 0.
    ASSERT_NO_FATAL_FAILURE(Click(quit));
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(engineProcess_, exitCode)) << "the game did not end";
    EXPECT_EQ(exitCode, 0) << EngineErrors();

    // The music went through the mixer: the disk driver's file holds sound,
    // and still does a second past the music's first four seconds.
    const std::vector<std::uint8_t> sound = ReadSound();
    first = FirstLoudByte(sound);
    ASSERT_NE(first, 0u) << "the disk audio file is silent";
    ASSERT_GE(sound.size(), first + 6 * kBytesPerSecond) << "the audio device wrote less than six seconds";
    EXPECT_GT(LoudShare(sound, first, first + 4 * kBytesPerSecond), 0.2);
    EXPECT_GT(LoudShare(sound, first + 5 * kBytesPerSecond, first + 6 * kBytesPerSecond), 0.2)
        << "the music did not loop";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number (from 1) of the line after the one that is `marker`; 0 when none is.
int LineAfter(const std::string& text, const std::string& marker)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line == marker) {
            return number + 1;
        }
    }
    return 0;
}

// The lines of the form "stopped at FILE:LINE" in dpclient's output, in order.
std::vector<std::pair<std::string, int>> Stops(const std::string& output)
{
    std::vector<std::pair<std::string, int>> stops;
    const std::regex stop("stopped at ([^:\n]*):([0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), stop); it != std::sregex_iterator();
         ++it) {
        stops.emplace_back((*it)[1].str(), std::stoi((*it)[2].str()));
    }
    return stops;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size() || (length == 2 && byte < 0xC2)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
        if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) ||
            (byte == 0xF0 && second < 0x90) || byte > 0xF4 || (byte == 0xF4 && second >= 0x90)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The title sample under the script debugger, as a developer debugs the game
// the build assembles: its program (the generated block and title.qasm, both
// pulled in by ".include") assembled again with its debug information beside a
// copy of the built media, which starts the engine in development mode; the
// built dpclient talks to it on the engine's private link.
class TitleSampleDebugger : public TitleSample {
protected:
    void MakeDebugGame()
    {
        const fs::path built = game_;
        game_ = desktop_.Folder() / "game";
        fs::create_directories(game_);
        for (const char* name : {"codeCG.qpa", "codeSound.qpa", "VeyraStart.ini"}) {
            fs::copy_file(built / name, game_ / name);
        }
        const std::string binaries = VEYRA_TEST_BINARY_DIR;
        const fs::path program = fs::path(binaries) / "samples" / "title-media" / "title_program.qasm";
        ASSERT_TRUE(fs::exists(program)) << "the build writes the sample's program of includes";
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(platform::RunProgramCaptured(
            {binaries + "/bin/qcfasm", "-g", "-o", (game_ / "code.qcf").string(), program.string()}, output,
            exitCode));
        ASSERT_EQ(exitCode, 0) << output;
        ASSERT_TRUE(fs::exists(game_ / "code.DebugA"));
        source_ = ReadText(testsupport::SourcePath("samples/title/title.qasm"));
        ASSERT_FALSE(source_.empty());
    }

    // Runs dpclient with the commands given, one a line, as its script, until
    // it ends; what it printed.
    std::string Debug(const std::string& name, const std::vector<std::string>& commands)
    {
        const fs::path script = desktop_.Folder() / (name + ".txt");
        {
            std::ofstream out(script);
            for (const std::string& command : commands) {
                out << command << "\n";
            }
        }
        // The game's own link, named from its boot name "VeyraTitleSample".
        const fs::path socket = desktop_.Folder() / "runtime" / "veyrarun" / "debug-VeyraTitleSample.sock";
        EXPECT_TRUE(fs::exists(socket)) << "a game in development mode opens its link";
        testsupport::XProgram client;
        client.args = {std::string(VEYRA_TEST_BINARY_DIR) + "/bin/dpclient", socket.string(),
                       script.string()};
        client.output = desktop_.Folder() / (name + "-output.txt");
        client.errors = desktop_.Folder() / (name + "-errors.txt");
        const int tool = desktop_.Launch(client);
        EXPECT_NE(tool, 0);
        int exitCode = -1;
        EXPECT_TRUE(desktop_.WaitExit(tool, exitCode)) << name << " did not end: " << ReadText(client.output);
        EXPECT_EQ(exitCode, 0) << ReadText(client.errors);
        return ReadText(client.output);
    }

    std::string source_;
};

TEST_F(TitleSampleDebugger, StopsStepsAndListsPagesInTheIncludedFileAndLetsTheGameGoWhenTheToolEnds)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    ASSERT_NO_FATAL_FAILURE(MakeDebugGame());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    XGrab grab;
    const bool titleShown = WaitFor(
        grab, [](const XGrab& g) { return ShowsPicture(g, titlesample::kTitlePicture); },
        std::chrono::seconds(240));
    ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << EngineErrors();
    ASSERT_TRUE(titleShown) << "the title picture never showed: " << DescribeOpenPlaces(grab);

    // Every frame calls PartsFrame from ShowFrame; a step from the call goes into it.
    const int call = LineAfter(source_, ".function void ShowFrame()");
    const int called = LineAfter(source_, ".function void PartsFrame()");
    ASSERT_NE(call, 0);
    ASSERT_NE(called, 0);
    const int lines = static_cast<int>(std::count(source_.begin(), source_.end(), '\n'));

    // The tool ends while the game is held at the breakpoint: its script runs out.
    const std::string first = Debug(
        "first", {"pause", "step", "break title.qasm " + std::to_string(call), "continue", "step", "pages"});
    EXPECT_EQ(first.find("outside the source"), std::string::npos) << first;
    const std::vector<std::pair<std::string, int>> stops = Stops(first);
    ASSERT_EQ(stops.size(), 4u) << first;
    for (const auto& [file, line] : stops) {
        EXPECT_EQ(file, "title.qasm") << first;
        EXPECT_GE(line, 1) << first;
        EXPECT_LE(line, lines) << first;
    }
    // The paused line is one with code, and the step moves on from it.
    EXPECT_NE(stops[1].second, stops[0].second) << first;
    EXPECT_EQ(stops[2].second, call) << first;
    EXPECT_EQ(stops[3].second, called) << first;
    // The page list in UTF-8: the global page's name is Japanese.
    EXPECT_TRUE(IsUtf8(first)) << first;
    const std::string globalPage =
        "\xE3\x82\xB0\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xAB"
        "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8";
    EXPECT_NE(first.find(" " + globalPage + " ref "), std::string::npos) << first;

    // The game runs on: "Start" brings the second picture.
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kStartButton));
    EXPECT_TRUE(WaitFor(
        grab, [](const XGrab& g) { return ShowsPicture(g, titlesample::kNextPicture); },
        std::chrono::seconds(60)))
        << "the game stayed held after the tool ended: " << DescribeOpenPlaces(grab) << EngineErrors();

    // A new link finds it running, stops it and lets it go again; without the
    // breakpoint, the continue is ended by the "pause" read while it waits.
    const std::string second =
        Debug("second", {"pause", "delete title.qasm " + std::to_string(call), "continue", "pause", "close"});
    EXPECT_EQ(Stops(second).size(), 2u) << second;
    EXPECT_NE(second.find("breakpoint at title.qasm:" + std::to_string(call) + " removed"), std::string::npos)
        << second;
    ASSERT_NO_FATAL_FAILURE(Click(titlesample::kQuitButton));
    int exitCode = -1;
    ASSERT_TRUE(desktop_.WaitExit(engineProcess_, exitCode)) << "the game did not end";
    EXPECT_EQ(exitCode, 0) << EngineErrors();
}

}  // namespace
