// Making particles: the generator's draws in their fixed order, births and lifetimes, loop copies,
// spawn places, reference nodes (with cycles and nesting cut off) and the bounds on what a
// definition may ask for.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/m_sequence_rand.h"
#include "effect_text.h"
#include "engine3d/effects/particle_node.h"
#include "particle_fakes.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using effecttest::CFakeParticleResources;
using effecttest::EmitterKey;
using effecttest::SRow;
using namespace sjis::literals;

// Each test writes emitter keys into text, then asks for nodes. Reading the effect and making a
// node are separate steps, so one parsed effect can serve many nodes, and a node made twice from
// the same emitter starts from the same data.
class ParticleSpawn : public ::testing::Test {
protected:
    // Reads the effect from the text written so far.
    CParticleEffect& Effect()
    {
        // Every call parses the text again and replaces effect_, so a reference kept from an
        // earlier call dangles.
        effect_ = std::make_unique<CParticleEffect>("fx");
        EXPECT_TRUE(effect_->Read(text.Load()));
        return *effect_;
    }
    // Builds the node of one emitter and checks that Create answers expected. The node is returned
    // after a failure too, so a test that only wants the refusal can drop it.
    std::unique_ptr<CParticleEmitterNode> Node(int emitter, bool expected = true)
    {
        // A new build for each node means a full particle budget every time; tests about a shared
        // budget have to make their own SParticleBuild.
        SParticleBuild build(&resources);
        auto node = std::make_unique<CParticleEmitterNode>();
        // The effect is read only if no test step has read it yet. Keys written after the first
        // Node call therefore stay unseen until Effect() is called again.
        EXPECT_EQ(node->Create(emitter, effect_ ? *effect_ : Effect(), build), expected);
        return node;
    }
    // A plain emitter: no spreads, born at the emitter point, heading straight along +y.
    void Plain(const std::string& node, int count)
    {
        text.Int(EmitterKey(node, "種類"_sj), kEmitterHidden);
        text.Int(EmitterKey(node, "個数"_sj), count);
        // Type 1 takes the direction from the vector written below. With no angle written the
        // result is exactly that vector, which lets tests compare it without a tolerance.
        text.Int(EmitterKey(node, "方向タイプ"_sj), 1);
        text.Floats(EmitterKey(node, "方向"_sj), {0.0f, 1.0f, 0.0f});
        // Tests that replay the draws seed their own generator with 77, so this number and theirs
        // must change together.
        text.Int(EmitterKey(node, "乱数の種"_sj), 77);
    }

    CEffectText text;
    // Shared by all nodes of a test: what it records adds up over Node calls, and a switch such as
    // failModels affects only the nodes made after it is set.
    CFakeParticleResources resources;
    std::unique_ptr<CParticleEffect> effect_;
};

TEST_F(ParticleSpawn, DrawsFollowTheGeneratorInTheirFixedOrder)
{
    // With every spread 0 and no random place or direction, a particle draws only the one number it
    // discards; a speed spread then takes the next word.
    Plain("0", 3);
    // Base 2 and spread 4 give speeds from 2 - 0.5 * 4 = 0 to 2 + 0.5 * 4 = 4.
    text.Floats(EmitterKey("0", "速度"_sj), {2.0f, 4.0f});
    auto node = Node(0);
    ASSERT_EQ(node->particles.size(), 3u);
    // One reference generator runs through the whole loop, as the node's own does. A single extra
    // or missing draw in any particle would shift every later value and fail the test.
    math::CMSequenceRand reference;
    reference.Seed(77);
    for (const auto& particle : node->particles) {
        reference.NextWord();  // the discarded draw
        // Dividing by the largest 32-bit word maps 0 to 0 and the top word to 1, both ends
        // included. The product is taken in double and narrowed once; the exact comparison below
        // depends on the same rounding.
        const float u = static_cast<float>(static_cast<double>(reference.NextWord()) * (1.0 / 4294967295.0));
        EXPECT_EQ(particle->speed, 2.0f + (u - 0.5f) * 4.0f);
        EXPECT_EQ(particle->direction, (math3d::SVector3{0.0f, 1.0f, 0.0f}));
    }
}

