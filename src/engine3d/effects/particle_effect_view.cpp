/*
 * Carries one running particle effect from its emitters to the screen. Build makes a node for each
 * emitter, and once the caller has set the view ready, the per-frame calls run in the order
 * Update, BuildDraw, BuildCamera. Update moves the particles, BuildDraw turns them into sorted
 * quads, model instances and debug lines, and Draw then sends these out pass by pass. The calls
 * share the last frame seen, the node list and a draw list of borrowed pointers. The free
 * functions at the top turn emitter settings into coloured line segments.
 */
#include "engine3d/effects/particle_effect_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine3d/effects/vector_ops.h"
#include "graphics/render_param.h"

namespace lumboengine {

using math3d::SMatrix44;
using math3d::SQuaternion;
using math3d::SVector3;
using math3d::SVector4;

namespace {

// The largest float, so no finite frame is greater and the first frame given to RestartSound
// starts the sound.
constexpr float kNoSoundFrame = 3.4028235e38f;
constexpr float kMillisecondsPerFrame = 33.333332f;

uint32_t Colour(float r, float g, float b)
{
    return math3d::ColorToARGB({r, g, b, 1.0f});
}

const uint32_t kWhiteArgb = 0xffffffffu;
const uint32_t kCyan = Colour(0.0f, 0.8f, 0.8f);
const uint32_t kYellow = Colour(1.0f, 1.0f, 0.0f);
const uint32_t kRangeColour = Colour(0.3f, 0.75f, 0.85f);

// Both ends get the same colour, so a segment has no gradient.
void Line(std::vector<SDebugLine>& lines, const SVector3& a, const SVector3& b, uint32_t colour)
{
    lines.push_back({a, colour, b, colour});
}

// Local points turned by the orientation and moved to the position.
struct SPlacer {
    SMatrix44 orientation;
    SVector3 position;
    SVector3 operator()(const SVector3& local) const
    {
        return vec::Add(vec::Rotate(local, orientation), position);
    }
};

// The low three bits of a corner's index pick the sign on x, y and z: corner 5 is (+x, -y, +z).
// Two corners share an edge when their indices differ in one bit.
void Box(std::vector<SDebugLine>& lines, const SVector3& half, const SPlacer& place, uint32_t colour)
{
    SVector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = place({i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z});
    }
    for (int i = 0; i < 8; ++i) {
        for (const int bit : {1, 2, 4}) {
            // Starting an edge just from the corner whose bit is clear gives each of the 12 edges
            // once. Corner 0 starts edges to 1, 2 and 4, and corner 7 starts none.
            if ((i & bit) == 0) {
                Line(lines, corners[i], corners[i | bit], colour);
            }
        }
    }
}

// Takes the full edge length, while Box wants half sizes: an edge of 0.1 spans -0.05 to 0.05.
void Cube(std::vector<SDebugLine>& lines, float edge, const SPlacer& place, uint32_t colour)
{
    Box(lines, {edge / 2.0f, edge / 2.0f, edge / 2.0f}, place, colour);
}

// A cube with a flared frame on its +Z face, so the icon shows which way the camera emitter looks.
// With size 0.2 the flare runs from corners at 0.1 out to a square rim at 0.15.
void CameraIcon(std::vector<SDebugLine>& lines, float size, const SPlacer& place, uint32_t colour)
{
    Cube(lines, size, place, colour);
    const float h = 0.5f * size;
    const float w = 0.75f * size;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float* s = signs[i];
        const float* n = signs[(i + 1) % 4];
        Line(lines, place({s[0] * h, s[1] * h, h}), place({s[0] * w, s[1] * w, w}), colour);
        Line(lines, place({s[0] * w, s[1] * w, w}), place({n[0] * w, n[1] * w, w}), colour);
    }
}

