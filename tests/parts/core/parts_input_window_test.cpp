// The parts engine's input through the real main window: host events pushed
// into the headless window, the window's pump, then the "PartsEngine"
// library's frame update (function 12) reading the cursor, buttons, wheel and
// activity, and the main scene's queue read as the program reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "mainsystem/component_supplier.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/input_components.h"
#include "mainsystem/main_window.h"
#include "mainsystem/parts_input_source.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/input_controller.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "platform/window.h"
#include "support/recording_parts_sprites.h"
#include "support/window_main_system.h"
#include "vm/main_system_interfaces.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vmlib/save_folder_fixture.h"

namespace {

using namespace platform;
using partsengine::CGUIComponent;
using V = partsengine::CGUIMessageVariable;
namespace typecode = ryn3vm::typecode;

// Builds the chain from window to parts engine anew for every test. Much of it hangs on pointers
// installed through free functions, so anything SetUp installs that way needs its counterpart in
// TearDown, or the next test starts with pointers to objects that are gone.
class PartsInputWindow : public vmlibtest::SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        // Key state is not held by the fixture, so it is cleared at both ends; a button left down
        // by one test could otherwise be read as held in the next.
        std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
        window_ = new mainwindow::CMainWindow(0);
        // A failed ASSERT ends SetUp here. GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(window_->Create(&system_));
        // The system gets its window before it is made the interface provider, so nobody can reach
        // it through the provider while it has none.
        system_.window = window_;
        mainsystem::SetInterfaceProvider(&system_);
        ASSERT_TRUE(ozrel::CreateInputEngine());
        mainwindow::InstallPartsInput();
        // Handles whatever creating the window queued, so the first Frame() of a test starts from
        // that test's own events.
        PumpAll();
        partsengine::SetPartsScreenSize(640, 480);
        partsengine::SetPartsDisplayScale(1.0f);
        partsengine::CreateDefaultProjection(640, 480);
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        // The program's first part makes the top layer, which takes the input
        // the program then begins.
        Engine().MainScene().Stack().GetActiveOrTop();
        Call(kBeginInput, {});
    }
    void TearDown() override
    {
        // The engine goes first, while the input, provider and window it ran on are still in
        // place.
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetPartsControllerLink(nullptr);
        partsengine::SetPartsInput(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
        partsengine::SetPartsDisplayScale(1.0f);
        ozrel::ReleaseInputEngine();
        mainsystem::SetInterfaceProvider(nullptr);
        // The pointer is dropped ahead of Release(), so the system never holds a window that has
        // been given up.
        system_.window = nullptr;
        if (window_ != nullptr) {
            window_->Release();
        }
        std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
        SaveFolderTest::TearDown();
    }
    // Pumps until nothing is left. The peek that tests for a leftover message takes it off the
    // queue, so the message is posted back for the next round. The limit of 100 rounds keeps a
    // queue that refills itself from hanging the test.
    void PumpAll()
    {
        for (int i = 0; i < 100 && window_->PumpMessages(); ++i) {
            Message message;
            if (!window_->GetPlatformWindow().PeekMessage(message)) {
                return;
            }
            window_->GetPlatformWindow().PostMessage(message.message, message.wParam, message.lParam);
        }
    }
    // A part of the main scene's base layer whose normal sprite covers the
    // screen from its top left corner to the given size (the stand-in sprites
    // hit-test in screen pixels).
    CGUIComponent& AddPart(int32_t number, int32_t width, int32_t height)
    {
        // The returned reference relies on the scene keeping its own hold on the part after this
        // local shared_ptr is gone.
        std::shared_ptr<CGUIComponent> part = Engine().MainScene().GetComponent(number);
        part->Model().clickAllowed = true;
        // The cast is unchecked: it relies on parts made under this fixture having recording
        // low-level parts.
        auto* ll = static_cast<partstest::CRecordingLLParts*>(part->GetPartsView()->GetLLParts().Get());
        ll->Sprite(1)->hasSprite = true;
        ll->Sprite(1)->width = width;
        ll->Sprite(1)->height = height;
        return *part;
    }
    // One frame of the game: the window's pump, then the program's update.
    void Frame()
    {
        // The pump comes first because the update reads the input state the pump has just brought
        // up to date; an event pushed before Frame() therefore shows in that same frame.
        PumpAll();
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(Int(16));
        frame.push_back(Int(16));
        frame.push_back(Bool(true));
        frame.push_back(Float(1.0f));
        frame.push_back(Float(1.0f));
        Call(kUpdate, std::move(frame));
    }
    static ryn3vm::ScriptArgument Int(int32_t value)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kInt);
        a.value = static_cast<uint32_t>(value);
        return a;
    }
    static ryn3vm::ScriptArgument Bool(bool value)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kBool);
        a.value = value ? 1 : 0;
        return a;
    }
    static ryn3vm::ScriptArgument Float(float value)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kFloat);
        // The argument slot holds raw 32 bits, so the float's bit pattern is copied: 1.0f goes in
        // as 0x3F800000, where a plain assignment would convert it to the integer 1.
        std::memcpy(&a.value, &value, sizeof value);
        return a;
    }
    // The frame is taken by value and passed on by pointer, so the dispatcher may change it
    // without the caller noticing. The result is dropped, as the tests look at the scene instead.
    static void Call(int function, std::vector<ryn3vm::ScriptArgument> frame)
    {
        ryn3vm::ScriptValue result;
        partsengine::PartsEngineDispatch(&result, function, &frame);
    }
    partsengine::CGUIEngine& Engine() { return *partsengine::GetGUIEngine(); }
    partsengine::CGUIMessageList& Messages() { return Engine().MainScene().Messages(); }
    partsengine::CGUIInputController& Layer()
    {
        return *Engine().MainScene().Stack().GetActiveOrTop().GetInput();
    }
    // Gives the first match in queue order, or null if there is none. The pointer leads into the
    // queue itself, so it must not be kept across a Clear() or another Frame().
    const partsengine::CGUIMessage* Find(int32_t number, int32_t code)
    {
        for (const auto& m : Messages().Queue()) {
            if (m.number == number && m.code == code) {
                return &m;
            }
        }
        return nullptr;
    }
    const Window& Host() { return window_->GetPlatformWindow(); }

    static constexpr int kUpdate = 12;
    static constexpr int kBeginInput = 14;

    testsupport::CWindowMainSystem system_;
    mainwindow::CMainWindow* window_ = nullptr;
    partstest::CRecordingPartsScope sprites_;
};

