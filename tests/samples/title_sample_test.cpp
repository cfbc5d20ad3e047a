// The built title sample as a player meets it: the engine program on an X
// server of the test's own, with SDL's x11 video driver and its "disk" audio
// driver. The window is grabbed through X, clicks are the server's own pointer
// events (XTest), and the mixed sound lands in a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/process_spawn.h"
#include "platform/program_terminal.h"
#include "support/gpu_required.h"
#include "title_media.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using titlesample::SBox;
using titlesample::SPictureColours;
using titlesample::SRGB;
using Clock = std::chrono::steady_clock;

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

// A grab of the game's window, 800 x 600 view pixels.
struct SGrab {
    std::vector<SRGB> pixels;
    SRGB At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * titlesample::kWidth + x]; }
};

bool Near(SRGB a, SRGB b, int tolerance)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// Places of the picture that no part covers.
constexpr int kOpenPlaces[][2] = {{12, 12},   {787, 12}, {400, 60}, {40, 300},
                                  {760, 420}, {12, 587}, {787, 587}};

bool ShowsPicture(const SGrab& grab, const SPictureColours& colours)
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
std::string DescribeOpenPlaces(const SGrab& grab)
{
    if (grab.pixels.empty()) {
        return "no grab";
    }
    std::string text;
    for (const auto& place : kOpenPlaces) {
        const SRGB pixel = grab.At(place[0], place[1]);
        text += "(" + std::to_string(place[0]) + "," + std::to_string(place[1]) +
                ")=" + std::to_string(pixel.red) + "/" + std::to_string(pixel.green) + "/" +
                std::to_string(pixel.blue) + " ";
    }
    return text;
}