// 20 points in the local X-Z plane (after `turn`), joined and closed.
void Circle(std::vector<SDebugLine>& lines, float radius, const SMatrix44& turn, float height,
            const SPlacer& place, uint32_t colour)
{
    constexpr int kPoints = 20;
    SVector3 points[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        // The step is a full turn divided by 20, so it has to change together with kPoints. The
        // modulo in the loop below joins point 19 back to point 0.
        const float angle = 0.31415927f * static_cast<float>(i);
        // The turn also acts on the height, so a raised circle moves along its own turned axis,
        // before the placement is applied.
        points[i] = place(vec::Rotate({radius * std::cos(angle), height, radius * std::sin(angle)}, turn));
    }
    for (int i = 0; i < kPoints; ++i) {
        Line(lines, points[i], points[(i + 1) % kPoints], colour);
    }
}

// The rotation whose columns are x, y and z.
SMatrix44 Columns(const SVector3& x, const SVector3& y, const SVector3& z)
{
    return SMatrix44::FromAxes(x, y, z).Transpose();
}

// The look rotation from a place towards a target: columns X, Y and the direction D.
SMatrix44 LookTowards(const SVector3& from, const SVector3& to)
{
    const SVector3 d = vec::Normalised(vec::Sub(to, from));
    const SVector3 x = vec::Normalised(vec::Cross({0.0f, 1.0f, 0.0f}, d));
    return Columns(x, vec::Cross(d, x), d);
}

// Gives the emitter that e looks at, or null when the attitude type is not 4, the target is the
// emitter itself or there is no such emitter. On null the caller falls back to the emitter's own
// rotation keys.
const CParticleEmitter* LookTarget(const CParticleEffect& effect, const CParticleEmitter& e, int index)
{
    if (e.attitudeType != 4) {
        return nullptr;
    }
    const int target = effect.FindEmitter(e.targetName);
    return target == index ? nullptr : effect.GetEmitter(target);
}

// The index must name an existing emitter, as the result is dereferenced unchecked;
// AddEmitterShapes tests it first. Both ends of a look are taken at the same frame, so the marker
// follows a moving target.
SMatrix44 DebugOrientation(const CParticleEffect& effect, int index, float frame)
{
    const CParticleEmitter& e = *effect.GetEmitter(index);
    if (const CParticleEmitter* target = LookTarget(effect, e, index)) {
        return LookTowards(vec::FromArray(e.GetPositionAt(frame).values),
                           vec::FromArray(target->GetPositionAt(frame).values));
    }
    SQuaternion q = e.GetRotationAt(frame);
    if (e.kind == kEmitterCamera) {
        // Negating x, y and z reverses a unit quaternion's turn, so camera emitters are shown with
        // the opposite rotation to the other kinds.
        q = {-q.x, -q.y, -q.z, q.w};
    }
    return q.ToMatrix();
}

}  // namespace

// Frame 3 is about 100 ms into the sound. The lower bound of 0 keeps a negative frame from asking
// for a place before its first byte.
int SoundStartMs(float frame)
{
    return std::max(FrameToInt(frame * kMillisecondsPerFrame), 0);
}

