/*
 * Checks the geometry code by worked cases and by properties that must hold. The camera tests tie
 * the view matrix, the rotation matrix and the quaternion together: the rotation undoes the view,
 * and a pose set whole replaces yaw and pitch until cleared. The frustum, segment, tangent,
 * triangle and angle tests use small tables with results that can be worked out by hand. The mesh
 * tests follow a corner on its way to the vertex buffer: ordering of keys, numbering of distinct
 * corners, then writing them as packed bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/core/mesh_vertex.h"

namespace lumboengine {
namespace {

using math3d::SMatrix44;
using math3d::SVector3;

constexpr float kTolerance = 1e-4f;

void ExpectNear(const SVector3& a, const SVector3& b, float tolerance = kTolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

SVector3 Transform(const SVector3& p, const SMatrix44& m)
{
    return p.Transform(m);
}

TEST(Geometry3dCamera, OriginCameraHasTheIdentityViewMatrix)
{
    EXPECT_EQ(CCamera().GetViewMatrix(), SMatrix44::Identity());
}

TEST(Geometry3dCamera, YawNinetyTurnsWorldXIntoCameraMinusZ)
{
    CCamera camera;
    camera.yaw = 90.0f;
    // After this turn the camera looks along world -x, so a point on +x lies behind it.
    ExpectNear(Transform({1, 0, 0}, camera.GetViewMatrix()), {0, 0, -1});
}

TEST(Geometry3dCamera, RotationRowsAreRightUpForwardAndUndoTheView)
{
    CCamera camera;
    camera.position = {3, -2, 5};
    camera.yaw = 30.0f;
    camera.pitch = 20.0f;
    const SMatrix44 rotation = camera.GetRotationMatrix();
    const SMatrix44 view = camera.GetViewMatrix();
    // A point one unit along the camera's forward axis sits at (0, 0, 1) in camera space.
    const SVector3 forward = {rotation(2, 0), rotation(2, 1), rotation(2, 2)};
    // Added to the camera's position, a row of the rotation becomes a world point, which the view
    // must bring back to the matching unit axis.
    const SVector3 ahead = {camera.position.x + forward.x, camera.position.y + forward.y,
                            camera.position.z + forward.z};
    ExpectNear(Transform(ahead, view), {0, 0, 1});
    const SVector3 right = {rotation(0, 0), rotation(0, 1), rotation(0, 2)};
    ExpectNear(
        Transform({camera.position.x + right.x, camera.position.y + right.y, camera.position.z + right.z},
                  view),
        {1, 0, 0});
}

TEST(Geometry3dCamera, TransformIsTheQuaternionOfTheRotationAndThePosition)
{
    CCamera camera;
    camera.position = {1, 2, 3};
    camera.yaw = 40.0f;
    camera.pitch = -25.0f;
    const SCameraTransform transform = camera.GetTransform();
    EXPECT_EQ(transform.position, camera.position);
    // This is the inverse of GetRotationMatrix, which puts the negated pitch before the negated
    // yaw. The quaternion therefore holds the turn of the view, from world to camera.
    const SMatrix44 expected =
        SMatrix44::Multiply(SMatrix44::RotationY(camera.yaw), SMatrix44::RotationX(camera.pitch));
    const SMatrix44 back = transform.rotation.ToMatrix();
    // The matrices are compared because q and -q are different numbers for the same turn.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(back(i, j), expected(i, j), kTolerance) << i << "," << j;
        }
    }
}

// A pose set whole turns the camera as a yaw and pitch giving that pose would,
// a roll included, until it is cleared; a turn of no length is ignored.
TEST(Geometry3dCamera, ASetPoseTurnsTheCameraUntilCleared)
{
    CCamera source;
    source.position = {3, -2, 5};
    source.yaw = 30.0f;
    source.pitch = 20.0f;
    CCamera camera;
    // A yaw unlike the source's: if it still had an effect beside the pose, the matrices below
    // would differ.
    camera.yaw = 200.0f;
    camera.SetPose(source.GetTransform());
    ASSERT_TRUE(camera.HasTurn());
    EXPECT_EQ(camera.yaw, 200.0f) << "the yaw is kept for when the turn is cleared";
    const SMatrix44 view = camera.GetViewMatrix();
    const SMatrix44 rotation = camera.GetRotationMatrix();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(view(i, j), source.GetViewMatrix()(i, j), kTolerance) << i << "," << j;
            EXPECT_NEAR(rotation(i, j), source.GetRotationMatrix()(i, j), kTolerance) << i << "," << j;
        }
    }

    // A roll of 90 degrees about the forward axis; the rotation still undoes the view.
    const float h = std::sqrt(0.5f);
    // The quaternion has length 2 on purpose: (2h)^2 + (2h)^2 = 4. Scaled to length 1 its w is h,
    // which is checked below.
    camera.SetPose({math3d::SQuaternion(0.0f, 0.0f, 2.0f * h, 2.0f * h), {0, 0, 0}});
    const SMatrix44 rolled = camera.GetRotationMatrix();
    ExpectNear(Transform({0, 0, 0}, camera.GetViewMatrix()), {0, 0, 0});
    // The camera is at the origin, so the view is a pure rotation and the rotation matrix alone
    // brings the point back.
    ExpectNear(Transform({1, 0, 0}, camera.GetViewMatrix()).Transform(rolled), {1, 0, 0});
    // The absolute value leaves open which way the roll goes.
    EXPECT_NEAR(std::abs(rolled(0, 1)), 1.0f, kTolerance) << "the right axis lies along world y";
    EXPECT_NEAR(camera.GetTransform().rotation.w, h, kTolerance) << "the turn is kept normalised";

    camera.ClearTurn();
    // The kept yaw of 200 is in force again, together with the pitch that was never set and is
    // still 0.
    EXPECT_EQ(camera.GetRotationMatrix(),
              SMatrix44::Multiply(SMatrix44::RotationX(-0.0f), SMatrix44::RotationY(-200.0f)));
    // A zero and a NaN quaternion have no usable length. The turn is left out, but the position is
    // still taken.
    for (const math3d::SQuaternion& q :
         {math3d::SQuaternion(0, 0, 0, 0), math3d::SQuaternion(std::nanf(""), 0, 0, 1)}) {
        camera.SetPose({q, {1, 1, 1}});
        EXPECT_FALSE(camera.HasTurn());
        EXPECT_EQ(camera.position, (SVector3{1, 1, 1}));
    }
}

// Each branch of the quaternion conversion, by the matrix that reaches it.
TEST(Geometry3dCamera, MatrixToQuaternionTakesEachBranch)
{
    struct SCase {
        const char* what;
        SMatrix44 matrix;
        math3d::SQuaternion expected;
    };
    const float h = std::sqrt(0.5f);
    // For the half turns the trace is 1 - 1 - 1 = -1 and w is 0, so w cannot serve as the divisor;
    // the largest diagonal entry tells which part to start from. The quarter turn has trace 1 and
    // takes the same way as the identity.
    const SCase cases[] = {
        {"identity: trace", SMatrix44::Identity(), {0, 0, 0, 1}},
        {"180 about X", SMatrix44::RotationX(180.0f), {1, 0, 0, 0}},
        {"180 about Y", SMatrix44::RotationY(180.0f), {0, 1, 0, 0}},
        {"180 about Z", SMatrix44::RotationZ(180.0f), {0, 0, 1, 0}},
        {"90 about Y", SMatrix44::RotationY(90.0f), {0, -h, 0, h}},
    };
    for (const SCase& c : cases) {
        const math3d::SQuaternion q = MatrixToQuaternion(c.matrix);
        // q and -q are the same rotation; the branches fix the sign of the largest part.
        EXPECT_NEAR(std::fabs(q.x), std::fabs(c.expected.x), kTolerance) << c.what;
        EXPECT_NEAR(std::fabs(q.y), std::fabs(c.expected.y), kTolerance) << c.what;
        EXPECT_NEAR(std::fabs(q.z), std::fabs(c.expected.z), kTolerance) << c.what;
        EXPECT_NEAR(std::fabs(q.w), std::fabs(c.expected.w), kTolerance) << c.what;
    }
}

SProjection Projection(int width, int height, float fov, float nearZ, float farZ)
{
    SProjection projection;
    projection.width = width;
    projection.height = height;
    projection.fov = fov;
    projection.nearZ = nearZ;
    projection.farZ = farZ;
    return projection;
}

// The signed distance of p from the plane, positive on the inner side. It is a true distance only
// because the plane normals have length 1.
float PlaneValue(const CViewFrustum::SPlane& plane, const SVector3& p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

TEST(Geometry3dFrustum, HorizontalAndVerticalLimitsFollowTheFieldOfViewAndAspect)
{
    CViewFrustum frustum;
    frustum.Build(CCamera(), Projection(1280, 720, 45.0f, 1.0f, 1000.0f));
    // The field of view is the whole horizontal angle in degrees, so half of 45 counts to each
    // side; the constant turns degrees into radians.
    const float half = std::tan(22.5f * 0.017453292f);
    const float aspect = 1280.0f / 720.0f;
    struct SCase {
        SVector3 point;
        bool inside;
    };
    // At z = 30 the half width is 30 * 0.4142 = 12.43 and the half height 12.43 / 1.778 = 6.99.
    // The side points lie one percent within or beyond these limits, the last three test near = 1
    // and far = 1000.
    const SCase cases[] = {
        {{30 * half * 1.01f, 0, 30}, false},
        {{30 * half * 0.99f, 0, 30}, true},
        {{-30 * half * 1.01f, 0, 30}, false},
        {{-30 * half * 0.99f, 0, 30}, true},
        {{0, 30 * half / aspect * 1.01f, 30}, false},
        {{0, 30 * half / aspect * 0.99f, 30}, true},
        {{0, -30 * half / aspect * 1.01f, 30}, false},
        {{0, 0, 0.5f}, false},
        {{0, 0, 999}, true},
        {{0, 0, 1001}, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(frustum.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    for (const CViewFrustum::SPlane& plane : frustum.planes) {
        EXPECT_NEAR(std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c), 1.0f, kTolerance);
    }
}

TEST(Geometry3dFrustum, PointAheadOfATurnedCameraLiesTwentyInsideTheNearPlane)
{
    CCamera camera;
    camera.position = {5, 1, -2};
    camera.yaw = 30.0f;
    camera.pitch = 20.0f;
    const SMatrix44 rotation = camera.GetRotationMatrix();
    // Thirty units straight ahead: 30 - 10 = 20 past the near plane, which is plane 4, and 100 -
    // 30 = 70 before the far plane, which is plane 5.
    const SVector3 point = {camera.position.x + 30 * rotation(2, 0), camera.position.y + 30 * rotation(2, 1),
                            camera.position.z + 30 * rotation(2, 2)};
    CViewFrustum frustum;
    frustum.Build(camera, Projection(640, 480, 60.0f, 10.0f, 100.0f));
    EXPECT_NEAR(PlaneValue(frustum.planes[4], point), 20.0f, 1e-3f);
    EXPECT_NEAR(PlaneValue(frustum.planes[5], point), 70.0f, 1e-3f);
    EXPECT_TRUE(frustum.Contains(point));
    frustum.Clear();
    for (const CViewFrustum::SPlane& plane : frustum.planes) {
        EXPECT_EQ(plane.a, 0.0f);
        EXPECT_EQ(plane.d, 0.0f);
    }
}

TEST(Geometry3dSegments, ClosestPointsTable)
{
    struct SCase {
        const char* what;
        SVector3 p1, q1, p2, q2;
        // s and t are the places of the closest points on the first and second segment, 0 at the p
        // end and 1 at the q end.
        float distanceSquared, s, t;
    };
    // In the second row the point (1, 1, 0) is nearest to (1, 0, 0), a quarter along a segment of
    // length 4. In the last row P1 projects to t = (0 + 3) / 2 = 1.5, which is cut to 1, and s
    // stays 0, so the squared distance is 1 + 1 = 2. Points without length give 0 for their own
    // parameter.
    const SCase cases[] = {
        {"two points", {1, 2, 3}, {1, 2, 3}, {4, 6, 3}, {4, 6, 3}, 25, 0, 0},
        {"point and segment", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {4, 0, 0}, 1, 0, 0.25f},
        {"segment and point", {0, 0, 0}, {4, 0, 0}, {3, 2, 0}, {3, 2, 0}, 4, 0.75f, 0},
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 1, 0.5f, 0.5f},
        // Parallel: s = 0, t from the projection of P1.
        {"parallel", {1, 0, 0}, {3, 0, 0}, {0, 2, 0}, {4, 2, 0}, 4, 0, 0.25f},
        {"t below 0", {0, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 3, 1}, 2, 0.5f, 0},
        {"t above 1", {0, 0, 0}, {2, 0, 0}, {1, -3, 1}, {1, -1, 1}, 2, 0.5f, 1},
        {"parallel, overlapping past Q2", {0, 0, 0}, {0, 2, 0}, {1, -3, 0}, {1, -1, 0}, 2, 0, 1},
    };
    for (const SCase& c : cases) {
        const SSegmentClosestPoints r = ClosestPointsOfSegments(c.p1, c.q1, c.p2, c.q2);
        EXPECT_NEAR(r.distanceSquared, c.distanceSquared, kTolerance) << c.what;
        EXPECT_NEAR(r.s, c.s, kTolerance) << c.what;
        EXPECT_NEAR(r.t, c.t, kTolerance) << c.what;
        // The table does not list the closest points, so they are checked through the distance
        // between them.
        const SVector3 gap = {r.c1.x - r.c2.x, r.c1.y - r.c2.y, r.c1.z - r.c2.z};
        EXPECT_NEAR(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z, r.distanceSquared, kTolerance) << c.what;
    }
}

TEST(Geometry3dTangent, FollowsTheVDirectionAndFallsBackToX)
{
    // E1 x dvc - E2 x dvb, normalised: only v counts.
    ExpectNear(ComputeTangent({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0}, {1, 0}, {0, 1}), {1, 0, 0});
    // Here dvb = 1 and dvc = 0, so the result is minus E2, (0, 0, -2), scaled to length 1.
    ExpectNear(ComputeTangent({0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {0, 0}, {0, 1}, {1, 0}), {0, 0, -1});
    // With dvc = 2 and dvb = 0 the sum is (6, 8, 0) of length 10, which gives (0.6, 0.8, 0).
    const SVector3 scaled = ComputeTangent({0, 0, 0}, {3, 4, 0}, {0, 0, 5}, {0, 0}, {0, 0}, {0, 2});
    ExpectNear(scaled, {0.6f, 0.8f, 0});
    // Equal v everywhere gives no direction.
    EXPECT_EQ(ComputeTangent({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0.5f}, {1, 0.5f}, {0, 0.5f}),
              (SVector3{1, 0, 0}));
}

TEST(Geometry3dTriangle, EdgesCountAsInsideAndOnlySidesAreTested)
{
    SCollisionTriangle triangle;
    triangle.corners[0] = {0, 0, 0};
    triangle.corners[1] = {0, 0, 1};
    triangle.corners[2] = {1, 0, 0};
    // The normal is set by hand and has to agree with the corner order: (0, 0, 1) cross (1, 0, 0)
    // is (0, 1, 0).
    triangle.normal = {0, 1, 0};
    struct SCase {
        SVector3 point;
        bool inside;
    };
    // The point at height 50 is inside because height plays no part. For (0.8, 0.8) the sum 1.6 is
    // beyond the slanted edge, where x + z = 1.
    const SCase cases[] = {
        {{0.2f, 0, 0.2f}, true},   {{0.5f, 0, 0}, true},     {{0, 0, 0}, true},
        {{0.2f, 50, 0.2f}, true},  {{0.8f, 0, 0.8f}, false}, {{-0.1f, 0, 0.5f}, false},
        {{0.5f, 0, -0.1f}, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(IsPointInTriangle(triangle, c.point), c.inside)
            << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

TEST(Geometry3dKeys, LerpOnlyForKeyTypesOneAndTwo)
{
    const math3d::SVector4 start{0, 1, 2, 3};
    const math3d::SVector4 end{4, 5, 6, 7};
    // Each component grows by 4 from start to end, so half way adds 2 and a quarter adds 1. Other
    // key types hold the start value.
    EXPECT_EQ(LerpVector4(start, 0.5f, end, 1), (math3d::SVector4{2, 3, 4, 5}));
    EXPECT_EQ(LerpVector4(start, 0.25f, end, 2), (math3d::SVector4{1, 2, 3, 4}));
    for (int keyType : {0, 3, -1}) {
        EXPECT_EQ(LerpVector4(start, 0.5f, end, keyType), start);
    }
}

TEST(Geometry3dAngles, WrapDegreesBringsEveryAngleIntoZeroTo360)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Some rows need more than a remainder: -1.0e-8 plus 360 rounds to 360 in a float, which is
    // out of range and must become 0. 1.0e10 is exact in a float and leaves 280. Infinities and
    // NaN give 0.
    const struct {
        float in;
        float out;
    } cases[] = {
        {-30.0f, 330.0f}, {725.0f, 5.0f},  {360.0f, 0.0f},        {0.0f, 0.0f},       {-0.0f, 0.0f},
        {-360.0f, 0.0f},  {-720.0f, 0.0f}, {-720.5f, 359.5f},     {1.0e10f, 280.0f},  {-1.0e-8f, 0.0f},
        {inf, 0.0f},      {-inf, 0.0f},    {std::nanf(""), 0.0f}, {359.75f, 359.75f}, {-3600.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const float wrapped = WrapDegrees(c.in);
        // Bits, not values: -0.0 equals 0.0 but prints as "-0.000000".
        EXPECT_EQ(std::bit_cast<uint32_t>(c.out), std::bit_cast<uint32_t>(wrapped)) << c.in;
        EXPECT_TRUE(wrapped >= 0.0f && wrapped < 360.0f) << c.in;
    }
}

TEST(Geometry3dMesh, CornerOrderIsLexicographicWithFloatsEqualWhenNeitherIsLess)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SVertexKey base;
    base.positionIndex = 1;
    SVertexKey a = base, b = base;
    // A corner only points at its key, so the keys must outlive the comparison; the bone lists are
    // moved into the corner.
    const auto less = [](const SVertexKey& x, std::vector<int32_t> xb, const SVertexKey& y,
                         std::vector<int32_t> yb) {
        return SMeshCorner{&x, std::move(xb)} < SMeshCorner{&y, std::move(yb)};
    };
    EXPECT_FALSE(less(a, {}, b, {}));
    b.positionIndex = -1;
    // Position numbers compare as signed, so -1 comes before 1.
    EXPECT_TRUE(less(b, {}, a, {}));
    b = base;
    // Read as signed this colour would be negative and come first, so the pair of values shows
    // which reading is used.
    b.colour = 0x80000000u;
    a.colour = 1;
    EXPECT_TRUE(less(a, {}, b, {}));  // unsigned
    a = base;
    b = base;
    a.pair1[0] = nan;
    // No comparison with NaN is true, so neither corner comes first and the order takes them for
    // equal. The indexer treats NaN differently.
    EXPECT_FALSE(less(a, {}, b, {}));
    EXPECT_FALSE(less(b, {}, a, {}));
    a = base;
    a.pair1[0] = -0.0f;
    EXPECT_FALSE(less(a, {}, b, {}));
    EXPECT_TRUE(less(a, {3}, b, {1, 2}));  // the count before the bones
    EXPECT_TRUE(less(a, {1, 2}, b, {1, 3}));
    a = base;
    a.alpha = 1;
    b.pair1[0] = 5.0f;
    EXPECT_TRUE(less(b, {}, a, {}));  // alpha before the pairs
}

TEST(Geometry3dMesh, IndexerHandsOutFirstSeenIndices)
{
    SVertexKey a, b;
    b.normalIndex = 1;
    SVertexKey aCopy = a;
    CVertexIndexer indexer;
    EXPECT_EQ(indexer.GetIndex({&a, {}}), 0);
    EXPECT_EQ(indexer.GetIndex({&b, {}}), 1);
    // The content decides, not the address, so a copy of the key finds the first index again.
    EXPECT_EQ(indexer.GetIndex({&aCopy, {}}), 0);
    // The bones belong to the identity of a corner: the same key with a bone is a new entry.
    EXPECT_EQ(indexer.GetIndex({&a, {2}}), 2);
    EXPECT_EQ(indexer.Corners().size(), 3u);
}

TEST(Geometry3dMesh, IndexerAgreesWithTheCornerOrderOnManyCorners)
{
    // Few distinct values per field, so many corners repeat and many differ in one field only.
    std::vector<SVertexKey> keys(600);
    // The corners store addresses into the key vector, which is therefore created at full size and
    // must not grow afterwards.
    std::vector<SMeshCorner> corners;
    // A small generator written out here gives the same corners with every standard library.
    // Unsigned overflow wraps by definition, and the two bits are taken from the upper half
    // because the low bits of such a generator repeat quickly.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 3u;
    };
    for (SVertexKey& key : keys) {
        key.positionIndex = static_cast<int32_t>(next()) - 1;
        key.normalIndex = static_cast<int32_t>(next());
        // The two bits go to the top of the colour, so half of the values would be negative if
        // read as signed.
        key.colour = next() << 30;
        key.alpha = static_cast<uint8_t>(next());
        // Both zeros must count as the same value, in the map's order and in the indexer alike.
        key.pair1[0] = next() == 0 ? -0.0f : 0.0f;
        key.pair2[1] = static_cast<float>(next()) * 0.5f;
        key.pair3[0] = static_cast<float>(next());
        std::vector<int32_t> bones;
        for (uint32_t b = next(); b > 0; --b) {
            bones.push_back(static_cast<int32_t>(next()));
        }
        corners.push_back({&key, bones});
    }
    // The ordered map serves as the reference. The keys contain no NaN, since a value equal to
    // every number would break the ordering that std::map needs.
    std::map<SMeshCorner, int> ordered;
    CVertexIndexer indexer;
    for (const SMeshCorner& corner : corners) {
        // The size is read before the insertion, so a new corner gets the count of distinct
        // corners so far, the index expected by first appearance. A known corner keeps its old
        // value.
        const auto [entry, added] = ordered.try_emplace(corner, static_cast<int>(ordered.size()));
        ASSERT_EQ(indexer.GetIndex(corner), entry->second);
    }
    EXPECT_EQ(indexer.Corners().size(), ordered.size());
    // Fewer entries than corners means that some really did repeat.
    EXPECT_LT(ordered.size(), corners.size());
}

TEST(Geometry3dMesh, IndexerMatchesNaNOnlyWithNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SVertexKey number, notANumber, otherNaN;
    number.pair2[0] = 1.0f;
    notANumber.pair2[0] = nan;
    // A NaN with the other sign still counts as the same value, so the bits alone do not decide.
    otherNaN.pair2[0] = -nan;
    CVertexIndexer indexer;
    EXPECT_EQ(indexer.GetIndex({&number, {}}), 0);
    EXPECT_EQ(indexer.GetIndex({&notANumber, {}}), 1);
    EXPECT_EQ(indexer.GetIndex({&otherNaN, {}}), 1);
    EXPECT_EQ(indexer.GetIndex({&number, {}}), 0);
}

// The layout of one written vertex: 12 + 12 + 12 + 4 + 4 + 24 + 4 + 16 = 88 bytes. Every member
// starts on a multiple of four, so there is no padding, and the assertion below guards the total.
struct SVertexBytes {
    float position[3];
    float normal[3];
    float tangent[3];
    uint32_t colour;
    uint32_t alphaMask;
    float pairs[3][2];
    uint8_t bones[4];
    float weights[4];
};
static_assert(sizeof(SVertexBytes) == kMeshVertexSize);

SVertexBytes Vertex(const std::vector<uint8_t>& bytes, std::size_t i)
{
    SVertexBytes v;
    // Copying avoids reading floats through a byte pointer, which the language does not allow.
    std::memcpy(&v, bytes.data() + i * kMeshVertexSize, kMeshVertexSize);
    return v;
}

TEST(Geometry3dMesh, GatherWritesEightyEightBytesPerCornerByTheFlags)
{
    SMeshSource mesh;
    mesh.positions = {{{1, 2, 3}, {0.75f, 0.25f}}, {{4, 5, 6}, {}}};
    mesh.normals = {{0, 1, 0}};
    mesh.tangents = {{1, 0, 0}, {0, 0, 1}};
    SVertexKey key;
    key.positionIndex = 0;
    key.normalIndex = 0;
    key.colour = 0x11223344u;
    key.alpha = 0x80;
    key.pair1[0] = 0.5f;
    key.pair2[1] = 0.25f;
    key.pair3[0] = 0.125f;
    SVertexKey second = key;
    second.positionIndex = 1;
    // Only the low byte of a bone number fits the vertex, so 0x107 is stored as 7. The second
    // corner has no bones, and its position has no weights.
    const std::vector<SMeshCorner> corners = {{&key, {3, 0x107}}, {&second, {}}};
    // The filler value makes bytes that are never written stand out.
    std::vector<uint8_t> bytes(corners.size() * kMeshVertexSize, 0xCD);

    uint8_t* end = GatherVertices(corners, mesh, {true, true, true, true}, bytes.data());
    EXPECT_EQ(end, bytes.data() + bytes.size());
    SVertexBytes v = Vertex(bytes, 0);
    EXPECT_EQ(v.position[2], 3.0f);
    EXPECT_EQ(v.normal[1], 1.0f);
    EXPECT_EQ(v.tangent[0], 1.0f);
    EXPECT_EQ(v.colour, 0x11223344u);
    // The alpha of 0x80 goes into the top byte of the mask; without its flag the mask is all ones,
    // as checked further down.
    EXPECT_EQ(v.alphaMask, 0x80000000u);
    EXPECT_EQ(v.pairs[0][0], 0.5f);
    EXPECT_EQ(v.pairs[1][1], 0.25f);
    EXPECT_EQ(v.pairs[2][0], 0.125f);
    EXPECT_EQ(std::vector<uint8_t>(v.bones, v.bones + 4), (std::vector<uint8_t>{3, 7, 0, 0}));
    EXPECT_EQ(std::vector<float>(v.weights, v.weights + 4), (std::vector<float>{0.75f, 0.25f, 0, 0}));
    v = Vertex(bytes, 1);
    EXPECT_EQ(v.tangent[2], 1.0f);
    // Without weights the whole weight goes to the first slot, so the four still add up to 1.
    EXPECT_EQ(std::vector<float>(v.weights, v.weights + 4), (std::vector<float>{1, 0, 0, 0}));

    // The same buffer is written again, so the zeros below prove that fields switched off are
    // cleared and not just skipped. The first pair is written whatever the flags say.
    GatherVertices(corners, mesh, {}, bytes.data());
    v = Vertex(bytes, 0);
    EXPECT_EQ(v.tangent[0], 0.0f);
    EXPECT_EQ(v.alphaMask, 0xFFFFFFFFu);
    EXPECT_EQ(v.pairs[0][0], 0.5f);
    EXPECT_EQ(v.pairs[1][1], 0.0f);
    EXPECT_EQ(v.pairs[2][0], 0.0f);
    EXPECT_EQ(std::vector<uint8_t>(v.bones, v.bones + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(v.weights, v.weights + 4), (std::vector<float>{1, 0, 0, 0}));
}

TEST(Geometry3dMesh, NumbersOutsideTheMeshReadAsZerosAndExtraBonesAreLeftOut)
{
    SMeshSource mesh;
    mesh.positions = {{{1, 1, 1}, {0.1f, 0.2f, 0.3f, 0.2f, 0.2f}}};
    SVertexKey key;
    // The mesh has one position and no normals, so 5 is past the end and -1 before the start.
    key.positionIndex = 5;
    key.normalIndex = -1;
    SVertexKey inside;
    const std::vector<SMeshCorner> corners = {{&key, {}}, {&inside, {1, 2, 3, 4, 5, 6}}};
    // Eight spare bytes behind the two vertices show whether the writer runs past its end.
    std::vector<uint8_t> bytes(corners.size() * kMeshVertexSize + 8, 0xCD);
    SMeshVertexFlags flags;
    flags.tangents = true;
    flags.skinned = true;
    EXPECT_EQ(GatherVertices(corners, mesh, flags, bytes.data()), bytes.data() + 2 * kMeshVertexSize);
    SVertexBytes v = Vertex(bytes, 0);
    EXPECT_EQ(v.position[0], 0.0f);
    EXPECT_EQ(v.normal[0], 0.0f);
    EXPECT_EQ(v.weights[0], 1.0f);
    v = Vertex(bytes, 1);
    EXPECT_EQ(std::vector<uint8_t>(v.bones, v.bones + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The fourth of five weights is stored as it is. The first four add up to 0.8 and are not
    // scaled up to 1 for the one left out.
    EXPECT_EQ(v.weights[3], 0.2f);
    EXPECT_EQ(bytes[2 * kMeshVertexSize], 0xCD);
}

}  // namespace
}  // namespace lumboengine
