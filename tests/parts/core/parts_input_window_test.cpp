// The parts engine's input through the real main window: host events pushed
// into the headless window, the window's pump, then a layer's input update
// reading the cursor, buttons, wheel and activity as the parts engine does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "mainsystem/component_supplier.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/input_components.h"
#include "mainsystem/main_window.h"
#include "mainsystem/parts_input_source.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/input_controller.h"
#include "platform/window.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/save_folder_fixture.h"

namespace {

using namespace platform;
using partsengine::CGUIComponent;
using partsengine::CPartsController;
using V = partsengine::CGUIMessageVariable;

// The main system for the window, and the provider its components ask, which
// the window answers.
class CFakeMainSystem : public IMainSystem, public ITimer {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        if (id == IID_IRyn0Ini2 || id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini2*>(&ini);
        }
        if (id == IID_ITimer) {
            return static_cast<ITimer*>(this);
        }
        return window != nullptr ? window->GetInterface(id) : nullptr;
    }
    const char* GetVersionString() override { return "1.00"; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }
    std::uint32_t GetTime() override { return 5000; }

    startup::CIniFile ini;
    mainwindow::CMainWindow* window = nullptr;
};

class CRectView : public partsengine::IPartsControllerView {
public:
    CRectView(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h)
        : component(number, nullptr, nullptr, nullptr),
          x0(x),
          y0(y),
          width(w),
          height(h),
          controller(std::make_shared<CPartsController>(this))
    {
        component.Model().clickAllowed = true;
    }
    ~CRectView() override { controller->DetachView(); }
    void SetState(int32_t) override {}
    void PlayOnCursorSound() override {}
    void PlayClickSound() override {}
    CGUIComponent* GetComponent() override { return &component; }
    bool HitTest(int32_t x, int32_t y, int32_t) override
    {
        return x >= x0 && y >= y0 && x - x0 < width && y - y0 < height;
    }
    bool IsClickNumberOn() override { return true; }

    CGUIComponent component;
    int32_t x0, y0, width, height;
    std::shared_ptr<CPartsController> controller;
};

class CRectLink : public partsengine::IPartsControllerLink {
public:
    std::shared_ptr<CPartsController> AttachAuxiliary(CGUIComponent& part) override
    {
        aux = std::make_unique<CRectView>(part.GetNumber(), 0, 0, 0, 0);
        return aux->controller;
    }
    void SetHitArea(CGUIComponent&, int32_t width, int32_t height) override
    {
        aux->width = width;
        aux->height = height;
    }
    void CollectControllers(CGUIComponent& part, partsengine::ControllerList& a,
                            partsengine::ControllerList&) override
    {
        for (const auto& view : views) {
            if (&view->component == &part) {
                a.push_back(view->controller);
            }
        }
    }
    std::unique_ptr<CRectView> aux;
    std::vector<std::unique_ptr<CRectView>> views;
};

class PartsInputWindow : public vmlibtest::SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
        window_ = new mainwindow::CMainWindow(0);
        ASSERT_TRUE(window_->Create(&system_));
        system_.window = window_;
        mainsystem::SetInterfaceProvider(&system_);
        ASSERT_TRUE(ozrel::CreateInputEngine());
        mainwindow::InstallPartsInput();
        PumpAll();
        partsengine::SetPartsScreenSize(640, 480);
        partsengine::SetPartsDisplayScale(1.0f);
        partsengine::SetPartsControllerLink(&link_);
        auxPart_ = std::make_shared<CGUIComponent>(1000010000, nullptr, nullptr, nullptr);
        layer_ = std::make_unique<partsengine::CGUIInputController>(auxPart_);
        layer_->Subject().AddObserver(&messages_);
        layer_->Start();
    }
    void TearDown() override
    {
        layer_.reset();
        partsengine::SetPartsControllerLink(nullptr);
        partsengine::SetPartsInput(nullptr);
        partsengine::SetPartsDisplayScale(1.0f);
        ozrel::ReleaseInputEngine();
        mainsystem::SetInterfaceProvider(nullptr);
        system_.window = nullptr;
        if (window_ != nullptr) {
            window_->Release();
        }
        std::uint8_t cleared[256] = {};
        SetKeyboardState(cleared);
        SaveFolderTest::TearDown();
    }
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
    CRectView& AddPart(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        link_.views.push_back(std::make_unique<CRectView>(number, x, y, w, h));
        link_.views.back()->controller->Subject().AddObserver(&messages_);
        return *link_.views.back();
    }
    // One frame of the parts engine: the pump has run; the layer reads input.
    void Frame()
    {
        PumpAll();
        std::vector<partsengine::SPartsSortKey> keys(link_.views.size());
        std::vector<partsengine::SPartsSortKey*> pointers;
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].part = &link_.views[i]->component;
            pointers.push_back(&keys[i]);
        }
        layer_->Update(16, pointers);
        messages_.MovePending();
    }
    const partsengine::CGUIMessage* Find(int32_t number, int32_t code) const
    {
        for (const auto& m : messages_.Queue()) {
            if (m.number == number && m.code == code) {
                return &m;
            }
        }
        return nullptr;
    }
    const Window& Host() { return window_->GetPlatformWindow(); }

    CFakeMainSystem system_;
    mainwindow::CMainWindow* window_ = nullptr;
    CRectLink link_;
    std::shared_ptr<CGUIComponent> auxPart_;
    std::unique_ptr<partsengine::CGUIInputController> layer_;
    partsengine::CGUIMessageList messages_;
};

TEST_F(PartsInputWindow, AClickOnAPartReachesThePartAndTheLayer)
{
    AddPart(5, 100, 100, 80, 80);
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
    messages_.Clear();
    ASSERT_TRUE(synthetic::Button(Host(), 1, false, 120, 130));
    Frame();
    const partsengine::CGUIMessage* part = Find(5, partsengine::kEventMouseClick);
    const partsengine::CGUIMessage* layer = Find(0, partsengine::kEventMouseClick);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->variables, (std::vector<V>{V::Int(120), V::Int(130), V::Int(1)}));
    EXPECT_EQ(layer_->GetClickedNumber(), 5);
}

TEST_F(PartsInputWindow, TheWheelGoesToTheWheelPartUnderTheCursor)
{
    CRectView& wheel = AddPart(2, 0, 0, 200, 200);
    wheel.component.Model().wheelEnabled = true;
    ASSERT_TRUE(synthetic::Move(Host(), 50, 50));
    Frame();
    messages_.Clear();
    ASSERT_TRUE(synthetic::Wheel(Host(), 1.0f));
    Frame();
    const partsengine::CGUIMessage* part = Find(2, partsengine::kEventMouseWheel);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->variables, (std::vector<V>{V::Int(1), V::Int(0)}));
    EXPECT_NE(Find(0, partsengine::kEventMouseWheel), nullptr);
}

TEST_F(PartsInputWindow, LosingTheWindowsFocusReleasesHeldButtons)
{
    AddPart(3, 0, 0, 200, 200);
    ASSERT_TRUE(synthetic::Move(Host(), 50, 50));
    Frame();
    ASSERT_TRUE(synthetic::Button(Host(), 1, true, 50, 50));
    Frame();
    ASSERT_NE(Find(0, partsengine::kEventKeyDown), nullptr);
    messages_.Clear();
    ASSERT_TRUE(synthetic::Focus(Host(), false));
    Frame();
    // An inactive window reads every button as up: the layer sees the release.
    EXPECT_NE(Find(0, partsengine::kEventKeyUp), nullptr);
    EXPECT_EQ(Find(0, partsengine::kEventKeyDown), nullptr);
}

}  // namespace