void AddEmitterShapes(std::vector<SDebugLine>& lines, const CParticleEffect& effect, int index, float frame)
{
    const CParticleEmitter* found = effect.GetEmitter(index);
    if (found == nullptr || !found->shown) {
        return;
    }
    const CParticleEmitter& e = *found;
    const bool camera = e.kind == kEmitterCamera;
    const auto marker = [&](float size, const SPlacer& place, uint32_t colour) {
        camera ? CameraIcon(lines, size, place, colour) : Cube(lines, size, place, colour);
    };
    const std::vector<SParticlePositionKey>& keys = e.positionList;
    for (size_t k = 0; k < keys.size(); ++k) {
        const SVector3 at = vec::FromArray(keys[k].values);
        // With move type 1, keys 0, 3, 6 and so on stand out in cyan, and the two between them
        // stay white like the keys of other move types.
        const uint32_t colour = e.moveType == 1 && k % 3 == 0 ? kCyan : kWhiteArgb;
        // Each key's marker is turned as the emitter stands at that key's frame, not at the
        // current one, so the whole path can be read at once.
        marker(0.1f, {DebugOrientation(effect, index, static_cast<float>(keys[k].frame)), at}, colour);
        if (k > 0) {
            Line(lines, vec::FromArray(keys[k - 1].values), at, kWhiteArgb);
        }
    }
    const SVector3 current = vec::FromArray(e.GetPositionAt(frame).values);
    const SPlacer here{DebugOrientation(effect, index, frame), current};
    const float first = static_cast<float>(e.GetFirstKeyFrame());
    const float last = static_cast<float>(e.GetLastKeyFrame());
    // The yellow marker needs a path to run along: at least two keys, and a frame between the
    // first and last, both included.
    if (keys.size() >= 2 && first <= frame && frame <= last) {
        marker(0.2f, here, kYellow);
    }
    // The comparison is exact, so the direction is drawn just on the first key's frame. It is
    // placed at the first key, which is why an empty list must be ruled out here.
    if (e.directionType == 1 && frame == first && !keys.empty()) {
        const SVector3 base = vec::FromArray(keys.front().values);
        const SVector3 direction = vec::Normalised(vec::FromArray(e.direction));
        const SQuaternion turn = vec::TurnUpOnto(direction);
        DrawArrow(lines, base, turn);
        // The cone needs an angle strictly between 0 and 90 degrees, since the tangent used for
        // its spread is 0 at one end and unbounded at the other. At 45 degrees the tangent is 1.
        if (e.directionAngle > 0.0f && e.directionAngle < 90.0f) {
            // The Z scale comes before the turn, so it flattens or widens the cone along its own
            // axis rather than the world's.
            const SMatrix44 shape =
                vec::Mul(SMatrix44::Scaling(1.0f, 1.0f, e.directionAngleZScale), turn.ToMatrix());
            DrawCone(lines, std::tan(e.directionAngle * math3d::kDegreesToRadians), 1.0f, base,
                     {1.0f, 0.5f, 1.0f, 1.0f}, shape);
        }
    }
    const float* r = e.spawnRange;
    const SMatrix44 flat = SMatrix44::Identity();
    switch (e.spawnPositionType) {
        // Three circles of one radius at right angles to each other outline a sphere.
        case 1:
            Circle(lines, r[0], flat, 0.0f, here, Colour(1.0f, 0.25f, 0.25f));
            Circle(lines, r[0], SMatrix44::RotationX(90.0f), 0.0f, here, Colour(0.0f, 0.8f, 0.0f));
            Circle(lines, r[0], SMatrix44::RotationZ(90.0f), 0.0f, here, Colour(0.4f, 0.4f, 1.0f));
            break;
        case 2:
            Circle(lines, r[0], flat, 0.0f, here, kRangeColour);
            break;
        case 3:
            // The range holds full edge lengths, so a value of 4 reaches 2 to either side of the
            // emitter.
            Box(lines, {r[0] / 2.0f, r[1] / 2.0f, r[2] / 2.0f}, here, kRangeColour);
            break;
        // Two circles joined by four upright lines outline a cylinder that stands on the emitter's
        // place. With a range of 2 and 5, one upright runs from (2, 0, 0) to (2, 5, 0) in local
        // space.
        case 4:
            Circle(lines, r[0], flat, 0.0f, here, kRangeColour);
            Circle(lines, r[0], flat, r[1], here, kRangeColour);
            for (const SVector3 foot :
                 {SVector3{r[0], 0, 0}, SVector3{-r[0], 0, 0}, SVector3{0, 0, r[0]}, SVector3{0, 0, -r[0]}}) {
                Line(lines, here(foot), here({foot.x, r[1], foot.z}), kRangeColour);
            }
            break;
        default:
            break;
    }
}

CParticleEffectView::CParticleEffectView() = default;

CParticleEffectView::~CParticleEffectView()
{
    debugLines_.reset();
    sound_.Reset();
}

// The first failure ends the call with false and leaves the rest undrawn. The draw list holds what
// the last BuildDraw put there.
bool CParticleEffectView::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    if (passType == kPassTranslucentDepth) {
        return true;
    }
    if (passType == kPassTranslucent && !quads_.Draw(render, engine)) {
        return false;
    }
    // The model particles' objects pick their own passes: opaque meshes in the
    // opaque pass, translucent ones in the translucent pass.
    for (IDrawInstance* instance : drawList_) {
        if (!instance->Draw(passType, render, engine)) {
            return false;
        }
    }
    // The line list keeps its lines to the pass their depth flags name.
    return !debugLines_ || debugLines_->Draw(passType, &render, engine);
}