TEST_F(ParticleSpawn, GeneratorWordsAreTheMachineGenerators)
{
    // The lifetime takes a raw word: base + (w mod spread) - spread / 2.
    Plain("0", 4);
    // Base 60 and spread 20: w % 20 is 0 to 19, so lifetimes run from 60 + 0 - 10 = 50 to 60 + 19
    // - 10 = 69. The top of the range is one short of 70.
    text.Ints(EmitterKey("0", "寿命"_sj), {60, 20});
    auto node = Node(0);
    math::CMSequenceRand reference;
    reference.Seed(77);
    for (const auto& particle : node->particles) {
        const uint32_t w = reference.NextWord();
        // Skips the discarded draw. It comes after the lifetime word, so each particle here uses
        // two words.
        reference.NextWord();
        EXPECT_EQ(particle->lifetime, static_cast<int32_t>(60 + w % 20 - 10));
        EXPECT_GE(particle->lifetime, 50);
        EXPECT_LE(particle->lifetime, 69);
        EXPECT_EQ(particle->death, particle->birth + static_cast<float>(particle->lifetime));
    }
}

TEST_F(ParticleSpawn, BirthsSpreadOverTheKeysAndLifetimesWithoutSpreadDrawNothing)
{
    Plain("0", 3);
    // A spread of 0 must skip the draw altogether, not draw and ignore: w % 0 is undefined.
    text.Ints(EmitterKey("0", "寿命"_sj), {60, 0});
    // Three births over frames 10 to 30 leave two gaps of (30 - 10) / 2 = 10 frames, hence 10, 20
    // and 30, with the last particle born on the last key itself.
    text.Keys(EmitterKey("0", "位置リスト"_sj), 5, {{10, 1, {0, 0, 0}}, {30, 1, {4, 0, 0}}});
    Plain("1", 1);
    text.Keys(EmitterKey("1", "位置リスト"_sj), 5, {{5, 1, {0, 0, 0}}, {30, 1, {4, 0, 0}}});
    auto node = Node(0);
    ASSERT_EQ(node->particles.size(), 3u);
    const float births[] = {10.0f, 20.0f, 30.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(node->particles[i]->birth, births[i]);
        EXPECT_EQ(node->particles[i]->lifetime, 60);
    }
    // Birth 20 lies halfway between the keys at 10 and 30, so x is halfway from 0 to 4.
    EXPECT_EQ(node->particles[1]->spawnPosition.x, 2.0f) << "spawned at the path position of its birth";
    // One particle has no gap to divide the key range by, so this case needs its own rule.
    auto single = Node(1);
    ASSERT_EQ(single->particles.size(), 1u);
    EXPECT_EQ(single->particles[0]->birth, 5.0f) << "a single particle is born at the first key";
}

TEST_F(ParticleSpawn, LoopCopiesShareTheParticlesAndShiftTheirTime)
{
    text.Int(EmitterKey("0", "個数"_sj), 1);
    text.Ints(EmitterKey("0", "寿命"_sj), {90, 0});
    // Two copies split the 90 frames into three equal parts together with the original: 90 * 1 / 3
    // = 30 and 90 * 2 / 3 = 60.
    text.Int(EmitterKey("0", "ループコピー数"_sj), 2);
    auto node = Node(0);
    ASSERT_EQ(node->copies.size(), 2u);
    EXPECT_EQ(node->copies[0]->timeOffset, 30.0f);
    EXPECT_EQ(node->copies[1]->timeOffset, 60.0f);
    EXPECT_EQ(node->copies[0]->copyStart, 0);
    EXPECT_EQ(node->copies[0]->copyEnd, 90);
    EXPECT_EQ(node->timeOffset, 0.0f);
    // A start of -1 sets the original apart from its copies, whose range begins at 0 here; 0 could
    // not serve as the mark.
    EXPECT_EQ(node->copyStart, -1);
    ASSERT_EQ(node->copies[1]->particles.size(), 1u);
    EXPECT_EQ(node->copies[1]->particles[0]->direction, node->particles[0]->direction);
}

