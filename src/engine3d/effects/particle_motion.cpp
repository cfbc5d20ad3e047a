// Moving and drawing particles: per frame every particle's place, matrix and
// colours in closed form from the frame and its birth values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine3d/core/cubic_bezier.h"
#include "engine3d/effects/particle_node.h"
#include "engine3d/effects/vector_ops.h"
#include "engine3d/rendering/draw_instance.h"

namespace lumboengine {

using math3d::SMatrix44;
using math3d::SVector3;
using math3d::SVector4;

namespace {

// Ages are counted in frames, while speed, acceleration and gravity work in seconds; this converts
// between them.
constexpr float kSecondsPerFrame = static_cast<float>(kParticleFrameMs) * 0.001f;
constexpr float kHalfGravity = 4.903325f;
constexpr float kGravity = 9.80665f;
// Used as a particle's own frame, this lies beyond any real death frame, so Inside fails. Adding
// an ordinary step to so large a float leaves it unchanged, so the particle stays hidden until it
// is born again or the effect steps back.
constexpr float kHidden = std::numeric_limits<float>::max();
const SMatrix44 kIdentityMatrix = SMatrix44::Identity();

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

SVector4 Multiply(const SVector4& a, const SVector4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
SVector4 Plus(const SVector4& a, const SVector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// The birth frame belongs to the life and the death frame does not: a life from 10 to 20 is drawn
// on 10 and no longer on 20.
bool Inside(float frame, float birth, float death)
{
    return birth <= frame && frame < death;
}

// Keeps v as the Y axis, and f settles just the turn about it. With v (0, 1, 0) and f (0, 0, 1)
// the axes come out as x (1, 0, 0) and z (0, 0, 1). The products are not normalised, so unit axes
// need unit inputs at right angles.
SMatrix44 LookBasis(const SVector3& v, const SVector3& f)
{
    const SVector3 x = vec::Cross(v, f);
    return SMatrix44::FromAxes(x, v, vec::Cross(x, v));
}

SVector3 CameraNormal(const SParticleCamera& camera)
{
    return vec::Normalised(vec::Cross(camera.c1, camera.c2));
}

// Node matrix: the instance's rotation, scale, orientation and position.
SMatrix44 InstanceMatrix(const SParticleInstance& instance)
{
    const SMatrix44 scaled =
        vec::Mul(instance.rotation, SMatrix44::Scaling(instance.scale.x, instance.scale.y, instance.scale.z));
    // The translation comes last, so the instance's position is neither scaled nor turned.
    return vec::Mul(vec::Mul(scaled, instance.orientation),
                    SMatrix44::Translation(instance.position.x, instance.position.y, instance.position.z));
}

// The particles are separate objects: the loops over a node's particles ask for the memory of one a
// few places ahead while they work on the current one.
constexpr size_t kPrefetchDistance = 4;

// These are hints to the processor and change no result. With 10 particles, index 5 asks for
// number 9 and index 6 asks for nothing, which keeps the lookup inside the list.
void PrefetchAhead(const std::vector<std::unique_ptr<CParticle>>& particles, size_t i)
{
    if (i + kPrefetchDistance < particles.size()) {
        const auto* ahead = reinterpret_cast<const char*>(particles[i + kPrefetchDistance].get());
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 128);
        __builtin_prefetch(ahead + 192);
    }
}

}  // namespace

// Distance under constant acceleration, t in seconds. A braking particle stops instead of turning
// back: speed 10 and acceleration -5 stop it after 2 s, so at 3 s the distance is still 10, where
// the plain formula would have fallen to 7.5.
float MotionDistance(float speed, float acceleration, float t)
{
    if (acceleration < 0.0f) {
        const float stop = -(speed / acceleration);
        if (t > stop) {
            t = stop;
        }
    }
    return speed * t + acceleration * t * t * 0.5f;
}

// Maps progress from 0 to 1 onto the share of the move distance covered. A curve that is set takes
// precedence over the exponent. At half progress an exponent of 2 gives 0.25, a slow start, and -2
// gives 0.75, a slow end; from -1 to 1 the share is the progress itself.
float MoveCurveShare(const SBezierCurve& curve, float exponent, float p)
{
    if (curve.IsSet()) {
        return SolveCubicBezier(curve, p);
    }
    if (exponent > 1.0f) {
        return std::pow(p, exponent);
    }
    if (exponent < -1.0f) {
        return 1.0f - std::pow(1.0f - p, -exponent);
    }
    return p;
}

// With drag the fall speed levels off at mass times gravity over resistance. For a mass and
// resistance of 1, the drop after 1 s is about 3.61 rather than 4.90. A zero in either value means
// a plain fall, which also keeps the divisions below from dividing by zero.
float FreeFallDrop(float t, float mass, float airResistance)
{
    if (mass != 0.0f && airResistance != 0.0f) {
        const float settle = (1.0f - std::exp(-airResistance * t / mass)) * mass / airResistance;
        return (t - settle) * mass * kGravity / airResistance;
    }
    return t * t * kHalfGravity;
}

// The offset since birth along the spawn direction. It reads the stored progress for the curve
// part, so Update sets progress before it asks for a position.
SVector3 CParticle::GetMotion(float g) const
{
    const float t = (g - birth) * kSecondsPerFrame;
    float distance = MotionDistance(speed, acceleration, t);
    if (moveDistance != 0.0f) {
        distance += MoveCurveShare(emitter->moveCurve, moveCurveExponent, progress) * moveDistance;
    }
    SVector3 m = vec::Scale(direction, distance);
    if (emitter->freeFall) {
        // The fall is taken off y after the direction is applied, so it points down however the
        // particle was thrown.
        m.y -= FreeFallDrop(t, emitter->mass, emitter->airResistance);
    }
    return m;
}

SVector3 CParticle::GetLocalPosition(float g, const SMatrix44& parent) const
{
    const SVector3 m = GetMotion(g);
    // The link type decides what a particle still takes from its emitter after spawning: nothing
    // for 0, its position for 1, its rotation for 2 and both for 3. For type 1, an offset (1, 0,
    // 0), an emitter now at (5, 0, 0) and a motion (0, 2, 0) give (6, 2, 0). The parent matrix
    // enters just for type 0.
    switch (emitter->emitterLinkType) {
        case 0:
            return vec::Point(vec::Add(spawnPosition, m), parent);
        case 1:
            return vec::Add(vec::Add(spawnOffset, vec::FromArray(emitter->GetPositionAt(g).values)), m);
        case 2:
            // The unturned offset is taken out of the spawn position before the turned one goes
            // in, so the particle circles the point it was spawned around.
            return vec::Add(vec::Rotate(vec::Add(spawnOffset, m), emitter->GetRotationAt(g).ToMatrix()),
                            vec::Sub(spawnPosition, spawnOffset));
        case 3:
            return vec::Add(vec::Rotate(vec::Add(spawnOffset, m), emitter->GetRotationAt(g).ToMatrix()),
                            vec::FromArray(emitter->GetPositionAt(g).values));
        default:
            return {};
    }
}

// The steps build on each other: first the frame the particle lives in, then its progress, its
// world position, its motion direction and last its child nodes.
void CParticle::Update(float frame, const SParticleInstance& instance, const CParticleEffect& effect,
                       float step, const SMatrix44& parent, const SMatrix44& node, bool showParticles)
{
    float g = frame;
    // Such a particle keeps its own frame and the node matrix of its birth, so it can live on past
    // the effect's loop and does not follow an instance that moves away.
    if (emitter->independentAfterSpawn) {
        if (step < 0.0f) {
            // The effect has jumped back and this particle's life was already over. If the new
            // frame lies in the middle of its life it stays hidden, as it would otherwise appear
            // half-grown without having been born.
            if (emitter->lifetime[0] != 0 && !Inside(ownFrame, birth, death)) {
                g = Inside(frame, birth, death) ? kHidden : frame;
            } else {
                // A living particle crosses the loop without a jump, because the loop's length
                // turns the backward step into a forward one. In a loop from 0 to 100, going from
                // frame 98 to 3 is a step of -95, so its own frame moves by 5 to 103. The 64-bit
                // difference cannot overflow on 32-bit frame numbers.
                g = ownFrame + step +
                    static_cast<float>(static_cast<int64_t>(effect.GetLoopEndFrame()) -
                                       effect.GetLoopStartFrame());
            }
        } else if (birth <= frame && birth > frame - step) {
            // The birth fell within this step, so life begins here. At frame 12 with a step of 3,
            // births at 10, 11 and 12 match, while 9 belonged to the step before.
            g = frame;
            spawnMatrix = node;
        } else {
            g = ownFrame + step;
        }
        ownFrame = g;
    }
    progress = 0.0f;
    // Progress is the part of the life that has passed: born at 10 and dying at 30, frame 15 gives
    // 0.25. A life without length stays at 0 rather than dividing by zero, and NaN is tested apart
    // because clamp would let it through.
    if (death > birth) {
        const float p = (g - birth) / (death - birth);
        progress = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
    }
    const SVector3 local = GetLocalPosition(g, parent);
    const SMatrix44& matrix = emitter->independentAfterSpawn ? spawnMatrix : node;
    worldPosition = vec::Point(local, matrix);
    // The direction comes from a second position one frame later, so it is worked out just for its
    // two uses: attitude type 7 and the debug arrow. Both positions go through the same matrix,
    // which leaves the instance's own movement out.
    if (emitter->attitudeType == 7 || showParticles) {
        const SVector3 next = vec::Point(GetLocalPosition(g + 1.0f, parent), matrix);
        motionDirection = vec::Normalised(vec::Sub(next, worldPosition));
    }
    if (!children.empty()) {
        // The child nodes get this particle's scale, turn and place as their parent matrix, and a
        // frame that counts from its birth.
        const SMatrix44 k =
            vec::Mul(GetLocalMatrix(g, instance), SMatrix44::Translation(local.x, local.y, local.z));
        for (const auto& child : children) {
            child->Update(g - birth, instance, effect, step, k);
        }
    }
}

// Pulls the particle towards the goal emitter's world position, more strongly as it ages. At
// progress 0.5 and influence 0.8 it covers 0.4 of the gap, so 4 of 10. The goal is looked up among
// the nodes of the given list itself, not those below it; if none matches, the particle stays put.
void CParticle::ApplyGoal(const NodeList& top)
{
    if (emitter->goalType != 0 && goalEmitter != -1) {
        const auto found = std::find_if(top.begin(), top.end(),
                                        [&](const auto& node) { return node->emitterIndex == goalEmitter; });
        if (found != top.end()) {
            const SVector3 pull = vec::Sub((*found)->worldPosition, worldPosition);
            worldPosition = vec::Add(worldPosition, vec::Scale(pull, progress * emitter->goalInfluence));
        }
    }
    for (const auto& child : children) {
        child->ApplyGoal(top);
    }
}

// Notes the frame along with the values, so that a user can check that they belong to its own
// frame. The path is not touched here; Evaluate adds it.
void SParticleFrameValues::EvaluateSizes(const CParticleEmitter& emitter, float at)
{
    frame = at;
    sizeScales[0] = emitter.GetSizeScaleAt(at);
    sizeScales[1] = emitter.GetXSizeScaleAt(at);
    sizeScales[2] = emitter.GetYSizeScaleAt(at);
    sizeScales[3] = emitter.GetZSizeScaleAt(at);
}

void SParticleFrameValues::Evaluate(const CParticleEmitter& emitter, float at)
{
    EvaluateSizes(emitter, at);
    path = vec::FromArray(emitter.GetPositionAt(at).values);
}

// The particle's size, turn and offset about its own origin. The attitude and the world position
// are applied later by BuildDraw, while Update uses this matrix to place child nodes.
SMatrix44 CParticle::GetLocalMatrix(float g, const SParticleInstance& instance,
                                    const SParticleFrameValues* shared) const
{
    SParticleFrameValues own;
    // Values shared by the node hold for one frame. A particle that runs on its own frame may be
    // elsewhere, so it reads its sizes itself, as does a call without shared values.
    if (shared == nullptr || !shared->Holds(g)) {
        own.EvaluateSizes(*emitter, g);
        shared = &own;
    }
    const float p = progress;
    // Flag 0 animates the overall size and flags 1 to 3 the single axes.
    const float s = (sizeAnimate[0] ? Lerp(sizeStart, sizeEnd, p) : sizeStart) * shared->sizeScales[0];
    const float axisScales[3] = {shared->sizeScales[1], shared->sizeScales[2], shared->sizeScales[3]};
    const float instanceScale[3] = {instance.scale.x, instance.scale.y, instance.scale.z};
    float scale[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float size =
            sizeAnimate[axis + 1] ? Lerp(axisSizeStart[axis], axisSizeEnd[axis], p) : axisSizeStart[axis];
        // The sizes multiply: an instance scale of 2, an axis size of 1.5, a key scale of 1 and an
        // overall size of 0.5 give 1.5.
        scale[axis] = instanceScale[axis] * size * axisScales[axis] * s;
    }
    if (emitter->kind == kEmitterBillboard && emitter->attitudeType == 1 && offset[0] == 0.0f &&
        offset[1] == 0.0f) {
        // Facing the camera without an offset: the turn would be dropped and there is no placement to turn.
        return SMatrix44::Scaling(scale[0], scale[1], 1.0f);
    }
    const SBezierCurve* curves[3] = {&emitter->xRotationCurve, &emitter->yRotationCurve,
                                     &emitter->zRotationCurve};
    float angles[3];
    for (int axis = 0; axis < 3; ++axis) {
        // The array holds start and end in pairs, so the y axis uses entries 2 and 3.
        const float start = rotation[2 * axis];
        const float end = rotation[2 * axis + 1];
        angles[axis] =
            rotationAnimate[axis] ? start + (end - start) * SolveCubicBezier(*curves[axis], p) : start;
    }
    // These are the link types whose position also turns with the emitter in GetLocalPosition, so
    // place and shape turn together.
    const bool turns = emitter->emitterLinkType == 2 || emitter->emitterLinkType == 3;
    const SMatrix44 list = turns ? emitter->GetRotationAt(g).ToMatrix() : SMatrix44::Identity();
    const SMatrix44 rx = SMatrix44::RotationX(angles[0]);
    const SMatrix44 ry = SMatrix44::RotationY(angles[1]);
    const SMatrix44 rz = SMatrix44::RotationZ(angles[2]);
    const SMatrix44 yxz = vec::Mul(vec::Mul(vec::Mul(ry, rx), rz), list);

    SMatrix44 result = SMatrix44::Identity();
    switch (emitter->kind) {
        case kEmitterBillboard:
            // The offset is taken off before scaling, so it grows with the picture: an offset of
            // 0.5 at scale 2 shifts it by 1. Billboards turn in the order z, x, y, the reverse of
            // the order used for the other kinds.
            result = vec::Mul(vec::Mul(SMatrix44::Translation(-offset[0], -offset[1], 0.0f),
                                       SMatrix44::Scaling(scale[0], scale[1], 1.0f)),
                              vec::Mul(vec::Mul(vec::Mul(rz, rx), ry), list));
            break;
        case kEmitterModel:
            if (model) {
                const SVector3 modelScale = model->GetScale();
                const SVector3 modelOffset = model->GetOffset();
                // The model's own scale and offset come before the particle's scale, so the
                // particle enlarges the model together with its shift.
                result = vec::Mul(
                    vec::Mul(SMatrix44::Scaling(modelScale.x, modelScale.y, modelScale.z),
                             SMatrix44::Translation(offset[0] + modelOffset.x, offset[1] + modelOffset.y,
                                                    offset[2] + modelOffset.z)),
                    vec::Mul(SMatrix44::Scaling(scale[0], scale[1], scale[2]), yxz));
            }
            // Models leave here and keep their rotation even with attitude type 1; the step below
            // is for billboards and references. Without a model the matrix stays the identity.
            return result;
        case kEmitterReference:
            result = vec::Mul(vec::Mul(SMatrix44::Translation(offset[0], offset[1], offset[2]),
                                       SMatrix44::Scaling(scale[0], scale[1], scale[2])),
                              yxz);
            break;
        default:
            return result;
    }
    if (emitter->attitudeType == 1) {
        // Facing the camera: the turn is dropped, the scale and the placement stay.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Just the 3x3 block is rewritten. The placement outside it was worked out with
                // the rotation and still carries its effect, which is why the shortcut above
                // requires a zero offset.
                result(row, column) = 0.0f;
            }
        }
        result(0, 0) = scale[0];
        result(1, 1) = scale[1];
        result(2, 2) = 1.0f;
    }
    return result;
}

