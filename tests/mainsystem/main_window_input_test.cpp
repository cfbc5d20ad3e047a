// The main window's own path from host input to the input objects: typed text
// and composition through the pump, the joysticks under "UseJoypad", the
// cursor bound at ConnectInput.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mainsystem/ini_file.h"
#include "mainsystem/input_components.h"
#include "mainsystem/input_string.h"
#include "mainsystem/joystick.h"
#include "mainsystem/main_window.h"
#include "platform/joystick.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "support/window_main_system.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/save_folder_fixture.h"

namespace {

using namespace platform;

class MainWindowInputTest : public vmlibtest::SaveFolderTest {
protected:
    // Opens the window on the test's main system, whose ini settings must be in place by now, and
    // drains what the creation queued. The window is made with new but handed back through
    // Release, so nothing here deletes it.
    void Open()
    {
        window = new mainwindow::CMainWindow(0);
        ASSERT_TRUE(window->Create(&system));
        PumpAll();
    }
    void TearDown() override
    {
        if (window != nullptr) {
            window->Release();
        }
        // Runs after every test, though only the cursor test creates an input engine, and comes
        // after the window's own release.
        ozrel::ReleaseInputEngine();
        SaveFolderTest::TearDown();
    }
    void PumpAll()
    {
        // PumpMessages can return while a message still waits, so the loop goes on until a peek
        // finds nothing. Peeking takes the message off the queue, hence the repost; the bound of
        // 100 keeps a queue that refills itself from hanging the test.
        for (int i = 0; i < 100 && window->PumpMessages(); ++i) {
            Message message;
            if (!window->GetPlatformWindow().PeekMessage(message)) {
                return;
            }
            window->GetPlatformWindow().PostMessage(message.message, message.wParam, message.lParam);
        }
    }

    testsupport::CWindowMainSystem system;
    mainwindow::CMainWindow* window = nullptr;
};

TEST_F(MainWindowInputTest, TypedJapaneseAndTheCompositionReachTheTextInput)
{
    Open();
    auto* input = static_cast<IInputString*>(window->GetInterface(IID_IInputString));
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(synthetic::Text(window->GetPlatformWindow(), "a"));
    PumpAll();
    EXPECT_EQ(input->GetText(), "") << "text before BeginInput is dropped";
    input->BeginInput();
    input->OpenIME();
    ASSERT_TRUE(
        textinput::synthetic::Compose(window->GetWindowHandle(), reinterpret_cast<const char*>(u8"にほん")));
    PumpAll();
    EXPECT_TRUE(input->IsComposing());
    ASSERT_TRUE(synthetic::Text(window->GetPlatformWindow(), reinterpret_cast<const char*>(u8"日本")));
    PumpAll();
    EXPECT_FALSE(input->IsComposing());
    // The typed text is kept in Shift-JIS: 日 is 93 FA and 本 is 96 7B.
    EXPECT_EQ(input->GetText(), "\x93\xFA\x96\x7B");
}

TEST_F(MainWindowInputTest, WithUseJoypadOffTheWindowsJoystickSeesNoDevice)
{
    const int device = virtualjoystick::Attach(4, 32);
    ASSERT_GE(device, 0);
    for (const bool use : {false, true}) {
        system.ini.useJoypad = use;
        Open();
        auto* joystick = static_cast<IJoystick*>(window->GetInterface(IID_IJoystick));
        ASSERT_NE(joystick, nullptr);
        EXPECT_EQ(joystick->GetCount() > 0, use);
        // GetInterface hands out a counted reference to the joystick, which goes back before the
        // window does.
        joystick->Release();
        window->Release();
        // Null again, or TearDown would release the window a second time after the last round.
        window = nullptr;
    }
    virtualjoystick::Detach(device);
}

TEST_F(MainWindowInputTest, ConnectInputBindsTheInputEnginesCursor)
{
    ASSERT_TRUE(ozrel::CreateInputEngine());
    Open();
    auto* config = static_cast<IMouseCursorConfig*>(window->GetInterface(IID_IMouseCursorConfig));
    ASSERT_NE(config, nullptr);
    int value = -1;
    EXPECT_FALSE(config->Get(0, &value)) << "no cursor before ConnectInput";
    EXPECT_TRUE(window->ConnectInput());
    EXPECT_TRUE(config->Set(2, 1));
    ASSERT_TRUE(config->Get(2, &value));
    EXPECT_EQ(value, 1);
    window->PrepareRestart();
    // PrepareRestart writes the cursor settings out and lets the cursor go. Kind 2 was set to 1,
    // so the file equals the form serialised with the third flag true.
    EXPECT_EQ(HostBytes("MouseCursorSetting.sav"), ozrel::CMouseCursor::Serialise(false, false, true));
    EXPECT_FALSE(config->Get(2, &value)) << "the cursor is taken again after the restart";
}

}  // namespace
