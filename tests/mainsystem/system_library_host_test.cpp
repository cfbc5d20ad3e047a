/*
 * Checks the library host from two sides: whether it sees the two profiler keys held, and whether
 * system function 19 passes an address to the window's web opener. One fake main system supplies
 * the cursor, the window's active state and the opener, and records the opened addresses. The
 * fixture publishes it as the interface provider before creating the input engine, and undoes both
 * in reverse order. Keyboard state, provider and current page table are shared beyond a single
 * test, so the code that sets them also clears them.
 */
#include "mainsystem/system_library_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/open_web.h"
#include "mainsystem/window_interfaces.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "vm/main_system_interfaces.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vmlib/state/system_library.h"

namespace {

// The main system with the window's input interfaces and its web opener, each
// of which a case can withdraw.
class CInputDeviceMainSystem : public IMainSystem,
                               public IInputDevice,
                               public IWindowActiveState,
                               public IOpenWeb {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        // The pointer leaves as void*, so the caller cannot adjust it. Each branch must first cast
        // to the base that belongs to the id, or calls would go through the wrong base of this
        // multiply derived object.
        if (id == IID_IInputDevice) {
            return static_cast<IInputDevice*>(this);
        }
        if (id == IID_IWindowActiveState) {
            return static_cast<IWindowActiveState*>(this);
        }
        if (id == IID_IOpenWeb && withOpener) {
            return static_cast<IOpenWeb*>(this);
        }
        return nullptr;
    }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    bool GetCursorPos(int* x, int* y) override
    {
        *x = *y = 0;
        return true;
    }
    bool IsActive() override { return active; }
    void OpenWeb(const char* address) override { opened.emplace_back(address); }
    void OpenFile(const char*) override {}

    bool active = true;
    bool withOpener = true;
    std::vector<std::string> opened;
};

class SystemLibraryHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        mainsystem::SetInterfaceProvider(&mainSystem);
        ASSERT_TRUE(ozrel::CreateInputEngine());
    }
    void TearDown() override
    {
        ozrel::ReleaseInputEngine();
        mainsystem::SetInterfaceProvider(nullptr);
        // Releases the keys, which would otherwise still be down for the next test.
        Hold({});
    }
    static void Hold(const std::vector<int>& keys)
    {
        // One byte per virtual key, with the high bit 0x80 meaning down. Keys index the array
        // unchecked, so they must lie in 0 to 255.
        std::uint8_t state[256] = {};
        for (const int key : keys) {
            state[key] = 0x80;
        }
        platform::SetKeyboardState(state);
    }

    CInputDeviceMainSystem mainSystem;
    // Declared after mainSystem because it is built from it; members are constructed in this order
    // and destroyed in reverse.
    mainsystem::CSystemLibraryHost host{mainSystem};
};

TEST_F(SystemLibraryHostTest, TheProfilerKeysAreHeldOnlyBothTogetherInTheActiveWindow)
{
    struct Case {
        std::vector<int> keys;
        bool active;
        bool held;
    };
    // An extra key does no harm, one key of the pair is not enough, and the last row holds the
    // pair in an inactive window.
    const std::vector<Case> cases = {
        {{platform::VK_OEM_1, platform::VK_OEM_PLUS}, true, true},
        {{platform::VK_OEM_1, platform::VK_OEM_PLUS, 'A'}, true, true},
        {{platform::VK_OEM_1}, true, false},
        {{platform::VK_OEM_PLUS}, true, false},
        {{}, true, false},
        {{platform::VK_OEM_1, platform::VK_OEM_PLUS}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys) + (c.active ? " active" : " inactive"));
        Hold(c.keys);
        mainSystem.active = c.active;
        EXPECT_EQ(host.IsProfilerKeyHeld(), c.held);
    }
    // Without the input engine, as before the components are made, nothing is held.
    ozrel::ReleaseInputEngine();
    // The last row left the window inactive. Restoring the first row's state leaves the released
    // engine as the only reason for a false answer.
    mainSystem.active = true;
    Hold({platform::VK_OEM_1, platform::VK_OEM_PLUS});
    EXPECT_FALSE(host.IsProfilerKeyHeld());
}

TEST_F(SystemLibraryHostTest, SystemFunctionNineteenHandsTheAddressToTheWindowsOpener)
{
    ASSERT_TRUE(host.Attach(nullptr));
    ryn3vm::CPageTable table(nullptr, nullptr);
    ryn3vm::SetCurrentPageTable(&table);
    // Builds a frame of one string argument and returns the result's type, which is void whether
    // or not an opener took the address.
    const auto openWeb = [&](const std::string& address) {
        std::vector<ryn3vm::ScriptArgument> frame;
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        argument.page = table.CreateStringPage(address);
        frame.push_back(std::move(argument));
        ryn3vm::ScriptValue result;
        ryn3vm::SystemDispatch(&result, 19, &frame);
        return result.type;
    };
    EXPECT_EQ(openWeb("https://example.invalid/page"), ryn3vm::typecode::kVoid);
    EXPECT_EQ(mainSystem.opened, std::vector<std::string>{"https://example.invalid/page"});
    EXPECT_TRUE(host.OpenWeb("https://example.invalid/other"));
    // A run without the window has no opener: nothing is opened and nothing fails.
    mainSystem.withOpener = false;
    EXPECT_EQ(openWeb("https://example.invalid/none"), ryn3vm::typecode::kVoid);
    EXPECT_FALSE(host.OpenWeb("https://example.invalid/none"));
    EXPECT_EQ(mainSystem.opened.size(), 2u);
    // The table is a local variable, so the shared pointer to it must be cleared before it goes
    // out of scope.
    ryn3vm::SetCurrentPageTable(nullptr);
    host.Detach();
}

}  // namespace
