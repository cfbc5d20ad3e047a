// "PartsEngine" calls from an assembled program against Lua 5.4: a million
// calls each of function 78 (a part's position, three arguments), 102 (whether
// it is shown) and 213 (whether a button is enabled, through the typed view)
// on a live part. The peer is a Lua loop calling a C function that makes the
// same engine call as often. Both sides run on the same engine and are timed
// by the thread's processor time, best of five.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/bench_host.h"
#include "../figure.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "parts/controls/button_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/ll_parts.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"

#if VEYRA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int kCalls = 1000000;
constexpr int kRuns = 5;
constexpr int kPlainPart = 5;
constexpr int kButton = 6;

struct SCase {
    int function;
    const char* name;
    // The pushes before the call and what follows it (a result is dropped).
    const char* call;
    const char* lua;
};

const SCase kCases[] = {
    {78, "set_pos", "    Push 5\n    Push 12.5\n    Push 3.0\n    CallHll PartsEngine, SetPos, 0\n",
     "local f = set_pos\nfor i = 1, N do f(5, 12.5, 3.0) end\n"},
    {102, "get_show", "    Push 5\n    CallHll PartsEngine, GetShow, 0\n    Pop\n",
     "local f = get_show\nfor i = 1, N do f(5) end\n"},
    {213, "button_get_enabled", "    Push 6\n    CallHll PartsEngine, ButtonGetEnabled, 0\n    Pop\n",
     "local f = button_get_enabled\nfor i = 1, N do f(6) end\n"},
};

double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A loop of kCalls passes around the case's call.
std::string Program(const SCase& c)
{
    return ".callbacks\n" + std::string(partsengine::PartsEngineLibrary().AssemblerBlock()) +
           ".function void main()\n    .local int i\ntop:\n" + c.call +
           "    PushLocalPageNumber\n    Push 0\n    VariableInc\n"
           "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Push " +
           std::to_string(kCalls) + "\n    IntLess\n    JumpIfNotZero top\n    Return\n.end\n";
}

bool Assemble(const std::string& text, const std::string& output)
{
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    if (!assembler.Assemble(text, "partsengine_calls.qasm", writer)) {
        for (const std::string& error : assembler.GetErrors()) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return false;
    }
    const std::vector<std::uint8_t> bytes = writer.Build();
    return filesystem::WriteFileFromMemory(output, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Best processor time in milliseconds of the program's runs; negative on a failure.
double RunOurs(vmtest::CVMTestHost& host)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        ryn3vm::CreateVM(0);
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
            for (int i = 0; i < program.GetLibraryCount(); ++i) {
                if (program.GetLibrary(i)->name == "PartsEngine") {
                    program.GetLibrary(i)->dispatcher = &partsengine::PartsEngineDispatch;
                }
            }
            return true;
        });
        std::string unexpected;
        vm->SetErrorPresenter([&unexpected](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            if (dialog.message != "main関数の処理が終わりました"_sj) {
                unexpected = dialog.message;
            }
            return 0;
        });
        if (!vm->Init(&host, &host)) {
            return -1;
        }
        const double start = Seconds();
        vm->Run();
        best = std::min(best, Seconds() - start);
        ryn3vm::GetVMHolder().Reset();
        if (!unexpected.empty()) {
            std::fprintf(stderr, "%s\n", unexpected.c_str());
            return -1;
        }
    }
    return best * 1000.0;
}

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

double RunLua(const SCase& c)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_register(lua, "set_pos", &LuaSetPos);
    lua_register(lua, "get_show", &LuaGetShow);
    lua_register(lua, "button_get_enabled", &LuaButtonGetEnabled);
    lua_pushinteger(lua, kCalls);
    lua_setglobal(lua, "N");
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        if (luaL_loadstring(lua, c.lua) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
            lua_close(lua);
            return -1;
        }
        const double start = Seconds();
        const int status = lua_pcall(lua, 0, 0, 0);
        best = std::min(best, Seconds() - start);
        if (status != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
            lua_close(lua);
            return -1;
        }
    }
    lua_close(lua);
    return best * 1000.0;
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

    int status = 0;
    for (const SCase& c : kCases) {
        if (!Assemble(Program(c), host.codeName)) {
            status = 1;
            break;
        }
        const double ours = RunOurs(host);
        if (ours < 0) {
            status = 1;
            break;
        }
        const std::string name = "partsengine_calls." + std::to_string(c.function) + "_" + c.name;
#if VEYRA_BENCH_LUA
        const double lua = RunLua(c);
        if (lua < 0) {
            status = 1;
            break;
        }
        std::printf("%d %s: %.1f ms, lua %.1f ms; calls ours/lua: %.2f\n", c.function, c.name, ours, lua,
                    ours / lua);
        bench::PrintTimeFigure(name.c_str(), ours, lua, "<=1.2");
#else
        std::printf("%d %s: %.1f ms (no Lua 5.4 to compare with)\n", c.function, c.name, ours);
        bench::PrintFigure(name.c_str(), ours, 0.0, "ms", 0.0, "-");
#endif
    }
    partsengine::SetGUIEngine(nullptr);
    return status;
}
