// A picture packed into the picture archive, loaded by the CG manager and shown as a sprite through the
// real window, main view, graph engine and sprite engine; the frame is read back and checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/debug_output.h"
#include "base/file.h"
#include "data/qpa_file.h"
#include "graphics/software_surface.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/surface_factory.h"
#include "images/cg_manager.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "mainsystem/main_view.h"
#include "mainsystem/main_window.h"
#include "mainsystem/sprite_engine_link.h"
#include "platform/process_spawn.h"
#include "platform/program_terminal.h"
#include "qpapack/archive_writer.h"
#include "support/gpu_required.h"
#include "vm/main_system_interfaces.h"

namespace {

using Colour = std::array<uint8_t, 3>;
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
// The picture is drawn at its own size, so it covers columns 100 to 227 and rows 50 to 177 of the
// view. That leaves background on all four sides for the probes just outside its edges.
constexpr int kLeft = 100;
constexpr int kTop = 50;
constexpr int kSide = 128;
constexpr Colour kRed = {255, 0, 0};
constexpr Colour kGreen = {0, 255, 0};
constexpr Colour kBlue = {0, 0, 255};
constexpr Colour kWhite = {255, 255, 255};
constexpr Colour kBlack = {0, 0, 0};

class Settings final : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 0; }
    const char* GetGameName() override { return "sprites"; }
    const char* GetRegName() override { return ""; }
    const char* GetCodeName() override { return "code.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return "SaveData"; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return kViewWidth; }
    int GetViewHeight() override { return kViewHeight; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

// GetSaveRoot returns a pointer into root, so the text has to stay unchanged while a caller holds
// the pointer. SetUp assigns it once, before the interface provider is installed.
class Paths final : public IRynxPath {
public:
    const char* GetBaseFolder() override { return ""; }
    const char* GetGameFolder() override { return ""; }
    const char* GetSaveRoot() override { return root.c_str(); }
    std::string root;
};

// Real time, from the same source the test uses to measure how long its 60 frames took.
class EngineClock final : public ITimer {
public:
    uint32_t GetTime() override { return thread::GetMilliseconds(); }
};

class MainSystem final : public IMainSystem {
public:
    // The window is asked first and may answer for itself; what it doesn't know falls through to
    // the objects held here. Each answer is cast to the exact interface before it becomes a void
    // pointer, because the receiver casts it straight back and no base adjustment can happen after
    // that.
    void* GetInterface(const common::InterfaceId& id) override
    {
        if (window != nullptr) {
            if (void* answer = window->GetInterface(id)) {
                return answer;
            }
        }
        if (id == IID_IMainWindow) {
            return static_cast<IMainWindow*>(window);
        }
        if (id == IID_IRyn0Ini2 || id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini2*>(&settings);
        }
        if (id == IID_IRynxPath) {
            return static_cast<IRynxPath*>(&paths);
        }
        if (id == IID_ITimer) {
            return static_cast<ITimer*>(&clock);
        }
        return nullptr;
    }
    const char* GetVersionString() override { return "1.00"; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    Settings settings;
    Paths paths;
    EngineClock clock;
    // Null until a test makes its window, and null again after TearDown releases it. GetInterface
    // tests it for that reason.
    mainwindow::CMainWindow* window = nullptr;
};

// 128 x 128 in four opaque quadrants: red, green above blue, white.
common::CInterfacePtr<surfacefactory::CSurface> Quadrants()
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    EXPECT_TRUE(surface->Create(kSide, kSide, surfacefactory::SurfaceKind::ColourAndAlpha));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool right = x >= kSide / 2;
            const bool bottom = y >= kSide / 2;
            // With a side of 128 the halves meet at 64: (63, 63) is red, (64, 63) green, (63, 64)
            // blue and (64, 64) white.
            const Colour c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
            uint8_t* p = surface->GetPixelAddress(x, y);
            std::copy(c.begin(), c.end(), p);
            p[3] = 255;
        }
    }
    return surface;
}

class SpriteEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base folder is shared by the whole process, so the old value is kept for TearDown to
        // put back.
        oldBase_ = filesystem::GetBaseFolder();
        // Two random numbers in the name keep runs at the same time apart, among them the child
        // process that the X server test starts while this directory still exists.
        host_ = std::filesystem::temp_directory_path() /
                ("veyra_sprites_" + std::to_string(std::random_device{}()) + "_" +
                 std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_);
        std::string engine = host_.string();
        // The engine is given its paths with backslashes, so "/tmp/x" becomes "\tmp\x". host_
        // keeps the native form for the standard library calls.
        std::replace(engine.begin(), engine.end(), '/', '\\');
        filesystem::SetBaseFolder(engine);
        system_.paths.root = engine + "\\Save";
        // The surface factory, the graph and the decoder are created in this order and released in
        // the reverse order by TearDown.
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        // The lambda holds a bare pointer to this fixture, so TearDown has to remove the provider
        // before the fixture is destroyed.
        common::SetInterfaceProvider(
            [this](const common::InterfaceId& id) { return system_.GetInterface(id); });
        setenv("VEYRA_OBJECT_NAMESPACE", ("sprites-" + std::to_string(std::random_device{}())).c_str(), 1);
    }

    // Tears down from the users to what they use: the sprite engine, then the window with its
    // graph engine, then the CG manager, and the factories last. The provider stays installed
    // until the first three are gone, so interface requests made while they shut down still find
    // an answer.
    void TearDown() override
    {
        vosket::ReleaseSpriteEngine();
        // A test that skips or fails early has no window to release.
        if (system_.window != nullptr) {
            system_.window->EndGraphEngine();
            system_.window->Release();
            // Cleared at once, because GetInterface would otherwise go through a pointer whose
            // reference has been given up.
            system_.window = nullptr;
        }
        manager_.reset();
        common::SetInterfaceProvider({});
        decodecg::ReleaseDecodeCG();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        filesystem::SetBaseFolder(oldBase_);
        unsetenv("VEYRA_OBJECT_NAMESPACE");
        std::error_code ignored;
        // The overload with an error code doesn't throw, so a directory that can't be removed
        // doesn't fail the test.
        std::filesystem::remove_all(host_, ignored);
    }

    // "codeCG.qpa" holding the quadrants as "Test\Quad.qnt", read through the CG manager.
    common::CInterfacePtr<ISurface> LoadArchivedPicture()
    {
        common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
        common::CInterfacePtr<IMemory> qnt(encoder->Encode(Quadrants().Get()));
        EXPECT_TRUE(qnt);
        // EXPECT_TRUE records the failure but carries on, and the ASSERT macros can't be used in a
        // function that returns a value. The empty pointer returned here ends the test at the
        // caller's ASSERT_TRUE(picture).
        if (!qnt) {
            return {};
        }
        qpapack::CArchiveWriter writer;
        writer.Add("Test\\Quad.qnt", std::vector<uint8_t>(qnt->GetData(), qnt->GetData() + qnt->GetSize()));
        std::vector<uint8_t> image;
        EXPECT_TRUE(writer.Build(image));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Load opens the same file.
        std::ofstream(host_ / "codeCG.qpa", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        common::CInterfacePtr<qpafactory::CQPAFile> archive(new qpafactory::CQPAFile);
        EXPECT_TRUE(archive->Load("codeCG.qpa"));
        // Kept in the fixture rather than locally, so the manager outlives this call and is there
        // until TearDown resets it.
        manager_ = std::make_unique<cgmanager::CCGManager>();
        EXPECT_TRUE(manager_->Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false));
        // The entry was stored as "Test\Quad.qnt"; asking in lower case and without the extension
        // also covers the manager's name lookup.
        return manager_->LoadSurface("test\\quad");
    }

    std::filesystem::path host_;
    std::string oldBase_;
    MainSystem system_;
    std::unique_ptr<cgmanager::CCGManager> manager_;
};

