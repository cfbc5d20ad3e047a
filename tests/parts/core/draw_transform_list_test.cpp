// The transform chain of the flat animations: built from a layer's levels
// with the inherited values kept, and overlaid from another chain.
#include "parts/core/draw_transform_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "parts/core/projection.h"

namespace partsengine {
namespace {

// A layer whose chain is given innermost first, as the flat data appends it.
class CChain final : public IDrawTransformChain {
public:
    // Records are handed on in the order given here, innermost first. BuildFromLayer has to turn
    // them round, because a list keeps its outermost record at index 0.
    explicit CChain(std::vector<SDrawTransformRecord> innerFirst) : records_(std::move(innerFirst)) {}
    void AppendTransformChain(std::vector<SDrawTransformRecord>& out) const override
    {
        out.insert(out.end(), records_.begin(), records_.end());
    }

private:
    std::vector<SDrawTransformRecord> records_;
};

// Every record gets the origin 3, 4, so a test can tell a kept origin from a cleared one. The X
// and Y rotations and flipY stay at their defaults.
SDrawTransformRecord Record(float x, float y, float scale, float rz, bool flipX = false)
{
    SDrawTransformRecord r;
    r.x = x;
    r.y = y;
    r.scaleX = r.scaleY = scale;
    r.rotationZ = rz;
    r.flipX = flipX;
    r.originX = 3;
    r.originY = 4;
    return r;
}

// The ten values fill the struct by position, so they must match its fields in number and order.
// Tests then change single switches by name.
SDrawInheritance AllSwitches(int32_t value)
{
    return {value, value, value, value, value, value, value, value, value, value};
}

void ExpectSameMatrix(const SMatrix44& a, const SMatrix44& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << r << ", " << c;
        }
    }
}

class DrawTransformListTest : public ::testing::Test {
protected:
    // The 200 by 100 screen is what the expected centre of 100 below rests on, and Folded needs
    // the default projection created here.
    void SetUp() override
    {
        SetPartsScreenSize(200, 100);
        CreateDefaultProjection(200, 100);
    }
    void TearDown() override { SetPartsScreenSize(0, 0); }

    // The screen transform with the records folded in the given order.
    static SDrawTransform Folded(const std::vector<SDrawTransformRecord>& outerFirst)
    {
        SDrawTransform t;
        // Starts from the same screen transform as the list does and folds with Combine directly,
        // so the expected matrix owes nothing to CDrawTransformList.
        t.InitScreen();
        for (const SDrawTransformRecord& r : outerFirst) {
            t.Combine(GetDefaultProjection(), r.x, r.y, r.scaleX, r.scaleY, r.rotationX, r.rotationY,
                      r.rotationZ, r.originX, r.originY, r.flipX, r.flipY);
        }
        return t;
    }
};

