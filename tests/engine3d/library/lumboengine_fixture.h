// A real 3-D engine object (graph engine over the recording device, the scene
// parts of the scene tests with the engine's own collision world) with plug-in 0 made, behind the
// "LumboEngine" dispatcher called with the argument records the machine makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "data/qpa_factory.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/library/lumboengine_library.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_component.h"
#include "engine3d/scene/app_test_host.h"
#include "engine3d/scene/model_scene_parts.h"
#include "engine3d/scene/model_skeleton.h"
#include "engine3d/scene/recording_renderer.h"
#include "engine3d/scene/scene_collision_world.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "platform/gpu/recording_device.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "vmlib/library_fixture.h"

namespace lumbolibtest {

namespace typecode = ryn3vm::typecode;

// The scene tests' instance services, except that real poly data is read as
// the engine reads it.
class CLibraryServices final : public lumboengine::IInstanceServices {
public:
    explicit CLibraryServices(lumboengine::IInstanceServices& fakes) : fakes_(fakes) {}
    std::unique_ptr<lumboengine::IInstanceSkeleton> MakeSkeleton() override
    {
        if (modelSkeletons) {
            return std::make_unique<lumboengine::CModelSkeleton>();
        }
        return fakes_.MakeSkeleton();
    }
    std::unique_ptr<lumboengine::IMotionSlot> MakeMotionSlot() override
    {
        if (modelSkeletons) {
            return std::make_unique<lumboengine::CModelMotionSlot>();
        }
        return fakes_.MakeMotionSlot();
    }
    const lumboengine::IInstanceModel* GetModel(const lumboengine::CResourceCacheEntry* polyData) override
    {
        const auto* poly = dynamic_cast<const lumboengine::CPolyData*>(polyData);
        if (poly == nullptr) {
            return fakes_.GetModel(polyData);
        }
        std::lock_guard lock(mutex_);
        std::unique_ptr<lumboengine::CPolyDataModel>& model = models_[poly];
        if (!model) {
            model = std::make_unique<lumboengine::CPolyDataModel>(*poly);
        }
        return model.get();
    }
    lumboengine::SEffectRange GetEffectRange(const lumboengine::CParticleEffect& effect) override
    {
        return fakes_.GetEffectRange(effect);
    }

    // Instances made from now on get the model library's skeleton (bone files
    // read from disk) and motion slots in place of the fakes.
    bool modelSkeletons = false;

private:
    lumboengine::IInstanceServices& fakes_;
    std::mutex mutex_;
    std::map<const lumboengine::CPolyData*, std::unique_ptr<lumboengine::CPolyDataModel>> models_;
};

// The scene tests' parts, but with the collision world the engine's own scenes
// keep, so the collision functions query real triangles.
class CLibrarySceneParts final : public lumboengine::ISceneParts {
public:
    lumboengine::IInstanceServices& GetInstanceServices() override { return services; }
    std::unique_ptr<lumboengine::ICollisionWorld> MakeCollisionWorld() override
    {
        return std::make_unique<lumboengine::CSceneCollisionWorld>();
    }
    std::unique_ptr<lumboengine::ISceneRenderer> MakeRenderer() override { return recording.MakeRenderer(); }

    scenetest::CRecordingSceneParts recording;
    CLibraryServices services{recording.services};
};

// The scene tests' factory; a model named in `polyModels` is real poly data
// that the function fills in, in place of a fake.
class CLibraryFactory final : public scenetest::CSceneFactory {
public:
    EntryPtr MakePolyData(const lumboengine::SPolyDataLoad& load) override
    {
        const auto found = polyModels.find(load.name);
        if (found == polyModels.end()) {
            return CSceneFactory::MakePolyData(load);
        }
        auto* poly = new lumboengine::CPolyData(load.name, load.cache);
        found->second(*poly);
        return EntryPtr(poly);
    }

    // Motions (by "folder/motion") that are real motion data filled in by the function.
    EntryPtr MakeMotionData(const std::string& name, lumboengine::CResourceCacheBase* cache,
                            const uint8_t* data, size_t size, IEXTreeReader* definition) override
    {
        const auto found = motions.find(name);
        if (found == motions.end()) {
            return CSceneFactory::MakeMotionData(name, cache, data, size, definition);
        }
        auto* motion = new lumboengine::CMotionData(name, cache);
        found->second(*motion);
        return EntryPtr(motion);
    }

    std::map<std::string, std::function<void(lumboengine::CPolyData&)>> polyModels;
    std::map<std::string, std::function<void(lumboengine::CMotionData&)>> motions;
};

// The engine object over a graph engine on the recording device, with the
// scene tests' parts and a 3-D archive beside the program.
class CEngineObject {
public:
    void Start()
    {
        apptest::CreateHostServices(host);
        graphengined3d11::EngineServices services{devices, std::make_shared<apptest::CShaders>()};
        host.graphEngine = new graphengined3d11::CGraphEngine(
            common::CSize(640, 480), common::CSize(640, 480), 1, 0, &option, false, services);
        ASSERT_TRUE(host.graphEngine->Initialize());
        ASSERT_TRUE(lumboengine::CreateApp(&host));
        app = lumboengine::GetApp();
        ASSERT_NE(app, nullptr);
        app->SetSceneParts(&parts);
        WriteArchive();
    }

    void Stop() { apptest::ReleaseEngineObject(host); }

