// Feeds bytes to the restore of a scene's instance list, as a 3-D layer's
// save block hands them over; a list that restores is saved and restored again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "platform/message_box.h"
#include "seed_writer.h"

namespace {

using namespace lumboengine;

// Restores an instance list from arbitrary bytes, saves it, restores that in a second harness and
// saves again; the two saves must be byte for byte equal. The services behind the list are stubs,
// so no real models or motions are involved. A harness bundles the list with the managers it needs
// and is made anew for each restore, so nothing carries over between the two. The input may be
// refused, but a block the list saved itself may not.
class CEmptySkeleton : public IInstanceSkeleton {
public:
    void Empty() override {}
    // Reports success for any entry, so a restore can go on past the skeleton load.
    bool Load(CResourceCacheEntry&, CResourceManager&) override { return true; }
    void ResetBones() override {}
    void ApplyMotion(IMotionSlot&, float, int32_t) override {}
    void ApplyBlendedMotion(IMotionSlot&, float, IMotionSlot&, float, float) override {}
    const std::vector<math3d::SMatrix44>& GetBoneMatrices() const override { return matrices_; }
    int32_t GetBoneCount() const override { return 0; }
    bool GetBoneRotation(int32_t, math3d::SQuaternion&) const override { return false; }
    std::vector<SSkeletonLink> GetLinks() const override { return {}; }

private:
    // Stays empty, in line with the bone count of 0; it exists because GetBoneMatrices returns a
    // reference and needs an object to refer to.
    std::vector<math3d::SMatrix44> matrices_;
};

// No model, motion or effect classes: every load of a name fails as a missing file would.
class CEmptyServices : public IInstanceServices {
public:
    std::unique_ptr<IInstanceSkeleton> MakeSkeleton() override { return std::make_unique<CEmptySkeleton>(); }
    std::unique_ptr<IMotionSlot> MakeMotionSlot() override { return nullptr; }
    const IInstanceModel* GetModel(const CResourceCacheEntry*) override { return nullptr; }
    SEffectRange GetEffectRange(const CParticleEffect&) override { return {}; }
};

// Member order matters: the manager is built before the textures and the services before the list,
// which take them in the constructor. The factory comes before the manager that is given its
// address, and so is destroyed after it.
struct SHarness {
    SHarness() : manager({}, {}, {}, {}, false), textures(manager), list(services, nullptr)
    {
        // Answers each message box with OK at once, so a run does not wait for a user.
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        manager.SetObjectFactory(&factory);
        manager.SetErrorReport([](const std::string&) {});
        manager.Open("3D");
    }

    CSceneResourceFactory factory;
    CEmptyServices services;
    CResourceManager manager;
    CTextureManager textures;
    CInstanceList list;
};

bool Restore(SHarness& harness, const std::vector<std::uint8_t>& bytes)
{
    fileimage::CFileImageAnalyser in(bytes);
    return harness.list.Restore(in, nullptr, harness.textures, harness.manager);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Reports of failed loads are gathered and shown (to nobody) when the scope ends.
    CDeferredErrorScope reports;
    // Declared after the error scope, so it is destroyed first and the scope still covers its
    // teardown.
    SHarness harness;
    if (!Restore(harness, std::vector<std::uint8_t>(data, data + size))) {
        return 0;
    }
    fileimage::CFileImageMaker saved;
    harness.list.Save(saved);
    SHarness again;
    // These bytes come from the list's own Save, so a refusal here is a failure, unlike for the
    // input above.
    if (!Restore(again, saved.bytes)) {
        std::abort();
    }
    fileimage::CFileImageMaker second;
    again.list.Save(second);
    // The first save is the reference rather than the input, which is not required to match what
    // Save writes.
    if (second.bytes != saved.bytes) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    CDeferredErrorScope reports;
    SHarness harness;
    fileimage::CFileImageMaker empty;
    // Saved before anything is added, which gives the seed for a list without instances.
    harness.list.Save(empty);

    harness.list.Add(nullptr);
    harness.list.Add(nullptr);
    harness.list.Add(nullptr);
    // Leaves a gap between slots 0 and 2, so the seed also holds an empty slot. The others keep
    // their indices.
    harness.list.Slots()[1].reset();
    auto lines = harness.list.Get(0);
    lines->kind = kKindLineList;
    lines->AddSphereLines(2.0f, {1.0f, 2.0f, 3.0f}, 0xFF40FF);
    lines->SetPosition(4.0f, 5.0f, 6.0f);
    lines->drawSwitches = {1, 0};
    auto light = harness.list.Get(2);
    light->kind = kKindLightParams;
    light->EnsureLightParams();
    light->motionState = {2, 3.0f, 0.0f, 10.0f, 2.0f, 8.0f};
    light->targets.resize(3);
    fileimage::CFileImageMaker filled;
    harness.list.Save(filled);
    return fuzzharness::WriteSeed(folder, "empty", empty.bytes) &&
           fuzzharness::WriteSeed(folder, "lines_and_light", filled.bytes);
}
