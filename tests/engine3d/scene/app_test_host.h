// The main system and component supplier of the engine object tests: a real
// graph engine over the recording device, the model engine global and a
// recording plug-in manager, each answer switchable to fail its step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/interface_ptr.h"
#include "data/qpa_factory.h"
#include "engine3d/core/draw_d3d_plugin_manager.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/scene/app_component.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "mainsystem/component_supplier.h"
#include "vm/main_system_interfaces.h"

namespace apptest {

// Releases, last, what the tests' main system gave the engine object: the model
// engine, the archive factory and the picture services, then the interface provider.
inline void ReleaseHostServices()
{
    pellam::ReleasePellamModelEngine();
    qpafactory::ReleaseFactory();
    decodecg::ReleaseDecodeCG();
    graph::ReleaseGraph();
    surfacefactory::ReleaseSurfaceFactory();
    common::SetInterfaceProvider({});
}

class CShaders final : public graphengined3d11::IShaderSource {
public:
    bool Load(int set, int id, std::string& text) override
    {
        text = "shader " + std::to_string(set) + " " + std::to_string(id);
        return true;
    }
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

class CClock final : public ITimer {
public:
    uint32_t GetTime() override { return now; }
    uint32_t now = 0;
};

class CDebugMode final : public IDebugMode {
public:
    bool IsDebugMode() override { return on; }
    bool on = false;
};

class CStartSettings final : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 1; }
    const char* GetGameName() override { return "game"; }
    const char* GetRegName() override { return "game"; }
    const char* GetCodeName() override { return "code.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return "save"; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 640; }
    int GetViewHeight() override { return 480; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

// Writes down what the engine asks of the parts engine's side; a bind or
// unbind in a home other than 0 is written with " in " and the home.
class CRecordingPluginManager final : public IDrawD3DPluginManager {
public:
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    uint64_t GetCurrentHome() override { return currentHome; }
    bool Bind(uint64_t home, int32_t partsNumber, IDrawD3DPlugin*) override
    {
        log.push_back("bind " + std::to_string(partsNumber) + In(home));
        return bindAnswer;
    }
    bool Unbind(uint64_t home, int32_t partsNumber) override
    {
        log.push_back("unbind " + std::to_string(partsNumber) + In(home));
        return true;
    }
    bool Remove(IDrawD3DPlugin*) override
    {
        log.push_back("remove");
        return true;
    }
    static std::string In(uint64_t home) { return home != 0 ? " in " + std::to_string(home) : ""; }
    std::vector<std::string> log;
    // What a bind answers: false as when no part has the number.
    bool bindAnswer = true;
    // The home a plug-in made now is given.
    uint64_t currentHome = 0;
};

// The main system and the component supplier as far as the engine object asks
// them; each answer can be taken away to fail that step.
class CHost final : public IMainSystem, public IComponentSupplier {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        if (id == IID_IGraphEngine) {
            // As the main system does: the asker gets a reference of its own.
            if (!answerGraphEngine || graphEngine == nullptr) {
                return nullptr;
            }
            graphEngine->AddRef();
            return static_cast<IGraphEngine*>(graphEngine);
        }
        if (id == IID_ITimer) {
            return answerTimer ? &clock : nullptr;
        }
        if (id == IID_IDebugMode) {
            return &debugMode;
        }
        if (id == IID_IRyn0Ini || id == IID_IRyn0Ini2) {
            return &settings;
        }
        return nullptr;
    }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    IMainSystem* GetMainSystem() override { return answerMainSystem ? this : nullptr; }
    void* CreateObject(const common::InterfaceId& id) override
    {
        if (id == IID_IDecodeCG) {
            common::CInterfacePtr<IDecodeCG2> decoder = decodecg::GetDecodeCG();
            return answerDecoder ? decoder.Detach() : nullptr;
        }
        if (id == mainsystem::IID_IPellamModelEngine) {
            return answerModelEngine ? pellam::GetPellamModelEngine() : nullptr;
        }
        if (id == IID_IDrawD3DPluginManager) {
            return answerPluginManager ? static_cast<IInterface*>(pluginManagerAnswer) : nullptr;
        }
        return nullptr;
    }

    graphengined3d11::CGraphEngine* graphEngine = nullptr;
    CClock clock;
    CDebugMode debugMode;
    CStartSettings settings;
    CRecordingPluginManager pluginManager;
    IDrawD3DPluginManager* pluginManagerAnswer = &pluginManager;
    bool answerMainSystem = true;
    bool answerGraphEngine = true;
    bool answerTimer = true;
    bool answerDecoder = true;
    bool answerModelEngine = true;
    bool answerPluginManager = true;
};

// What the tests' main system gives the engine object first: the picture
// services, the archive factory and the model engine, and the host as the
// interface provider. ReleaseHostServices takes them back.
inline void CreateHostServices(CHost& host)
{
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    decodecg::CreateDecodeCG();
    qpafactory::CreateFactory();
    pellam::CreatePellamModelEngine();
    common::SetInterfaceProvider([&host](const common::InterfaceId& id) { return host.GetInterface(id); });
}

// Releases the engine object (its job thread first), then the host's graph
// engine and services.
inline void ReleaseEngineObject(CHost& host)
{
    lumboengine::ReleaseApp();
    if (host.graphEngine != nullptr) {
        host.graphEngine->EndPlugins();
        host.graphEngine->Release();
        host.graphEngine = nullptr;
    }
    ReleaseHostServices();
}

}  // namespace apptest
