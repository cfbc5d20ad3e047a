// Particles in motion: the closed-form distance, curves and free fall, fades, what is drawn when, loop
// copies, independent particles across a frame that goes back, attachment to bones, the goal pull
// and the attitude fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect_text.h"
#include "engine3d/effects/particle_node.h"
#include "particle_fakes.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using effecttest::CFakeBoneTarget;
using effecttest::CFakeParticleModel;
using effecttest::CFakeParticleResources;
using effecttest::EmitterKey;
using math3d::SMatrix44;
using math3d::SVector3;
using namespace sjis::literals;

// Checks how particle nodes move, show and hide their particles as the frame changes, with fakes
// standing in for models and bones. A test writes emitter settings as text, the text is parsed
// into one effect, and nodes created from that effect are updated to a frame and, where visibility
// matters, asked for their draw list. Results are read from the particles' own fields and from
// what the fakes recorded. One frame counts as 0.03 seconds, so expected distances are worked out
// in seconds.
class ParticleMotion : public ::testing::Test {
protected:
    // One particle heading straight up from the origin.
    void Straight(const std::string& node, int kind = kEmitterHidden)
    {
        text.Int(EmitterKey(node, "種類"_sj), kind);
        text.Int(EmitterKey(node, "方向タイプ"_sj), 1);
        text.Floats(EmitterKey(node, "方向"_sj), {0.0f, 1.0f, 0.0f});
        if (kind == kEmitterModel) {
            text.String(EmitterKey(node, "ポリゴン"_sj), "Rock");
        }
    }
    // Parses the settings on the first call and returns the same effect afterwards. Text written
    // after the first Effect() or Node() call never reaches it, so a test sets up its emitters
    // first.
    CParticleEffect& Effect()
    {
        if (!effect_) {
            effect_ = std::make_unique<CParticleEffect>("fx");
            EXPECT_TRUE(effect_->Read(text.Load()));
        }
        return *effect_;
    }
    // The node is held by unique_ptr, so the returned reference stays valid when a later call
    // makes nodes_ grow.
    CParticleEmitterNode& Node(int emitter)
    {
        SParticleBuild build(&resources);
        nodes_.push_back(std::make_unique<CParticleEmitterNode>());
        EXPECT_TRUE(nodes_.back()->Create(emitter, Effect(), build));
        return *nodes_.back();
    }
    // The frame goes into both the instance and the call, so the two agree. The step is signed,
    // negative for going back, and matters to particles that keep their own clock.
    void Update(CParticleEmitterNode& node, float frame, float step = 0.0f)
    {
        instance.frame = frame;
        node.Update(frame, instance, Effect(), step, SMatrix44::Identity());
    }
    // The result tells whether the list could be built, not whether something became visible; for
    // that, look at a particle's drawn flag or at models. models holds the latest call's
    // instances, while quads is not emptied.
    bool Draw(CParticleEmitterNode& node, float frame, bool shown = true)
    {
        models.clear();
        return node.BuildDraw(frame, shown, instance, Effect(), camera, SParticleDrawContext{},
                              SParticleDrawTarget{&quads, &models});
    }
    CFakeParticleModel& Model(CParticleEmitterNode& node, int particle = 0)
    {
        return static_cast<CFakeParticleModel&>(*node.particles[particle]->model);
    }

    CEffectText text;
    CFakeParticleResources resources;
    SParticleInstance instance;
    SParticleCamera camera;
    CParticleQuadList quads;
    std::vector<IDrawInstance*> models;
    std::unique_ptr<CParticleEffect> effect_;
    std::vector<std::unique_ptr<CParticleEmitterNode>> nodes_;
};