TEST_F(DrawTransformListTest, BuildingReversesTheChainAndKeepsWhatIsInherited)
{
    // The two records differ in position, scale, rotation and flip, so folding them in the wrong
    // order would give another matrix.
    const SDrawTransformRecord inner = Record(10, 5, 2.0f, 30, true);
    const SDrawTransformRecord outer = Record(-20, 7, 0.5f, 0);
    const CChain layer({inner, outer});
    // Each value set here differs from what the switches of 0 leave behind (alpha 255, multiply
    // 255, add 0, filter 0), so a kept value cannot be mistaken for a reset one.
    SPartsDrawState base;
    base.alpha = 100;
    base.multiply[1] = 40;
    base.add[2] = -30;
    base.drawFilter = 2;
    base.clipOn = true;
    base.clip = {1, 2, 30, 40};
    base.displayArea = {5, 6, 7, 8};

    CDrawTransformList list;
    list.BuildFromLayer(layer, base, AllSwitches(1));
    ASSERT_EQ(list.records.size(), 2u);
    // The layer gave inner (x 10) and then outer (x -20); the list holds them the other way round,
    // as the fold needs the outermost first.
    EXPECT_EQ(list.records[0].x, -20);
    EXPECT_EQ(list.records[1].x, 10);
    ExpectSameMatrix(list.drawState.transform.matrix, Folded({outer, inner}).matrix);
    // Only the inner record flips, so the flip of one level has to reach the combined transform.
    EXPECT_TRUE(list.drawState.transform.flipX);
    EXPECT_EQ(list.drawState.alpha, 100);
    EXPECT_EQ(list.drawState.multiply[1], 40);
    EXPECT_EQ(list.drawState.add[2], -30);
    EXPECT_EQ(list.drawState.drawFilter, 2);

    // With every switch 0: the screen transform and the base but for its colours, alpha and blend.
    list.BuildFromLayer(layer, base, AllSwitches(0));
    SDrawTransform screen;
    screen.InitScreen();
    ExpectSameMatrix(list.drawState.transform.matrix, screen.matrix);
    EXPECT_FALSE(list.drawState.transform.flipX);
    EXPECT_FALSE(list.drawState.transform.rotated);
    EXPECT_EQ(list.drawState.transform.scaleX, 1.0f);
    // Half the screen width of 200 set in SetUp.
    EXPECT_EQ(list.drawState.transform.centreX, 100.0f);
    EXPECT_EQ(list.drawState.alpha, 255);
    EXPECT_EQ(list.drawState.multiply[1], 255);
    EXPECT_EQ(list.drawState.add[2], 0);
    EXPECT_EQ(list.drawState.drawFilter, 0);
    // Clip and display area have no switch that clears them: they come from the base even with
    // every switch at 0.
    EXPECT_TRUE(list.drawState.clipOn);
    EXPECT_EQ(list.drawState.clip, (SIntRect{1, 2, 30, 40}));
    EXPECT_EQ(list.drawState.displayArea, (SIntRect{5, 6, 7, 8}));

    // One switch at a time clears only its own values.
    SDrawInheritance noPosition = AllSwitches(1);
    noPosition.position = 0;
    list.BuildFromLayer(layer, base, noPosition);
    // Index 1 is the inner record: its x of 10 is cleared, while its scale of 2, origin of 3 and
    // rotation of 30 stay. Position and origin are therefore separate switches.
    EXPECT_EQ(list.records[1].x, 0);
    EXPECT_EQ(list.records[1].scaleX, 2.0f);
    EXPECT_EQ(list.records[1].originX, 3);
    EXPECT_EQ(list.records[1].rotationZ, 30);
}

TEST_F(DrawTransformListTest, MergingOverlaysTheInnermostLevels)
{
    struct Case {
        const char* name;
        size_t own, other;
        // Own records after the merge, by their x: 1xx own, 2xx the other's, 0 a default.
        std::vector<float> xs;
    };
    // The lists are lined up at their innermost ends. With own 100, 101, 102 and other 202, only
    // the last record is replaced. With own 100 and other 200, 201, 202, two default records are
    // put in front and only 202 is taken over. An empty own list grows to the other's length but
    // takes none of its values.
    const Case cases[] = {
        {"shorter other", 3, 1, {100, 101, 202}},
        {"longer other", 1, 3, {0, 0, 202}},
        {"equal", 2, 2, {201, 202}},
        {"other empty", 2, 0, {100, 101}},
        {"own empty", 0, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawTransformList own;
        CDrawTransformList other;
        for (size_t i = 0; i < c.own; ++i) {
            own.records.push_back(Record(100.0f + static_cast<float>(i), 1, 1.0f, 0));
        }
        for (size_t i = 0; i < c.other; ++i) {
            // Numbered so that the other list always ends in 202: one record gives 202, two give
            // 201 and 202, three give 200 to 202. The expected x then tells which level was taken.
            other.records.push_back(Record(200.0f + static_cast<float>(i + 3 - c.other), 2, 1.5f, 10));
        }
        own.MergeFrom(other, AllSwitches(1));
        std::vector<float> xs;
        for (const SDrawTransformRecord& r : own.records) {
            xs.push_back(r.x);
        }
        EXPECT_EQ(xs, c.xs);
        // The merge also has to refold the transform from the resulting records, even where the
        // other list was empty and no record changed.
        ExpectSameMatrix(own.drawState.transform.matrix, Folded(own.records).matrix);
    }
}

TEST_F(DrawTransformListTest, MergingTakesOnlySwitchesOfOneAndTheOthersDrawValues)
{
    CDrawTransformList own;
    own.records.push_back(Record(1, 2, 1.0f, 0));
    own.drawState.alpha = 50;
    own.drawState.clipOn = true;
    CDrawTransformList other;
    other.records.push_back(Record(9, 8, 3.0f, 45, true));
    other.drawState.alpha = 200;
    other.drawState.multiply[0] = 7;
    other.drawState.add[0] = 9;
    other.drawState.drawFilter = 1;

    // A switch counts only when it is exactly 1. Rotation is set to 2, so the other's 45 degrees
    // must not come over, while scale, alpha and flipX do.
    SDrawInheritance some = AllSwitches(0);
    some.scale = 1;
    some.rotation = 2;
    some.alpha = 1;
    some.flipX = 1;
    own.MergeFrom(other, some);
    const SDrawTransformRecord& r = own.records[0];
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.scaleX, 3.0f);
    EXPECT_EQ(r.rotationZ, 0);
    EXPECT_TRUE(r.flipX);
    EXPECT_EQ(own.drawState.alpha, 200);
    // The other's 7, 9 and 1 stay out because the multiply, add and filter switches are 0; alpha
    // alone is taken from its draw values.
    EXPECT_EQ(own.drawState.multiply[0], 255);
    EXPECT_EQ(own.drawState.add[0], 0);
    EXPECT_EQ(own.drawState.drawFilter, 0);
    // The own clip flag survives although the other list has none set.
    EXPECT_TRUE(own.drawState.clipOn);
    EXPECT_TRUE(own.drawState.transform.flipX);

    // Two empty lists change nothing, not even the transform.
    CDrawTransformList empty;
    // A marker that a refold from the screen transform would overwrite.
    empty.drawState.transform.matrix(0, 0) = 5;
    empty.MergeFrom(CDrawTransformList(), AllSwitches(1));
    EXPECT_EQ(empty.drawState.transform.matrix(0, 0), 5);

    own.Reset();
    EXPECT_TRUE(own.records.empty());
    EXPECT_EQ(own.drawState.alpha, 255);
}

