// The draw objects an instance view makes for its instance, as the view
// drives them. The rendering library implements them and hands the views
// one factory; the camera, the renderer's per-frame camera values and its
// surface set pass through the views untouched.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "engine3d/core/resource_cache_object.h"

class IGraphEngine;

namespace lumboengine {

class CCamera;
class CCameraRecord;
class CInstance;
class CParticleEffect;
class CResourceManager;
class CSurfaceSet;
class CTextureManager;
class IMotionSlot;
struct SLineVertexPair;

struct SSphereVolume {
    math3d::SVector3 centre;
    float radius = 0.0f;

    bool operator==(const SSphereVolume&) const = default;
};

class IDrawObject;
using DrawList = std::vector<IDrawObject*>;

class IDrawObject {
public:
    virtual ~IDrawObject() = default;
    // True when the object has a bounding sphere worth using.
    virtual bool HasBoundingSphere() const = 0;
    virtual SSphereVolume GetBoundingSphere() const = 0;
    virtual void CollectDrawInstances(DrawList& list) { list.push_back(this); }
};

// The three flags every model draw object takes.
struct SDrawFlags {
    bool draw = false;
    bool bounds = false;
    bool third = false;

    bool operator==(const SDrawFlags&) const = default;
};

class IPolyObject : public IDrawObject {
public:
    // Safe on the job thread.
    virtual bool Build(CResourceCacheEntry& polyData, CResourceManager& resources, CSurfaceSet* surfaces) = 0;
    virtual bool CreateD3DObjects(IGraphEngine* graph) = 0;
    virtual const CResourceCacheEntry* GetSource() const = 0;
    virtual void SetFlags(const SDrawFlags& flags) = 0;
    virtual void SetColours(const math3d::SVector4& multiply, const math3d::SVector4& add, float alpha,
                            float meshValue) = 0;
    virtual void SetTransform(const math3d::SMatrix44& world, const math3d::SMatrix44& viewProjection,
                              int32_t elapsedMs, float margin) = 0;
};

class IMotionObject : public IDrawObject {
public:
    // Safe on the job thread; keeps the two switches.
    virtual bool Build(CResourceCacheEntry& polyData, bool switch6, bool switch0, CResourceManager& resources,
                       CSurfaceSet* surfaces) = 0;
    virtual bool CreateD3DObjects(IGraphEngine* graph) = 0;
    virtual const CResourceCacheEntry* GetSource() const = 0;
    virtual bool GetSwitch6() const = 0;
    virtual bool GetSwitch0() const = 0;
    virtual void SetFlags(const SDrawFlags& flags) = 0;
    // The per-object animation of the motion (none without one) at the frame over the base values.
    virtual void Animate(const IMotionSlot* motion, float frame, const math3d::SVector4& multiply,
                         const math3d::SVector4& add, float alpha, float meshValue) = 0;
    virtual bool Update(const std::vector<math3d::SMatrix44>& bones, const math3d::SMatrix44& world,
                        const math3d::SMatrix44& viewProjection, int32_t elapsedMs, float margin,
                        IGraphEngine* graph) = 0;
};

struct SBillboardQuad {
    math3d::SVector3 position;
    std::array<math3d::SVector3, 4> corners{};
    std::array<std::array<float, 2>, 4> texCoords{};
    float alpha = 1.0f;
    float meshValue = 0.0f;
    int32_t blendMode = 0;
    int32_t frameIndex = -1;
    float depth = 0.0f;
};

class IBillboard : public IDrawObject {
public:
    virtual void Reset() = 0;
    // Safe on the job thread.
    virtual bool Load(const std::string& name, uint32_t frames, CTextureManager& textures) = 0;
    virtual bool CreateTextures(IGraphEngine* graph) = 0;
    virtual bool CreateVertexBuffer(IGraphEngine* graph) = 0;
    virtual bool Update(const math3d::SVector3& axisA, const math3d::SVector3& axisB) = 0;

    SBillboardQuad quad;
    std::string name;
    uint32_t frameCount = 0;
    bool created = false;
};

class IParticleView : public IDrawObject {
public:
    // Safe on the job thread; records the effect's name and change count.
    virtual bool Create(CParticleEffect& effect, CTextureManager& textures, CResourceManager& resources,
                        CSurfaceSet* surfaces) = 0;
    // The Direct3D objects of every emitter view; false at the first failure.
    virtual bool CreateEmitterObjects(IGraphEngine* graph) = 0;
    virtual bool BuildCamera(CInstance& instance, CCamera* camera) = 0;
    virtual bool Advance(float frame, CInstance& instance) = 0;
    virtual bool Update(CInstance& instance, const CCameraRecord* record, const math3d::SVector3& axisA,
                        const math3d::SVector3& axisB, const math3d::SMatrix44& viewProjection,
                        int32_t elapsedMs, IGraphEngine* graph) = 0;
    virtual const std::string& GetEffectName() const = 0;
    virtual uint32_t GetChangeCount() const = 0;

    bool created = false;
};

class ILineListView : public IDrawObject {
public:
    virtual bool SetLines(const std::vector<SLineVertexPair>& lines, const math3d::SVector4& colour,
                          bool flagA, bool flagB, IGraphEngine* graph) = 0;
};

class IShadowSphere : public IDrawObject {
public:
    virtual bool CreateD3DObjects(IGraphEngine* graph) = 0;
    virtual bool SetVolume(const SSphereVolume& sphere) = 0;

    bool created = false;
};

class IDrawObjectFactory {
public:
    virtual ~IDrawObjectFactory() = default;
    virtual std::unique_ptr<IPolyObject> MakePolyObject() = 0;
    virtual std::unique_ptr<IMotionObject> MakeMotionObject() = 0;
    virtual std::unique_ptr<IBillboard> MakeBillboard() = 0;
    virtual std::unique_ptr<IParticleView> MakeParticleView() = 0;
    virtual std::unique_ptr<ILineListView> MakeLineListView() = 0;
    virtual std::unique_ptr<IShadowSphere> MakeShadowSphere() = 0;
    // What a particle view records of the effect it is made from.
    virtual const std::string& GetEffectName(const CParticleEffect& effect) = 0;
    virtual uint32_t GetEffectChangeCount(const CParticleEffect& effect) = 0;
};

}  // namespace lumboengine