// Distance is speed x t + acceleration x t x t / 2 in seconds, held once the speed reaches zero.
// With 10 and -5 that is 10 - 2.5 = 7.5 after one second and 20 - 10 = 10 after two; without the
// hold the particle would then turn back.
TEST_F(ParticleMotion, ANegativeAccelerationStopsTheParticleWhereItsSpeedEnds)
{
    EXPECT_FLOAT_EQ(MotionDistance(10.0f, -5.0f, 1.0f), 7.5f);
    EXPECT_FLOAT_EQ(MotionDistance(10.0f, -5.0f, 2.0f), 10.0f);
    EXPECT_FLOAT_EQ(MotionDistance(10.0f, -5.0f, 30.0f), 10.0f);
    EXPECT_FLOAT_EQ(MotionDistance(10.0f, 5.0f, 2.0f), 30.0f) << "a positive one never stops";

    Straight("0");
    text.Floats(EmitterKey("0", "速度"_sj), {10.0f});
    text.Floats(EmitterKey("0", "加速度"_sj), {-5.0f});
    CParticleEmitterNode& node = Node(0);
    const CParticle& particle = *node.particles[0];
    Update(node, 200.0f / 6.0f);
    EXPECT_NEAR(particle.worldPosition.y, 7.5f, 1e-4f);
    // 66.7 frames are 2.001 s, just past the stop at two seconds.
    for (const float frame : {66.7f, 100.0f, 1000.0f}) {
        Update(node, frame);
        EXPECT_NEAR(particle.worldPosition.y, 10.0f, 1e-4f) << frame;
    }
}

// At half life exponent 2 gives a share of 0.5 x 0.5 = 0.25, and -2 mirrors it to 1 - 0.25 = 0.75.
// An exponent of 0.5 gives the same even 0.5 as 1, where a plain power would give about 0.71. The
// table holds these shares times a distance of 4.
TEST_F(ParticleMotion, MoveDistanceFollowsItsExponentOrCurve)
{
    struct SCase {
        float exponent;
        float added;
    };
    for (const SCase c : {SCase{2.0f, 1.0f}, SCase{-2.0f, 3.0f}, SCase{1.0f, 2.0f}, SCase{0.5f, 2.0f}}) {
        EXPECT_FLOAT_EQ(MoveCurveShare({}, c.exponent, 0.5f) * 4.0f, c.added) << c.exponent;
    }
    SBezierCurve ease;
    ease.x1 = 0.42f;
    ease.x2 = 0.58f;
    ease.y2 = 1.0f;
    EXPECT_FLOAT_EQ(MoveCurveShare(ease, 2.0f, 0.5f), SolveCubicBezier(ease, 0.5f)) << "a curve wins";

    Straight("0");
    text.Ints(EmitterKey("0", "寿命"_sj), {20, 0});
    text.Floats(EmitterKey("0", "移動距離"_sj), {4.0f});
    text.Floats(EmitterKey("0", "移動カーブ"_sj), {-2.0f});
    CParticleEmitterNode& node = Node(0);
    Update(node, 10.0f);
    EXPECT_FLOAT_EQ(node.particles[0]->progress, 0.5f);
    EXPECT_FLOAT_EQ(node.particles[0]->worldPosition.y, 3.0f);
    Update(node, 50.0f);
    EXPECT_FLOAT_EQ(node.particles[0]->progress, 1.0f) << "progress stops at the end of life";
}

// 30 frames are 0.9 s, and 9.80665 x 0.81 / 2 = 3.97169 is the drop, negative because y points up.
TEST_F(ParticleMotion, FreeFallDropsWithGravityOrSettlesAgainstTheAir)
{
    Straight("0");
    text.Int(EmitterKey("0", "自由落下"_sj), 1);
    CParticleEmitterNode& node = Node(0);
    Update(node, 30.0f);
    EXPECT_NEAR(node.particles[0]->worldPosition.y, -3.97169325f, 1e-5f);

    // With air resistance the speed settles at mass x g / resistance.
    const float late = FreeFallDrop(101.0f, 1.0f, 2.0f) - FreeFallDrop(100.0f, 1.0f, 2.0f);
    EXPECT_NEAR(late, 9.80665f / 2.0f, 1e-3f);
    EXPECT_LT(FreeFallDrop(1.0f, 1.0f, 2.0f), FreeFallDrop(1.0f, 0.0f, 2.0f));
}