// Asks the instances of the draw list in turn and stops at the first failure; an empty list counts
// as success.
bool CParticleEffectView::DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine)
{
    return std::all_of(drawList_.begin(), drawList_.end(),
                       [&](IDrawInstance* instance) { return instance->DrawShadow(shadowMap, engine); });
}

// Asks the nodes rather than the draw list, so a particle left out by the last BuildDraw still
// counts.
bool CParticleEffectView::CastsShadow()
{
    return std::any_of(nodes_.begin(), nodes_.end(), [](const auto& node) { return node->CastsShadow(); });
}

bool CParticleEffectView::Build(const CParticleEffect& effect, IParticleResources& resources, int particles)
{
    Reset();
    SParticleBuild build(&resources);
    // The allowance sits in the build state that is passed to each node in turn, so the emitters
    // draw on one common budget and not one each.
    build.particlesLeft = std::min(particles, kMaxParticlesPerView);
    textures_ = build.textures;
    for (int i = 0; i < effect.GetEmitterCount(); ++i) {
        auto node = std::make_unique<CParticleEmitterNode>();
        if (!node->Create(i, effect, build)) {
            // The nodes made so far stay in the view, which remains not ready until the caller
            // sets it, so the per-frame calls do nothing with them.
            return false;
        }
        nodes_.push_back(std::move(node));
    }
    sound_.Reset();
    lastSoundFrame_ = kNoSoundFrame;
    if (IMemory* sound = effect.GetSound()) {
        sound_ = common::CInterfacePtr<IMemory>::Share(sound);
    }
    name_ = effect.GetName();
    revision_ = effect.GetRevision();
    // Remembered so that BuildCamera can leave at once for effects without a camera emitter.
    hasCamera_ = false;
    for (int i = 0; i < effect.GetEmitterCount(); ++i) {
        hasCamera_ = hasCamera_ || effect.GetEmitter(i)->kind == kEmitterCamera;
    }
    return true;
}

void CParticleEffectView::Reset()
{
    sound_.Reset();
    lastSoundFrame_ = kNoSoundFrame;
    sphere_ = CSphereVolume();
    debugLines_.reset();
    name_.clear();
    // The draw list borrows pointers to instances that belong to the nodes' particles, so it is
    // emptied before the nodes go. The sound engine set by the caller survives a reset.
    drawList_.clear();
    quads_.Release();
    nodes_.clear();
    textures_.reset();
    ready_ = false;
}

// Asking also does work, as the particles create their missing textures and device objects when
// asked. The search stops at the first node that is not ready, so later nodes get their turn in a
// later call.
bool CParticleEffectView::IsReady(IGraphEngine* engine, void* graphContext)
{
    return std::all_of(nodes_.begin(), nodes_.end(),
                       [&](const auto& node) { return node->IsReady(engine, graphContext); });
}

bool CParticleEffectView::Update(const SParticleInstance& instance, const CParticleEffect* effect)
{
    if (!ready_) {
        return true;
    }
    if (effect == nullptr) {
        return false;
    }
    const float frame = instance.frame;
    // The step is negative when the effect loops or is set back, and particles that run on their
    // own frame depend on its sign. BuildCamera relies on the frame stored here too.
    const float step = frame - lastFrame_;
    lastFrame_ = frame;
    for (const auto& node : nodes_) {
        node->Update(frame, instance, *effect, step, SMatrix44::Identity());
    }
    return true;
}

