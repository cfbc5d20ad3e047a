// The main system and component supplier a benchmark gives the 3-D engine
// object: the graph engine it draws with, a clock the benchmark moves by hand,
// the start settings, the picture decoder, the model engine and a plug-in
// manager that binds nothing. Set up the picture services, the archive
// factory and the model engine first (InitServices), release them last.
#pragma once

#include <cstdint>

#include "engine3d/core/draw_d3d_plugin_manager.h"
#include "graphics/graph_engine.h"
#include "mainsystem/component_supplier.h"
#include "vm/main_system_interfaces.h"

namespace bench {

class CEngine3DHost final : public IMainSystem, public IComponentSupplier {
public:
    // Creates the surface factory, picture services, archive factory and
    // model engine, and makes this host the interface provider.
    void InitServices();
    // Releases what InitServices made, in reverse.
    static void ReleaseServices();

    void* GetInterface(const common::InterfaceId& id) override;
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    IMainSystem* GetMainSystem() override { return this; }
    void* CreateObject(const common::InterfaceId& id) override;

    class CClock final : public ITimer {
    public:
        uint32_t GetTime() override { return now; }
        uint32_t now = 0;
    };
    class COption final : public IDXOption {
    public:
        bool Set(int, int) override { return false; }
        bool Get(int, int* value) override
        {
            *value = 0;
            return true;
        }
    };

    graphengined3d11::CGraphEngine* graphEngine = nullptr;
    CClock clock;
    COption option;

private:
    class CDebugMode final : public IDebugMode {
    public:
        bool IsDebugMode() override { return false; }
    };
    class CStartSettings final : public IRyn0Ini2 {
    public:
        int GetIniFileVersion() override { return 1; }
        const char* GetGameName() override { return "bench"; }
        const char* GetRegName() override { return "bench"; }
        const char* GetCodeName() override { return "code.qcf"; }
        const char* GetDLLFolder() override { return ""; }
        const char* GetLoadDLL(int) override { return nullptr; }
        const char* GetSaveFolder() override { return "save"; }
        bool UseJoypad() override { return false; }
        int GetViewWidth() override { return 1280; }
        int GetViewHeight() override { return 720; }
        int GetSubViewWidth() override { return 0; }
        int GetSubViewHeight() override { return 0; }
    };
    // The engine object's layers are drawn by the benchmark itself, not by parts.
    class CPluginManager final : public IDrawD3DPluginManager {
    public:
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        bool Bind(int32_t, IDrawD3DPlugin*) override { return true; }
        bool Unbind(int32_t) override { return true; }
        bool Remove(IDrawD3DPlugin*) override { return true; }
    };

    CDebugMode debugMode_;
    CStartSettings settings_;
    CPluginManager pluginManager_;
};

}  // namespace bench