// With a life of 30 and fades of 10 frames, age 5 is 5 / 10 = 0.5 on the way in, 15 lies between
// the fades, and 25 is (30 - 25) / 10 = 0.5 on the way out.
TEST_F(ParticleMotion, FadesShapeTheAlphaOverTheLife)
{
    Straight("0", kEmitterModel);
    text.Ints(EmitterKey("0", "寿命"_sj), {30, 0});
    text.Floats(EmitterKey("0", "アルファフェードインフレーム"_sj), {10.0f});
    text.Floats(EmitterKey("0", "アルファフェードアウトフレーム"_sj), {10.0f});
    CParticleEmitterNode& node = Node(0);
    struct SCase {
        float age;
        float alpha;
    };
    for (const SCase c : {SCase{0.0f, 0.0f}, SCase{5.0f, 0.5f}, SCase{15.0f, 1.0f}, SCase{25.0f, 0.5f}}) {
        Update(node, c.age);
        ASSERT_TRUE(Draw(node, c.age));
        ASSERT_FALSE(Model(node).poses.empty());
        EXPECT_FLOAT_EQ(Model(node).poses.back().alpha, c.alpha) << c.age;
        EXPECT_FLOAT_EQ(Model(node).poses.back().age, c.age);
    }
    EXPECT_EQ(models.size(), 1u);
    Update(node, 30.0f);
    ASSERT_TRUE(Draw(node, 30.0f));
    EXPECT_FALSE(node.particles[0]->drawn) << "not drawn at its death frame";
}

TEST_F(ParticleMotion, WhatIsDrawnFollowsTheFolderTheLifeAndTheKind)
{
    text.Int(EmitterKey("0", "種類"_sj), kEmitterFolder);
    text.Int(EmitterKey("0", "表示フラグ"_sj), 0);
    Straight("1", kEmitterModel);
    text.Int(EmitterKey("1", "ParentFolderUID"), 0);
    text.Int(EmitterKey("1", "個数"_sj), 3);
    Straight("2", kEmitterModel);
    Effect();
    CParticleEmitterNode& hidden = Node(1);
    for (const auto& particle : hidden.particles) {
        // Set by hand, so that the check below proves Draw clears the flag and not merely that it
        // started out false.
        particle->drawn = true;
    }
    Update(hidden, 0.0f);
    ASSERT_TRUE(Draw(hidden, 0.0f, Effect().IsEmitterShown(1)));
    for (const auto& particle : hidden.particles) {
        EXPECT_FALSE(particle->drawn);
    }
    EXPECT_TRUE(models.empty());

    // A lifetime base of 0 shows the particle at every frame.
    CParticleEmitterNode& always = Node(2);
    for (const float frame : {-100.0f, 0.0f, 1e6f}) {
        Update(always, frame);
        ASSERT_TRUE(Draw(always, frame, Effect().IsEmitterShown(2)));
        EXPECT_TRUE(always.particles[0]->drawn) << frame;
        EXPECT_EQ(models.size(), 1u);
    }

    // A folder's own particles are never drawn.
    CParticleEmitterNode& folder = Node(0);
    ASSERT_TRUE(Draw(folder, 0.0f));
    EXPECT_FALSE(folder.particles[0]->drawn);
}

// Two copies split the life of 90 into thirds, so they run 30 and 60 frames ahead and wrap at 90.
// Frame 70 becomes 100 - 90 = 10 for the first and 130 - 90 = 40 for the second. The path moves x
// by one a frame, so x shows the frame evaluated.
TEST_F(ParticleMotion, LoopCopiesEvaluateTheirShiftedFrame)
{
    text.Ints(EmitterKey("0", "寿命"_sj), {90, 0});
    text.Int(EmitterKey("0", "ループコピー数"_sj), 2);
    text.Keys(EmitterKey("0", "位置リスト"_sj), 5, {{0, 1, {0, 0, 0}}, {90, 1, {90, 0, 0}}});
    text.Int(EmitterKey("0", "個数"_sj), 1);
    CParticleEmitterNode& node = Node(0);
    ASSERT_EQ(node.copies.size(), 2u);
    const CParticleEmitterNode& copy = *node.copies[0];
    EXPECT_EQ(copy.WrapFrame(70.0f), 10.0f);
    EXPECT_EQ(copy.WrapFrame(20.0f), 50.0f);
    EXPECT_EQ(copy.WrapFrame(95.0f), 95.0f) << "outside the range the frame stays";
    EXPECT_EQ(node.WrapFrame(70.0f), 70.0f);
    Update(node, 70.0f);
    EXPECT_FLOAT_EQ(node.worldPosition.x, 70.0f);
    EXPECT_FLOAT_EQ(copy.worldPosition.x, 10.0f);
    EXPECT_FLOAT_EQ(node.copies[1]->worldPosition.x, 40.0f);
}

