/*
 * Rebuilds all particles alive at one frame from the emitter record alone, with no state carried
 * over from the frame before. SetData must supply an emitter first; Evaluate then walks the
 * emission frames still alive, asks ScheduleEntry how many particles each released, selects that
 * frame's generator and runs the Eval helpers once per particle. The helpers share that generator,
 * so the order and number of their draws are part of the result: adding, dropping or moving one
 * changes each particle that follows in the same emission frame. Lengths are in metres until
 * Evaluate scales them to pixels.
 */
#include "parts/animation/flat_emitter_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/surface.h"
#include "parts/animation/flat_curve.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_time_line_data.h"
#include "parts/animation/saturating_truncate.h"

namespace partsengine {

namespace {

using math3d::SVector3;

constexpr float kPi = 3.14159265f;
constexpr float kHalfStandardGravity = 4.903325f;
constexpr float kStandardGravity = 9.80665f;
// Bounds the search for a random direction inside a narrow cone, where nearly every candidate
// misses; when the tries run out the direction stays unspread.
constexpr int32_t kSpreadTries = 1000;
constexpr int32_t kControlPixelTries = 100;

// Float to int toward zero, saturated, NaN as 0: values from a file may be anything.
SVector3 Add(const SVector3& a, const SVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

SVector3 Sub(const SVector3& a, const SVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

SVector3 Scale(const SVector3& a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}

SVector3 Cross(const SVector3& a, const SVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const SVector3& a, const SVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// An exact comparison, meant for vectors that were never set or were returned as zero; a tiny but
// nonzero vector still counts as a direction.
bool IsZero(const SVector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

SVector3 Normalized(SVector3 v)
{
    return v.Normalize();
}

// v turned about the axis by whole or fractional degrees; a zero axis gives
// the zero quaternion, whose matrix leaves v as it is.
SVector3 Rotate(const SVector3& v, const SVector3& axis, float degrees)
{
    math3d::SQuaternion q;
    if (!IsZero(axis)) {
        const SVector3 unit = Normalized(axis);
        const float half = degrees * math3d::kDegreesToRadians * 0.5f;
        const float s = std::sin(half);
        q = math3d::SQuaternion(unit.x * s, unit.y * s, unit.z * s, std::cos(half));
    }
    return v.Transform(q.ToMatrix());
}

// A perpendicular of v, turned about v by the raw draw's whole degrees.
SVector3 TurnedPerpendicular(const SVector3& v, uint32_t raw)
{
    // The cross product of v with v shifted along (1,1,1) is at right angles to v. It is zero when
    // v is zero or parallel to (1,1,1), and Rotate then has no axis to turn Spread's vector about.
    const SVector3 q = Cross(v, Add(v, SVector3{10.0f, 10.0f, 10.0f}));
    return Rotate(q, v, static_cast<float>(raw % 360));
}

// A start and end value with their random spreads, at fraction k of the life.
float Interpolate(float start, float startRange, float uStart, float end, float endRange, float uEnd,
                  bool shared, float k)
{
    // A draw of 0.5 means no offset. With start 10, range 4 and a draw of 0.75 the start becomes
    // 11; a shared offset moves an end of 20 to 21, so k = 0.5 gives 16.
    const float startOffset = (uStart - 0.5f) * startRange;
    const float from = start + startOffset;
    const float to = end + (shared ? startOffset : (uEnd - 0.5f) * endRange);
    return (to - from) * k + from;
}

}  // namespace

const void* CFlatLayerTrack::LastKey(int32_t frame) const
{
    // GetKeyPositionX and GetKeyPositionY read the result as a draw key, so a layer of another
    // type has to yield null here.
    if (!m_layer || m_layer->layerType != kFlatLayerDraw) {
        return nullptr;
    }
    // Subtracted in 64 bits, because a large frame and a negative start could overflow 32.
    const int64_t index = static_cast<int64_t>(frame) - m_layer->startFrame;
    if (index < 0 || index >= static_cast<int64_t>(m_layer->frames.size())) {
        return nullptr;
    }
    const auto& keys = m_layer->frames[static_cast<size_t>(index)];
    return keys.empty() ? nullptr : keys.back().get();
}

bool CFlatLayerTrack::HasKeyAt(int32_t frame) const
{
    return LastKey(frame) != nullptr;
}

float CFlatLayerTrack::GetKeyPositionX(int32_t frame) const
{
    const auto* key = static_cast<const CFlatKeyDataDraw*>(LastKey(frame));
    return key != nullptr ? key->posX : 0.0f;
}

float CFlatLayerTrack::GetKeyPositionY(int32_t frame) const
{
    const auto* key = static_cast<const CFlatKeyDataDraw*>(LastKey(frame));
    return key != nullptr ? key->posY : 0.0f;
}

void CFlatEmitterSimulation::SetData(std::shared_ptr<const CFlatEmitterData> emitter,
                                     const SFlatScales& scales)
{
    // Runs before the null test, so passing no emitter drops the old one and Evaluate returns
    // false from then on.
    Reset();
    if (!emitter) {
        return;
    }
    m_emitter = std::move(emitter);
    m_scales = scales;
    // At most life emission frames are alive at once, from frame - life + 1 to frame, and each has
    // its own seed.
    m_generators.SetCapacity(m_emitter->life);
}

void CFlatEmitterSimulation::Reset()
{
    m_emitter.reset();
    m_scales = SFlatScales();
}

// Each entry is the difference of two truncated running totals, so fractions carry over to later
// frames instead of being lost. Five particles over 2 frames give 2.5 per frame: totals 2 and 5,
// entries 2 and 3.
int32_t CFlatEmitterSimulation::ScheduleEntry(int32_t n, int32_t e, int32_t i)
{
    if (e < 1 || i < 0 || i >= e) {
        return 0;
    }
    if (e == 1) {
        return n;
    }
    if (n == 1) {
        return i == 0 ? 1 : 0;
    }
    if (n < e) {
        if (i == 0) {
            return 1;
        }
        // The first frame has its particle already, so the other n - 1 are spread over the e - 1
        // frames left. For n = 3 and e = 5 the step is 0.5 and the schedule is 1, 0, 1, 0, 1.
        // Widening n first keeps n - 1 from overflowing.
        const float step = static_cast<float>(static_cast<int64_t>(n) - 1) / static_cast<float>(e - 1);
        return SaturatingTruncate(static_cast<float>(i) * step) -
               SaturatingTruncate(static_cast<float>(i - 1) * step);
    }
    if (n > e) {
        const float x = static_cast<float>(n) / static_cast<float>(e);
        return SaturatingTruncate(static_cast<float>(i + 1) * x) -
               SaturatingTruncate(static_cast<float>(i) * x);
    }
    return 1;
}

std::vector<int32_t> CFlatEmitterSimulation::BuildSchedule(int32_t n, int32_t e)
{
    std::vector<int32_t> schedule;
    for (int32_t i = 0; i < e; ++i) {
        schedule.push_back(ScheduleEntry(n, e, i));
    }
    return schedule;
}

// All six numbers are drawn up front, even when the shared flag leaves the end draws unused, so
// the flag does not shift the draws made after this call. The overall scale multiplies both axes.
math3d::SVector3 CFlatEmitterSimulation::EvalScaleXY(float age)
{
    const CFlatEmitterData& e = *m_emitter;
    float u[6];
    for (float& value : u) {
        value = m_generators.Draw();
    }
    const float k = e.invLife * age;
    const bool shared = e.scaleSharedRandom;
    const float overall =
        Interpolate(e.scaleStart, e.scaleStartRange, u[0], e.scaleEnd, e.scaleEndRange, u[1], shared, k);
    const float x =
        Interpolate(e.scaleXStart, e.scaleXStartRange, u[2], e.scaleXEnd, e.scaleXEndRange, u[3], shared, k);
    const float y =
        Interpolate(e.scaleYStart, e.scaleYStartRange, u[4], e.scaleYEnd, e.scaleYEndRange, u[5], shared, k);
    return {x * overall, y * overall, 0.0f};
}

// Takes six draws whatever the flag says, for the same reason as EvalScaleXY. The angles are in
// degrees.
math3d::SVector3 CFlatEmitterSimulation::EvalRotation(float age)
{
    const CFlatEmitterData& e = *m_emitter;
    float u[6];
    for (float& value : u) {
        value = m_generators.Draw();
    }
    const float k = e.invLife * age;
    const bool shared = e.rotationSharedRandom;
    return {Interpolate(e.rotXStart, e.rotXStartRange, u[0], e.rotXEnd, e.rotXEndRange, u[1], shared, k),
            Interpolate(e.rotYStart, e.rotYStartRange, u[2], e.rotYEnd, e.rotYEndRange, u[3], shared, k),
            Interpolate(e.rotZStart, e.rotZStartRange, u[4], e.rotZEnd, e.rotZEndRange, u[5], shared, k)};
}

math3d::SVector3 CFlatEmitterSimulation::EvalEmissionOffset()
{
    const CFlatEmitterData& e = *m_emitter;
    SVector3 offset;
    switch (e.areaShape) {
        case 3: {
            const float u1 = m_generators.Draw();
            const float u2 = m_generators.Draw();
            // A rectangle centred on the emitter: a width of 4 and a draw of 0.75 give x = 1. This
            // shape takes no further draw.
            return {(u1 - 0.5f) * e.areaWidth, (u2 - 0.5f) * e.areaHeight, 0.0f};
        }
        case 1: {
            const float u1 = m_generators.Draw();
            const float u2 = m_generators.Draw();
            const float u3 = m_generators.Draw();
            offset = {u1 - 0.5f, u2 - 0.5f, u3 - 0.5f};
            break;
        }
        case 2: {
            const float u1 = m_generators.Draw();
            const float u2 = m_generators.Draw();
            offset = {u1 - 0.5f, u2 - 0.5f, 0.0f};
            break;
        }
        default:
            break;
    }
    offset.Normalize();
    const float u = m_generators.Draw();
    // For the other shapes areaHeight is the inner and areaWidth the outer radius, and the last
    // draw picks a length between them: 5 and 2 with a draw of 0.5 give 3.5. Shape 1 spreads in
    // space, shape 2 in the picture plane.
    return Scale(offset, (e.areaWidth - e.areaHeight) * u + e.areaHeight);
}

math3d::SVector3 CFlatEmitterSimulation::RandomUnitVector()
{
    float u[6];
    for (float& value : u) {
        value = m_generators.Draw();
    }
    // The difference of two draws centres each component on zero, so no side is favoured.
    return Normalized({u[0] - u[1], u[2] - u[3], u[4] - u[5]});
}

void CFlatEmitterSimulation::Spread(SVector3& v)
{
    const float angle = m_emitter->spreadAngle;
    // Files older than this version keep their own spread rule, which also uses a varying number
    // of draws; the newer rule below takes exactly two.
    if (m_scales.version < kFlatVersionRotationSpread) {
        v.Normalize();
        const float half = m_generators.Draw() * angle * kPi / 360.0f;
        if (half <= 0.0f) {
            return;
        }
        // Both vectors have unit length, so their dot product is the cosine of the angle between
        // them and a candidate lies in the cone when it reaches this limit. A spread of 90 and a
        // draw of 1 give a half angle of 45 degrees.
        const float limit = std::cos(half);
        for (int32_t i = 0; i < kSpreadTries; ++i) {
            const SVector3 candidate = RandomUnitVector();
            if (Dot(v, candidate) >= limit) {
                v = candidate;
                return;
            }
        }
        return;
    }
    const SVector3 axis = TurnedPerpendicular(v, m_generators.DrawRaw());
    // Tilts by up to half the spread angle to either side: 60 degrees and a draw of 0.75 give 15.
    // The axis was drawn first, and the two draws must stay in that order.
    const float tilt = angle * m_generators.Draw() - angle * 0.5f;
    v = Rotate(v, axis, tilt);
}

// Modes 1 to 4 choose a base vector and pass it through Spread. Mode 0 is already random and mode
// 5 points outward from the emission offset, so both return without spreading.
math3d::SVector3 CFlatEmitterSimulation::EvalDirection(const SVector3& motion, const SVector3& offset)
{
    const CFlatEmitterData& e = *m_emitter;
    SVector3 v;
    switch (e.directionMode) {
        case 0: {
            const float u1 = m_generators.Draw();
            const float u2 = m_generators.Draw();
            const float u3 = m_generators.Draw();
            return Normalized({u1 - 0.5f, u2 - 0.5f, u3 - 0.5f});
        }
        case 1:
            v = {e.directionX, e.directionY, e.directionZ};
            break;
        case 2:
            v = motion;
            break;
        case 3:
            v = Scale(motion, -1.0f);
            break;
        case 4:
            v = TurnedPerpendicular({e.directionX, e.directionY, e.directionZ}, m_generators.DrawRaw());
            break;
        case 5:
            return Normalized(offset);
        default:
            // An unknown mode gives no direction: the particle gets no travel along a straight
            // path, and Evaluate skips aligning its rotation.
            return {};
    }
    Spread(v);
    return Normalized(v);
}

// The spread factor k scales speed, acceleration, ease distance and ease power alike, so it can
// also carry a power across the thresholds of 1 and -1 below.
float CFlatEmitterSimulation::EvalDistance(float k, float age) const
{
    const CFlatEmitterData& e = *m_emitter;
    float t = m_scales.secondsPerFrame * age;
    const float v = e.speed * k;
    const float acc = e.acceleration * k;
    const float ease = e.easeDistance * k;
    const float power = e.easePower * k;
    // Taken from the age and not from t, so easing goes on through the whole life even after a
    // decelerating particle has stopped.
    const float w = e.invLife * age;
    // A decelerating particle stops instead of turning back.
    if (acc < 0.0f && t > -v / acc) {
        t = -v / acc;
    }
    // Speed 10 with acceleration -5 stops at t = 2, after 20 - 10 = 10 metres, and stays there.
    const float d = acc * t * t * 0.5f + v * t;
    if (ease == 0.0f) {
        return d;
    }
    // A power above 1 starts slowly, one below -1 starts fast, and anything between is linear.
    // Halfway through life a power of 2 has covered a quarter of the ease distance, -2 three
    // quarters.
    if (power > 1.0f) {
        return std::pow(w, power) * ease + d;
    }
    if (power < -1.0f) {
        return (1.0f - std::pow(1.0f - w, -power)) * ease + d;
    }
    return w * ease + d;
}

// Fading in is tested first and wins where the two fades overlap. With life 30, fadeOut 10 and
// invFadeOut 0.1, age 25 gives 5 * 255 * 0.1, truncated to 127. A fade of zero length is never
// entered for the ages Evaluate passes, 0 to life - 1.
int32_t CFlatEmitterSimulation::FadeAlpha(float age) const
{
    const CFlatEmitterData& e = *m_emitter;
    if (age < static_cast<float>(e.fadeIn)) {
        return SaturatingTruncate(age * 255.0f * e.invFadeIn);
    }
    if (age > static_cast<float>(e.life) - static_cast<float>(e.fadeOut)) {
        return SaturatingTruncate((static_cast<float>(e.life) - age) * 255.0f * e.invFadeOut);
    }
    return 255;
}

float CFlatEmitterSimulation::Fall(float age) const
{
    const CFlatEmitterData& e = *m_emitter;
    if (!e.gravity) {
        return 0.0f;
    }
    const float t = m_scales.secondsPerFrame * age;
    // Drag proportional to speed, which levels off at a constant falling speed. It divides by mass
    // and resistance through their stored inverses, so if either is zero the free fall below is
    // used instead.
    if (e.mass != 0.0f && e.airResistance != 0.0f) {
        return (t - e.invAirResistance * e.mass * (1.0f - std::exp(-t * e.invMass * e.airResistance))) *
               (e.mass * kStandardGravity * e.invAirResistance);
    }
    return kHalfStandardGravity * t * t;
}

// Returns travel in metres relative to the emission offset. A path other than 0 is a curve worked
// out in pixels: p0 is the emission point, p1 the point a straight flight would reach at the end
// of life, p2 the control point.
math3d::SVector3 CFlatEmitterSimulation::EvalDisplacement(float k, const SVector3& offset,
                                                          const SVector3& followed, const SVector3& direction,
                                                          float age, ISurface* controlPicture)
{
    const CFlatEmitterData& e = *m_emitter;
    if (e.pathType == 0) {
        return Scale(direction, EvalDistance(k, age));
    }
    const float ppm = m_scales.pixelsPerMetre;
    const float total = EvalDistance(k, static_cast<float>(e.life));
    // The followed position comes from layer keys and is in pixels already; only the offset needs
    // scaling.
    const SVector3 p0 = Add(followed, Scale(offset, ppm));
    const SVector3 p1 = Add(p0, Scale(direction, total * ppm));
    SVector3 p2{e.controlX, e.controlY, e.controlZ};
    if (e.inheritPosition == 1) {
        p2 = Add(p2, followed);
    }
    if (e.pathType == 2 && controlPicture != nullptr) {
        const int32_t width = controlPicture->GetWidth();
        const int32_t height = controlPicture->GetHeight();
        // The size tests keep an empty picture out of the loop, where clamp would get an upper
        // bound below its lower one.
        for (int32_t i = 0; width > 0 && height > 0 && i < kControlPixelTries; ++i) {
            const float u1 = m_generators.Draw();
            const float u2 = m_generators.Draw();
            // A draw of exactly 1.0 would name the pixel just past the picture.
            const int32_t x = std::clamp(SaturatingTruncate(u1 * static_cast<float>(width)), 0, width - 1);
            const int32_t y = std::clamp(SaturatingTruncate(static_cast<float>(height) * u2), 0, height - 1);
            const uint8_t* alpha = controlPicture->GetAlphaAddress(x, y);
            // Uses the surface's separate alpha when it has one, otherwise the fourth byte of the
            // pixel. Only a pixel that is not fully transparent is accepted; if no try finds one,
            // p2 stays as it was.
            if (alpha == nullptr) {
                const uint8_t* pixel = controlPicture->GetPixelAddress(x, y);
                alpha = pixel != nullptr ? pixel + 3 : nullptr;
            }
            if (alpha != nullptr && *alpha != 0) {
                p2.x += static_cast<float>(x) * m_scales.metresPerPixel;
                p2.y += static_cast<float>(y) * m_scales.metresPerPixel;
                break;
            }
        }
    }
    const float t = m_scales.secondsPerFrame * age;
    const float whole = m_scales.secondsPerFrame * static_cast<float>(e.life);
    const float acc = e.acceleration * k;
    float q = 0.0f;
    // Only the sign of the acceleration shapes the pace along the curve. Halfway through life a
    // positive one has covered 0.25 of it, a negative one 0.75 and zero 0.5.
    if (acc > 0.0f) {
        q = (t / whole) * (t / whole);
    } else if (acc < 0.0f) {
        q = 1.0f - ((whole - t) / whole) * ((whole - t) / whole);
    } else {
        q = e.invLife * age;
    }
    const SVector3 point =
        EvalCurvePoint(p0, p1, p2, SaturatingTruncate(q * static_cast<float>(kCurveSteps)));
    // Evaluate adds the offset itself, so the start point is taken out here; otherwise the offset
    // would count twice.
    return Scale(Sub(point, p0), m_scales.metresPerPixel);
}

bool CFlatEmitterSimulation::Evaluate(int32_t frame, int32_t startFrame, int32_t frameCount,
                                      const IFlatEmitterTrack& track, ISurface* controlPicture,
                                      std::vector<SFlatParticle>& particles)
{
    if (!m_emitter || frame < startFrame) {
        return false;
    }
    const CFlatEmitterData& e = *m_emitter;
    const int64_t life = e.life;
    // A life of 0 or less would emit over more frames than the layer has and
    // keep no generator: such an emitter shows nothing.
    if (life <= 0 || frameCount < life) {
        return false;
    }
    // Emission stops early enough for the last particle to finish its life inside the layer: 100
    // frames and a life of 30 leave 71 emission frames, the last at start + 70.
    const int64_t emissionFrames = static_cast<int64_t>(frameCount) - life + 1;
    const int64_t lastEmission = static_cast<int64_t>(startFrame) + frameCount - life;
    if (!track.HasKeyAt(frame)) {
        return false;
    }
    const SVector3 current{track.GetKeyPositionX(frame), track.GetKeyPositionY(frame), 0.0f};
    particles.clear();
    // With those numbers and a start of 0, frame 40 shows emissions 11 to 40, and frame 90 shows
    // 61 to 70.
    const int64_t first = std::max<int64_t>(startFrame, static_cast<int64_t>(frame) - life + 1);
    const int64_t last = std::min<int64_t>(frame, lastEmission);
    const float ppm = m_scales.pixelsPerMetre;
    for (int64_t i = first; i <= last; ++i) {
        const int32_t index = static_cast<int32_t>(i - startFrame);
        const int32_t count = ScheduleEntry(e.particleCount, static_cast<int32_t>(emissionFrames), index);
        const int32_t emission = static_cast<int32_t>(i);
        if (count <= 0 || !track.HasKeyAt(emission)) {
            continue;
        }
        const float age = static_cast<float>(frame - i);
        const SVector3 position{track.GetKeyPositionX(emission), track.GetKeyPositionY(emission), 0.0f};
        SVector3 motion;
        // Motion is the step from the previous key; where there is none, as on a layer's first
        // frame, the step to the next key stands in. The limit tests keep the neighbouring frame
        // number from overflowing.
        if (emission > INT32_MIN && track.HasKeyAt(emission - 1)) {
            motion = Sub(position,
                         {track.GetKeyPositionX(emission - 1), track.GetKeyPositionY(emission - 1), 0.0f});
        } else if (emission < INT32_MAX && track.HasKeyAt(emission + 1)) {
            motion = Sub({track.GetKeyPositionX(emission + 1), track.GetKeyPositionY(emission + 1), 0.0f},
                         position);
        }
        motion.Normalize();
        const int32_t alpha = FadeAlpha(age);
        const float fall = Fall(age) * ppm;
        // Only curved paths read this: 1 makes the curve follow the emitter's present position, 2
        // pins it to where the particle was emitted.
        const SVector3 followed = e.inheritPosition == 1   ? current
                                  : e.inheritPosition == 2 ? position
                                                           : SVector3{};
        // Selected once per emission frame, so its particles continue one sequence. Seed 7 at
        // index 2 gives 21; the + 1 keeps the first frame from always using seed 0, and unsigned
        // arithmetic lets large products wrap.
        m_generators.SelectSeed(
            static_cast<int32_t>(static_cast<uint32_t>(e.randomSeed) * static_cast<uint32_t>(index + 1)));
        for (int32_t p = 0; p < count; ++p) {
            // Emissions are walked from oldest to newest, so at the limit the newest particles are
            // the ones left out.
            if (particles.size() >= static_cast<size_t>(kMaxFlatLiveParticles)) {
                return true;
            }
            const SVector3 scale = EvalScaleXY(age);
            const SVector3 offset = EvalEmissionOffset();
            const SVector3 rotation = EvalRotation(age);
            const SVector3 direction = EvalDirection(motion, offset);
            float rotationZ = rotation.z;
            if (!IsZero(direction) && e.alignToDirection) {
                // The added 90 degrees leaves a picture unturned when it travels along negative y:
                // atan2 gives -90 and the sum is 0. The evaluated z rotation is added on top.
                rotationZ =
                    std::atan2(direction.y, direction.x) * math3d::kRadiansToDegrees + 90.0f + rotation.z;
            }
            const float u = m_generators.Draw();
            // speedSpread is a percentage of full width: 20 lets k run from 1.1 at a draw of 0 to
            // 0.9 at a draw of 1.
            const float k = 1.0f - (u - 0.5f) * e.speedSpread * 0.01f;
            const SVector3 travel = EvalDisplacement(k, offset, followed, direction, age, controlPicture);
            SFlatParticle& particle = particles.emplace_back();
            particle.emissionFrame = emission;
            particle.age = static_cast<int32_t>(frame - i);
            particle.x = (offset.x + travel.x) * ppm;
            particle.y = (offset.y + travel.y) * ppm;
            particle.fall = fall;
            particle.scaleX = scale.x;
            particle.scaleY = scale.y;
            particle.rotationX = rotation.x;
            particle.rotationY = rotation.y;
            particle.rotationZ = rotationZ;
            particle.alpha = alpha;
        }
    }
    return true;
}

}  // namespace partsengine
