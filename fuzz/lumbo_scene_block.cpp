// Feeds bytes to a 3-D layer scene's load, as the parts save data hands over
// its scene block, with real resource and texture managers and the recording
// renderer; a scene that loads is saved, loaded again and must save the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/file_image.h"
#include "base/main_system_services.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/scene/recording_renderer.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "platform/message_box.h"
#include "seed_writer.h"

namespace {

using namespace lumboengine;

class CClock final : public ITimer {
public:
    uint32_t GetTime() override { return 1000; }
};

// No job thread: every load and view build runs at once, so a run is the same each time.
struct SHarness {
    SHarness() : manager({}, {}, {}, {}, false), textures(manager)
    {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        manager.SetObjectFactory(&factory);
        manager.SetErrorReport([](const std::string&) {});
        manager.Open("3D");
        scene.Init(&clock, {}, &textures, &manager, nullptr, parts);
    }
    ~SHarness() { scene.Destroy(); }

    CSceneResourceFactory factory;
    CResourceManager manager;
    CTextureManager textures;
    CClock clock;
    scenetest::CRecordingSceneParts parts;
    CScene scene;
};

bool Load(SHarness& harness, const std::vector<std::uint8_t>& bytes)
{
    fileimage::CFileImageAnalyser in(bytes);
    return harness.scene.Load(in);
}

std::vector<std::uint8_t> Save(const SHarness& harness)
{
    fileimage::CFileImageMaker out;
    harness.scene.Save(out);
    return out.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Reports of failed loads and builds are gathered and shown (to nobody) when the scope ends.
    CDeferredErrorScope reports;
    SHarness harness;
    if (!Load(harness, std::vector<std::uint8_t>(data, data + size))) {
        return 0;
    }
    const std::vector<std::uint8_t> saved = Save(harness);
    SHarness again;
    if (!Load(again, saved) || Save(again) != saved) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    CDeferredErrorScope reports;
    SHarness plain;
    const std::vector<std::uint8_t> defaults = Save(plain);

    SHarness drawn;
    CScene& scene = drawn.scene;
    scene.SetDrawMode(1);
    scene.camera.position = {1.0f, 2.0f, 3.0f};
    scene.camera.yaw = 45.0f;
    scene.settings.point = {true, {4.0f, 5.0f, 6.0f}};
    scene.settings.shadow.mapValues = {1.0f, 2.0f, 3.0f};
    scene.settings.keyed = {{-1, 2}, {1, 1}, {2, 3}};
    scene.settings.keyedInts = {1, 0, 0, 1, 0, 0, 0, 2};
    scene.GetLightParams()->Set(3, 0.5f);
    scene.settings.floats = {0.25f, 0.5f, 0.75f};
    CInstanceList& instances = *scene.GetInstances();
    const int32_t lines = instances.Add(scene.GetCollisionWorld());
    instances.Get(lines)->kind = kKindLineList;
    instances.Get(lines)->AddSphereLines(1.5f, {0.0f, 1.0f, 0.0f}, 0x00FF00);
    instances.Add(scene.GetCollisionWorld());
    instances.Get(1)->kind = kKindLightParams;
    instances.Get(1)->EnsureLightParams();
    const std::vector<std::uint8_t> filled = Save(drawn);

    // Built, the views match the instances and nothing counts as loading.
    if (!scene.BuildView() || !scene.Suspend()) {
        return false;
    }
    const std::vector<std::uint8_t> suspended = Save(drawn);
    // Seeds that do not load would only exercise the first failing read.
    for (const std::vector<std::uint8_t>* seed : {&defaults, &filled, &suspended}) {
        SHarness check;
        if (!Load(check, *seed)) {
            return false;
        }
    }
    return fuzzharness::WriteSeed(folder, "defaults", defaults) &&
           fuzzharness::WriteSeed(folder, "drawn", filled) &&
           fuzzharness::WriteSeed(folder, "suspended", suspended);
}