// Reads the first three bytes in the order Quadrants wrote them and drops the alpha, which has to
// be checked separately.
Colour At(ISurface* surface, int x, int y)
{
    const uint8_t* p = surface->GetPixelAddress(x, y);
    return {p[0], p[1], p[2]};
}

TEST_F(SpriteEndToEnd, ShowsAnArchivedPictureOnTheCurrentDriver)
{
    const common::CInterfacePtr<ISurface> picture = LoadArchivedPicture();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->GetWidth(), kSide);

    auto* window = new mainwindow::CMainWindow(0);
    // Stored before Create, so requests that reach the main system while the window is being built
    // can already be passed to it. From here TearDown owns the release, even when an assertion
    // below returns early.
    system_.window = window;
    mainwindow::CMainView::SServices services;
    services.pacing = std::make_shared<mainsystem::CSpriteEnginePacing>();
    window->SetView(std::make_unique<mainwindow::CMainView>(services));
    ASSERT_TRUE(window->Create(&system_));

    ASSERT_TRUE(vosket::CreateSpriteEngine());
    mainsystem::CSpriteEngineHost host(
        window, [this](const common::InterfaceId& id) { return system_.GetInterface(id); });
    ASSERT_TRUE(vosket::InitSpriteEngine(&host));
    vosket::CSpriteEngine* engine = vosket::GetSpriteEngine();
    // Without a ready device there is nothing to read back. The X server test looks for a skip in
    // the child's output and counts it as a failure.
    VEYRA_NEED_GPU(engine->GraphEngine() != nullptr && engine->GraphEngine()->IsDeviceReady());

    auto sprite = std::make_shared<vosket::CSprite>();
    sprite->SetSurface(picture);
    common::CInterfacePtr<surfacefactory::CSurface> capture(new surfacefactory::CSurface);
    ASSERT_TRUE(capture->Create(kViewWidth, kViewHeight, surfacefactory::SurfaceKind::ColourAndAlpha));
    // Taken just before the first frame. At 60 frames a second the loop needs about 1000 ms, and
    // the bound of 900 ms leaves room for rounding while still failing if frames run unpaced. The
    // unsigned difference stays right if the millisecond counter wraps.
    const uint32_t start = thread::GetMilliseconds();
    for (int frame = 1; frame <= 60; ++frame) {
        // The list is emptied and filled again for each frame, so the engine holds the sprite once
        // however many frames have run.
        engine->ClearSprites();
        sprite->PlaceAt(kLeft, kTop, kSide, kSide, common::CSize(kViewWidth, kViewHeight));
        engine->AddSprite(sprite);
        ASSERT_TRUE(engine->Update()) << frame;
        ASSERT_TRUE(window->PresentFrame()) << frame;
        window->PumpMessages();
        // Captured in the middle of the run, when many frames have been built and presented, so
        // the picture checked below isn't just the result of a first frame.
        if (frame == 30) {
            ASSERT_TRUE(engine->CaptureScreen(capture.Get()));
        }
    }
    // The limiter holds 60 frames to about a second.
    EXPECT_GE(thread::GetMilliseconds() - start, 900u);

    ISurface* shot = capture.Get();
    struct Probe {
        int x, y;
        Colour colour;
    };
    // The last column and row inside the sprite and the first ones of its right and lower halves:
    // r = 227, b = 177, mx = 164 and my = 114.
    const int r = kLeft + kSide - 1;
    const int b = kTop + kSide - 1;
    const int mx = kLeft + kSide / 2;
    const int my = kTop + kSide / 2;
    // The points sit on both sides of each border, so a shift or a scaling error of a single pixel
    // changes at least one of them. For example (163, 113) must be red while (164, 50) is already
    // green.
    const Probe probes[] = {
        // Each quadrant's corners.
        {kLeft, kTop, kRed},
        {mx - 1, my - 1, kRed},
        {mx, kTop, kGreen},
        {r, my - 1, kGreen},
        {kLeft, my, kBlue},
        {mx - 1, b, kBlue},
        {mx, my, kWhite},
        {r, b, kWhite},
        // The cleared background just outside each edge, and far away.
        {kLeft - 1, kTop, kBlack},
        {kLeft, kTop - 1, kBlack},
        {r + 1, b, kBlack},
        {r, b + 1, kBlack},
        {0, 0, kBlack},
        {kViewWidth - 1, kViewHeight - 1, kBlack},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(At(shot, p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
    // At leaves out the alpha, so a background of opaque black would pass the probes above; this
    // line tells the two apart.
    EXPECT_EQ(shot->GetPixelAddress(0, 0)[3], 0) << "the background is transparent black";
    // Counted rather than expected pixel by pixel: 640 x 480 less 128 x 128 leaves 290816 pixels,
    // and a wrong background would otherwise print a message for each.
    int outside = 0;
    for (int y = 0; y < kViewHeight; ++y) {
        for (int x = 0; x < kViewWidth; ++x) {
            const bool inside = x >= kLeft && x <= r && y >= kTop && y <= b;
            if (!inside && At(shot, x, y) != kBlack) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0) << "pixels drawn outside the sprite";
}

// The same test in a child process on an X server of its own, with SDL's x11 driver.
TEST_F(SpriteEndToEnd, ShowsAnArchivedPictureOnAnXServer)
{
    // The marker is set below for the child. The filter given to the child already selects the
    // other test, so this is a second stop against processes starting one another.
    if (std::getenv("VEYRA_SPRITES_CHILD") != nullptr) {
        GTEST_SKIP() << "already the child";
    }
    if (platform::FindProgram("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    std::string display;
    int server = 0;
    // Starts at a random display from 100 to 499 and tries up to 50 numbers, which makes two runs
    // at once unlikely to pick the same one.
    const int first = 100 + static_cast<int>(std::random_device{}() % 400);
    for (int number = first; number < first + 50 && display.empty(); ++number) {
        const std::string name = std::to_string(number);
        // A socket or a lock file means the number is taken, perhaps by a server that has ended
        // without tidying up.
        if (std::filesystem::exists("/tmp/.X11-unix/X" + name) ||
            std::filesystem::exists("/tmp/.X" + name + "-lock")) {
            continue;
        }
        ASSERT_TRUE(platform::StartProgram(
            {"Xvfb", ":" + name, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, &server));
        // The server has started only once its socket appears. Up to 200 waits of 50 ms give it
        // about ten seconds.
        for (int i = 0; i < 200 && display.empty(); ++i) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + name)) {
                display = ":" + name;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (display.empty()) {
            // A server that showed no socket in time is stopped before the next number is tried,
            // so at most one is left running after the loop.
            platform::StopProgram(server);
            server = 0;
        }
    }
    if (display.empty()) {
        GTEST_SKIP() << "Xvfb cannot be started here";
    }
    // The host's input-method support keeps D-Bus allocations to the end; they are the system's.
    const std::filesystem::path suppressions = host_ / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string driver = oldDriver != nullptr ? oldDriver : "";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VEYRA_SPRITES_CHILD", "1", 1);
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
    std::string output;
    int exitCode = -1;
    // "timeout" ends a child that hangs after 120 seconds. The link is resolved here because
    // /proc/self/exe names whichever process opens it, which would no longer be this test program.
    const bool ran = platform::RunProgramCaptured(
        {"timeout", "120", std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=SpriteEndToEnd.ShowsAnArchivedPictureOnTheCurrentDriver"},
        output, exitCode);
    unsetenv("VEYRA_SPRITES_CHILD");
    unsetenv("LSAN_OPTIONS");
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    // Stopped before the assertions, since a failing ASSERT_TRUE returns at once and would leave
    // the server running.
    platform::StopProgram(server);
    ASSERT_TRUE(ran);
    EXPECT_EQ(exitCode, 0) << output;
    // An exit code of 0 isn't enough: googletest also returns it when the filter matches nothing
    // or the test skips. Exactly one passed test and no skip are required as well.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << "the X server gave no OpenGL context\n" << output;
}

}  // namespace