// The particle is born at 10, lives 20 frames and so dies at 30, inside a loop of 70 - 10 = 60
// frames. The updates build on each other, since every one starts from the clock the last one
// left.
TEST_F(ParticleMotion, IndependentParticlesKeepTheirOwnClockWhenTheFrameGoesBack)
{
    text.Int(EmitterKey("0", "種類"_sj), kEmitterModel);
    text.String(EmitterKey("0", "ポリゴン"_sj), "Rock");
    text.Int(EmitterKey("0", "生成後インスタンス独立"_sj), 1);
    text.Ints(EmitterKey("0", "寿命"_sj), {20, 0});
    text.Keys(EmitterKey("0", "位置リスト"_sj), 5, {{10, 0, {0, 0, 0}}});
    text.Int("ループ開始フレーム"_sj, 10);
    text.Int("ループ終了フレーム"_sj, 70);
    CParticleEmitterNode& node = Node(0);
    CParticle& particle = *node.particles[0];
    ASSERT_EQ(particle.birth, 10.0f);

    instance.position = {5.0f, 0.0f, 0.0f};
    Update(node, 0.0f, 0.0f);
    EXPECT_EQ(particle.ownFrame, 0.0f);
    Update(node, 15.0f, 15.0f);
    EXPECT_EQ(particle.ownFrame, 15.0f) << "born in this step";
    EXPECT_EQ(particle.spawnMatrix, SMatrix44::Translation(5.0f, 0.0f, 0.0f));
    instance.position = {100.0f, 0.0f, 0.0f};
    Update(node, 20.0f, 5.0f);
    EXPECT_EQ(particle.ownFrame, 20.0f);
    EXPECT_FLOAT_EQ(particle.worldPosition.x, 5.0f) << "it stays where it was born";

    // Back while alive: its own clock runs on through the loop.
    Update(node, 5.0f, -15.0f);
    // The step back is taken and the loop length added: 65 lies past the death at 30, so the
    // particle ends instead of growing young again.
    EXPECT_EQ(particle.ownFrame, 20.0f - 15.0f + 60.0f);
    ASSERT_TRUE(Draw(node, 5.0f));
    EXPECT_FALSE(particle.drawn);
    // Back again while dead, to a frame inside its life: hidden until it is born again.
    Update(node, 20.0f, -10.0f);
    // The negative step marks this as going back, although the frame rises from 5 to 20. The
    // largest float lies past the death frame, so the particle counts as dead.
    EXPECT_EQ(particle.ownFrame, std::numeric_limits<float>::max());
    Update(node, 25.0f, 5.0f);
    ASSERT_TRUE(Draw(node, 25.0f));
    EXPECT_FALSE(particle.drawn);
    // Back while dead to a frame outside its life: it takes the frame; then it is born again.
    Update(node, 5.0f, -20.0f);
    EXPECT_EQ(particle.ownFrame, 5.0f);
    // The step from 5 to 12 crosses the birth at 10, so spawnMatrix is taken anew from the
    // instance, now at 100.
    Update(node, 12.0f, 7.0f);
    EXPECT_EQ(particle.ownFrame, 12.0f);
    EXPECT_EQ(particle.spawnMatrix, SMatrix44::Translation(100.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Draw(node, 12.0f));
    EXPECT_TRUE(particle.drawn);
}

TEST_F(ParticleMotion, EmittersFollowTheBonesOfTheTargetAndDriveThem)
{
    text.Int(EmitterKey("0", "種類"_sj), kEmitterHidden);
    text.String(EmitterKey("0", "参照ボーン"_sj), "hand");
    text.Keys(EmitterKey("0", "位置リスト"_sj), 5, {{0, 0, {1, 2, 3}}});
    text.Int(EmitterKey("1", "種類"_sj), kEmitterBoneDriver);
    text.String(EmitterKey("1", "参照ボーン"_sj), "hand");
    text.Keys(EmitterKey("1", "位置リスト"_sj), 5, {{0, 0, {1, 2, 3}}});
    text.Keys(EmitterKey("1", "サイズリスト"_sj), 1, {{0, 0, {2.0f}}});
    text.Keys(EmitterKey("1", "Ｘサイズリスト"_sj), 1, {{0, 0, {3.0f}}});
    CFakeBoneTarget target;
    target.bones = {"root", "hand"};
    CParticleEmitterNode& attached = Node(0);
    CParticleEmitterNode& driver = Node(1);
    instance.position = {50.0f, 0.0f, 0.0f};
    Update(attached, 0.0f);
    EXPECT_EQ(attached.worldPosition, (SVector3{51.0f, 2.0f, 3.0f})) << "no target: the instance's place";
    instance.target = &target;
    Update(attached, 0.0f);
    // The instance's 50 drops out once the bone is found; x is the emitter's own 1 plus 2 from the
    // bone.
    EXPECT_EQ(attached.worldPosition, (SVector3{3.0f, 2.0f, 3.0f})) << "bone 1 of the target";
    Update(driver, 0.0f);
    ASSERT_EQ(target.driven.size(), 1u);
    EXPECT_EQ(target.driven[0].bone, 1);
    EXPECT_EQ(target.driven[0].offset, (SVector3{1.0f, 2.0f, 3.0f}));
    // The x size multiplies the common size, 2 x 3 = 6, while y and z keep the 2.
    EXPECT_EQ(target.driven[0].scale, (SVector3{6.0f, 2.0f, 2.0f}));
    // The same driver found the bone a moment ago, so this shows that the index is not reused
    // after the target changes.
    target.bones = {"root"};
    Update(driver, 0.0f);
    EXPECT_EQ(target.driven.size(), 1u) << "a bone the target lacks is not driven";
}

// Progress is 10 / 20 = 0.5 and the influence is 0.5, so the particle is pulled a quarter of the
// way to the goal at x = 10, to 2.5.
TEST_F(ParticleMotion, TheGoalPullsParticlesAlongTheirProgress)
{
    Straight("0");
    text.Ints(EmitterKey("0", "寿命"_sj), {20, 0});
    text.Int(EmitterKey("0", "ゴールタイプ"_sj), 1);
    text.String(EmitterKey("0", "ゴールエミッタ名"_sj), "goal");
    text.Float(EmitterKey("0", "ゴール影響率"_sj), 0.5f);
    text.String(EmitterKey("1", "エミッタ名"_sj), "goal");
    text.Keys(EmitterKey("1", "位置リスト"_sj), 5, {{0, 0, {10, 0, 0}}});
    Effect();
    NodeList top;
    for (int i = 0; i < 2; ++i) {
        SParticleBuild build(&resources);
        top.push_back(std::make_unique<CParticleEmitterNode>());
        ASSERT_TRUE(top.back()->Create(i, Effect(), build));
    }
    for (const auto& node : top) {
        node->Update(10.0f, instance, Effect(), 0.0f, SMatrix44::Identity());
    }
    // This has to be a second pass: emitter 0 comes before its goal in the list, and pulled during
    // the updates it would meet a goal node not yet moved to this frame.
    for (const auto& node : top) {
        node->ApplyGoal(top);
    }
    const SVector3& w = top[0]->particles[0]->worldPosition;
    EXPECT_FLOAT_EQ(w.x, 10.0f * 0.5f * 0.5f);
}

// Type 4 turns a particle by a named emitter, type 1 by the camera. A name that matches no emitter
// leaves targetEmitter at -1, and the particle then gets the matrix of type 1.
TEST_F(ParticleMotion, AttitudeTowardsAMissingTargetFacesTheCamera)
{
    Straight("0", kEmitterHidden);
    text.Int(EmitterKey("0", "姿勢タイプ"_sj), 4);
    text.String(EmitterKey("0", "ターゲット名"_sj), "nowhere");
    Straight("1", kEmitterHidden);
    text.Int(EmitterKey("1", "姿勢タイプ"_sj), 1);
    Straight("2", kEmitterHidden);
    text.Int(EmitterKey("2", "姿勢タイプ"_sj), 4);
    text.String(EmitterKey("2", "ターゲット名"_sj), "there");
    text.String(EmitterKey("3", "エミッタ名"_sj), "there");
    text.Keys(EmitterKey("3", "位置リスト"_sj), 5, {{0, 0, {0, 0, -5}}});
    camera.c1 = {0.0f, 1.0f, 0.0f};
    camera.c2 = {0.0f, 0.0f, 1.0f};
    CParticleEmitterNode& missing = Node(0);
    CParticleEmitterNode& facing = Node(1);
    CParticleEmitterNode& aimed = Node(2);
    EXPECT_EQ(missing.particles[0]->targetEmitter, -1);
    const SMatrix44 expected = facing.particles[0]->GetAttitudeMatrix(0.0f, instance, Effect(), camera);
    EXPECT_EQ(missing.particles[0]->GetAttitudeMatrix(0.0f, instance, Effect(), camera), expected);
    // Two equal matrices could both be wrong, so the value is pinned too. The first two rows are
    // the vectors set on the camera, the third is their cross product.
    EXPECT_EQ(expected, SMatrix44::FromAxes({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}));
    const SMatrix44 look = aimed.particles[0]->GetAttitudeMatrix(0.0f, instance, Effect(), camera);
    EXPECT_EQ((SVector3{look(2, 0), look(2, 1), look(2, 2)}), (SVector3{0.0f, 0.0f, 1.0f}))
        << "the third row points from the target to the particle";
}

// The emitter moves one unit a frame along x, and a speed of 1 / 0.03 carries the particle one
// unit a frame along y. At frame 5, type 0 keeps the x of its birth, type 1 rides along with the
// emitter to (5, 5), and type 4 stays at the origin.
TEST_F(ParticleMotion, LinkTypesPlaceParticlesOnOrOffThePath)
{
    for (const int link : {0, 1, 4}) {
        CEffectText local;
        local.Int(EmitterKey("0", "エミッタ連動タイプ"_sj), link);
        local.Int(EmitterKey("0", "方向タイプ"_sj), 1);
        local.Floats(EmitterKey("0", "方向"_sj), {0.0f, 1.0f, 0.0f});
        local.Floats(EmitterKey("0", "速度"_sj), {1.0f / 0.03f});
        local.Keys(EmitterKey("0", "位置リスト"_sj), 5, {{0, 1, {0, 0, 0}}, {10, 1, {10, 0, 0}}});
        CParticleEffect effect("fx");
        ASSERT_TRUE(effect.Read(local.Load()));
        SParticleBuild build(&resources);
        CParticleEmitterNode node;
        ASSERT_TRUE(node.Create(0, effect, build));
        node.Update(5.0f, instance, effect, 0.0f, SMatrix44::Identity());
        const SVector3& w = node.particles[0]->worldPosition;
        const SVector3 expected = link == 0   ? SVector3{0.0f, 5.0f, 0.0f}
                                  : link == 1 ? SVector3{5.0f, 5.0f, 0.0f}
                                              : SVector3{};
        EXPECT_NEAR(w.x, expected.x, 1e-4f) << link;
        EXPECT_NEAR(w.y, expected.y, 1e-4f) << link;
    }
}

}  // namespace
}  // namespace lumboengine
