// A sprite engine over the recording device: a host with a fixed view size, a clock the test moves and a
// sleep that moves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "graphics/software_surface.h"
#include "graphics/sprite_engine.h"
#include "vm/main_system_interfaces.h"

namespace spritetest {

// Time stands still unless a test or the fake sleep moves it, so timing results are the same on
// every run.
class FakeTimer final : public ITimer {
public:
    uint32_t GetTime() override { return now; }
    uint32_t now = 5000;
};

class FakeHost final : public vosket::ISpriteEngineHost {
public:
    bool IsWindowActive() override { return active; }
    int GetViewWidth() override { return width; }
    int GetViewHeight() override { return height; }
    IGraphEngine* GetGraphEngine() override
    {
        if (engine != nullptr) {
            // The caller receives a reference of its own and has to release it. The engine member
            // itself is a plain pointer that owns nothing, so the host must not be asked after the
            // engine is gone.
            engine->AddRef();
        }
        return engine;
    }
    IDXOption* GetDXOption() override { return option; }

    IGraphEngine* engine = nullptr;
    IDXOption* option = nullptr;
    bool active = true;
    int width = 640;
    int height = 480;
};

// A sprite that draws itself: it writes into the device log, so its place among the batches shows.
class FakeDrawPlugin final : public common::NotifyRefCounter<IDrawD3DPlugin> {
public:
    // The log is borrowed, so it has to outlive the plug-in. Both answers can be set to false to
    // play a failing build or draw.
    explicit FakeDrawPlugin(std::vector<std::string>* log) : log_(log) {}
    bool Build() override { return buildAnswer; }
    bool Draw() override
    {
        log_->push_back("plugin");
        return drawAnswer;
    }
    void OnCountChanged(int32_t) override {}

    bool buildAnswer = true;
    bool drawAnswer = true;

private:
    std::vector<std::string>* log_;
};

inline common::CInterfacePtr<ISurface> MakeSurface(
    int width, int height, uint8_t fill = 0x80,
    surfacefactory::SurfaceKind kind = surfacefactory::SurfaceKind::ColourAndAlpha)
{
    auto* surface = new surfacefactory::CSurface();
    // Takes hold of the surface before Create, so the early return on failure releases it.
    common::CInterfacePtr<ISurface> held(surface);
    if (!surface->Create(width, height, kind)) {
        return {};
    }
    for (int y = 0; y < height; ++y) {
        // The fill goes into all four bytes of a pixel, alpha included: the default 0x80 gives a
        // half-transparent grey.
        std::fill_n(surface->GetPixelAddress(0, y), width * 4, fill);
    }
    return held;
}

class SpriteEngineTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host.engine = engine_;
        // The sleep returns at once but moves the fake clock by the time asked for. The frame
        // limiter therefore sees its wait as done without any real delay, and sleeps records each
        // length for the tests to check.
        ASSERT_TRUE(sprites.Init(&host, &timer, [this](uint32_t ms) {
            sleeps.push_back(ms);
            timer.now += ms;
        }));
        ASSERT_NE(sprites.GraphEngine(), nullptr);
    }
    void TearDown() override
    {
        // Ended first, because the sprite engine still uses the graph engine that the base class
        // takes down.
        sprites.End();
        EngineTest::TearDown();
    }

    std::shared_ptr<vosket::CSprite> Sprite(const common::CInterfacePtr<ISurface>& surface, float x = 0.0f,
                                            float y = 0.0f)
    {
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->SetSurface(surface);
        // Uses the size the sprite took from its surface, so it is drawn unscaled. SetSurface has
        // to come first.
        sprite->PlaceAt(x, y, static_cast<float>(sprite->GetWidth()), static_cast<float>(sprite->GetHeight()),
                        common::CSize(host.width, host.height));
        return sprite;
    }

    // The present's drawing steps, as the main view runs them.
    bool Present()
    {
        // Stops at the first step that fails: if Prepare answers false, no scene is begun and
        // nothing is drawn.
        return engine_->Prepare() && engine_->BeginScene() && engine_->DrawPlugins() && engine_->EndScene();
    }

    // The draw calls, plug-in draws and clears of the log since the mark.
    std::vector<std::string> Drawn(size_t from)
    {
        std::vector<std::string> lines;
        for (size_t i = from; i < Log().size(); ++i) {
            const std::string& line = Log()[i];
            // rfind with position 0 matches only at the start of a line, so a line that merely
            // contains "Draw" further on is left out.
            if (line.rfind("Draw", 0) == 0 || line == "plugin" || line.rfind("ClearColour", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // One frame: build, then present; the lines it drew.
    std::vector<std::string> Frame()
    {
        // The mark is set before Update, so draws made while building count as well as those of
        // the present.
        const size_t mark = Log().size();
        EXPECT_TRUE(sprites.Update());
        EXPECT_TRUE(Present());
        std::vector<std::string> lines = Drawn(mark);
        // Clears are dropped so that a test can compare the draws alone; Drawn keeps them for
        // tests that need them.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.rfind("ClearColour", 0) == 0; }),
                    lines.end());
        return lines;
    }

    FakeTimer timer;
    FakeHost host;
    std::vector<uint32_t> sleeps;
    vosket::CSpriteEngine sprites;
};

}  // namespace spritetest
