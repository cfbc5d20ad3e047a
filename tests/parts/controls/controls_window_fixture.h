// GUI controls of the main scene under the real main window: host events go
// through the window's event translator and pump to the input engine, which
// the parts engine's input controller polls at every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "controls_fixture.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/input_engine.h"
#include "mainsystem/main_window.h"
#include "mainsystem/parts_input_source.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/input_controller.h"
#include "platform/window.h"
#include "support/window_main_system.h"
#include "vm/main_system_interfaces.h"

namespace partsengine {

class ControlsInWindowTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        StartTextSurfaces();
        SetGUIEngine(std::move(engine));
        std::uint8_t cleared[256] = {};
        platform::SetKeyboardState(cleared);
        window_ = new mainwindow::CMainWindow(0);
        ASSERT_TRUE(window_->Create(&system_));
        system_.window = window_;
        mainsystem::SetInterfaceProvider(&system_);
        ASSERT_TRUE(ozrel::CreateInputEngine());
        mainwindow::InstallPartsInput();
        SetPartsDisplayScale(1.0f);
        PumpAll();
    }
    void TearDown() override
    {
        SetGUIEngine(nullptr);
        SetPartsInput(nullptr);
        ozrel::ReleaseInputEngine();
        mainsystem::SetInterfaceProvider(nullptr);
        system_.window = nullptr;
        if (window_ != nullptr) {
            window_->Release();
        }
        std::uint8_t cleared[256] = {};
        platform::SetKeyboardState(cleared);
        ControlsTest::TearDown();
    }
    void PumpAll()
    {
        for (int i = 0; i < 100 && window_->PumpMessages(); ++i) {
            platform::Message message;
            if (!Host().PeekMessage(message)) {
                return;
            }
            Host().PostMessage(message.message, message.wParam, message.lParam);
        }
    }
    // One frame of the game: the window's pump, then the parts update with
    // `elapsed` milliseconds, the only clock the parts' input knows.
    void Frame(int32_t elapsed = 16)
    {
        PumpAll();
        GetGUIEngine()->Update(elapsed, elapsed, false, 1.0f, 1.0f);
        // The program takes the wheel's notches once a frame.
        if (ozrel::CInputEngine* input = ozrel::GetInputEngine();
            input != nullptr && input->mouseWheel != nullptr) {
            input->mouseWheel->Clear();
        }
    }
    // The main scene's top layer takes the input.
    void StartInput() { GetGUIEngine()->MainScene().Stack().GetActiveOrTop().GetInput()->Start(); }
    CGUIComponent& ScenePart(int32_t number) { return *GetGUIEngine()->MainScene().GetComponent(number); }
    platform::Window& Host() { return window_->GetPlatformWindow(); }

    testsupport::CWindowMainSystem system_;
    mainwindow::CMainWindow* window_ = nullptr;
};

}  // namespace partsengine