    // The 3-D archive beside the program: a model with a motion, a billboard
    // picture and a light file.
    void WriteArchive()
    {
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> bytes = {1, 2, 3, 4};
        for (const std::string name :
             {"chara\\girl\\girl.pol", "chara\\girl\\walk.mot", "fx\\star\\star.png", "light\\sun.litp"}) {
            writer.Add(qpapack::MakeZlbEntryName(name), qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
        }
        ASSERT_TRUE(writer.Write(folder.Engine() + "\\code3D.qpa"));
    }

    // Plug-in 0 whose resource manager makes its models through the scene
    // tests' factory: "chara\\girl" from the archive, and models from points.
    void MakePlugin()
    {
        ASSERT_EQ(app->CreatePlugin(), 0);
        ASSERT_NE(app->GetResourceManager(), nullptr);
        app->GetResourceManager()->SetObjectFactory(&factory);
        factory.AddModel("chara\\girl", {});
        factory.AddModel("", {});
    }

    qpatest::CGameFolder folder;
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    apptest::COption option;
    apptest::CHost host;
    // Outlive the engine object, which Stop releases.
    CLibrarySceneParts parts;
    CLibraryFactory factory;
    lumboengine::CApp* app = nullptr;
};

class LumboEngineLibraryTest : public vmlibtest::LibraryTest {
protected:
    static constexpr int kRefSlots = 16;

    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(table->GetGlobalPage(globals)->GetBlock().Resize(4 * kRefSlots));
        engine_.Start();
        app_ = engine_.app;
    }

    void TearDown() override
    {
        engine_.Stop();
        LibraryTest::TearDown();
    }

    void MakePlugin() { engine_.MakePlugin(); }

    template <class... A>
    ryn3vm::ScriptValue Run(int function, A&&... arguments)
    {
        return Call(&lumboengine::LumboEngineDispatch, function, std::forward<A>(arguments)...);
    }
    ryn3vm::ScriptValue RunFrame(int function, std::vector<ryn3vm::ScriptArgument> frame)
    {
        ryn3vm::ScriptValue result;
        result.type = 99;
        lumboengine::LumboEngineDispatch(&result, function, &frame);
        return result;
    }
    template <class... A>
    bool RunBool(int function, A&&... arguments)
    {
        const ryn3vm::ScriptValue value = Run(function, std::forward<A>(arguments)...);
        EXPECT_EQ(value.type, typecode::kBool) << "function " << function;
        return value.value != 0;
    }
    template <class... A>
    std::int32_t RunInt(int function, A&&... arguments)
    {
        const ryn3vm::ScriptValue value = Run(function, std::forward<A>(arguments)...);
        EXPECT_EQ(value.type, typecode::kInt) << "function " << function;
        return static_cast<std::int32_t>(value.value);
    }
    template <class... A>
    float RunFloat(int function, A&&... arguments)
    {
        const ryn3vm::ScriptValue value = Run(function, std::forward<A>(arguments)...);
        EXPECT_EQ(value.type, typecode::kFloat) << "function " << function;
        return FloatOf(value);
    }
    static float FloatOf(const ryn3vm::ScriptValue& value)
    {
        float out;
        std::memcpy(&out, &value.value, sizeof out);
        return out;
    }

    // Reference slot i of the fixture's globals, holding `value` first.
    ryn3vm::ScriptArgument RefF(int i, float value = -7.0f)
    {
        std::memcpy(&Slot(i), &value, sizeof value);
        return RefSlot(typecode::kRefFloat, i);
    }
    ryn3vm::ScriptArgument RefI(int i, std::int32_t value = -7)
    {
        Slot(i) = value;
        return RefSlot(typecode::kRefInt, i);
    }
    float SlotFloat(int i)
    {
        float value;
        std::memcpy(&value, &Slot(i), sizeof value);
        return value;
    }
    template <typename T>
    ryn3vm::ScriptArgument Array(int code, const std::vector<T>& values)
    {
        const int page = table->CreateArrayPage(ryn3vm::CObjType(code));
        if (!values.empty()) {
            EXPECT_TRUE(table->GetArrayPage(page)->Alloc(static_cast<int>(values.size())));
            for (std::size_t i = 0; i < values.size(); ++i) {
                if constexpr (std::is_floating_point_v<T>) {
                    table->GetArrayPage(page)->SetFloat(static_cast<int>(i), values[i]);
                } else {
                    table->GetArrayPage(page)->SetInt(static_cast<int>(i), values[i]);
                }
            }
        }
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(code)});
        argument.page = page;
        return argument;
    }
    ryn3vm::ScriptArgument FloatArray(const std::vector<float>& values)
    {
        return Array(typecode::kFloat, values);
    }
    ryn3vm::ScriptArgument IntArray(const std::vector<std::int32_t>& values)
    {
        return Array(typecode::kInt, values);
    }
    ryn3vm::ScriptArgument Names(const std::vector<std::string>& texts)
    {
        ryn3vm::ScriptArgument argument = StringArray(NewStringArray(texts));
        return argument;
    }

    lumboengine::CScene& Scene(int plugin = 0) { return app_->GetPlugin(plugin)->GetScene(); }
    lumboengine::CInstance* Instance(int number, int plugin = 0) { return app_->GetInstance(plugin, number); }

    CEngineObject engine_;
    lumboengine::CApp* app_ = nullptr;
    qpatest::CGameFolder& folder_ = engine_.folder;
    CLibraryFactory& factory_ = engine_.factory;
};

}  // namespace lumbolibtest