TEST_F(ParticleSpawn, EqualSeedsGiveEqualParticles)
{
    // Both emitters get the same keys, so any difference between the two nodes can come only from
    // the generator's state.
    for (const char* name : {"0", "1"}) {
        text.Int(EmitterKey(name, "個数"_sj), 5);
        text.Int(EmitterKey(name, "乱数の種"_sj), 1234);
        text.Int(EmitterKey(name, "生成位置タイプ"_sj), 1);
        text.Floats(EmitterKey(name, "生成範囲"_sj), {2.0f});
        text.Floats(EmitterKey(name, "サイズ"_sj), {1.0f, 0.5f, 2.0f, 0.5f});
        text.Floats(EmitterKey(name, "速度"_sj), {1.0f, 1.0f});
    }
    Effect();
    // The nodes are made one after the other from one effect. They match only if each seeds its
    // own generator; one that ran on from a to b would give b other numbers.
    auto a = Node(0);
    auto b = Node(1);
    ASSERT_EQ(a->particles.size(), 5u);
    for (size_t i = 0; i < a->particles.size(); ++i) {
        const CParticle& p = *a->particles[i];
        const CParticle& q = *b->particles[i];
        EXPECT_EQ(p.spawnOffset, q.spawnOffset);
        EXPECT_EQ(p.direction, q.direction);
        EXPECT_EQ(p.sizeStart, q.sizeStart);
        EXPECT_EQ(p.sizeEnd, q.sizeEnd);
        EXPECT_EQ(p.speed, q.speed);
    }
    // Guards the loop above against passing for the wrong reason: if the seed were set again for
    // each particle, all five would be alike and the nodes would still match.
    EXPECT_NE(a->particles[0]->direction, a->particles[1]->direction);
}

TEST_F(ParticleSpawn, SpawnPlacesStayInsideTheirShapes)
{
    struct SCase {
        int shape;
        int redistribution;
    };
    // The pairs are a sample, not every combination. A redistribution may change how the places
    // crowd together but must not push one outside its shape.
    for (const SCase c : {SCase{1, 0}, SCase{1, 3}, SCase{2, 1}, SCase{3, 0}, SCase{3, 2}, SCase{4, 4}}) {
        // Each case has a text and effect of its own, because the fixture's Node would go on using
        // the first effect it read.
        CEffectText local;
        local.Int(EmitterKey("0", "個数"_sj), 200);
        // Every case gets its own repeatable seed, for example shape 4 with redistribution 4 gives
        // 44, so a failure comes back on the next run.
        local.Int(EmitterKey("0", "乱数の種"_sj), c.shape * 10 + c.redistribution);
        local.Int(EmitterKey("0", "生成位置タイプ"_sj), c.shape);
        local.Int(EmitterKey("0", "生成乱数タイプ"_sj), c.redistribution);
        // The shapes read these numbers differently: shapes 1 and 2 use only the first, as a
        // radius; shape 3 uses all three as full side lengths; shape 4 uses a radius of 2 and a
        // height of 4.
        local.Floats(EmitterKey("0", "生成範囲"_sj), {2.0f, 4.0f, 6.0f});
        CParticleEffect effect("fx");
        ASSERT_TRUE(effect.Read(local.Load()));
        SParticleBuild build(&resources);
        CParticleEmitterNode node;
        ASSERT_TRUE(node.Create(0, effect, build));
        for (const auto& particle : node.particles) {
            const math3d::SVector3& p = particle->spawnOffset;
            const std::string where =
                "shape " + std::to_string(c.shape) + "/" + std::to_string(c.redistribution);
            switch (c.shape) {
                case 1:
                    // The small allowance covers rounding in the squares and the root; a place
                    // right on the surface may come out a little beyond 2.
                    EXPECT_LE(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.0f + 1e-5f) << where;
                    break;
                case 2:
                    EXPECT_EQ(p.y, 0.0f) << where;
                    EXPECT_LE(std::sqrt(p.x * p.x + p.z * p.z), 2.0f + 1e-5f) << where;
                    break;
                case 3:
                    // The box is centred on the emitter point, so each limit is half a side: 1, 2
                    // and 3 for sides of 2, 4 and 6.
                    EXPECT_LE(std::fabs(p.x), 1.0f) << where;
                    EXPECT_LE(std::fabs(p.y), 2.0f) << where;
                    EXPECT_LE(std::fabs(p.z), 3.0f) << where;
                    break;
                case 4:
                    EXPECT_LE(std::sqrt(p.x * p.x + p.z * p.z), 2.0f + 1e-5f) << where;
                    // Unlike the box, this shape stands on the emitter point: its height runs from
                    // 0 to 4, not from -2 to 2.
                    EXPECT_GE(p.y, 0.0f) << where;
                    EXPECT_LE(p.y, 4.0f) << where;
                    break;
            }
        }
    }
}