bool CParticleEffectView::BuildDraw(const SParticleInstance& instance, const CParticleEffect* effect,
                                    const SParticleCamera& camera, IGraphEngine* engine)
{
    if (!ready_) {
        return true;
    }
    // Cleared before the effect is tested, so a missing effect leaves no quads or models from the
    // previous frame.
    quads_.Clear();
    drawList_.clear();
    if (effect == nullptr) {
        return false;
    }
    const float frame = instance.frame;
    // The pulls are applied to all nodes before any is drawn. ApplyGoal moves a particle on from
    // where it stands, so Update must have placed it afresh: with a share of 0.5, a gap of 8
    // becomes 4, and a repeated call would make it 2.
    for (const auto& node : nodes_) {
        node->ApplyGoal(nodes_);
    }
    const SParticleDrawTarget target{&quads_, &drawList_};
    for (const auto& node : nodes_) {
        const bool shown = effect->IsEmitterShown(node->emitterIndex);
        if (!node->BuildDraw(frame, shown, instance, *effect, camera, SParticleDrawContext{}, target)) {
            return false;
        }
    }
    // The order is settled before the vertices are written, so the buffer holds the quads in
    // sorted order.
    quads_.Sort();
    if (!quads_.PrepareVertexBuffer(engine) || !quads_.FillVertexBuffer()) {
        return false;
    }
    // A stable sort keeps instances of equal depth in node order, so they do not swap places from
    // frame to frame.
    std::stable_sort(drawList_.begin(), drawList_.end(), [](IDrawInstance* a, IDrawInstance* b) {
        return Farther(a->GetDepth(), b->GetDepth());
    });
    // The view's bounding sphere covers just the models that cast shadows. The loop variable hides
    // the parameter of the same name, which is in use again after the loop.
    spheres_.clear();
    for (IDrawInstance* instance : drawList_) {
        if (instance->CastsShadow()) {
            spheres_.push_back(instance->GetBoundingSphere());
        }
    }
    sphere_ = MergeSphereVolumes(spheres_);
    if (instance.soundSwitch) {
        RestartSound(frame);
    }
    return BuildDebugLines(*effect, frame, camera, engine);
}

// Starts the sound when the frame has not moved forward. After frames 10 and 12, frame 0 starts it
// from the beginning and frame 1 lets it play on; a repeated frame also counts as a start.
void CParticleEffectView::RestartSound(float frame)
{
    if (!sound_) {
        return;
    }
    const float previous = lastSoundFrame_;
    // A NaN frame plays from the start and leaves the next frame to start again.
    lastSoundFrame_ = std::isnan(frame) ? kNoSoundFrame : frame;
    if (frame > previous) {
        return;
    }
    // The frame is already recorded by now, so a sound engine set later stays silent until the
    // frame stops advancing.
    if (soundEngine_ == nullptr || sound_->GetSize() <= 0) {
        return;
    }
    soundEngine_->ConfigureMultiChannelSet(kEffectSoundSet, kEffectSoundInterval, true);
    soundEngine_->PlayFromMemory(kEffectSoundSet, sound_->GetData(), static_cast<size_t>(sound_->GetSize()),
                                 SoundStartMs(frame));
}

