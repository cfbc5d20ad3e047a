// "LumboEngine" calls from an assembled program against Lua 5.4: a million
// calls each of function 17 (an instance's position, three floats), 18 (the
// position read back into three references) and 136 (the camera's yaw,
// wrapped) on a live instance of a real engine object's scene. The peer is a
// Lua loop calling a C function that makes the same engine call as often.
// Both sides run on the same engine and are timed by the thread's processor
// time, best of five.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../common/bench_host.h"
#include "../common/library_calls.h"
#include "data/qpa_factory.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/library/lumboengine_library.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_component.h"
#include "engine3d/scene/app_test_host.h"
#include "engine3d/scene/instance.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/scene.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "platform/gpu/recording_device.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"

namespace {

constexpr int kPlugin = 0;
constexpr int kInstance = 0;

// The result is dropped; function 18 writes into three global floats.
const std::vector<bench::SLibraryCase> kCases = {
    {17, "SetInstancePos",
     "    Push 0\n    Push 0\n    Push 1.5\n    Push 2.5\n    Push -3.0\n"
     "    CallHll LumboEngine, SetInstancePos, 0\n    Pop\n",
     "local f = set_instance_pos\nfor i = 1, N do f(0, 0, 1.5, 2.5, -3.0) end\n"},
    {18, "GetInstancePos",
     "    Push 0\n    Push 0\n    PushGlobalPageNumber\n    Push 0\n    PushGlobalPageNumber\n    Push 1\n"
     "    PushGlobalPageNumber\n    Push 2\n    CallHll LumboEngine, GetInstancePos, 0\n    Pop\n",
     "local f = get_instance_pos\nlocal x, y, z\nfor i = 1, N do x, y, z = f(0, 0) end\n"},
    {136, "SetCameraYaw", "    Push 0\n    Push -30.0\n    CallHll LumboEngine, SetCameraYaw, 0\n    Pop\n",
     "local f = set_camera_yaw\nfor i = 1, N do f(0, -30.0) end\n"},
};

const char kGlobals[] = ".global float x\n.global float y\n.global float z\n";

#if VEYRA_BENCH_LUA
// The engine calls the handlers of 17, 18 and 136 make, with Lua's values.
lumboengine::CInstance* InstanceOf(lua_State* lua)
{
    lumboengine::CApp* app = lumboengine::GetApp();
    return app != nullptr ? app->GetInstance(static_cast<int32_t>(luaL_checkinteger(lua, 1)),
                                             static_cast<int32_t>(luaL_checkinteger(lua, 2)))
                          : nullptr;
}

int LuaSetInstancePos(lua_State* lua)
{
    lumboengine::CInstance* instance = InstanceOf(lua);
    if (instance != nullptr) {
        instance->SetPosition(static_cast<float>(luaL_checknumber(lua, 3)),
                              static_cast<float>(luaL_checknumber(lua, 4)),
                              static_cast<float>(luaL_checknumber(lua, 5)));
    }
    lua_pushboolean(lua, instance != nullptr);
    return 1;
}

int LuaGetInstancePos(lua_State* lua)
{
    const lumboengine::CInstance* instance = InstanceOf(lua);
    if (instance == nullptr) {
        lua_pushboolean(lua, 0);
        return 1;
    }
    const math3d::SVector3 position = instance->GetPosition();
    lua_pushnumber(lua, position.x);
    lua_pushnumber(lua, position.y);
    lua_pushnumber(lua, position.z);
    return 3;
}

int LuaSetCameraYaw(lua_State* lua)
{
    lumboengine::CApp* app = lumboengine::GetApp();
    lumboengine::CPlugin* plugin =
        app != nullptr ? app->GetPlugin(static_cast<int32_t>(luaL_checkinteger(lua, 1))) : nullptr;
    if (plugin != nullptr) {
        plugin->GetScene().camera.yaw =
            lumboengine::WrapDegrees(static_cast<float>(luaL_checknumber(lua, 2)));
    }
    lua_pushboolean(lua, plugin != nullptr);
    return 1;
}
#endif

// The engine object over a graph engine on the recording device, with the
// 3-D archive beside the program, one plug-in and one instance in it.
class CEngine {
public:
    bool Start(const std::string& folder)
    {
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> bytes = {1, 2, 3, 4};
        writer.Add(qpapack::MakeZlbEntryName("light\\sun.litp"),
                   qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
        if (!writer.Write(folder + "code3D.qpa")) {
            return false;
        }
        apptest::CreateHostServices(host_);
        graphengined3d11::EngineServices services{devices_, std::make_shared<apptest::CShaders>()};
        host_.graphEngine = new graphengined3d11::CGraphEngine(
            common::CSize(640, 480), common::CSize(640, 480), 1, 0, &option_, false, services);
        if (!host_.graphEngine->Initialize() || !lumboengine::CreateApp(&host_)) {
            return false;
        }
        lumboengine::CApp* app = lumboengine::GetApp();
        if (app == nullptr || app->CreatePlugin() != kPlugin) {
            return false;
        }
        lumboengine::CScene& scene = app->GetPlugin(kPlugin)->GetScene();
        return scene.GetInstances() != nullptr &&
               scene.GetInstances()->Add(scene.GetCollisionWorld()) == kInstance;
    }

    void Stop() { apptest::ReleaseEngineObject(host_); }

private:
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    apptest::COption option_;
    apptest::CHost host_;
};

}  // namespace

int main()
{
    bench::CBenchHost setup("veyra-bench-lumboengine");
    if (!setup.IsValid()) {
        return 1;
    }
    vmtest::CVMTestHost& host = setup.host;
    CEngine engine;
    if (!engine.Start(setup.folder.EnginePath())) {
        std::fprintf(stderr, "the engine object did not start\n");
        engine.Stop();
        return 1;
    }

#if VEYRA_BENCH_LUA
    const auto lua = [](const char* source) {
        return bench::RunLuaLoop(source, {{"set_instance_pos", &LuaSetInstancePos},
                                          {"get_instance_pos", &LuaGetInstancePos},
                                          {"set_camera_yaw", &LuaSetCameraYaw}});
    };
#else
    const auto lua = [](const char*) { return 0.0; };
#endif
    const int status = bench::RunLibraryCases(
        host, "lumboengine_calls", kGlobals + lumboengine::LumboEngineLibrary().AssemblerBlock(),
        "LumboEngine", &lumboengine::LumboEngineDispatch, kCases, lua, "<=1.5");
    engine.Stop();
    return status;
}