TEST_F(ParticleSpawn, DirectionsKeepInsideTheirCone)
{
    text.Int(EmitterKey("0", "個数"_sj), 100);
    text.Float(EmitterKey("0", "方向角度"_sj), 30.0f);
    // The vector has length 2 on purpose. The check below compares x with a cosine, which holds
    // for the whole cone only if directions come out with length 1.
    text.Floats(EmitterKey("0", "方向"_sj), {2.0f, 0.0f, 0.0f});
    text.Int(EmitterKey("0", "方向タイプ"_sj), 1);
    Plain("1", 20);
    // Plain has already written type 1 under this key, so the case relies on the later value
    // winning.
    text.Int(EmitterKey("1", "方向タイプ"_sj), 6);
    text.Int(EmitterKey("1", "生成位置タイプ"_sj), 1);
    text.Floats(EmitterKey("1", "生成範囲"_sj), {1.0f});
    Effect();
    auto cone = Node(0);
    for (const auto& particle : cone->particles) {
        // For a unit vector x is the cosine of its angle to the +x axis, so a smaller angle gives
        // a larger x. At 30 degrees the bound is about 0.866.
        EXPECT_GE(particle->direction.x, std::cos(30.0f * math3d::kDegreesToRadians) - 1e-5f);
    }
    auto outward = Node(1);
    for (const auto& particle : outward->particles) {
        math3d::SVector3 expected = particle->spawnOffset;
        expected.Normalize();
        // Type 6 ignores the +y vector Plain wrote and heads from the emitter point through the
        // spawn place.
        EXPECT_EQ(particle->direction, expected);
    }
}

TEST_F(ParticleSpawn, ReferencesMakeChildNodesOfEmittersAndFolderMembers)
{
    text.Int(EmitterKey("0", "種類"_sj), kEmitterFolder);
    text.String(EmitterKey("0", "エミッタ名"_sj), "folder");
    // The parent is named by the folder's number, here emitter 0. Membership alone is not enough:
    // only the members directly behind the folder are taken, so emitter 2 ends the run and emitter
    // 3 is left out.
    text.Int(EmitterKey("1", "ParentFolderUID"), 0);
    text.Int(EmitterKey("1", "種類"_sj), kEmitterHidden);
    text.Int(EmitterKey("2", "種類"_sj), kEmitterHidden);
    text.String(EmitterKey("2", "エミッタ名"_sj), "single");
    text.Int(EmitterKey("3", "ParentFolderUID"), 0);
    text.Int(EmitterKey("3", "種類"_sj), kEmitterHidden);
    text.Int(EmitterKey("4", "種類"_sj), kEmitterReference);
    text.String(EmitterKey("4", "参照エミッタ"_sj), "folder");
    text.Int(EmitterKey("5", "種類"_sj), kEmitterReference);
    text.String(EmitterKey("5", "参照エミッタ"_sj), "single");
    text.Int(EmitterKey("6", "種類"_sj), kEmitterReference);
    text.String(EmitterKey("6", "参照エミッタ"_sj), "nothing");
    Effect();
    auto folder = Node(4);
    ASSERT_EQ(folder->particles.size(), 1u);
    ASSERT_EQ(folder->particles[0]->children.size(), 1u) << "member 3 does not follow the folder";
    EXPECT_EQ(folder->particles[0]->children[0]->emitterIndex, 1);
    auto single = Node(5);
    ASSERT_EQ(single->particles[0]->children.size(), 1u);
    EXPECT_EQ(single->particles[0]->children[0]->emitterIndex, 2);
    // A name that matches no emitter is no error: Create still succeeds and the particle is left
    // without children.
    EXPECT_TRUE(Node(6)->particles[0]->children.empty());
}