TEST_F(PartsInputWindow, AClickOnAPartReachesThePartAndTheLayer)
{
    // The part spans 180 by 210 from the corner, so a cursor at 120, 130 lies inside it.
    AddPart(5, 180, 210);
    ASSERT_TRUE(synthetic::Move(Host(), 120, 130));
    Frame();
    int32_t x = -1, y = -1;
    ASSERT_TRUE(partsengine::GetCursorPosInView(x, y));
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 130);
    ASSERT_NE(Find(5, partsengine::kEventMouseEnter), nullptr);
    ASSERT_TRUE(synthetic::Button(Host(), 1, true, 120, 130));
    Frame();
    EXPECT_NE(Find(5, partsengine::kEventFocus), nullptr);
    // The queue is emptied between press and release, so a click found below can only have come
    // from the release.
    Messages().Clear();
    ASSERT_TRUE(synthetic::Button(Host(), 1, false, 120, 130));
    Frame();
    const partsengine::CGUIMessage* part = Find(5, partsengine::kEventMouseClick);
    // Number 0 stands for the layer, whose events have no sender; the same release must appear
    // under the part's number and under 0.
    const partsengine::CGUIMessage* layer = Find(0, partsengine::kEventMouseClick);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->variables, (std::vector<V>{V::Int(120), V::Int(130), V::Int(1)}));
    EXPECT_EQ(Layer().GetClickedNumber(), 5);
}

TEST_F(PartsInputWindow, TheWheelGoesToTheWheelPartUnderTheCursor)
{
    CGUIComponent& wheel = AddPart(2, 200, 200);
    wheel.Model().wheelEnabled = true;
    // The cursor gets a frame of its own, so it already rests on the part when the wheel turns.
    ASSERT_TRUE(synthetic::Move(Host(), 50, 50));
    Frame();
    Messages().Clear();
    ASSERT_TRUE(synthetic::Wheel(Host(), 1.0f));
    Frame();
    const partsengine::CGUIMessage* part = Find(2, partsengine::kEventMouseWheel);
    ASSERT_NE(part, nullptr);
    // A turn of 1.0f arrives as the integer 1, with 0 as the second value.
    EXPECT_EQ(part->variables, (std::vector<V>{V::Int(1), V::Int(0)}));
    EXPECT_NE(Find(0, partsengine::kEventMouseWheel), nullptr);
}

TEST_F(PartsInputWindow, LosingTheWindowsFocusReleasesHeldButtons)
{
    AddPart(3, 200, 200);
    ASSERT_TRUE(synthetic::Move(Host(), 50, 50));
    Frame();
    ASSERT_TRUE(synthetic::Button(Host(), 1, true, 50, 50));
    Frame();
    // The layer sees the mouse button as a key press. Asserting it proves that a button is held
    // before the focus is taken away.
    ASSERT_NE(Find(0, partsengine::kEventKeyDown), nullptr);
    Messages().Clear();
    // No button-up event is pushed: the release has to follow from the lost focus alone.
    ASSERT_TRUE(synthetic::Focus(Host(), false));
    Frame();
    // An inactive window reads every button as up: the layer sees the release.
    EXPECT_NE(Find(0, partsengine::kEventKeyUp), nullptr);
    EXPECT_EQ(Find(0, partsengine::kEventKeyDown), nullptr);
}

}  // namespace
