// The particles of a running effect. Every emitter becomes a node that makes its
// whole pool of particles at once from a generator seeded with the emitter's seed,
// so one definition always gives the same particles; loop copies replay a node
// shifted in time, and reference particles carry nodes of other emitters. Each
// frame every particle's place, orientation, size and colour follow in closed form
// from the frame and what it drew at its birth.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/m_sequence_rand.h"
#include "base/math3d.h"
#include "engine3d/effects/particle_billboard.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/particle_services.h"

namespace lumboengine {

class IDrawInstance;

// Bounds on what one definition can make. Each particle holds a copy of its emitter, so the counts
// in the data are not taken on trust: above a bound the build fails.
inline constexpr int kMaxParticlesPerNode = 20000;
inline constexpr int kMaxLoopCopies = 64;
inline constexpr int kMaxParticlesPerView = 100000;
// Reference particles nest nodes of other emitters at most this deep (the top-level node is depth 1).
inline constexpr int kMaxNodeDepth = 8;

class CParticleEmitterNode;
using NodeList = std::vector<std::unique_ptr<CParticleEmitterNode>>;

// Carried through one build: the resources, what is left of the particle budget and the emitters
// whose nodes are being made (a reference back to one of them makes no node).
struct SParticleBuild {
    explicit SParticleBuild(IParticleResources* resources) : resources(resources) {}
    IParticleResources* resources = nullptr;
    // Shared by every billboard of the build.
    std::shared_ptr<CParticleTextureSet> textures = std::make_shared<CParticleTextureSet>();
    int particlesLeft = kMaxParticlesPerView;
    std::vector<int> chain;
};

// A node's colours and matrix as they pass down to its particles and from a reference particle to its
// child nodes.
struct SParticleDrawContext {
    math3d::SMatrix44 matrix = math3d::SMatrix44::Identity();
    math3d::SVector4 multiplyColour{1.0f, 1.0f, 1.0f, 1.0f};
    math3d::SVector4 addColour;
    float alpha = 1.0f;
};

// The camera as the draw set-up sees it: attitude type 1 takes `c2` as a particle's X axis and `c1` as
// its Y axis.
struct SParticleCamera {
    math3d::SVector3 c1{0.0f, 1.0f, 0.0f};
    math3d::SVector3 c2{1.0f, 0.0f, 0.0f};
    math3d::SVector3 position;
};

// Where the draw set-up puts what it makes.
struct SParticleDrawTarget {
    CParticleQuadList* quads = nullptr;
    std::vector<IDrawInstance*>* models = nullptr;
};

// What the particles of one node read of their emitter copies at a frame (the copies are made together,
// so they are equal), worked out once per node and frame.
struct SParticleFrameValues {
    float frame = 0.0f;
    // Size, X, Y and Z size scales.
    float sizeScales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    math3d::SVector3 path;
    // The camera's normal for the frame's draw set-up, once `hasCameraNormal` is set.
    math3d::SVector3 cameraNormal;
    bool hasCameraNormal = false;

    void EvaluateSizes(const CParticleEmitter& emitter, float at);
    void Evaluate(const CParticleEmitter& emitter, float at);
    // Whether these are the values at that frame (never for NaN).
    bool Holds(float at) const { return frame == at; }
};

class CParticle {
public:
    CParticle();
    ~CParticle();
    CParticle(const CParticle&) = delete;
    CParticle& operator=(const CParticle&) = delete;

    // Particle `index` of `count` of the emitter: copies the emitter, draws its spawn values from the
    // generator and sets up its kind. False for an emitter index outside the effect, a kind above 6, a
    // model that cannot be made or a child node that fails.
    // `copy`, when given, is the emitter's copy to share (the node's particles share one).
    bool Init(int emitter, int index, int count, math::CMSequenceRand& random, const CParticleEffect& effect,
              SParticleBuild& build, std::shared_ptr<const CParticleEmitter> copy = nullptr);
    void Clear();

    void Update(float frame, const SParticleInstance& instance, const CParticleEffect& effect, float step,
                const math3d::SMatrix44& parent, const math3d::SMatrix44& node, bool showParticles);
    void ApplyGoal(const NodeList& top);
    // `shared`, when given, holds the node's values at the frame; a particle whose own frame differs
    // works its values out itself.
    bool BuildDraw(float frame, bool shown, const SParticleInstance& instance, const CParticleEffect& effect,
                   const SParticleCamera& camera, const SParticleDrawContext& context,
                   const SParticleDrawTarget& target, const SParticleFrameValues* shared = nullptr);
    math3d::SMatrix44 GetLocalMatrix(float frame, const SParticleInstance& instance,
                                     const SParticleFrameValues* shared = nullptr) const;
    // `normal`, when given, is the camera's normal (the camera's c1 x c2, normalised), worked out once.
    math3d::SMatrix44 GetAttitudeMatrix(float frame, const SParticleInstance& instance,
                                        const CParticleEffect& effect, const SParticleCamera& camera,
                                        const math3d::SVector3* normal = nullptr) const;
    // The local position at frame g: the motion vector placed by the emitter link type.
    math3d::SVector3 GetLocalPosition(float g, const math3d::SMatrix44& parent) const;
    // The motion vector at frame g with the current progress.
    math3d::SVector3 GetMotion(float g) const;
    // Alpha from the fades at an age.
    float GetFade(float age) const;
    bool IsReady(IGraphEngine* engine, void* graphContext);
    bool CastsShadow() const;

