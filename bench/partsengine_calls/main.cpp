// "PartsEngine" calls from an assembled program against Lua 5.4: a million
// calls each of function 78 (a part's position, three arguments), 102 (whether
// it is shown) and 213 (whether a button is enabled, through the typed view)
// on a live part. The peer is a Lua loop calling a C function that makes the
// same engine call as often. Both sides run on the same engine and are timed
// by the thread's processor time, best of five.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../common/bench_host.h"
#include "../common/library_calls.h"
#include "parts/controls/button_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/ll_parts.h"
#include "support/vm_test_host.h"

namespace {

constexpr int kPlainPart = 5;
constexpr int kButton = 6;

// A result is dropped.
const std::vector<bench::SLibraryCase> kCases = {
    {78, "set_pos", "    Push 5\n    Push 12.5\n    Push 3.0\n    CallHll PartsEngine, SetPos, 0\n",
     "local f = set_pos\nfor i = 1, N do f(5, 12.5, 3.0) end\n"},
    {102, "get_show", "    Push 5\n    CallHll PartsEngine, GetShow, 0\n    Pop\n",
     "local f = get_show\nfor i = 1, N do f(5) end\n"},
    {213, "button_get_enabled", "    Push 6\n    CallHll PartsEngine, ButtonGetEnabled, 0\n    Pop\n",
     "local f = button_get_enabled\nfor i = 1, N do f(6) end\n"},
};

#if VEYRA_BENCH_LUA
// The engine calls the handlers of 78, 102 and 213 make, with Lua's values.
int LuaSetPos(lua_State* lua)
{
    if (const auto part = partsengine::GetComponent(static_cast<std::int32_t>(luaL_checkinteger(lua, 1)))) {
        part->Model().posX = static_cast<float>(luaL_checknumber(lua, 2));
        part->Model().posY = static_cast<float>(luaL_checknumber(lua, 3));
    }
    return 0;
}

int LuaGetShow(lua_State* lua)
{
    const auto part = partsengine::GetComponent(static_cast<std::int32_t>(luaL_checkinteger(lua, 1)));
    lua_pushboolean(lua, part && part->Model().shown);
    return 1;
}

int LuaButtonGetEnabled(lua_State* lua)
{
    bool enabled = false;
    if (const auto part = partsengine::GetComponent(static_cast<std::int32_t>(luaL_checkinteger(lua, 1)))) {
        part->SetType(partsengine::kControlButton, 1);
        if (auto* button = dynamic_cast<partsengine::CGUIButtonView*>(part->GetView())) {
            enabled = button->Model().enabled;
        }
    }
    lua_pushboolean(lua, enabled);
    return 1;
}

#endif

}  // namespace

int main()
{
    bench::CBenchHost setup("veyra-bench-partsengine");
    if (!setup.IsValid()) {
        return 1;
    }
    vmtest::CVMTestHost& host = setup.host;

    partsengine::SetPartsScreenSize(1280, 720);
    partsengine::CreateDefaultProjection(1280, 720);
    partsengine::InstallControlViews();
    partsengine::InstallLLPartsFactory();
    partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    // The parts are live before either side is timed.
    partsengine::GetComponent(kPlainPart);
    partsengine::GetComponent(kButton)->SetType(partsengine::kControlButton, 1);

#if VEYRA_BENCH_LUA
    const auto lua = [](const char* source) {
        return bench::RunLuaLoop(source, {{"set_pos", &LuaSetPos},
                                          {"get_show", &LuaGetShow},
                                          {"button_get_enabled", &LuaButtonGetEnabled}});
    };
#else
    const auto lua = [](const char*) { return 0.0; };
#endif
    const int status =
        bench::RunLibraryCases(host, "partsengine_calls", partsengine::PartsEngineLibrary().AssemblerBlock(),
                               "PartsEngine", &partsengine::PartsEngineDispatch, kCases, lua, "<=1.2");
    partsengine::SetGUIEngine(nullptr);
    return status;
}