// Finds the camera particle in charge at this frame and writes its pose in world space. The pose
// is left as it came when the view is not ready or no camera emitter has started.
bool CParticleEffectView::BuildCamera(const SParticleInstance& instance, const CParticleEffect* effect,
                                      SParticleCameraPose& pose)
{
    if (!ready_) {
        return true;
    }
    if (effect == nullptr) {
        return false;
    }
    if (!hasCamera_) {
        return true;
    }
    const float frame = instance.frame;
    for (const auto& node : nodes_) {
        // After Update for the same frame the step is 0, so particles with their own frame do not
        // advance twice. It also puts particles back to where they were before ApplyGoal, so this
        // belongs after BuildDraw.
        node->Update(frame, instance, *effect, frame - lastFrame_, SMatrix44::Identity());
    }
    const CParticle* chosen = nullptr;
    for (const auto& node : nodes_) {
        for (const auto& particle : node->particles) {
            const CParticleEmitter& e = *particle->emitter;
            if (e.kind != kEmitterCamera) {
                continue;
            }
            const int32_t first = e.GetFirstKeyFrame();
            const int32_t last = e.GetLastKeyFrame();
            if (static_cast<float>(first) > frame) {
                continue;
            }
            // The first camera that is still running wins, in node order. If none is, the one that
            // ended last is held, and on a tie the one that began later. At frame 50, keys 10 to
            // 40 beat keys 0 to 20, and keys 30 to 60 beat both.
            if (static_cast<float>(last) > frame) {
                chosen = particle.get();
                break;
            }
            if (chosen == nullptr) {
                chosen = particle.get();
                continue;
            }
            const int32_t bestLast = chosen->emitter->GetLastKeyFrame();
            if (last > bestLast || (last == bestLast && first > chosen->emitter->GetFirstKeyFrame())) {
                chosen = particle.get();
            }
        }
        // The break above leaves just the particle loop; this one ends the search over the nodes
        // as well.
        if (chosen != nullptr && static_cast<float>(chosen->emitter->GetLastKeyFrame()) > frame) {
            break;
        }
    }
    if (chosen == nullptr) {
        return true;
    }
    const CParticleEmitter* e = effect->GetEmitter(chosen->emitterIndex);
    if (e == nullptr) {
        return false;
    }
    const SVector3 position = vec::FromArray(e->GetPositionAt(frame).values);
    const SQuaternion rotation = e->GetRotationAt(frame);
    const SMatrix44 q0 = vec::Mul(
        vec::Mul(SMatrix44::RotationY(-instance.angles[0]), SMatrix44::RotationX(-instance.angles[1])),
        SMatrix44::RotationZ(-instance.angles[2]));
    SMatrix44 orientation = vec::Mul(q0, rotation.ToMatrix());
    const int target = chosen->targetEmitter;
    // Attitude type 4 looks at another emitter, which replaces the rotation from the keys. An
    // emitter aimed at itself or at a missing target keeps its keys.
    if (e->attitudeType == 4 && target != chosen->emitterIndex && effect->GetEmitter(target) != nullptr) {
        orientation = vec::Mul(
            q0,
            LookTowards(position, vec::FromArray(effect->GetEmitter(target)->GetPositionAt(frame).values)));
    }
    // The x scale alone is used for all three axes: at 2, a key at (1, 2, 3) becomes (2, 4, 6)
    // before the instance's orientation and position are added.
    pose.orientation = SQuaternion::FromMatrix(orientation);
    pose.position =
        vec::Add(instance.position, vec::Point(vec::Scale(position, instance.scale.x), instance.orientation));
    pose.set = true;
    return true;
}

// Walks the node, its particles' child nodes and its copies. It reads each particle's drawn flag,
// so it has to follow the nodes' BuildDraw.
void CParticleEffectView::AddNodeLines(const CParticleEmitterNode& node, const CParticleEffect& effect,
                                       float frame, const SParticleCamera& camera)
{
    const CParticleEmitter* e = effect.GetEmitter(node.emitterIndex);
    if (e == nullptr) {
        return;
    }
    if (e->showEmitter) {
        AddEmitterShapes(lines_, effect, node.emitterIndex, frame);
    }
    if (!e->showParticles && e->kind != kEmitterReference) {
        // Nothing of these particles to show, and no child nodes below them.
        for (const auto& copy : node.copies) {
            AddNodeLines(*copy, effect, frame, camera);
        }
        return;
    }
    for (const auto& particle : node.particles) {
        if (e->showParticles && particle->drawn && particle->emitter->kind == kEmitterBillboard) {
            particle->billboard.DrawOutline(lines_, particle->worldPosition, e->showEmitter);
            // Update works out the motion direction for emitters that show their particles, which
            // is the condition tested here.
            DrawDirectionArrow(lines_, particle->worldPosition, particle->motionDirection,
                               vec::Sub(camera.position, particle->worldPosition));
        }
        for (const auto& child : particle->children) {
            // A child's time counts from its particle's birth: at frame 50, a particle born at 30
            // shows its children at 20.
            AddNodeLines(*child, effect, frame - particle->birth, camera);
        }
    }
    for (const auto& copy : node.copies) {
        AddNodeLines(*copy, effect, frame, camera);
    }
}

bool CParticleEffectView::BuildDebugLines(const CParticleEffect& effect, float frame,
                                          const SParticleCamera& camera, IGraphEngine* engine)
{
    lines_.clear();
    for (const auto& node : nodes_) {
        AddNodeLines(*node, effect, frame, camera);
    }
    if (lines_.empty()) {
        // Draw takes a missing line view to mean that there is nothing to show, so the old one
        // must go or last frame's lines would stay.
        debugLines_.reset();
        return true;
    }
    if (!debugLines_) {
        debugLines_ = CLineListView::Create();
    }
    return debugLines_->SetLines(lines_, {1.0f, 1.0f, 1.0f, 1.0f}, false, false, engine);
}

}  // namespace lumboengine