// The local matrix turns about Y, then X, then Z: checked against the
// rotations written out here, and against another order that differs.
TEST_F(DrawTransformListTest, RotationsApplyInTheOrderYThenXThenZ)
{
    // Three different non-zero angles, because turns about a single axis would look the same in
    // any order.
    const float rx = 30, ry = 40, rz = 50;
    SDrawTransformRecord r;
    r.rotationX = rx;
    r.rotationY = ry;
    r.rotationZ = rz;
    r.scaleX = 2.0f;
    CDrawTransformList list;
    list.records.push_back(r);
    // The transform is worked out from the records alone; no layer or merge is needed first.
    const SDrawTransform t = list.ComputeTransform();
    EXPECT_TRUE(t.rotated);

    // Builds the turn about one axis, 0 for X, 1 for Y and 2 for Z. The axis picks the two rows
    // and columns that mix: X uses 1 and 2, Y uses 0 and 2, Z uses 0 and 1. The factor turns
    // degrees into radians and reverses the direction.
    auto turn = [](int axis, float degrees) {
        const float a = degrees * -0.017453292f;
        const float c = std::cos(a), s = std::sin(a);
        SMatrix44 m = SMatrix44::Identity();
        const int i = axis == 0 ? 1 : 0;
        const int j = axis == 2 ? 1 : 2;
        m(i, i) = c;
        m(j, j) = c;
        // Y turns the other way round in row-vector form.
        const float sign = axis == 1 ? -1.0f : 1.0f;
        m(i, j) = sign * s;
        m(j, i) = -sign * s;
        return m;
    };
    // With row vectors the leftmost matrix acts first, so the scale comes before any turn. Scaling
    // X alone makes its place in the product matter.
    const SMatrix44 scale = SMatrix44::Scaling(2.0f, 1.0f, 1.0f);
    const SMatrix44 yxz = SMatrix44::Multiply(
        SMatrix44::Multiply(SMatrix44::Multiply(scale, turn(1, ry)), turn(0, rx)), turn(2, rz));
    const SMatrix44 xyz = SMatrix44::Multiply(
        SMatrix44::Multiply(SMatrix44::Multiply(scale, turn(0, rx)), turn(1, ry)), turn(2, rz));
    // Guards the test itself: if both orders gave nearly the same matrix, the comparison would
    // pass whichever one the code used.
    float apart = 0;
    // Only the upper 3 by 3 part is compared, since the expected products carry no translation.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(t.matrix(row, col), yxz(row, col), 1e-5f) << row << ", " << col;
            apart = std::max(apart, std::fabs(yxz(row, col) - xyz(row, col)));
        }
    }
    EXPECT_GT(apart, 0.1f);
}

}  // namespace
}  // namespace partsengine
