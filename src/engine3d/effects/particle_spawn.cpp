// Making nodes and particles: the draws each particle takes at its birth, in a
// fixed order, and the set-up of its kind.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/path_text.h"
#include "base/string_util.h"
#include "engine3d/effects/particle_node.h"
#include "engine3d/effects/vector_ops.h"

namespace lumboengine {

using math3d::SVector3;

namespace {

// Bounds the rejection loops below, so a run of unlucky draws cannot hang particle creation; a
// loop that uses up its tries falls back to a fixed result.
constexpr int kTries = 100;

// Radial redistribution of a vector whose squared length is `squared`.
SVector3 Redistribute(const SVector3& v, float squared, int type, math::CMSequenceRand& random)
{
    // The new length comes from products of draws, which crowd towards 0; types 3 and 4 take 1
    // minus the product and so crowd towards the rim. Draws of 0.5 and 0.5 give 0.25 for type 1
    // and 0.75 for type 3. Other types return the vector as it is and take no draw, so changing
    // the type also shifts the draws that come after.
    float length = 0.0f;
    switch (type) {
        case 1:
        case 3: {
            // Separate statements fix the order of the draws; C++ does not order the operands of a
            // product.
            const float u1 = DrawUnit(random);
            const float u2 = DrawUnit(random);
            length = u1 * u2;
            if (type == 3) {
                length = 1.0f - length;
            }
            break;
        }
        case 2:
        case 4: {
            const float u1 = DrawUnit(random);
            const float u2 = DrawUnit(random);
            const float u3 = DrawUnit(random);
            length = u1 * u2 * u3;
            if (type == 4) {
                length = 1.0f - length;
            }
            break;
        }
        default:
            return v;
    }
    // Dividing by the old length leaves only the direction. A zero vector has none and is left
    // alone, which avoids dividing by zero.
    const float root = std::sqrt(squared);
    const SVector3 unit = root > 0.0f ? vec::Scale(v, 1.0f / root) : v;
    return vec::Scale(unit, length);
}

float Coordinate(math::CMSequenceRand& random)
{
    // Maps a draw from 0..1 to -1..1, so 0.25 becomes -0.5.
    return 2.0f * DrawUnit(random) - 1.0f;
}

// One coordinate redistributed on its own axis: its sign stays, its size becomes the new radius.
float RedistributeAxis(float value, int type, math::CMSequenceRand& random)
{
    // The squared length of a one-axis vector is value * value, so its root is the absolute value
    // and the division leaves just the sign. With a value of -0.5 and a new length of 0.25 the
    // result is -0.25.
    return Redistribute({value, 0.0f, 0.0f}, value * value, type, random).x;
}

// Picks points in the square around the unit disc until one falls inside, then redistributes and
// scales it. An attempt costs two draws and only an accepted point goes on to Redistribute, so the
// number of draws varies with the sequence.
SVector3 DiscPoint(float radius, int type, math::CMSequenceRand& random)
{
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const float x = Coordinate(random);
        const float z = Coordinate(random);
        const float squared = x * x + z * z;
        if (squared <= 1.0f) {
            return vec::Scale(Redistribute({x, 0.0f, z}, squared, type, random), radius);
        }
    }
    return {radius, 0.0f, 0.0f};
}

// A point relative to the path position. Types 1, 2 and 4 use r[0] as the radius of a sphere, a
// disc and a cylinder; type 3 uses r[0] to r[2] as the full widths of a box. Other types give the
// zero vector without drawing.
SVector3 RandomSpawnPoint(const CParticleEmitter& e, math::CMSequenceRand& random)
{
    const float* r = e.spawnRange;
    const int type = e.spawnRandomType;
    switch (e.spawnPositionType) {
        case 1:
            for (int attempt = 0; attempt < kTries; ++attempt) {
                const float x = Coordinate(random);
                const float y = Coordinate(random);
                const float z = Coordinate(random);
                const float squared = x * x + y * y + z * z;
                if (squared <= 1.0f) {
                    return vec::Scale(Redistribute({x, y, z}, squared, type, random), r[0]);
                }
            }
            return {r[0], 0.0f, 0.0f};
        case 2:
            return DiscPoint(r[0], type, random);
        case 3: {
            // The three coordinates are drawn before any redistribution draws; merging the two
            // steps would hand different numbers to each axis.
            float x = Coordinate(random);
            float y = Coordinate(random);
            float z = Coordinate(random);
            x = RedistributeAxis(x, type, random);
            y = RedistributeAxis(y, type, random);
            z = RedistributeAxis(z, type, random);
            // Coordinates run from -1 to 1, hence the half: a width of 4 gives -2 to 2.
            return {r[0] * x / 2.0f, r[1] * y / 2.0f, r[2] * z / 2.0f};
        }
        case 4: {
            const float y = RedistributeAxis(Coordinate(random), type, random);
            const SVector3 disc = DiscPoint(r[0], type, random);
            // The cylinder stands on its base instead of being centred: with r[1] = 4, y = -1
            // gives 0, y = 0.5 gives 3 and y = 1 gives 4.
            return {disc.x, r[1] / 2.0f + y * r[1] / 2.0f, disc.z};
        }
        default:
            return {};
    }
}

// Normalises a point of a centred cube, so directions towards the cube's corners come up more
// often than those towards its faces.
SVector3 RandomUnit(math::CMSequenceRand& random)
{
    const float u1 = DrawUnit(random);
    const float u2 = DrawUnit(random);
    const float u3 = DrawUnit(random);
    return vec::Normalised({u1 - 0.5f, u2 - 0.5f, u3 - 0.5f});
}

// Finds a direction within `degrees` of straight up, flattens or stretches it in z, then turns it
// onto the axis. The angle is measured from the axis, so 60 accepts y from 0.5 upwards. A zScale
// other than 1 leaves the result no longer of unit length.
SVector3 Cone(const SVector3& axis, float degrees, float zScale, math::CMSequenceRand& random)
{
    // Written as a negation so that NaN also returns the axis. No draw is taken here.
    if (!(degrees > 0.0f)) {
        return axis;
    }
    const math3d::SQuaternion q = vec::TurnUpOnto(axis);
    const float limit = std::cos(degrees * math3d::kDegreesToRadians);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SVector3 v = RandomUnit(random);
        if (v.y >= limit) {
            v.z *= zScale;
            return vec::Rotate(v, q.ToMatrix());
        }
    }
    // The narrower the cone, the fewer directions pass, so a very thin one can end here with the
    // axis itself.
    return axis;
}

