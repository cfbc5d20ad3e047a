/*
 * Gives a scene parts that do nothing, so that its calls succeed without any model, collision or
 * rendering library. One shared parts object hands out the instance services and makes a new
 * renderer on each request. The services in turn make skeletons without bones and answer requests
 * for motion slots and models with null.
 */
#include "engine3d/scene/scene_parts.h"

#include <vector>

namespace lumboengine {

namespace {

// The matrix list stays empty to agree with the bone count of zero. It is a member because callers
// receive a reference to it, which must outlive the call.
class CEmptySkeleton final : public IInstanceSkeleton {
public:
    void Empty() override {}
    bool Load(CResourceCacheEntry&, CResourceManager&) override { return true; }
    void ResetBones() override {}
    void ApplyMotion(IMotionSlot&, float, int32_t) override {}
    void ApplyBlendedMotion(IMotionSlot&, float, IMotionSlot&, float, float) override {}
    const std::vector<math3d::SMatrix44>& GetBoneMatrices() const override { return matrices_; }
    int32_t GetBoneCount() const override { return 0; }
    bool GetBoneRotation(int32_t, math3d::SQuaternion&) const override { return false; }
    std::vector<SSkeletonLink> GetLinks() const override { return {}; }

private:
    std::vector<math3d::SMatrix44> matrices_;
};

class CNoModelServices final : public IInstanceServices {
public:
    std::unique_ptr<IInstanceSkeleton> MakeSkeleton() override { return std::make_unique<CEmptySkeleton>(); }
    std::unique_ptr<IMotionSlot> MakeMotionSlot() override { return nullptr; }
    const IInstanceModel* GetModel(const CResourceCacheEntry*) override { return nullptr; }
    SEffectRange GetEffectRange(const CParticleEffect&) override { return {}; }
};

// Each build and draw step reports success and nothing is ever loading, so a caller that waits for
// the renderer goes on at once. DrawToSurface keeps the base class's answer, false.
class CBlankRenderer final : public ISceneRenderer {
public:
    bool Init(CScene&, IGraphEngine*) override { return true; }
    void SetThreadedLoading(bool) override {}
    bool BuildInstanceViews(int32_t, thread::CWorkerQueueThread*, CTextureManager&,
                            CResourceManager&) override
    {
        return true;
    }
    bool DrawView() override { return true; }
    void ReleaseDeviceObjects() override {}
    void ResetDeviceObjects() override {}
    bool IsLoading() override { return false; }
    void MarkBuilt() override {}
};

class CDefaultParts final : public ISceneParts {
public:
    IInstanceServices& GetInstanceServices() override { return services_; }
    std::unique_ptr<ICollisionWorld> MakeCollisionWorld() override { return nullptr; }
    std::unique_ptr<ISceneRenderer> MakeRenderer() override { return std::make_unique<CBlankRenderer>(); }

private:
    CNoModelServices services_;
};

}  // namespace

ISceneParts& DefaultSceneParts()
{
    // Built on the first call and then shared, so all callers also share the one services object
    // inside it.
    static CDefaultParts parts;
    return parts;
}

}  // namespace lumboengine