TEST_F(ParticleSpawn, ReferenceCyclesMakeNoNodeAndNestingStopsAtItsDepth)
{
    // A -> B -> A, a reference to its own folder, and a chain longer than the nesting depth.
    text.Int(EmitterKey("0", "種類"_sj), kEmitterReference);
    text.String(EmitterKey("0", "エミッタ名"_sj), "A");
    text.String(EmitterKey("0", "参照エミッタ"_sj), "B");
    text.Int(EmitterKey("1", "種類"_sj), kEmitterReference);
    text.String(EmitterKey("1", "エミッタ名"_sj), "B");
    text.String(EmitterKey("1", "参照エミッタ"_sj), "A");
    text.Int(EmitterKey("2", "種類"_sj), kEmitterFolder);
    text.String(EmitterKey("2", "エミッタ名"_sj), "F");
    // Emitter 3 sits directly behind folder 2 and refers to it, so following the reference would
    // make emitter 3 inside itself.
    text.Int(EmitterKey("3", "ParentFolderUID"), 2);
    text.Int(EmitterKey("3", "種類"_sj), kEmitterReference);
    text.String(EmitterKey("3", "参照エミッタ"_sj), "F");
    // Four links more than the limit, so the walk below ends because of the limit and not because
    // the chain runs out.
    const int chain = kMaxNodeDepth + 4;
    for (int i = 0; i < chain; ++i) {
        // The keys are numbered from 10, but emitter indices count the emitters read. After 0 to 3
        // the first link c0 is index 4, which is why Node(4) starts the chain.
        const std::string node = std::to_string(10 + i);
        text.Int(EmitterKey(node, "種類"_sj), kEmitterReference);
        text.String(EmitterKey(node, "エミッタ名"_sj), "c" + std::to_string(i));
        text.String(EmitterKey(node, "参照エミッタ"_sj), "c" + std::to_string(i + 1));
    }
    Effect();
    auto a = Node(0);
    ASSERT_EQ(a->particles[0]->children.size(), 1u);
    const CParticleEmitterNode& b = *a->particles[0]->children[0];
    EXPECT_EQ(b.emitterIndex, 1);
    ASSERT_EQ(b.particles.size(), 1u);
    // A is refused while it is still being made further up. B's particle itself remains, only
    // without children, and the build counts as a success.
    EXPECT_TRUE(b.particles[0]->children.empty()) << "A is already being made";

    auto own = Node(3);
    EXPECT_TRUE(own->particles[0]->children.empty()) << "the folder holds the referring emitter itself";

    auto deep = Node(4);
    // The count starts at 1 because the outermost node is itself a level.
    int depth = 1;
    const CParticleEmitterNode* level = deep.get();
    while (!level->particles.empty() && !level->particles[0]->children.empty()) {
        level = level->particles[0]->children[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, kMaxNodeDepth);
}

TEST_F(ParticleSpawn, CountsAboveTheBoundsFailTheBuild)
{
    text.Int(EmitterKey("0", "個数"_sj), kMaxParticlesPerNode + 1);
    text.Int(EmitterKey("1", "個数"_sj), 1);
    text.Ints(EmitterKey("1", "寿命"_sj), {90, 0});
    text.Int(EmitterKey("1", "ループコピー数"_sj), kMaxLoopCopies + 1);
    // Exactly the limit must pass while one more, as in emitter 0, must fail.
    text.Int(EmitterKey("2", "個数"_sj), kMaxParticlesPerNode);
    text.Int(EmitterKey("3", "種類"_sj), kEmitterReference);
    text.Int(EmitterKey("3", "個数"_sj), 10);
    text.String(EmitterKey("3", "参照エミッタ"_sj), "few");
    text.Int(EmitterKey("4", "個数"_sj), 10);
    text.String(EmitterKey("4", "エミッタ名"_sj), "few");
    Effect();
    Node(0, false);
    Node(1, false);
    auto big = Node(2);
    EXPECT_EQ(big->particles.size(), static_cast<size_t>(kMaxParticlesPerNode));

    // One view's particles share one budget (kMaxParticlesPerView when a build starts): a reference
    // particle's children count too.
    SParticleBuild build(&resources);
    EXPECT_EQ(build.particlesLeft, kMaxParticlesPerView);
    // The 10 reference particles each hold a node of 10 more, 110 in all, so the budget is used up
    // to the last one. With 109 the same emitter has to fail.
    build.particlesLeft = 10 + 10 * 10;
    CParticleEmitterNode fits;
    EXPECT_TRUE(fits.Create(3, *effect_, build));
    EXPECT_EQ(build.particlesLeft, 0);
    build.particlesLeft = 10 + 10 * 10 - 1;
    CParticleEmitterNode over;
    EXPECT_FALSE(over.Create(3, *effect_, build));
}

TEST_F(ParticleSpawn, WideValuesAreComputedIn64BitsAndClamped)
{
    // Seeds whose first word lands below and above the middle of the spread: the sums pass the int32
    // range on either side.
    const auto firstWord = [](uint32_t seed) {
        math::CMSequenceRand generator;
        generator.Seed(seed);
        return generator.NextWord() % INT_MAX;
    };
    uint32_t lowSeed = 1;
    // A remainder below the middle makes INT_MIN + remainder - half smaller than INT_MIN, which
    // must clamp to INT_MIN.
    while (firstWord(lowSeed) >= INT_MAX / 2) {
        ++lowSeed;
    }
    uint32_t highSeed = 1;
    // The mirror case: a remainder above the middle lifts INT_MAX + remainder - half past INT_MAX.
    while (firstWord(highSeed) <= INT_MAX / 2) {
        ++highSeed;
    }
    math::CMSequenceRand random;
    random.Seed(lowSeed);
    EXPECT_EQ(DrawLifetime(random, INT_MIN, INT_MAX), INT_MIN);
    random.Seed(highSeed);
    EXPECT_EQ(DrawLifetime(random, INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(DrawLifetime(random, 7, 0), 7);
    // A negative spread counts as none, like 0, and returns the base unchanged.
    EXPECT_EQ(DrawLifetime(random, 7, -5), 7);
    // The offset is copy * (end - start) / (copies + 1). The product has to be formed in 64 bits
    // before dividing, since copy * INT_MAX leaves the int32 range from the second copy on.
    EXPECT_FLOAT_EQ(LoopCopyOffset(kMaxLoopCopies, kMaxLoopCopies, 0, INT_MAX),
                    static_cast<float>(int64_t{kMaxLoopCopies} * INT_MAX) / (kMaxLoopCopies + 1));
    EXPECT_GT(LoopCopyOffset(3, 4, 0, INT_MAX), 0.0f);
}

TEST_F(ParticleSpawn, KindsSetUpTheirPicturesModelsOrNothing)
{
    text.Int(EmitterKey("0", "種類"_sj), kEmitterModel);
    text.String(EmitterKey("0", "ポリゴン"_sj), "Rock");
    text.String(EmitterKey("0", "モーション"_sj), "spin");
    text.Int(EmitterKey("1", "種類"_sj), kEmitterModel);
    // A kind the node does not handle fails the build, unlike a model emitter that merely names no
    // polygon.
    text.Int(EmitterKey("2", "種類"_sj), 7);
    text.Int(EmitterKey("3", "種類"_sj), kEmitterBillboard);
    text.String(EmitterKey("3", "テクスチャ"_sj), "Spark");
    Effect();
    auto model = Node(0);
    ASSERT_EQ(resources.models.size(), 1u);
    // The effect's name serves as the folder, and the motion follows the polygon after a bar in
    // what the fake records.
    EXPECT_EQ(resources.models[0], "fx\\Rock|spin");
    EXPECT_NE(model->particles[0]->model, nullptr);
    EXPECT_EQ(Node(1)->particles[0]->model, nullptr) << "no polygon, no model, no failure";
    Node(2, false);
    // Emitter 0 was built without trouble above, so the second try can fail only through this
    // switch: a model that is named but cannot be had stops the build.
    resources.failModels = true;
    Node(0, false);

    // The texture key holds "Spark" without an ending; the picture is found under the effect's
    // folder with .png added.
    resources.files = {"fx\\Spark.png"};
    auto billboard = Node(3);
    EXPECT_EQ(billboard->particles[0]->billboard.GetPictures().size(), 1u);
}

}  // namespace
}  // namespace lumboengine
