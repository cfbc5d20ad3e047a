// Evaluating an emitter's key lists at a frame: segments, the Bezier path, rotation angles, the move types
// and the list switches.
#include "engine3d/effects/emitter_keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace lumboengine {
namespace {

using math3d::SQuaternion;
using math3d::SVector3;
using math3d::SVector4;

// Builds a key whose second column mirrors the first, which lets X check that the columns move
// together. The distance goes into the fourth column, and the third is left as the key type sets
// it.
SParticlePositionKey Position(int frame, int type, float x, float distance = 0.0f)
{
    SParticlePositionKey key;
    key.frame = frame;
    key.type = type;
    key.values[0] = x;
    key.values[1] = -x;
    key.values[3] = distance;
    return key;
}

// The angles are in degrees about X, Y and Z, in that order of storage; the order in which they
// are applied differs.
SParticleRotationKey Rotation(int frame, int type, float x, float y, float z)
{
    SParticleRotationKey key;
    key.frame = frame;
    key.type = type;
    key.angles[0] = x;
    key.angles[1] = y;
    key.angles[2] = z;
    return key;
}

// Read with no tree comes first, because anything it sets would otherwise replace the move type
// and the keys given here. Rotation keys are added by the tests that need them.
CParticleEmitter Emitter(int moveType, std::vector<SParticlePositionKey> positions)
{
    CParticleEmitter emitter;
    emitter.Read(nullptr);
    emitter.moveType = moveType;
    emitter.positionList = std::move(positions);
    return emitter;
}

// Returns the first column and checks the mirrored one on the way. It can't be used where the
// result is not a number, since such a value never equals itself and the check would fail.
float X(const CParticleEmitter& emitter, float frame)
{
    const SParticlePosition p = emitter.GetPositionAt(frame);
    EXPECT_EQ(p.values[1], -p.values[0]) << "every column follows the same segment";
    return p.values[0];
}

SVector3 Turn(const SQuaternion& q, const SVector3& v)
{
    return v.Transform(q.ToMatrix());
}

// A quaternion and its negative describe the same rotation, so the size of the dot product is
// compared with 1 and its sign is ignored.
void ExpectSameRotation(const SQuaternion& actual, const SQuaternion& expected, const char* what)
{
    const float dot =
        actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

TEST(EmitterKeys, SegmentsFillByTheStartingKeysType)
{
    struct Case {
        const char* what;
        std::vector<SParticlePositionKey> keys;
        float frame;
        float x;
    };
    // The expectations fit one rule: the last listed key at or before the frame starts the
    // segment, and its type says whether to move or hold. Frame 12.5 lies a quarter of the way
    // from 10 to 20, giving 10 + 20 * 0.25 = 15. With twins at frame 10 the later one starts the
    // segment, giving 20. If no key is at or before the frame, the first listed key applies, even
    // when a later one has a smaller frame. INT_MAX - INT_MIN does not fit an int, so that span
    // must be measured in a wider type.
    const Case cases[] = {
        {"half way", {Position(0, 1, 0), Position(10, 1, 10)}, 5.0f, 5.0f},
        {"type 2 is linear too", {Position(0, 2, 0), Position(10, 1, 10)}, 2.5f, 2.5f},
        {"type 0 holds", {Position(0, 0, 0), Position(10, 1, 10)}, 5.0f, 0.0f},
        {"type 3 holds", {Position(0, 3, 0), Position(10, 1, 10)}, 9.9f, 0.0f},
        {"after the last key", {Position(0, 1, 0), Position(10, 1, 10)}, 12.0f, 10.0f},
        {"before the first key", {Position(0, 1, 0), Position(10, 1, 10)}, -3.0f, 0.0f},
        {"on a key", {Position(0, 1, 0), Position(10, 1, 10), Position(20, 1, 30)}, 10.0f, 10.0f},
        {"between fractional frames",
         {Position(0, 1, 0), Position(10, 1, 10), Position(20, 1, 30)},
         12.5f,
         15.0f},
        {"twin frames: the later twin leads on",
         {Position(0, 1, 0), Position(10, 1, 10), Position(10, 1, 20), Position(20, 1, 30)},
         10.0f,
         20.0f},
        {"unsorted keys are walked as listed", {Position(10, 1, 10), Position(0, 1, 0)}, 5.0f, 0.0f},
        {"before the first listed key, though a later one is earlier",
         {Position(10, 1, 10), Position(0, 1, 0)},
         -5.0f,
         10.0f},
        {"a span across the whole 32-bit range",
         {Position(INT_MIN, 1, -1), Position(INT_MAX, 1, 1)},
         0.0f,
         0.0f},
        {"a frame that is not a number takes the first key",
         {Position(0, 1, 3), Position(10, 1, 10)},
         std::numeric_limits<float>::quiet_NaN(),
         3.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(X(Emitter(0, c.keys), c.frame), c.x, 1e-5f) << c.what;
    }
    // Halfway between distances 2 and 4 is 3.
    const CParticleEmitter offsets = Emitter(0, {Position(0, 1, 0, 2.0f), Position(10, 1, 10, 4.0f)});
    EXPECT_EQ(offsets.GetPositionAt(5.0f).values[3], 3.0f) << "the spawn offset columns are interpolated too";
}

TEST(EmitterKeys, BezierPathFollowsTheCurveOverTheKeyFrames)
{
    struct Case {
        const char* what;
        std::vector<SParticlePositionKey> keys;
        float frame;
        float x;
        float tolerance;
    };
    // The middle keys are control points, not points on the path. The frames are evenly spaced, so
    // frame 15 is t = 0.5 and the value is (0 + 3 * 10 + 3 * 40 + 90) / 8 = 30.
    const std::vector<SParticlePositionKey> cubic = {Position(0, 1, 0), Position(10, 0, 10),
                                                     Position(20, 0, 40), Position(30, 0, 90)};
    std::vector<SParticlePositionKey> five = cubic;
    five[3].type = 0;
    // The first four keys make one cubic. The fourth then starts a new segment with the fifth, and
    // its type 0 holds 90 until frame 40, where 200 takes over.
    five.push_back(Position(40, 0, 200));
    // Frames 0, 5, 20 weigh to 10t + 10t^2, values 0, 10, 40 to 20t + 20t^2: where the frame is 10, x is 20.
    const std::vector<SParticlePositionKey> uneven = {Position(0, 1, 0), Position(5, 0, 10),
                                                      Position(20, 0, 40)};
    // Three keys make a quadratic, with middle value (0 + 2 * 10 + 40) / 4 = 15. For the uneven
    // keys, taking t = 10 / 20 = 0.5 would give 15, while solving 10t + 10t^2 = 10 first gives 20,
    // so the case tells the two ways apart. Its wider tolerance leaves room for a numeric
    // solution. End points and held values allow no error at all.
    const Case cases[] = {
        {"cubic at its middle", cubic, 15.0f, 30.0f, 1e-4f},
        {"cubic ends on the last key", cubic, 30.0f, 90.0f, 0.0f},
        {"cubic after the last key", cubic, 31.0f, 90.0f, 0.0f},
        {"a fourth key of type 0 holds until the fifth", five, 35.0f, 90.0f, 0.0f},
        {"the fifth key ends it", five, 45.0f, 200.0f, 0.0f},
        {"quadratic ends on its third key",
         {Position(0, 1, 0), Position(10, 0, 10), Position(20, 0, 40)},
         20.0f,
         40.0f,
         0.0f},
        {"quadratic at its middle",
         {Position(0, 1, 0), Position(10, 0, 10), Position(20, 0, 40)},
         10.0f,
         15.0f,
         1e-4f},
        {"quadratic solved on the frame, not the parameter", uneven, 10.0f, 20.0f, 0.02f},
        {"two keys are a straight line", {Position(0, 1, 0), Position(10, 0, 10)}, 5.0f, 5.0f, 1e-5f},
        {"two keys whatever the type", {Position(0, 7, 0), Position(10, 0, 10)}, 2.0f, 2.0f, 1e-5f},
        {"a type 0 key holds", {Position(0, 0, 4), Position(10, 0, 10)}, 9.0f, 4.0f, 0.0f},
        {"before the first key", cubic, -1.0f, 0.0f, 0.0f},
        {"one key", {Position(3, 1, 8)}, 100.0f, 8.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(X(Emitter(1, c.keys), c.frame), c.x, c.tolerance) << c.what;
    }
    // Frames far outside the keys, and frames that are not numbers (whose points are not numbers either),
    // end the walk without overflow.
    const CParticleEmitter wide =
        Emitter(1, {Position(INT_MIN, 1, 0), Position(0, 0, 1), Position(INT_MAX, 0, 2)});
    // Past either end the nearest end key's value is returned, here 2 on the right and 0 on the
    // left, even with keys at the limits of int.
    EXPECT_EQ(X(wide, 1e30f), 2.0f);
    EXPECT_EQ(X(wide, -1e30f), 0.0f);
    EXPECT_EQ(X(Emitter(1, cubic), 1e30f), 90.0f);
    // Calls the emitter directly because X compares columns for equality. On the straight segments
    // of move type 0 the same frame gives the first key instead.
    EXPECT_TRUE(
        std::isnan(Emitter(1, cubic).GetPositionAt(std::numeric_limits<float>::quiet_NaN()).values[0]));
}

TEST(EmitterKeys, AnglesTurnAboutYThenXThenZ)
{
    // Two right angles show the order. Turning about X first would move +z onto the Y axis, which
    // the turn about Y leaves alone, so the result would not be +x.
    const float angles[3] = {90.0f, 90.0f, 0.0f};
    const SVector3 turned = Turn(RotationFromAngles(angles), {0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(turned.x, 1.0f, 1e-5f) << "about Y first takes +z to +x, which X leaves";
    EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
    // A roll alone fixes the sign of the Z turn: +x must go to +y, not to -y.
    const float roll[3] = {0.0f, 0.0f, 90.0f};
    const SVector3 rolled = Turn(RotationFromAngles(roll), {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(rolled.y, 1.0f, 1e-5f);

    CParticleEmitter emitter = Emitter(0, {});
    emitter.rotationList = {Rotation(0, 1, 90.0f, 0.0f, 0.0f)};
    const float half = std::sqrt(0.5f);
    // A single key applies before, on and after its frame. Ninety degrees about X is the
    // quaternion (sin 45, 0, 0, cos 45), and both values are the square root of 0.5.
    for (float frame : {-10.0f, 0.0f, 50.0f}) {
        ExpectSameRotation(emitter.GetRotationAt(frame), SQuaternion(half, 0.0f, 0.0f, half), "90 about X");
    }
    // A lone rotation key gives the same result under the other move type.
    emitter.moveType = 1;
    ExpectSameRotation(emitter.GetRotationAt(7.0f), SQuaternion(half, 0.0f, 0.0f, half),
                       "on the Bezier path");
}

TEST(EmitterKeys, RotationKeysTurnLinearlyOrSpherically)
{
    // Type 1 interpolates the angles and then builds the rotation; type 2 builds both rotations
    // and slerps between them. Types 0 and 3 keep the starting key.
    const float from[3] = {90.0f, 0.0f, 0.0f};
    const float to[3] = {0.0f, 90.0f, 0.0f};
    const float middle[3] = {45.0f, 45.0f, 0.0f};
    struct Case {
        int type;
        SQuaternion expected;
    };
    const Case cases[] = {
        {1, RotationFromAngles(middle)},
        {2, SQuaternion::Slerp(RotationFromAngles(from), RotationFromAngles(to), 0.5f)},
        {0, RotationFromAngles(from)},
        {3, RotationFromAngles(from)},
    };
    // Halfway, x is about 0.354 from the angles and about 0.408 from the slerp. Without this gap
    // the test could pass with types 1 and 2 exchanged.
    ASSERT_GT(std::fabs(cases[0].expected.x - cases[1].expected.x), 1e-3f) << "the two ways part";
    for (const Case& c : cases) {
        CParticleEmitter emitter = Emitter(0, {});
        emitter.rotationList = {Rotation(0, c.type, 90.0f, 0.0f, 0.0f), Rotation(10, 1, 0.0f, 90.0f, 0.0f)};
        // Frame 5 is the middle of the keys at 0 and 10. The components are compared one by one,
        // so here the sign counts too.
        const SQuaternion q = emitter.GetRotationAt(5.0f);
        EXPECT_NEAR(q.x, c.expected.x, 1e-5f) << "type " << c.type;
        EXPECT_NEAR(q.y, c.expected.y, 1e-5f) << "type " << c.type;
        EXPECT_NEAR(q.z, c.expected.z, 1e-5f) << "type " << c.type;
        EXPECT_NEAR(q.w, c.expected.w, 1e-5f) << "type " << c.type;
    }
}

TEST(EmitterKeys, OtherMoveTypesStandStill)
{
    // Only move types 0 and 1 evaluate keys. Values just outside that range and far from it give a
    // zero position and the identity rotation, although both lists hold keys that would say
    // otherwise.
    for (int moveType : {2, -1, 100}) {
        CParticleEmitter emitter = Emitter(moveType, {Position(0, 1, 5), Position(10, 1, 10)});
        emitter.rotationList = {Rotation(0, 1, 90.0f, 0.0f, 0.0f)};
        const SParticlePosition p = emitter.GetPositionAt(5.0f);
        for (float v : p.values) {
            EXPECT_EQ(v, 0.0f) << "move type " << moveType;
        }
        const SQuaternion q = emitter.GetRotationAt(5.0f);
        EXPECT_EQ(q, SQuaternion(0.0f, 0.0f, 0.0f, 1.0f)) << "move type " << moveType;
    }
}

TEST(EmitterKeys, PathDirectionIsTheUnitTangent)
{
    // The second column mirrors the first, so the path runs equally along +x and -y, and its unit
    // direction has components of 0.707 and -0.707 whatever the speed.
    const CParticleEmitter emitter = Emitter(0, {Position(0, 1, 0), Position(10, 1, 10)});
    const SVector3 along = emitter.GetPathDirectionAt(5.0f);
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(along.x, half, 1e-5f) << "x rises as y falls";
    EXPECT_NEAR(along.y, -half, 1e-5f);
    // Before the first key the position is constant and there is no direction to normalise; the
    // result is the zero vector, so callers can't count on unit length.
    EXPECT_EQ(emitter.GetPathDirectionAt(-5.0f), SVector3{}) << "still before the keys";
    CParticleEmitter off = emitter;
    // Switching the position list off also stops the path, which again leaves no direction.
    off.SetListSwitch(kListPosition, false);
    EXPECT_EQ(off.GetPathDirectionAt(5.0f), SVector3{});
}

TEST(EmitterKeys, SwitchedOffListsGiveTheirDefaults)
{
    // Each list gets a single key at frame 0, so evaluating at frame 3 returns the key itself. The
    // key values differ from the defaults, so a switch that did nothing would be noticed.
    CParticleEmitter emitter = Emitter(0, {Position(0, 1, 5)});
    emitter.rotationList = {Rotation(0, 1, 90.0f, 0.0f, 0.0f)};
    const std::vector<SParticleScalarKey> half = {{0, 1, 0.5f}};
    emitter.sizeList = emitter.xSizeList = emitter.ySizeList = emitter.zSizeList = emitter.alphaList = half;
    const std::vector<SParticleColorKey> grey = {{0, 1, {0.5f, 0.5f, 0.5f, 1.0f}}};
    emitter.multiplyColourList = emitter.addColourList = grey;
    emitter.particleMultiplyColourList = emitter.particleAddColourList = grey;

    const SVector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const SVector4 clear{};
    const SVector4 greyColour{0.5f, 0.5f, 0.5f, 1.0f};
    // One row for each list switch. The lambdas capture nothing, which is what lets them convert
    // to the plain function pointer used here.
    struct Case {
        int list;
        // Scalars are compared through x.
        SVector4 (*value)(const CParticleEmitter&);
        SVector4 on, off;
    };
    auto scalar = [](float v) { return SVector4{v, 0.0f, 0.0f, 0.0f}; };
    // A switched-off list must leave the result unaffected: scales, alpha and multiplied colours
    // fall back to 1, positions and added colours to 0. For rotation only w is compared, going
    // from the square root of 0.5 to 1, the identity.
    const Case cases[] = {
        {kListPosition, [](const CParticleEmitter& e) { return SVector4{e.GetPositionAt(3).values[0]}; },
         scalar(5.0f), scalar(0.0f)},
        {kListSize, [](const CParticleEmitter& e) { return SVector4{e.GetSizeScaleAt(3)}; }, scalar(0.5f),
         scalar(1.0f)},
        {kListXSize, [](const CParticleEmitter& e) { return SVector4{e.GetXSizeScaleAt(3)}; }, scalar(0.5f),
         scalar(1.0f)},
        {kListYSize, [](const CParticleEmitter& e) { return SVector4{e.GetYSizeScaleAt(3)}; }, scalar(0.5f),
         scalar(1.0f)},
        {kListZSize, [](const CParticleEmitter& e) { return SVector4{e.GetZSizeScaleAt(3)}; }, scalar(0.5f),
         scalar(1.0f)},
        {kListRotation, [](const CParticleEmitter& e) { return SVector4{e.GetRotationAt(3).w}; },
         scalar(std::sqrt(0.5f)), scalar(1.0f)},
        {kListAlpha, [](const CParticleEmitter& e) { return SVector4{e.GetAlphaAt(3)}; }, scalar(0.5f),
         scalar(1.0f)},
        {kListMultiplyColour, [](const CParticleEmitter& e) { return e.GetMultiplyColourAt(3); }, greyColour,
         white},
        {kListAddColour, [](const CParticleEmitter& e) { return e.GetAddColourAt(3); }, greyColour, clear},
        {kListParticleMultiplyColour,
         [](const CParticleEmitter& e) { return e.GetParticleMultiplyColourAt(3); }, greyColour, white},
        {kListParticleAddColour, [](const CParticleEmitter& e) { return e.GetParticleAddColourAt(3); },
         greyColour, clear},
    };
    for (const Case& c : cases) {
        // Works on a copy, so a switch turned in one round can't affect the next list.
        CParticleEmitter copy = emitter;
        const SVector4 on = c.value(copy);
        EXPECT_NEAR(on.x, c.on.x, 1e-6f) << "list " << c.list;
        EXPECT_EQ(on.y, c.on.y) << "list " << c.list;
        // Switching off must only hide the keys. They stay in the list, and switching on again
        // brings the same value back without another load.
        copy.SetListSwitch(c.list, false);
        EXPECT_EQ(c.value(copy), c.off) << "list " << c.list;
        EXPECT_EQ(copy.sizeList.size(), 1u) << "the keys stay";
        copy.SetListSwitch(c.list, true);
        EXPECT_NEAR(c.value(copy).x, c.on.x, 1e-6f) << "list " << c.list << " on again";
    }
    // The same evaluators on empty lists.
    EXPECT_EQ(InterpolateColorKeys({}, 0.0f), clear);
    // An empty list gives the same neutral value as one switched off. Colours have two evaluators
    // because nothing to multiply by is white, while nothing to add is all zeros.
    EXPECT_EQ(InterpolateMulColorKeys({}, 0.0f), white);
    EXPECT_EQ(InterpolateScalarKeys({}, 0.0f), 1.0f);
    const std::vector<SParticleColorKey> fade = {{0, 1, {0.0f, 0.0f, 0.0f, 1.0f}},
                                                 {10, 1, {1.0f, 0.5f, 0.0f, 1.0f}}};
    const SVector4 mid = InterpolateColorKeys(fade, 5.0f);
    // Halfway from 0 to 0.5 is 0.25, and alpha stays at 1 between equal keys. These values are
    // exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(mid, (SVector4{0.5f, 0.25f, 0.0f, 1.0f}));
}

}  // namespace
}  // namespace lumboengine
