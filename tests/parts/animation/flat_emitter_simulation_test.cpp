/*
 * Exercises the particle simulation of an emitter without any drawing, along with the curve and
 * random number helpers it relies on. A test fills a CFlatEmitterData, hands it to a simulation
 * with SetData, then asks for the particles of one frame through Evaluate or calls a single
 * formula directly. LinearTrack stands in for the layer that carries the emitter. Tests that
 * change the emitter data afterwards call SetData again before they evaluate.
 */
#include "parts/animation/flat_emitter_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "parts/animation/flat_curve.h"
#include "parts/animation/rand_manager.h"

namespace {

using partsengine::CFlatEmitterData;
using partsengine::CFlatEmitterSimulation;
using partsengine::SFlatParticle;
using partsengine::SFlatScales;

// A layer with a key on every frame from start to start + count - 1, moving
// along X by dx pixels a frame.
class LinearTrack : public partsengine::IFlatEmitterTrack {
public:
    LinearTrack(int32_t start, int32_t count, float dx) : m_start(start), m_count(count), m_dx(dx) {}
    bool HasKeyAt(int32_t frame) const override { return frame >= m_start && frame < m_start + m_count; }
    float GetKeyPositionX(int32_t frame) const override
    {
        // Outside its keys the track answers 0, so the layer seems to be back at the origin there.
        // Inside, the first key is at 0 and the third at 2 * dx.
        return HasKeyAt(frame) ? m_dx * (frame - m_start) : 0;
    }
    float GetKeyPositionY(int32_t) const override { return 0; }

private:
    int32_t m_start, m_count;
    float m_dx;
};

SFlatScales Scales(int32_t version = 15)
{
    // One frame lasts a thirtieth of a second and one metre is 100 pixels, with 0.01 as the
    // inverse. The tests below convert ages and distances with these numbers.
    return {1.0f / 30.0f, 100.0f, 0.01f, version};
}

std::shared_ptr<CFlatEmitterData> Emitter()
{
    // The inverse fields are stored beside their originals and must agree with them, so a test
    // that changes a value its result depends on sets the inverse too. With a life of 10 in a
    // layer of 30 frames there are 30 - 10 + 1 = 21 emission frames, so 21 particles make one a
    // frame.
    auto e = std::make_shared<CFlatEmitterData>();
    e->life = 10;
    e->invLife = 0.1f;
    e->particleCount = 21;
    e->scaleStart = e->scaleEnd = e->scaleXStart = e->scaleXEnd = e->scaleYStart = e->scaleYEnd = 1.0f;
    e->directionMode = 1;
    e->directionY = 1;
    // A division by zero in float gives infinity, the inverse that belongs to a length of 0.
    e->invFadeIn = e->invFadeOut = 1.0f / 0.0f;
    e->invMass = e->invAirResistance = 1.0f / 0.0f;
    return e;
}

std::vector<SFlatParticle> Step(CFlatEmitterSimulation& simulation, int32_t frame, int32_t start = 0,
                                int32_t count = 30)
{
    std::vector<SFlatParticle> particles;
    // The result of Evaluate is dropped, so a frame without particles shows up only as an empty
    // vector. The track is a temporary that lives just for this call.
    simulation.Evaluate(frame, start, count, LinearTrack(start, count, 2.0f), nullptr, particles);
    return particles;
}

void ExpectSame(const std::vector<SFlatParticle>& a, const std::vector<SFlatParticle>& b)
{
    // A fatal assertion leaves only this helper, not the test that called it. It keeps the loop
    // from reading past the shorter vector. The comparisons are exact because a repeated
    // evaluation has to reproduce the same floats.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].emissionFrame, b[i].emissionFrame);
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].scaleX, b[i].scaleX);
        EXPECT_EQ(a[i].rotationZ, b[i].rotationZ);
        EXPECT_EQ(a[i].alpha, b[i].alpha);
    }
}

