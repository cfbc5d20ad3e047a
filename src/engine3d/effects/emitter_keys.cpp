/*
 * Works out what an emitter's key lists say at a given frame: position, rotation, sizes, colours
 * and alpha. Each getter first checks that its list is switched on, and otherwise returns a value
 * that changes nothing. Positions and rotations take one of two routes by move type: 0 uses the
 * shared segment search, 1 the Bezier groups. The other lists use the segment search whatever the
 * move type. Small adapters turn each key type into a plain array of floats, so the same templates
 * serve them all.
 */
#include "engine3d/effects/emitter_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine3d/core/key_segment.h"

namespace lumboengine {

namespace {

template <size_t N>
using Floats = KeyValues<N>;

float Power(float x, int exponent)
{
    // std::pow gives 1 for exponent 0 even when x is 0. At t = 0 the first weight is therefore 1
    // and the rest 0, so the curve starts exactly on its first key.
    return exponent == 2 ? x * x : std::pow(x, static_cast<float>(exponent));
}

// A curve over `m` keys (3 or 4) from key `b`: the point whose Bernstein-weighted
// frame meets the frame, found by eight halvings of the parameter and a straight
// step between the two ends left.
template <size_t N, class Key, class Values>
Floats<N> CurveValue(const std::vector<Key>& keys, size_t b, int m, float frame, Values values)
{
    // Row n - 2 holds the binomials for degree n: 1 2 1 for three keys, 1 3 3 1 for four.
    static constexpr float kBinomial[2][4] = {{1.0f, 2.0f, 1.0f, 0.0f}, {1.0f, 3.0f, 3.0f, 1.0f}};
    const int n = m - 1;
    auto weights = [&](float t, float* w) {
        for (int i = 0; i <= n; ++i) {
            w[i] = kBinomial[n - 2][i] * Power(t, i) * Power(1.0f - t, n - i);
        }
    };
    // The frame is itself a curve over t, so t is not simply the elapsed share of the span and has
    // to be searched for.
    auto frameAt = [&](float t) {
        float w[4];
        weights(t, w);
        float f = 0.0f;
        for (int i = 0; i <= n; ++i) {
            f += w[i] * KeyFrame(keys[b + static_cast<size_t>(i)]);
        }
        return f;
    };
    auto pointAt = [&](float t) {
        float w[4];
        weights(t, w);
        Floats<N> p{};
        for (int i = 0; i <= n; ++i) {
            const Floats<N> v = values(keys[b + static_cast<size_t>(i)]);
            for (size_t c = 0; c < N; ++c) {
                p[c] += w[i] * v[c];
            }
        }
        return p;
    };
    float lo = 0.0f;
    float hi = 1.0f;
    float frameLo = frameAt(lo);
    float frameHi = frameAt(hi);
    // The halving relies on the frame rising with t, as it does when the keys' frames are in
    // order. With frames 0, 10 and 40, t = 0.5 lies at 0.25 x 0 + 0.5 x 10 + 0.25 x 40 = 15, so
    // frame 12 continues in the lower half. After eight steps the interval is 1/256 wide.
    for (int step = 0; step < 8; ++step) {
        const float mid = (lo + hi) * 0.5f;
        const float frameMid = frameAt(mid);
        if (frame < frameMid) {
            hi = mid;
            frameHi = frameMid;
        } else {
            lo = mid;
            frameLo = frameMid;
        }
    }
    const Floats<N> pointLo = pointAt(lo);
    // Keys that share a frame leave no distance between the ends, and the division below would be
    // by zero.
    if (frameHi == frameLo) {
        return pointLo;
    }
    return LerpKeyValues(pointLo, pointAt(hi), (frame - frameLo) / (frameHi - frameLo));
}

// Move type 1: a key of type 0 holds until the next key; any other type starts a
// group that uses the following keys as control points (a straight line when one
// key follows, a quadratic curve over three keys, a cubic over four, after which
// the fourth key starts the next group). Keys must not be empty.
template <size_t N, class Key, class Values>
Floats<N> BezierValue(const std::vector<Key>& keys, float frame, Values values)
{
    const size_t count = keys.size();
    if (frame < KeyFrame(keys[0])) {
        return values(keys[0]);
    }
    // b stands on a holding key or on the first key of a group. Only that key's type is read; the
    // types of the control points after it play no part. With five keys of type 1 at frames 0, 10,
    // 20, 30 and 40, frame 35 passes the cubic over the first four, moves b to the key at 30, and
    // ends on the straight line to 40 with t = 0.5.
    size_t b = 0;
    for (;;) {
        // The last key holds for good, whatever its type.
        if (b + 1 >= count) {
            return values(keys[b]);
        }
        if (keys[b].type == 0) {
            if (frame < KeyFrame(keys[b + 1])) {
                return values(keys[b]);
            }
            ++b;
            continue;
        }
        const size_t remaining = count - b;
        if (remaining == 2) {
            if (frame >= KeyFrame(keys[b + 1])) {
                return values(keys[b + 1]);
            }
            // Widened before subtracting, so that frames far apart do not overflow.
            const int64_t span = static_cast<int64_t>(keys[b + 1].frame) - keys[b].frame;
            // Keys out of order would give a zero or negative span; the group's first key is used
            // instead of dividing by it.
            if (span <= 0) {
                return values(keys[b]);
            }
            return LerpKeyValues(values(keys[b]), values(keys[b + 1]),
                                 (frame - KeyFrame(keys[b])) / static_cast<float>(span));
        }
        if (remaining == 3) {
            if (frame >= KeyFrame(keys[b + 2])) {
                return values(keys[b + 2]);
            }
            return CurveValue<N>(keys, b, 3, frame, values);
        }
        if (frame >= KeyFrame(keys[b + 3])) {
            // The fourth key is shared: it ends this curve and starts the next group, so the path
            // has no gap there.
            b += 3;
            continue;
        }
        return CurveValue<N>(keys, b, 4, frame, values);
    }
}

// All five values are interpolated together; the first three are the ones GetPathDirectionAt uses.
Floats<5> PositionValues(const SParticlePositionKey& key)
{
    return {key.values[0], key.values[1], key.values[2], key.values[3], key.values[4]};
}

Floats<3> AngleValues(const SParticleRotationKey& key)
{
    return {key.angles[0], key.angles[1], key.angles[2]};
}

Floats<1> ScalarValue(const SParticleScalarKey& key)
{
    return {key.value};
}

Floats<4> ColourValues(const SParticleColorKey& key)
{
    return {key.rgba[0], key.rgba[1], key.rgba[2], key.rgba[3]};
}

math3d::SVector4 ColourOf(const Floats<4>& c)
{
    return {c[0], c[1], c[2], c[3]};
}

math3d::SQuaternion RotationOf(const Floats<3>& angles)
{
    return RotationFromAngles(angles.data());
}

// The results that leave things unchanged: white for multiplying, zero for adding, and no turn.
const math3d::SVector4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const math3d::SVector4 kClear{0.0f, 0.0f, 0.0f, 0.0f};
const math3d::SQuaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

math3d::SQuaternion RotationFromAngles(const float degrees[3])
{
    using math3d::SMatrix44;
    const SMatrix44 yx =
        SMatrix44::Multiply(SMatrix44::RotationY(degrees[1]), SMatrix44::RotationX(degrees[0]));
    return math3d::SQuaternion::FromMatrix(SMatrix44::Multiply(yx, SMatrix44::RotationZ(degrees[2])));
}

math3d::SVector4 InterpolateColorKeys(const std::vector<SParticleColorKey>& keys, float frame)
{
    return keys.empty() ? kClear : ColourOf(EvaluateKeySegment<4>(keys, frame, ColourValues));
}

// Differs from InterpolateColorKeys only for an empty list: white leaves a multiplied colour as it
// is, where zero would turn it black.
math3d::SVector4 InterpolateMulColorKeys(const std::vector<SParticleColorKey>& keys, float frame)
{
    return keys.empty() ? kWhite : ColourOf(EvaluateKeySegment<4>(keys, frame, ColourValues));
}

float InterpolateScalarKeys(const std::vector<SParticleScalarKey>& keys, float frame)
{
    return keys.empty() ? 1.0f : EvaluateKeySegment<1>(keys, frame, ScalarValue)[0];
}

SParticlePosition CParticleEmitter::GetPositionAt(float frame) const
{
    SParticlePosition position;
    // The check for an empty list has to come first, because BezierValue reads the first key
    // unasked. An unknown move type gives the default position.
    if (!IsListOn(kListPosition) || positionList.empty() || (moveType != 0 && moveType != 1)) {
        return position;
    }
    const Floats<5> values = moveType == 0 ? EvaluateKeySegment<5>(positionList, frame, PositionValues)
                                           : BezierValue<5>(positionList, frame, PositionValues);
    std::copy(values.begin(), values.end(), position.values);
    return position;
}

math3d::SVector3 CParticleEmitter::GetPathDirectionAt(float frame) const
{
    // The direction is the difference between two points 0.1 frame to either side. A path moving 2
    // along x per frame gives (0.4, 0, 0), which normalizes to (1, 0, 0). Where a key is held,
    // both points coincide and the difference is zero.
    const SParticlePosition before = GetPositionAt(frame - 0.1f);
    const SParticlePosition after = GetPositionAt(frame + 0.1f);
    math3d::SVector3 direction{after.values[0] - before.values[0], after.values[1] - before.values[1],
                               after.values[2] - before.values[2]};
    direction.Normalize();
    return direction;
}

math3d::SQuaternion CParticleEmitter::GetRotationAt(float frame) const
{
    if (!IsListOn(kListRotation) || rotationList.empty()) {
        return kIdentity;
    }
    // On the Bezier route the three angles themselves are curved and turned into a quaternion at
    // the end, so key type 2 does not mean a slerp here.
    if (moveType == 1) {
        return RotationOf(BezierValue<3>(rotationList, frame, AngleValues));
    }
    if (moveType != 0) {
        return kIdentity;
    }
    const SKeySegment segment = FindKeySegment(rotationList, frame);
    const SParticleRotationKey& key = rotationList[segment.key];
    // Only a segment that runs to a next key may read key + 1 below.
    if (!segment.toNext) {
        return RotationOf(AngleValues(key));
    }
    const SParticleRotationKey& next = rotationList[segment.key + 1];
    // Type 1 blends the angles, type 2 the finished orientations. From 0 to 360 degrees about one
    // axis, type 1 stands at 180 halfway, while type 2 hardly moves because both ends are the same
    // orientation.
    switch (key.type) {
        case 1:
            return RotationOf(LerpKeyValues(AngleValues(key), AngleValues(next), segment.t));
        case 2:
            return math3d::SQuaternion::Slerp(RotationOf(AngleValues(key)), RotationOf(AngleValues(next)),
                                              segment.t);
        default:
            return RotationOf(AngleValues(key));
    }
}

float CParticleEmitter::GetSizeScaleAt(float frame) const
{
    // The switch decides before the keys do: a list that is off gives 1 even if it has keys. The
    // other getters below follow the same pattern with their own neutral value.
    return IsListOn(kListSize) ? InterpolateScalarKeys(sizeList, frame) : 1.0f;
}

float CParticleEmitter::GetXSizeScaleAt(float frame) const
{
    return IsListOn(kListXSize) ? InterpolateScalarKeys(xSizeList, frame) : 1.0f;
}

float CParticleEmitter::GetYSizeScaleAt(float frame) const
{
    return IsListOn(kListYSize) ? InterpolateScalarKeys(ySizeList, frame) : 1.0f;
}

float CParticleEmitter::GetZSizeScaleAt(float frame) const
{
    return IsListOn(kListZSize) ? InterpolateScalarKeys(zSizeList, frame) : 1.0f;
}

math3d::SVector4 CParticleEmitter::GetMultiplyColourAt(float frame) const
{
    return IsListOn(kListMultiplyColour) ? InterpolateMulColorKeys(multiplyColourList, frame) : kWhite;
}

math3d::SVector4 CParticleEmitter::GetAddColourAt(float frame) const
{
    return IsListOn(kListAddColour) ? InterpolateColorKeys(addColourList, frame) : kClear;
}

float CParticleEmitter::GetAlphaAt(float frame) const
{
    return IsListOn(kListAlpha) ? InterpolateScalarKeys(alphaList, frame) : 1.0f;
}

math3d::SVector4 CParticleEmitter::GetParticleMultiplyColourAt(float frame) const
{
    return IsListOn(kListParticleMultiplyColour) ? InterpolateMulColorKeys(particleMultiplyColourList, frame)
                                                 : kWhite;
}

math3d::SVector4 CParticleEmitter::GetParticleAddColourAt(float frame) const
{
    return IsListOn(kListParticleAddColour) ? InterpolateColorKeys(particleAddColourList, frame) : kClear;
}

}  // namespace lumboengine