    int emitterIndex = 0;
    // The copy of the emitter the particle was made from; never null. The particles of one node share
    // one copy, which nothing changes once made.
    std::shared_ptr<const CParticleEmitter> emitter;
    // Nodes of other emitters under a reference particle; checked every frame, so kept up front.
    NodeList children;
    bool drawn = false;
    float sizeStart = 1.0f;
    float sizeEnd = 1.0f;
    float axisSizeStart[3] = {1.0f, 1.0f, 1.0f};
    float axisSizeEnd[3] = {1.0f, 1.0f, 1.0f};
    bool sizeAnimate[4] = {};
    float offset[3] = {};
    math3d::SVector3 spawnPosition;
    math3d::SVector3 spawnOffset;
    float birth = 0.0f;
    float death = 0.0f;
    int32_t lifetime = 0;
    math3d::SVector3 direction;
    math3d::SVector3 pathDirection;
    float speed = 0.0f;
    float acceleration = 0.0f;
    float moveDistance = 0.0f;
    float moveCurveExponent = 0.0f;
    // X start, X end, Y start, Y end, Z start, Z end, degrees.
    float rotation[6] = {};
    bool rotationAnimate[3] = {};
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    int goalEmitter = -1;
    int targetEmitter = -1;
    math3d::SVector3 worldPosition;
    float ownFrame = 0.0f;
    float progress = 0.0f;
    math3d::SVector3 motionDirection;
    math3d::SMatrix44 spawnMatrix = math3d::SMatrix44::Identity();
    CParticleBillboard billboard;
    std::unique_ptr<IParticleModel> model;

private:
    void Spawn(int index, int count, math::CMSequenceRand& random);
    bool SetUpKind(const CParticleEffect& effect, SParticleBuild& build);
    bool MakeChildren(const CParticleEffect& effect, SParticleBuild& build);
    float FrameFor(float frame) const { return emitter->independentAfterSpawn ? ownFrame : frame; }
};

class CParticleEmitterNode {
public:
    CParticleEmitterNode() = default;
    CParticleEmitterNode(const CParticleEmitterNode&) = delete;
    CParticleEmitterNode& operator=(const CParticleEmitterNode&) = delete;

    // The node, its particles and its loop copies. False when a particle cannot be made or a bound is
    // passed (the effect then does not build).
    bool Create(int emitter, const CParticleEffect& effect, SParticleBuild& build);
    // The node without its loop copies.
    bool Init(int emitter, const CParticleEffect& effect, SParticleBuild& build);

    void Update(float frame, const SParticleInstance& instance, const CParticleEffect& effect, float step,
                const math3d::SMatrix44& parent);
    void ApplyGoal(const NodeList& top);
    bool BuildDraw(float frame, bool shown, const SParticleInstance& instance, const CParticleEffect& effect,
                   const SParticleCamera& camera, const SParticleDrawContext& context,
                   const SParticleDrawTarget& target);
    // A loop copy's frame: shifted by its offset and wrapped into its range while inside it.
    float WrapFrame(float frame) const;
    bool IsReady(IGraphEngine* engine, void* graphContext);
    bool CastsShadow() const;

    std::vector<std::unique_ptr<CParticle>> particles;
    int emitterIndex = -1;
    float timeOffset = 0.0f;
    int32_t copyStart = -1;
    int32_t copyEnd = -1;
    NodeList copies;
    math3d::SVector3 worldPosition;
};

// A draw from the generator: the next word as a float 0 to 1, both included.
float DrawUnit(math::CMSequenceRand& random);
// base + (u - 0.5) x spread, with no draw when the spread is 0.
float DrawValue(math::CMSequenceRand& random, float base, float spread);
// base + (w mod spread) - spread / 2 for a positive spread (one word drawn), in 64 bits, clamped to the
// int32 range; base without a draw otherwise.
int32_t DrawLifetime(math::CMSequenceRand& random, int32_t base, int32_t spread);
// A loop copy's time offset: (copy x (last - first)) / (copies + 1), the product in 64-bit integers.
float LoopCopyOffset(int copy, int copies, int32_t first, int32_t last);
// The motion distance term: speed and acceleration over t seconds (stopping where a negative
// acceleration brings the speed to 0).
float MotionDistance(float speed, float acceleration, float t);
// The move distance share at progress p with the curve or exponent.
float MoveCurveShare(const SBezierCurve& curve, float exponent, float p);
// How far a free-falling particle has dropped after t seconds.
float FreeFallDrop(float t, float mass, float airResistance);

}  // namespace lumboengine