TEST(FlatEmitterScheduleTest, ParticlesSpreadOverEmissionFrames)
{
    struct Case {
        int32_t n, e;
        std::vector<int32_t> schedule;
    };
    // Each row is a particle count, a number of emission frames and the particles due on each of
    // them. The entries add up to the count: 7 over 3 gives 2 + 2 + 3, and 10 over 21 gives ten
    // ones with gaps of one or two frames between them.
    const std::vector<Case> cases = {
        {10, 21, {1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {42, 21, std::vector<int32_t>(21, 2)},
        {7, 3, {2, 2, 3}},
        {1, 4, {1, 0, 0, 0}},
        {5, 1, {5}},
        {4, 4, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFlatEmitterSimulation::BuildSchedule(c.n, c.e), c.schedule) << c.n << " over " << c.e;
    }
    // No particles over several frames still emits one, on the first.
    const auto none = CFlatEmitterSimulation::BuildSchedule(0, 5);
    EXPECT_EQ(none[0], 1);
    // Later entries may be zero or less; a consumer must read both as nothing to emit.
    for (size_t i = 1; i < none.size(); ++i) {
        EXPECT_LE(none[i], 0);
    }
}

TEST(FlatEmitterSimulationTest, ParticlesLiveTheirLifeInsideTheLayer)
{
    CFlatEmitterSimulation simulation;
    simulation.SetData(Emitter(), Scales());
    // Maps emission frame to age. Particles that share an emission frame fall together into one
    // entry, so the map shows which frames are alive and not how many particles each has.
    auto frames = [](const std::vector<SFlatParticle>& particles) {
        std::map<int32_t, int32_t> ages;
        for (const SFlatParticle& p : particles) {
            ages[p.emissionFrame] = p.age;
        }
        return ages;
    };
    // 30 frames from 5, life 10: emission on frames 5 to 25, one particle each.
    EXPECT_EQ(frames(Step(simulation, 30, 5, 30)),
              (std::map<int32_t, int32_t>{{21, 9}, {22, 8}, {23, 7}, {24, 6}, {25, 5}}));
    EXPECT_EQ(frames(Step(simulation, 34, 5, 30)), (std::map<int32_t, int32_t>{{25, 9}}));
    EXPECT_EQ(frames(Step(simulation, 5, 5, 30)), (std::map<int32_t, int32_t>{{5, 0}}));

    // The single element is a marker: it must still be there after both calls that fail, one
    // before the layer's first frame and one after its last.
    std::vector<SFlatParticle> particles(1);
    EXPECT_FALSE(simulation.Evaluate(4, 5, 30, LinearTrack(5, 30, 1), nullptr, particles));
    // Frames without a key leave the particles as they were.
    EXPECT_FALSE(simulation.Evaluate(40, 5, 30, LinearTrack(5, 30, 1), nullptr, particles));
    EXPECT_EQ(particles.size(), 1u);
}

TEST(FlatEmitterSimulationTest, LivesLongerThanTheLayerOrNotAtAllEmitNothing)
{
    // 31 is one frame more than the layer has, so no emission frame is left. Zero and negative
    // lives must not upset the generator capacity either, which stays at least 1.
    for (int32_t life : {31, 0, -5}) {
        auto e = Emitter();
        e->life = life;
        CFlatEmitterSimulation simulation;
        simulation.SetData(e, Scales());
        EXPECT_GE(simulation.Generators().GetCapacity(), 1);
        std::vector<SFlatParticle> particles;
        EXPECT_FALSE(simulation.Evaluate(3, 0, 30, LinearTrack(0, 30, 1), nullptr, particles)) << life;
        EXPECT_TRUE(particles.empty());
    }
}

TEST(FlatEmitterSimulationTest, SeekingGivesWhatPlayingGave)
{
    // Area, speed spread, scale range and rotation range are switched on so that the particles
    // depend on random draws. Without them the comparison would hold even if the draws depended on
    // the order of evaluation.
    auto e = Emitter();
    e->areaShape = 1;
    e->areaWidth = 2;
    e->areaHeight = 1;
    e->directionMode = 0;
    e->speed = 3;
    e->speedSpread = 50;
    e->scaleStartRange = 0.5f;
    e->rotZEndRange = 90;
    e->particleCount = 60;
    CFlatEmitterSimulation played;
    played.SetData(e, Scales());
    std::vector<SFlatParticle> atFrame25;
    for (int32_t f = 0; f < 30; ++f) {
        auto particles = Step(played, f);
        if (f == 25) {
            atFrame25 = particles;
        }
    }
    // By now the simulation has played to frame 29, so this is a step backwards. The jumped
    // simulation below starts at 25 with no frames before it. Both have to match, so the numbers
    // may depend on the seed but not on what was evaluated earlier.
    ExpectSame(Step(played, 25), atFrame25);
    CFlatEmitterSimulation jumped;
    jumped.SetData(e, Scales());
    ExpectSame(Step(jumped, 25), atFrame25);
    EXPECT_FALSE(atFrame25.empty());

    // Another emitter with the same seed draws the same numbers.
    auto twin = std::make_shared<CFlatEmitterData>(*e);
    CFlatEmitterSimulation other;
    other.SetData(twin, Scales());
    ExpectSame(Step(other, 25), atFrame25);
    twin->randomSeed = 99;
    other.SetData(twin, Scales());
    const auto different = Step(other, 25);
    // Another seed changes where the particles are, not how many there are. The equal size also
    // makes the access to the first element valid.
    ASSERT_EQ(different.size(), atFrame25.size());
    EXPECT_NE(different[0].x, atFrame25[0].x);
}

TEST(FlatEmitterSimulationTest, Fades)
{
    struct Case {
        int32_t life, fadeIn, fadeOut;
        std::vector<int32_t> alphas;
    };
    // Alpha is cut down to a whole number, not rounded: 255 * 1 / 4 = 63.75 gives 63. The fade out
    // counts the frames left, so age 7 of 10 has 3 of 4 left and gives 191. A fade length of 0
    // must give 255 even at age 0, where 0 times the infinite inverse would not be a number.
    const std::vector<Case> cases = {
        {10, 0, 0, std::vector<int32_t>(10, 255)},
        {10, 4, 0, {0, 63, 127, 191, 255, 255, 255, 255, 255, 255}},
        {10, 0, 4, {255, 255, 255, 255, 255, 255, 255, 191, 127, 63}},
    };
    for (const Case& c : cases) {
        auto e = Emitter();
        e->life = c.life;
        e->fadeIn = c.fadeIn;
        e->fadeOut = c.fadeOut;
        e->invFadeIn = 1.0f / static_cast<float>(c.fadeIn);
        e->invFadeOut = 1.0f / static_cast<float>(c.fadeOut);
        CFlatEmitterSimulation simulation;
        simulation.SetData(e, Scales());
        std::vector<int32_t> alphas;
        for (int32_t age = 0; age < c.life; ++age) {
            alphas.push_back(simulation.FadeAlpha(static_cast<float>(age)));
        }
        EXPECT_EQ(alphas, c.alphas) << c.fadeIn << " " << c.fadeOut;
    }
}

TEST(FlatEmitterSimulationTest, GravityAndStoppingParticles)
{
    auto e = Emitter();
    e->gravity = true;
    e->life = 200;
    CFlatEmitterSimulation simulation;
    simulation.SetData(e, Scales());
    for (int32_t age : {0, 15, 30, 90}) {
        const float t = (1.0f / 30.0f) * static_cast<float>(age);
        // Half of 9.80665 times the time squared, in metres. The comparison is exact, so the time
        // is computed as inverse rate times age, in float, and the factors are multiplied in this
        // order.
        EXPECT_EQ(simulation.Fall(static_cast<float>(age)), 4.903325f * t * t);
    }
    e->mass = 2;
    e->airResistance = 4;
    e->invMass = 0.5f;
    e->invAirResistance = 0.25f;
    simulation.SetData(e, Scales());
    // With air resistance the fall approaches its terminal speed m g / k.
    const float late = simulation.Fall(180) - simulation.Fall(150);
    EXPECT_NEAR(late / 1.0f, 2.0f * 9.80665f / 4.0f, 0.01f);

    // Speed 4 braked by 2 stops after 2 seconds, at 4 metres.
    e = Emitter();
    e->life = 200;
    e->invLife = 1.0f / 200.0f;
    e->speed = 4;
    e->acceleration = -2;
    simulation.SetData(e, Scales());
    EXPECT_FLOAT_EQ(simulation.EvalDistance(1.0f, 30), 3.0f);
    EXPECT_FLOAT_EQ(simulation.EvalDistance(1.0f, 60), 4.0f);
    // At 4 seconds the plain formula 4 * t - t * t would be back at 0. The distance has to hold at
    // the point where the speed reached zero, 4 * 2 - 2 * 2 = 4.
    EXPECT_FLOAT_EQ(simulation.EvalDistance(1.0f, 120), 4.0f);
    e->easeDistance = 1;
    e->easePower = 2;
    simulation.SetData(e, Scales());
    // Easing goes on after the stop. At frame 100 of 200 the progress is 0.5, raised to the power
    // 2 it is 0.25, and that is multiplied by the ease distance of 1 and added to the 4 metres.
    EXPECT_FLOAT_EQ(simulation.EvalDistance(1.0f, 100), 4.0f + 0.25f);

    // Particles at rest only fall: on screen, metres times pixels per metre.
    e = Emitter();
    e->gravity = true;
    e->directionMode = 2;
    simulation.SetData(e, Scales());
    const auto particles = Step(simulation, 9);
    ASSERT_FALSE(particles.empty());
    // The front particle was emitted on frame 0 and has age 9, so t is 0.3 and the fall about 44.1
    // pixels.
    const SFlatParticle& oldest = particles.front();
    const float t = (1.0f / 30.0f) * static_cast<float>(oldest.age);
    EXPECT_EQ(oldest.fall, 4.903325f * t * t * 100.0f);
}

TEST(FlatEmitterSimulationTest, DirectionsAndTheirSpread)
{
    // Before version 14 a spread of 0 still takes one draw and changes nothing.
    auto e = Emitter();
    e->directionX = 3;
    e->directionY = 4;
    CFlatEmitterSimulation simulation;
    simulation.SetData(e, Scales(13));
    simulation.Generators().SelectSeed(5);
    // The direction (3, 4) is brought to length 1, which gives 0.6 and 0.8.
    const auto v = simulation.EvalDirection({}, {});
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    math::CMSequenceRand reference;
    reference.Seed(5);
    // Skips the number EvalDirection is expected to have used. The next draws match only if it
    // took exactly one, and a different count would shift the numbers of everything drawn after
    // it.
    reference.NextFloat();
    EXPECT_EQ(simulation.Generators().Draw(), reference.NextFloat());

    // Spread by rotation tilts by at most half the angle.
    e->spreadAngle = 30;
    simulation.SetData(e, Scales(14));
    simulation.Generators().SelectSeed(9);
    for (int i = 0; i < 50; ++i) {
        const auto spread = simulation.EvalDirection({}, {});
        EXPECT_NEAR(spread.x * spread.x + spread.y * spread.y + spread.z * spread.z, 1.0f, 1e-5f);
        // The dot product with the unspread direction is the cosine of the tilt. For a spread of
        // 30 it may not fall below cos 15 degrees, with a little room for float error.
        EXPECT_GE(spread.x * 0.6f + spread.y * 0.8f, std::cos(15.0f * 3.14159265f / 180.0f) - 1e-5f);
    }

    // Following a layer with one key frame: no motion direction, so nothing travels.
    e = Emitter();
    e->directionMode = 2;
    e->spreadAngle = 90;
    e->speed = 5;
    e->life = 1;
    for (int32_t version : {13, 15}) {
        simulation.SetData(e, Scales(version));
        std::vector<SFlatParticle> particles;
        // The track has a single key, so there is no second position to take a direction from.
        // Speed 5 and a spread of 90 must then still leave the particle at the origin, under both
        // the old and the new version rule.
        ASSERT_TRUE(simulation.Evaluate(0, 0, 1, LinearTrack(0, 1, 1), nullptr, particles));
        ASSERT_FALSE(particles.empty());
        for (const SFlatParticle& p : particles) {
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
        }
    }
}

TEST(FlatEmitterSimulationTest, LiveParticlesAreCapped)
{
    auto e = Emitter();
    e->life = 1;
    // With a life of 1 in a layer of one frame, the whole count falls on one emission frame. The
    // cap has to apply before room is made for that many particles.
    e->particleCount = 1 << 30;
    CFlatEmitterSimulation simulation;
    simulation.SetData(e, Scales());
    std::vector<SFlatParticle> particles;
    ASSERT_TRUE(simulation.Evaluate(0, 0, 1, LinearTrack(0, 1, 1), nullptr, particles));
    EXPECT_EQ(particles.size(), static_cast<size_t>(partsengine::kMaxFlatLiveParticles));
}

TEST(FlatEmitterSimulationTest, CurvedPathsEndAtTheControlPoint)
{
    auto e = Emitter();
    e->pathType = 1;
    e->speed = 1;
    e->controlX = 500;
    e->controlY = 250;
    e->inheritPosition = 0;
    // A life as long as the layer leaves 20 - 20 + 1 = 1 emission frame, frame 0, so the only
    // particle has age 19 on the last frame.
    e->life = 20;
    e->invLife = 1.0f / 20.0f;
    e->particleCount = 1;
    CFlatEmitterSimulation simulation;
    simulation.SetData(e, Scales());
    std::vector<SFlatParticle> particles;
    ASSERT_TRUE(simulation.Evaluate(19, 0, 20, LinearTrack(0, 20, 0), nullptr, particles));
    ASSERT_EQ(particles.size(), 1u);
    // At 19 twentieths of the way the particle is close to the control point (in pixels).
    EXPECT_NEAR(particles[0].x, 500.0f, 60.0f);
    EXPECT_NEAR(particles[0].y, 250.0f, 40.0f);
}

TEST(FlatCurveTest, WalksByLengthInThePlane)
{
    using math3d::SVector3;
    // Three points on a straight line, 512 apart in x, with z rising by 1 for every 64 in x. The
    // last argument runs from 0 to 1024 and the results follow argument * 1023 / 1024: 512 gives
    // 511.5, and 1024 gives 1023, just short of the end point. An argument past 1024 gives the
    // zero vector.
    const SVector3 a{0, 0, 0}, b{512, 0, 8}, c{1024, 0, 16};
    EXPECT_EQ(partsengine::EvalCurvePoint(a, b, c, 0), a);
    const SVector3 half = partsengine::EvalCurvePoint(a, b, c, 512);
    EXPECT_FLOAT_EQ(half.x, 511.5f);
    EXPECT_FLOAT_EQ(half.z, 511.5f / 64.0f);
    EXPECT_FLOAT_EQ(partsengine::EvalCurvePoint(a, b, c, 1024).x, 1023.0f);
    EXPECT_EQ(partsengine::EvalCurvePoint(a, b, c, 1025), SVector3{});
    // A curve of no length in the plane stays at its start.
    EXPECT_EQ(partsengine::EvalCurvePoint({1, 2, 3}, {1, 2, 5}, {1, 2, 9}, 700), (SVector3{1, 2, 3}));
}

TEST(RandManagerTest, GeneratorsAreRewoundAndReusedOldestFirst)
{
    partsengine::CRandManager generators;
    // With no seed selected yet, a draw gives 0. A capacity of 0 is raised to 1.
    EXPECT_EQ(generators.Draw(), 0.0f);
    generators.SetCapacity(0);
    EXPECT_EQ(generators.GetCapacity(), 1);
    generators.SetCapacity(2);
    generators.SelectSeed(1);
    std::vector<float> first;
    for (int i = 0; i < 600; ++i) {
        first.push_back(generators.Draw());
    }
    generators.SelectSeed(2);
    // Seed 1 still has its generator among the two, and selecting it again must start its sequence
    // from the beginning instead of going on after draw 600.
    generators.SelectSeed(1);
    for (float value : first) {
        ASSERT_EQ(generators.Draw(), value);
    }
    // Seeds 3 and 4 take over both places, so nothing is left of seed 1. Selecting it again below
    // has to seed a generator afresh, and its first number must equal that of a newly seeded
    // reference.
    generators.SelectSeed(3);
    generators.SelectSeed(4);
    EXPECT_EQ(generators.GetGeneratorCount(), 2);
    math::CMSequenceRand reference;
    reference.Seed(1);
    generators.SelectSeed(1);
    EXPECT_EQ(generators.Draw(), reference.NextFloat());
}

}  // namespace