// Pixels of the box that are not the picture behind it.
int CountCovered(const SGrab& grab, const SBox& box, const SPictureColours& colours)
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
        home_ = std::filesystem::temp_directory_path() /
                ("veyra-title-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        oldCurrent_ = std::filesystem::current_path();
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }

    void TearDown() override
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        if (engineProcess_ > 0) {
            platform::StopProgram(engineProcess_);
        }
        if (xserver_ > 0) {
            platform::StopProgram(xserver_);
        }
        std::filesystem::current_path(oldCurrent_);
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // A display no one uses, served by Xvfb; empty when none could be started.
    std::string StartXServer()
    {
        if (platform::FindProgram("Xvfb").empty()) {
            return {};
        }
        const int first = 100 + static_cast<int>(std::random_device{}() % 400);
        for (int display = first; display < first + 50; ++display) {
            const std::string number = std::to_string(display);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                std::filesystem::exists("/tmp/.X" + number + "-lock")) {
                continue;
            }
            if (!platform::StartProgram(
                    {"Xvfb", ":" + number, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, &xserver_)) {
                return {};
            }
            for (int i = 0; i < 200; ++i) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + number)) {
                    return ":" + number;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            platform::StopProgram(xserver_);
            xserver_ = 0;
        }
        return {};
    }

    // Starts the engine in the game's folder with the user's folders moved aside.
    void StartGame(const std::string& display)
    {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (home_ / "sound.raw").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home_ / "documents").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
        // On X the host's input-method support opens a D-Bus connection whose
        // library keeps allocations to the end; they are the system's, not ours.
        const std::filesystem::path suppressions = home_ / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        std::filesystem::current_path(game_);
        // The waits below are ceilings for a machine loaded with other tests under
        // the sanitizers, where the engine's start alone can take half a minute;
        // on an idle machine the whole run takes about twenty seconds.
        ASSERT_TRUE(platform::StartProgram({"timeout", "170", engine_}, &engineProcess_));
        display_ = XOpenDisplay(display.c_str());
        ASSERT_NE(display_, nullptr);
    }

    // The game's window: the shown top-level window of the view's size.
    bool FindWindow()
    {
        Window root = DefaultRootWindow(display_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) {
            return false;
        }
        for (unsigned int i = 0; i < count && window_ == 0; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && attributes.width == titlesample::kWidth &&
                attributes.height == titlesample::kHeight) {
                window_ = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return window_ != 0;
    }

    bool Grab(SGrab& grab)
    {
        XImage* image =
            XGetImage(display_, window_, 0, 0, titlesample::kWidth, titlesample::kHeight, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        struct SChannel {
            unsigned long mask;
            int shift = 0;
            explicit SChannel(unsigned long m) : mask(m)
            {
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    ++shift;
                }
            }
            std::uint8_t Of(unsigned long pixel) const
            {
                return static_cast<std::uint8_t>(((pixel >> shift) & mask) * 255 / (mask != 0 ? mask : 1));
            }
        };
        const SChannel red(image->red_mask);
        const SChannel green(image->green_mask);
        const SChannel blue(image->blue_mask);
        grab.pixels.resize(static_cast<std::size_t>(titlesample::kWidth) * titlesample::kHeight);
        for (int y = 0; y < titlesample::kHeight; ++y) {
            for (int x = 0; x < titlesample::kWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                grab.pixels[static_cast<std::size_t>(y) * titlesample::kWidth + x] = {
                    red.Of(pixel), green.Of(pixel), blue.Of(pixel)};
            }
        }
        XDestroyImage(image);
        return true;
    }

    // Grabs until the condition holds or the time is up; the last grab stays in `grab`.
    bool WaitFor(SGrab& grab, const std::function<bool(const SGrab&)>& condition, std::chrono::seconds limit)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (window_ == 0) {
                FindWindow();
            }
            if (window_ != 0 && Grab(grab) && condition(grab)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    std::vector<std::uint8_t> ReadSound() const
    {
        std::ifstream in(home_ / "sound.raw", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A left click at the centre of a button, through the server as a player's
    // would come. Each step waits until the button shows it (the cursor over
    // it, then pressed), so every edge reaches a frame of its own however slow
    // the frames are.
    void Click(const SBox& button)
    {
        const auto look = [&button](const SGrab& grab) {
            std::int64_t sum = 0;
            for (int y = button.y; y < button.y + button.height; ++y) {
                for (int x = button.x; x < button.x + button.width; ++x) {
                    const SRGB pixel = grab.At(x, y);
                    sum += pixel.red * 3 + pixel.green * 5 + pixel.blue * 7;
                }
            }
            return sum;
        };
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        ASSERT_TRUE(XTranslateCoordinates(display_, window_, DefaultRootWindow(display_),
                                          button.x + button.width / 2, button.y + button.height / 2, &rootX,
                                          &rootY, &child));
        SGrab grab;
        ASSERT_TRUE(Grab(grab));
        const std::int64_t resting = look(grab);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
        EXPECT_TRUE(WaitFor(
            grab, [&](const SGrab& g) { return look(g) != resting; }, std::chrono::seconds(20)))
            << "the button at " << button.x << ", " << button.y << " does not show the cursor over it";
        const std::int64_t hovered = look(grab);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        EXPECT_TRUE(WaitFor(
            grab, [&](const SGrab& g) { return look(g) != hovered; }, std::chrono::seconds(20)))
            << "the button at " << button.x << ", " << button.y << " does not show it is pressed";
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    static constexpr const char* kVariables[] = {"DISPLAY",           "SDL_VIDEODRIVER",   "SDL_AUDIODRIVER",
                                                 "SDL_DISKAUDIOFILE", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME",
                                                 "XDG_CONFIG_HOME",   "XDG_RUNTIME_DIR",   "LSAN_OPTIONS"};

    std::string engine_;
    std::filesystem::path game_;
    std::filesystem::path home_;
    std::filesystem::path oldCurrent_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    int xserver_ = 0;
    int engineProcess_ = 0;
    Display* display_ = nullptr;
    Window window_ = 0;
};

TEST_F(TitleSample, FadesInPlaysMusicStartsTheSecondPictureAndQuitsWithZero)
{
    const std::string display = StartXServer();
    if (display.empty()) {
        if (testsupport::GpuRequired()) {
            FAIL() << "Xvfb (installed by tools/bootstrap) cannot be started, although VEYRA_REQUIRE_GPU=1";
        }
        GTEST_SKIP() << "Xvfb cannot be started here";
    }
    ASSERT_NO_FATAL_FAILURE(StartGame(display));

    // After the cross-fade from black: the picture, the name's text and both buttons.
    SGrab grab;
    const bool titleShown = WaitFor(
        grab, [](const SGrab& g) { return ShowsPicture(g, titlesample::kTitlePicture); },
        std::chrono::seconds(90));
    ASSERT_NE(window_, 0u) << "no window of 800 x 600 came up";
    ASSERT_TRUE(titleShown) << "the title picture never showed at the open places: "
                            << DescribeOpenPlaces(grab);
    // The cross-fade blends whole frames: the parts have come in with the picture.
    int bright = 0;
    const SBox& name = titlesample::kNameBox;
    for (int y = name.y; y < name.y + name.height; ++y) {
        for (int x = name.x; x < name.x + name.width; ++x) {
            const SRGB pixel = grab.At(x, y);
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
        grab, [](const SGrab& g) { return ShowsPicture(g, titlesample::kNextPicture); },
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
    } while ((first == 0 || FileSize(home_ / "sound.raw") < first + 6 * kBytesPerSecond) &&
             Clock::now() < end);

    // "Quit" ends the game with 0.
    ASSERT_NO_FATAL_FAILURE(Click(quit));
    int exitCode = -1;
    ASSERT_TRUE(platform::WaitProgram(engineProcess_, exitCode));
    engineProcess_ = 0;
    EXPECT_EQ(exitCode, 0) << "124 means the game did not end before the timeout";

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

}  // namespace
