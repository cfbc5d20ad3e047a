// A graph engine over the recording device, with shader text for every id so the shader sets always bind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "platform/gpu/recording_device.h"

namespace enginetest {

class AnyShaderSource final : public graphengined3d11::IShaderSource {
public:
    bool Load(int set, int id, std::string& text) override
    {
        // Set and id both go into the text, so no two pairs share one: set 2, id 5 gives "shader 2
        // 5".
        text = "shader " + std::to_string(set) + " " + std::to_string(id);
        return true;
    }
};

class Option final : public IDXOption {
public:
    explicit Option(int value = 0) : value(value) {}
    bool Set(int kind, int v) override
    {
        // Kind 0 is the one kind held; another kind answers false and leaves the value as it was.
        if (kind != 0) {
            return false;
        }
        value = v;
        return true;
    }
    bool Get(int kind, int* v) override
    {
        if (kind != 0) {
            return false;
        }
        *v = value;
        return true;
    }
    int value;
};

// Counts calls and answers as told.
class Plugin final : public common::NotifyRefCounter<IGraphPlugin> {
public:
    bool Prepare() override
    {
        log.push_back("prepare");
        return prepareAnswer;
    }
    bool Draw() override
    {
        log.push_back("draw");
        return drawAnswer;
    }
    bool End() override
    {
        log.push_back("end");
        // With an engine set, the plugin takes itself out from inside its own End and passes on
        // RemovePlugin's answer.
        return engine != nullptr ? engine->RemovePlugin(this) : true;
    }
    bool WantsFrame() override { return wants; }
    void ResetDeviceObjects() override
    {
        // Logged before the callback runs, so whatever onReset adds to the log follows "reset".
        log.push_back("reset");
        if (onReset) {
            onReset();
        }
    }
    void OnCountChanged(int32_t) override {}

    IGraphEngine* engine = nullptr;
    std::function<void()> onReset;
    bool prepareAnswer = true;
    bool drawAnswer = true;
    bool wants = true;
    std::vector<std::string> log;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { MakeEngine(0); }
    void TearDown() override
    {
        if (engine_ != nullptr) {
            engine_->Release();
        }
    }

    // Replaces the current engine, so pointers to the old one must not be kept. With initialise
    // false the test calls Initialize itself. A failed ASSERT_TRUE leaves only this function, not
    // the test that called it.
    void MakeEngine(int antialias, bool initialise = true)
    {
        if (engine_ != nullptr) {
            engine_->Release();
        }
        // Set before construction, because the engine is handed the address of this same option_
        // each time.
        option_.value = antialias;
        graphengined3d11::EngineServices services{factory_, std::make_shared<AnyShaderSource>()};
        engine_ = new graphengined3d11::CGraphEngine(common::CSize(640, 480), common::CSize(800, 600), 1, 0,
                                                     &option_, false, services);
        if (initialise) {
            ASSERT_TRUE(engine_->Initialize());
        }
    }

    // Looked up at each call through script->current, which must not be null.
    platform::gpu::RecordingDevice& Device() { return *factory_->script->current; }
    std::vector<std::string>& Log() { return *factory_->log; }
    int Count(const std::string& prefix)
    {
        return static_cast<int>(std::count_if(Log().begin(), Log().end(), [&](const std::string& line) {
            // Matches the start of a line: "draw" counts both "draw 3" and "drawn", and an empty
            // prefix counts every line. MakeEngine keeps factory_ and does not clear its log
            // itself.
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    std::shared_ptr<platform::gpu::RecordingDeviceFactory> factory_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
};

}  // namespace enginetest