std::string FolderPath(const std::string& folder)
{
    return common::AddSeparator(folder);
}

}  // namespace

float DrawUnit(math::CMSequenceRand& random)
{
    return random.NextFloat();
}

// The spread is the full width around the base: base 10 and spread 4 cover 8 to 12, and a draw of
// 0.75 gives 11. A spread of zero takes no draw, so setting one from zero shifts the later values
// of the node.
float DrawValue(math::CMSequenceRand& random, float base, float spread)
{
    if (spread == 0.0f) {
        return base;
    }
    return base + (DrawUnit(random) - 0.5f) * spread;
}

// Works on a whole random word instead of a float. Base 100 with spread 10 adds 0 to 9 and
// subtracts 5, giving 95 to 104.
int32_t DrawLifetime(math::CMSequenceRand& random, int32_t base, int32_t spread)
{
    if (spread <= 0) {
        return base;
    }
    const uint32_t word = random.NextWord();
    // Summed in 64 bits and clamped, so a base near the int32 limits cannot wrap round.
    const int64_t life = static_cast<int64_t>(base) +
                         static_cast<int64_t>(word % static_cast<uint32_t>(spread)) -
                         static_cast<int64_t>(spread / 2);
    return static_cast<int32_t>(
        std::clamp<int64_t>(life, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Dividing by copies + 1 spaces the copies evenly with the original at offset 0: three copies over
// frames 0 to 100 start at 25, 50 and 75.
float LoopCopyOffset(int copy, int copies, int32_t first, int32_t last)
{
    const int64_t product = static_cast<int64_t>(copy) * (static_cast<int64_t>(last) - first);
    return static_cast<float>(product) / static_cast<float>(copies + 1);
}

namespace {

// What a particle reads before it is made from an emitter.
const std::shared_ptr<const CParticleEmitter>& UnsetEmitter()
{
    // Made once and shared, so a particle's emitter pointer is not null even before Init.
    static const auto unset = std::make_shared<const CParticleEmitter>();
    return unset;
}

}  // namespace

CParticle::CParticle() : emitter(UnsetEmitter()) {}
CParticle::~CParticle() = default;

// Leaves the emitter and the values drawn by Spawn as they were; Init replaces them after this.
void CParticle::Clear()
{
    billboard.Clear();
    model.reset();
    children.clear();
    goalEmitter = -1;
    targetEmitter = -1;
    progress = 0.0f;
    drawn = false;
    emitterIndex = 0;
}

// The emitter must be set before Spawn, which reads everything from it. A number without an
// emitter fails and leaves the particle cleared.
bool CParticle::Init(int emitterNumber, int index, int count, math::CMSequenceRand& random,
                     const CParticleEffect& effect, SParticleBuild& build,
                     std::shared_ptr<const CParticleEmitter> copy)
{
    Clear();
    const CParticleEmitter* source = effect.GetEmitter(emitterNumber);
    if (source == nullptr) {
        return false;
    }
    emitterIndex = emitterNumber;
    emitter = copy ? std::move(copy) : std::make_shared<const CParticleEmitter>(*source);
    Spawn(index, count, random);
    if (emitter->goalType == 1) {
        goalEmitter = effect.FindEmitter(emitter->goalEmitterName);
    }
    if (emitter->attitudeType == 4) {
        targetEmitter = effect.FindEmitter(emitter->targetName);
    }
    return SetUpKind(effect, build);
}

void CParticle::Spawn(int index, int count, math::CMSequenceRand& random)
{
    const CParticleEmitter& e = *emitter;
    // Spreads births evenly over the key frames, both ends included: particle 2 of 5 has k = 0.5
    // and is born at frame 50 of 0 to 100. A single particle is born at the first key frame, and
    // the test also prevents a division by zero.
    const float k = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;

    // The node's particles share one generator, so adding, dropping or moving a draw from here on
    // changes the rest of this particle and those after it.
    lifetime = DrawLifetime(random, e.lifetime[0], e.lifetime[1]);
    const int32_t first = e.GetFirstKeyFrame();
    const int32_t last = e.GetLastKeyFrame();
    birth = static_cast<float>(first) + static_cast<float>(static_cast<int64_t>(last) - first) * k;
    death = birth + static_cast<float>(lifetime);

    const SParticlePosition path = e.GetPositionAt(birth);

    sizeStart = DrawValue(random, e.size.start, e.size.startSpread);
    sizeEnd = DrawValue(random, e.size.end, e.size.endSpread);
    const SParticleRandomRange* axes[3] = {&e.xSize, &e.ySize, &e.zSize};
    for (int axis = 0; axis < 3; ++axis) {
        axisSizeStart[axis] = DrawValue(random, axes[axis]->start, axes[axis]->startSpread);
        axisSizeEnd[axis] = DrawValue(random, axes[axis]->end, axes[axis]->endSpread);
    }
    sizeAnimate[0] = e.size.animate;
    for (int axis = 0; axis < 3; ++axis) {
        sizeAnimate[axis + 1] = axes[axis]->animate;
    }

    offset[0] = DrawValue(random, e.offsetX.base, e.offsetX.spread);
    offset[1] = DrawValue(random, e.offsetY.base, e.offsetY.spread);
    offset[2] = DrawValue(random, e.offsetZ.base, e.offsetZ.spread);

    const float distance = path.values[3];
    const float angle = path.values[4] * math3d::kDegreesToRadians;
    // Places the particle on a circle around the path in the XZ plane: distance 2 at 90 degrees
    // gives about (0, 0, -2).
    spawnOffset = {distance * std::cos(angle), 0.0f, -distance * std::sin(angle)};
    spawnOffset = vec::Add(spawnOffset, RandomSpawnPoint(e, random));
    spawnPosition = vec::Add(vec::FromArray(path.values), spawnOffset);

    pathDirection = e.GetPathDirectionAt(birth);

    const SVector3 axis = vec::Normalised(vec::FromArray(e.direction));
    const float cone = e.directionAngle;
    const float zScale = e.directionAngleZScale;
    switch (e.directionType) {
        case 1:
            direction = Cone(axis, cone, zScale, random);
            break;
        case 2:
            direction = Cone(pathDirection, cone, zScale, random);
            break;
        case 3:
            direction = Cone(vec::Negated(pathDirection), cone, zScale, random);
            break;
        case 4:
            direction = vec::Rotate(Cone(axis, cone, zScale, random), e.GetRotationAt(birth).ToMatrix());
            break;
        // The cross product with a random direction is perpendicular to the axis, so particles
        // leave sideways from it. The random direction is drawn before the cone's own draws.
        case 5: {
            const SVector3 other = RandomUnit(random);
            direction = Cone(vec::Normalised(vec::Cross(axis, other)), cone, zScale, random);
            break;
        }
        // Straight away from the path position, with no draw; a zero offset gives a zero
        // direction.
        case 6:
            direction = vec::Normalised(spawnOffset);
            break;
        default:
            direction = RandomUnit(random);
            break;
    }

    DrawUnit(random);  // a draw the particle layout keeps, its value unused

    speed = DrawValue(random, e.speed.base, e.speed.spread);
    acceleration = DrawValue(random, e.acceleration.base, e.acceleration.spread);
    moveDistance = DrawValue(random, e.moveDistance.base, e.moveDistance.spread);
    moveCurveExponent = DrawValue(random, e.moveCurveExponent.base, e.moveCurveExponent.spread);

    const SParticleRandomRange* rotations[3] = {&e.xRotation, &e.yRotation, &e.zRotation};
    for (int r = 0; r < 3; ++r) {
        // Start and end lie in pairs, so x takes entries 0 and 1, y 2 and 3, z 4 and 5.
        rotation[2 * r] = DrawValue(random, rotations[r]->start, rotations[r]->startSpread);
        rotation[2 * r + 1] = DrawValue(random, rotations[r]->end, rotations[r]->endSpread);
        rotationAnimate[r] = rotations[r]->animate;
    }

    fadeIn = DrawValue(random, e.alphaFadeIn.base, e.alphaFadeIn.spread);
    fadeOut = DrawValue(random, e.alphaFadeOut.base, e.alphaFadeOut.spread);
    // The negated test turns NaN as well as negative lengths into 0.
    if (!(fadeIn > 0.0f)) {
        fadeIn = 0.0f;
    }
    if (!(fadeOut > 0.0f)) {
        fadeOut = 0.0f;
    }
}

// False here fails the particle and, through it, the whole node.
bool CParticle::SetUpKind(const CParticleEffect& effect, SParticleBuild& build)
{
    switch (emitter->kind) {
        case kEmitterBillboard:
            return billboard.LoadPictures(effect, emitterIndex, *build.resources, build.textures);
        case kEmitterModel:
            model.reset();
            // A model emitter without a polygon is valid and simply has no model.
            if (emitter->polygon.empty()) {
                return true;
            }
            model =
                build.resources->MakeModel(FolderPath(effect.GetName()) + emitter->polygon, emitter->motion);
            return model != nullptr;
        case kEmitterReference:
            return MakeChildren(effect, build);
        case kEmitterBoneDriver:
        case kEmitterCamera:
        case kEmitterHidden:
        case kEmitterFolder:
            return true;
        default:
            return false;
    }
}

// A reference that names no emitter, or the particle's own, succeeds without children.
bool CParticle::MakeChildren(const CParticleEffect& effect, SParticleBuild& build)
{
    const int target = effect.FindEmitter(emitter->referenceEmitter);
    if (target < 0 || target == emitterIndex) {
        return true;
    }
    // A node's own chain may not come round again, and nesting stops at a fixed depth: a reference to
    // an emitter that is already being made, or one level too deep, makes no node.
    const auto makeChild = [&](int index) {
        if (static_cast<int>(build.chain.size()) >= kMaxNodeDepth ||
            std::find(build.chain.begin(), build.chain.end(), index) != build.chain.end()) {
            return true;
        }
        auto child = std::make_unique<CParticleEmitterNode>();
        if (!child->Create(index, effect, build)) {
            return false;
        }
        children.push_back(std::move(child));
        return true;
    };
    const CParticleEmitter* referenced = effect.GetEmitter(target);
    if (referenced->kind != kEmitterFolder) {
        return makeChild(target);
    }
    // A folder's members are the emitters directly after it that carry its number. The scan ends
    // at the first that does not, so a member listed after a stranger is not found.
    for (int member = target + 1; member < effect.GetEmitterCount(); ++member) {
        if (effect.GetEmitter(member)->parentFolder != referenced->number) {
            break;
        }
        if (!makeChild(member)) {
            return false;
        }
    }
    return true;
}

// The index stays -1 until all particles are made, so a node that failed part-way keeps -1 even
// though it may hold some particles.
bool CParticleEmitterNode::Init(int emitter, const CParticleEffect& effect, SParticleBuild& build)
{
    emitterIndex = -1;
    copies.clear();
    particles.clear();
    const CParticleEmitter* source = effect.GetEmitter(emitter);
    if (source == nullptr) {
        return false;
    }
    const int count = std::max(source->count, 0);
    if (count > kMaxParticlesPerNode || count > build.particlesLeft) {
        return false;
    }
    // Taken off the shared budget before anything is made and not given back on failure. Nested
    // nodes draw on the same budget.
    build.particlesLeft -= count;
    // Lets MakeChildren see which emitters are being made above it. The loop below stops through
    // `made` instead of returning, so that the matching pop runs on failure too.
    build.chain.push_back(emitter);
    math::CMSequenceRand random;
    // A new generator from the emitter's own seed makes the node repeatable, and nested nodes
    // cannot disturb its sequence.
    random.Seed(static_cast<uint32_t>(source->randomSeed));
    particles.reserve(count);
    // The particles' copy of their emitter, made once: they are made together, so it is the same for all.
    const auto copy = std::make_shared<const CParticleEmitter>(*source);
    bool made = true;
    for (int i = 0; i < count && made; ++i) {
        auto particle = std::make_unique<CParticle>();
        made = particle->Init(emitter, i, count, random, effect, build, copy);
        if (made) {
            particles.push_back(std::move(particle));
        }
    }
    build.chain.pop_back();
    if (!made) {
        return false;
    }
    emitterIndex = emitter;
    return true;
}

// Makes the node itself at offset 0 and then its loop copies.
bool CParticleEmitterNode::Create(int emitter, const CParticleEffect& effect, SParticleBuild& build)
{
    if (!Init(emitter, effect, build)) {
        return false;
    }
    timeOffset = 0.0f;
    copyStart = -1;
    copyEnd = -1;
    const CParticleEmitter& source = *effect.GetEmitter(emitter);
    const auto [first, last] = source.GetFrameRange();
    const int count = source.loopCopyCount;
    // Copies need a frame range with a length and no negative end; otherwise the node stands
    // alone.
    if (count <= 0 || first < 0 || last < 0 || first >= last) {
        return true;
    }
    if (count > kMaxLoopCopies) {
        return false;
    }
    for (int i = 1; i <= count; ++i) {
        auto copy = std::make_unique<CParticleEmitterNode>();
        // Init rather than Create, or the copies would make copies of their own. It charges the
        // budget again: 100 particles with 3 copies use 400.
        if (!copy->Init(emitter, effect, build)) {
            return false;
        }
        copy->timeOffset = LoopCopyOffset(i, count, first, last);
        copy->copyStart = first;
        copy->copyEnd = last;
        copies.push_back(std::move(copy));
    }
    return true;
}

}  // namespace lumboengine