// Gives the axes that the particle's local shape is laid along. A caller with many particles
// passes the camera normal in, which saves working it out for each.
SMatrix44 CParticle::GetAttitudeMatrix(float g, const SParticleInstance& instance,
                                       const CParticleEffect& effect, const SParticleCamera& camera,
                                       const SVector3* normal) const
{
    const SVector3 r = normal != nullptr ? *normal : CameraNormal(camera);
    // The normal is negated so that the axes stay right-handed: c2 cross c1 is the opposite of c1
    // cross c2.
    const auto facing = [&] { return SMatrix44::FromAxes(camera.c2, camera.c1, vec::Negated(r)); };
    const auto along = [&] {
        const SVector3 v = vec::Normalised(vec::Rotate(direction, instance.orientation));
        // A particle without a direction would give LookBasis a zero axis and collapse to nothing,
        // so the camera's axis stands in.
        return v == SVector3{} ? camera.c1 : v;
    };
    switch (emitter->attitudeType) {
        case 0:
            return instance.orientation;
        case 1:
            return facing();
        case 2:
            return LookBasis(along(), vec::Negated(r));
        case 3:
            return LookBasis(along(), vec::Negated(vec::Normalised(vec::FromArray(emitter->direction))));
        case 4: {
            const CParticleEmitter* target = effect.GetEmitter(targetEmitter);
            // Without a target, or aimed at itself, the particle faces the camera, as there is no
            // direction to look along.
            if (target == nullptr || targetEmitter == emitterIndex) {
                return facing();
            }
            // The vector runs from the target to the particle, so the Z axis points away from the
            // target.
            const SVector3 toward =
                vec::Normalised(vec::Sub(worldPosition, vec::FromArray(target->GetPositionAt(g).values)));
            const SVector3 x = vec::Normalised(vec::Cross(camera.c1, toward));
            return SMatrix44::FromAxes(x, vec::Cross(toward, x), toward);
        }
        case 5:
            return LookBasis(along(), vec::Negated(pathDirection));
        case 6:
            return vec::Mul(emitter->GetRotationAt(g).ToMatrix(), instance.orientation);
        case 7:
            // Update fills in the motion direction for this attitude type, so it must have run for
            // the same frame.
            return LookBasis(motionDirection, vec::Negated(r));
        default:
            return SMatrix44::Identity();
    }
}

