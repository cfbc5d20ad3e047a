// What the script library call benchmarks share: a program that calls one
// library function in a loop, assembled and run on the machine with the
// library bound to its dispatcher, and its Lua 5.4 peer, a loop calling a C
// function. Both sides are timed by the thread's processor time, best of a
// few runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/vm_test_host.h"
#include "vm/program_image.h"

#if VEYRA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <cstdio>
#include <initializer_list>
#include <utility>
#endif

namespace bench {

inline constexpr int kLibraryCalls = 1000000;
inline constexpr int kLibraryRuns = 5;
// RunLibraryCases goes over all its cases this many times.
inline constexpr int kLibraryRounds = 3;

double ThreadSeconds();

// A main function that runs `call` (pushes, the call and what follows it)
// kLibraryCalls times, after the library blocks.
std::string CallLoopProgram(const std::string& blocks, const std::string& call);

// Writes the program's image to `output`; the assembler's errors go to standard error.
bool AssembleProgram(const std::string& text, const std::string& output);

// Runs the host's program kLibraryRuns times with `library` bound to
// `dispatcher`: the best processor time in milliseconds, negative when the
// machine does not start or the program stops on an error.
double RunLibraryProgram(vmtest::CVMTestHost& host, const std::string& library,
                         ryn3vm::HllDispatcher dispatcher);

// One library function called in a loop: the machine's side (the pushes, the
// call and what follows it) and the Lua side (a loop of N calls).
struct SLibraryCase {
    int function;
    const char* name;
    const char* call;
    const char* lua;
};

// Every case on both sides in kLibraryRounds rounds, each side's best kept, with `library` bound to
// `dispatcher` after the assembler blocks; prints a line and a figure "<benchmark>.<function>_<name>"
// (ours/Lua against `target`, "<=1.5" say) per case. `lua` times a case's Lua source in milliseconds:
// 0 without a peer, negative on a failure. 0, or 1 when a side fails.
int RunLibraryCases(vmtest::CVMTestHost& host, const std::string& benchmark, const std::string& blocks,
                    const std::string& library, ryn3vm::HllDispatcher dispatcher,
                    const std::vector<SLibraryCase>& cases, const std::function<double(const char*)>& lua,
                    const char* target);

#if VEYRA_BENCH_LUA
// Runs the Lua source kLibraryRuns times with the functions registered and N
// set to kLibraryCalls: the best processor time in milliseconds, negative
// when the source does not load or run.
inline double RunLuaLoop(const char* source,
                         std::initializer_list<std::pair<const char*, lua_CFunction>> functions)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    for (const auto& [name, function] : functions) {
        lua_register(lua, name, function);
    }
    lua_pushinteger(lua, kLibraryCalls);
    lua_setglobal(lua, "N");
    double best = 1e9;
    for (int run = 0; run < kLibraryRuns; ++run) {
        if (luaL_loadstring(lua, source) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
            lua_close(lua);
            return -1;
        }
        const double start = ThreadSeconds();
        const int status = lua_pcall(lua, 0, 0, 0);
        const double elapsed = ThreadSeconds() - start;
        best = elapsed < best ? elapsed : best;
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

}  // namespace bench