// The fade in takes precedence while it lasts. An age of 5 with a fade in of 10 gives 0.5; so does
// an age of 50 in a lifetime of 60 with a fade out of 20. A length of 0 means no fade and is never
// divided by. The caller clamps the result.
float CParticle::GetFade(float age) const
{
    float fade = 1.0f;
    if (fadeIn != 0.0f && fadeIn > age) {
        fade = age / fadeIn;
    } else if (fadeOut != 0.0f && age >= static_cast<float>(lifetime) - fadeOut) {
        fade = (static_cast<float>(lifetime) - age) / fadeOut;
    }
    return fade;
}

bool CParticle::BuildDraw(float frame, bool shown, const SParticleInstance& instance,
                          const CParticleEffect& effect, const SParticleCamera& camera,
                          const SParticleDrawContext& context, const SParticleDrawTarget& target,
                          const SParticleFrameValues* shared)
{
    if (!shown) {
        drawn = false;
        return true;
    }
    const float g = FrameFor(frame);
    const float age = g - birth;
    // Relies on the order of the emitter kinds, as those after the hidden kind are not drawn. A
    // first lifetime value of 0 lifts the limit of birth and death.
    drawn = emitter->kind <= kEmitterHidden && !(emitter->lifetime[0] != 0 && !Inside(g, birth, death));
    if (!drawn) {
        return true;
    }
    const SVector3 normal =
        shared != nullptr && shared->hasCameraNormal ? shared->cameraNormal : CameraNormal(camera);
    SMatrix44 q = vec::Mul(GetLocalMatrix(g, instance, shared),
                           GetAttitudeMatrix(g, instance, effect, camera, &normal));
    if (!(context.matrix == kIdentityMatrix)) {
        q = vec::Mul(q, context.matrix);
    }
    // A reference hands its matrix on without its world position. Child particles of link type 0
    // already took this place from the parent matrix in Update and add their own world position,
    // so adding it here would count it twice.
    const SMatrix44 draw = emitter->kind == kEmitterReference ? q : vec::PostTranslate(q, worldPosition);
    float alpha = GetFade(age) * context.alpha;
    // NaN is caught first, because clamp returns it unchanged.
    alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    // The colour keys run from each particle's own birth: with a first key at 10, a particle of
    // age 5 reads the colour at 15.
    const float colourFrame = static_cast<float>(emitter->GetFirstKeyFrame()) + age;
    const SVector4 multiply =
        Multiply(emitter->GetParticleMultiplyColourAt(colourFrame), context.multiplyColour);
    const SVector4 add = Plus(emitter->GetParticleAddColourAt(colourFrame), context.addColour);

    switch (emitter->kind) {
        case kEmitterBillboard: {
            if (target.quads == nullptr) {
                return true;
            }
            SParticleQuadSetup setup;
            setup.transform = draw;
            setup.normal = normal;
            setup.colour = multiply;
            setup.alpha = alpha;
            setup.addColour = add;
            setup.softFogEdge = emitter->softFogEdge;
            const SVector3 path = shared != nullptr && shared->Holds(g)
                                      ? shared->path
                                      : vec::FromArray(emitter->GetPositionAt(g).values);
            // The depth is measured to the emitter's place on its path, not to the particle, so a
            // node's quads at the same frame share one depth. The squared distance sorts like the
            // distance and needs no root.
            const SVector3 gap = vec::Sub(camera.position, path);
            setup.depth = vec::Dot(gap, gap);
            billboard.Update(setup, *target.quads, age);
            return true;
        }
        case kEmitterModel: {
            // A model that is absent or has no draw instance yet is skipped without failing the
            // whole effect.
            if (!model || model->GetDrawInstance() == nullptr) {
                return true;
            }
            SParticleModelPose pose;
            pose.age = age;
            pose.world = draw;
            // The instance's own tint is mixed in here for models; the quad setup above does not
            // include it.
            pose.multiplyColour = Multiply(instance.multiplyColour, multiply);
            pose.addColour = Plus(instance.addColour, add);
            pose.alpha = alpha;
            pose.receiveShadow = emitter->shadowDraw;
            pose.castShadow = emitter->shadowCast;
            pose.edge = instance.edge;
            if (!model->Update(pose)) {
                return false;
            }
            if (target.models != nullptr) {
                // The list just borrows the pointer, so it must be cleared before the model goes.
                target.models->push_back(model->GetDrawInstance());
            }
            return true;
        }
        case kEmitterReference: {
            // The children inherit this particle's matrix, colours and faded alpha, so a reference
            // that fades out takes all that it contains with it.
            SParticleDrawContext inner{draw, multiply, add, alpha};
            for (const auto& child : children) {
                if (!child->BuildDraw(frame - birth, effect.IsEmitterShown(child->emitterIndex), instance,
                                      effect, camera, inner, target)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return true;
    }
}

// Creates what is still lacking as it asks. A particle without a model counts as ready, so it
// cannot hold the whole effect back.
bool CParticle::IsReady(IGraphEngine* engine, void* graphContext)
{
    switch (emitter->kind) {
        case kEmitterBillboard:
            return billboard.CreateTextures(engine);
        case kEmitterModel:
            return !model || model->CreateDeviceObjects(graphContext);
        case kEmitterReference:
            return std::all_of(children.begin(), children.end(),
                               [&](const auto& child) { return child->IsReady(engine, graphContext); });
        default:
            return true;
    }
}

bool CParticle::CastsShadow() const
{
    if (model) {
        IDrawInstance* instance = model->GetDrawInstance();
        if (instance != nullptr && instance->CastsShadow()) {
            return true;
        }
    }
    return std::any_of(children.begin(), children.end(),
                       [](const auto& child) { return child->CastsShadow(); });
}

// Shifts a copy's time within its span and wraps it round. With a span of 0 to 100 and an offset
// of 30, frame 50 becomes 80 and frame 90 becomes 20. Frames outside the span stay as they are.
// The end is subtracted once, so the offset must not exceed the span's length.
float CParticleEmitterNode::WrapFrame(float frame) const
{
    if (copyStart == -1 || copyEnd == -1) {
        return frame;
    }
    const float start = static_cast<float>(copyStart);
    const float end = static_cast<float>(copyEnd);
    if (start <= frame && frame < end) {
        frame += timeOffset;
        if (frame >= end) {
            frame = frame - end + start;
        }
    }
    return frame;
}

void CParticleEmitterNode::Update(float frame, const SParticleInstance& instance,
                                  const CParticleEffect& effect, float step, const SMatrix44& parent)
{
    const CParticleEmitter* e = effect.GetEmitter(emitterIndex);
    if (e == nullptr) {
        return;
    }
    const float f = WrapFrame(frame);
    const SParticlePosition place = e->GetPositionAt(f);
    const SVector3 position = vec::FromArray(place.values);
    SMatrix44 node = InstanceMatrix(instance);
    IParticleBoneTarget* target = instance.target;
    // With a bone target the link runs one of two ways. For most kinds the bone's matrix replaces
    // the instance's, so the particles ride on the bone. A bone driver keeps the instance's matrix
    // and writes its position and sizes to the bone, provided the bone was found.
    if (target != nullptr && !e->referenceBone.empty()) {
        const int bone = target->FindBone(e->referenceBone);
        if (e->kind != kEmitterBoneDriver) {
            node = target->GetBoneWorldMatrix(bone);
        } else if (bone >= 0) {
            const float s = e->GetSizeScaleAt(f);
            target->DriveBone(
                bone, position,
                {s * e->GetXSizeScaleAt(f), s * e->GetYSizeScaleAt(f), s * e->GetZSizeScaleAt(f)});
        }
    }
    // This is the emitter's own place, which ApplyGoal uses as the point that other particles are
    // pulled to.
    worldPosition = vec::Point(position, node);
    for (size_t i = 0; i < particles.size(); ++i) {
        PrefetchAhead(particles, i);
        particles[i]->Update(f, instance, effect, step, parent, node, e->showParticles);
    }
    for (const auto& copy : copies) {
        // Copies receive the wrapped frame and apply their own offset to it.
        copy->Update(f, instance, effect, step, parent);
    }
}

void CParticleEmitterNode::ApplyGoal(const NodeList& top)
{
    // Only particles with a goal move, and only reference particles have nodes below them; the
    // particles of a node share their emitter, so its kind and goal type answer for all of them.
    const bool any = !particles.empty() && (particles.front()->emitter->goalType != 0 ||
                                            particles.front()->emitter->kind == kEmitterReference);
    for (const auto& particle : particles) {
        if (!any) {
            break;
        }
        particle->ApplyGoal(top);
    }
    for (const auto& copy : copies) {
        copy->ApplyGoal(top);
    }
}

bool CParticleEmitterNode::BuildDraw(float frame, bool shown, const SParticleInstance& instance,
                                     const CParticleEffect& effect, const SParticleCamera& camera,
                                     const SParticleDrawContext& context, const SParticleDrawTarget& target)
{
    const CParticleEmitter* e = effect.GetEmitter(emitterIndex);
    if (e == nullptr) {
        return true;
    }
    const float f = WrapFrame(frame);
    if (!particles.empty()) {
        // The emitter's colours go into a private context. The copies below get the one passed in
        // and mix in the colours at their own shifted frame, so nothing is applied twice.
        SParticleDrawContext own = context;
        own.multiplyColour = Multiply(own.multiplyColour, e->GetMultiplyColourAt(f));
        own.addColour = Plus(own.addColour, e->GetAddColourAt(f));
        own.alpha *= e->GetAlphaAt(f);
        // Sizes, path and camera normal are worked out once for the node rather than once per
        // particle, which is possible because its particles share their emitter.
        SParticleFrameValues values;
        values.Evaluate(*particles.front()->emitter, f);
        values.cameraNormal = CameraNormal(camera);
        values.hasCameraNormal = true;
        for (size_t i = 0; i < particles.size(); ++i) {
            PrefetchAhead(particles, i);
            if (!particles[i]->BuildDraw(f, shown, instance, effect, camera, own, target, &values)) {
                return false;
            }
        }
    }
    for (const auto& copy : copies) {
        if (!copy->BuildDraw(f, shown, instance, effect, camera, context, target)) {
            return false;
        }
    }
    return true;
}

// The copies are not asked until all particles are ready, so their resources may be created in a
// later call.
bool CParticleEmitterNode::IsReady(IGraphEngine* engine, void* graphContext)
{
    const auto ready = [&](const auto& item) { return item->IsReady(engine, graphContext); };
    return std::all_of(particles.begin(), particles.end(), ready) &&
           std::all_of(copies.begin(), copies.end(), ready);
}

bool CParticleEmitterNode::CastsShadow() const
{
    const auto casts = [](const auto& item) { return item->CastsShadow(); };
    return std::any_of(particles.begin(), particles.end(), casts) ||
           std::any_of(copies.begin(), copies.end(), casts);
}

}  // namespace lumboengine
