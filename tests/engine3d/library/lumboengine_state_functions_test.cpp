// Functions 217-247 built so far: screen and world points, loading state,
// scene lights, threaded loading, suspend, slot count, easing, definitions.
#include <gtest/gtest.h>

#include <utility>

#include "base/sjis_literal.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "lumboengine_fixture.h"
#include "vm/array_page.h"

using namespace sjis::literals;

namespace lumbolibtest {
namespace {

// Starts each test with a new plug-in 0 and no instances, so the first one created gets number 0.
class LumboEngineLibraryState : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
    }
};

TEST_F(LumboEngineLibraryState, TheCameraPositionHasNoPixelAndAPointAheadIsTheCentre)
{
    // Puts the camera at z = -50. A point at that very place cannot be projected, while one at z =
    // -20 lies 30 units straight ahead and lands in the middle of the viewport.
    ASSERT_TRUE(RunBool(135, Int(0), Float(0.0f), Float(0.0f), Float(-50.0f)));
    EXPECT_FALSE(RunBool(224, Int(0), Float(0.0f), Float(0.0f), Float(-50.0f), RefI(0), RefI(1)));
    EXPECT_EQ(Slot(0), -7) << "nothing written";
    EXPECT_TRUE(RunBool(224, Int(0), Float(0.0f), Float(0.0f), Float(-20.0f), RefI(0), RefI(1)));
    // The centre is counted from the viewport's own corner, position plus half the size, and not
    // from the corner of the screen.
    const common::CRect viewport = Scene().viewport;
    EXPECT_EQ(Slot(0), viewport.pos.x + viewport.size.cx / 2);
    EXPECT_EQ(Slot(1), viewport.pos.y + viewport.size.cy / 2);
    // The way back from a pixel: slots 2 to 4 receive the near point and 5 to 7 the far one. Slots
    // 4 and 7 are their z values, and the camera looks towards larger z.
    EXPECT_TRUE(
        RunBool(237, Int(0), Int(640), Int(360), RefF(2), RefF(3), RefF(4), RefF(5), RefF(6), RefF(7)));
    EXPECT_LT(SlotFloat(4), SlotFloat(7)) << "the far point lies ahead of the near one";
}

TEST_F(LumboEngineLibraryState, SceneLightsKeepToTheirFortyOneValues)
{
    // The numbers run from 0 to 40. Outside them the setter answers false and the getter 0.0.
    EXPECT_FALSE(RunBool(227, Int(0), Int(41), Float(2.0f)));
    EXPECT_FALSE(RunBool(227, Int(0), Int(-1), Float(2.0f)));
    EXPECT_TRUE(RunBool(227, Int(0), Int(40), Float(2.0f)));
    EXPECT_EQ(RunFloat(228, Int(0), Int(40)), 2.0f);
    EXPECT_EQ(RunFloat(228, Int(0), Int(41)), 0.0f);
    // After function 226 the value set above is gone.
    EXPECT_TRUE(RunBool(226, Int(0)));
    EXPECT_NE(RunFloat(228, Int(0), Int(40)), 2.0f);
}

TEST_F(LumboEngineLibraryState, ThreadedLoadingAndSuspendWhileLoading)
{
    EXPECT_TRUE(RunBool(230, Int(0))) << "a new scene loads on the job thread";
    EXPECT_TRUE(RunBool(229, Int(0), Bool(true)));
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_TRUE(RunBool(16, Int(0), Int(0), Int(1)));
    // The gate must be closed before the load starts, or the job could run through before the test
    // looks at it.
    factory_.CloseGate();
    ASSERT_TRUE(RunBool(10, Int(0), Int(0), String("chara\\girl")));
    // Returns once the job stands at the gate, so the checks below meet a load that has begun and
    // cannot finish.
    factory_.WaitForWaiter();
    // While the load is under way both the scene (225) and the instance (12) report it, and
    // functions 232 and 233 are refused.
    EXPECT_TRUE(RunBool(225, Int(0)));
    EXPECT_TRUE(RunBool(12, Int(0), Int(0)));
    EXPECT_FALSE(RunBool(232, Int(0)));
    EXPECT_FALSE(RunBool(233, Int(0)));
    // The gate opens before WaitIdle; the other way round the wait would not end, as the job would
    // still stand at the gate.
    factory_.OpenGate();
    app_->GetJobThread().WaitIdle();
    EXPECT_FALSE(RunBool(225, Int(0)));
    EXPECT_TRUE(RunBool(229, Int(0), Bool(false)));
    EXPECT_FALSE(RunBool(230, Int(0)));
    // The setting made on the scene also reaches its set of instances.
    EXPECT_FALSE(Scene().GetInstances()->IsThreaded());
}

TEST_F(LumboEngineLibraryState, SlotCountEasingAndDefinitions)
{
    EXPECT_EQ(RunInt(236, Int(0)), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 1);
    // Clears slot 1 again. The count stays at 2, so it tells how many slots there are and not how
    // many instances are in use.
    ASSERT_TRUE(RunBool(8, Int(0), Int(1)));
    EXPECT_EQ(RunInt(236, Int(0)), 2) << "empty slots count";
    // With the first four values at zero the easing gives its input back: 0.3 in, 0.3 out.
    EXPECT_FLOAT_EQ(RunFloat(244, Float(0.0f), Float(0.0f), Float(0.0f), Float(0.0f), Float(0.3f)), 0.3f);
    EXPECT_TRUE(RunBool(231, Int(0)));
}

// A plain TEST without the fixture, since the fixture would start the engine object whose absence
// is tested here.
TEST(LumboEngineLibraryStateWithoutEngine, WithoutTheEngineObjectThereAreNoPlugins)
{
    ASSERT_EQ(lumboengine::GetApp(), nullptr);
    ryn3vm::ScriptValue result;
    // Function 0 takes no arguments, and the call has to cope with a null argument list. The
    // answer is a proper int 0.
    lumboengine::LumboEngineDispatch(&result, 0, nullptr);
    EXPECT_EQ(result.type, ryn3vm::typecode::kInt);
    EXPECT_EQ(result.value, 0u);
}

}  // namespace
}  // namespace lumbolibtest

namespace lumbolibtest {
namespace {

// Two emitters read from an effect text, on instance 0.
class LumboEngineLibraryEmitters : public LumboEngineLibraryTest {
protected:
    // Builds the effect from text and not from a file: two emitters, each with a single entry. The
    // pointer is kept in the fixture as well as given to instance 0, so a test can compare what
    // the functions answer with the effect itself.
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
        ASSERT_EQ(RunInt(7, Int(0)), 0);
        effecttest::CEffectText text;
        text.Int(effecttest::CEffectText::Emitter("0") + "種類"_sj, 0);
        text.Int(effecttest::CEffectText::Emitter("1") + "種類"_sj, 0);
        effect_ = std::make_shared<lumboengine::CParticleEffect>("fx\\fire");
        ASSERT_TRUE(effect_->Read(text.Load()));
        Instance(0)->GetParticleEffect().Set(effect_);
    }

    std::shared_ptr<lumboengine::CParticleEffect> effect_;
};

TEST_F(LumboEngineLibraryEmitters, SwitchesOutsideTheElevenChangeNothingAndAnOffPositionListIsTheOrigin)
{
    // The emitter is watched directly, because function 241 answers true even for a list number
    // that does not exist.
    const lumboengine::CParticleEmitter* emitter = effect_->GetEmitter(1);
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsListOn(0));
    // The lists are numbered 0 to 10, so 11 is the first number outside. The loop then confirms
    // that the eleven switches are still on.
    EXPECT_TRUE(RunBool(241, Int(0), Int(0), Int(1), Int(11), Bool(false)));
    for (int list = 0; list < 11; ++list) {
        EXPECT_TRUE(emitter->IsListOn(list)) << list;
    }
    EXPECT_TRUE(RunBool(241, Int(0), Int(0), Int(1), Int(0), Bool(false)));
    EXPECT_FALSE(emitter->IsListOn(0));
    // List 0 has just been switched off, and the position read through 239 falls back to the
    // origin.
    EXPECT_TRUE(RunBool(239, Int(0), Int(0), Int(1), RefF(0), RefF(1), RefF(2)));
    EXPECT_EQ(SlotFloat(0), 0.0f);
    EXPECT_EQ(SlotFloat(2), 0.0f);
    EXPECT_TRUE(RunBool(240, Int(0), Int(0), Int(1), RefI(3), RefI(4)));
    EXPECT_EQ(Slot(3), emitter->GetFrameRange().first);
    EXPECT_EQ(Slot(4), emitter->GetFrameRange().second);
    // Emitter 2 and, on the next line, instance 1 do not exist; both calls answer false.
    EXPECT_FALSE(RunBool(241, Int(0), Int(0), Int(2), Int(0), Bool(true))) << "no third emitter";
    EXPECT_FALSE(RunBool(240, Int(0), Int(1), Int(0), RefI(3), RefI(4)));
    EXPECT_FALSE(RunBool(238, Int(0), Int(0), String("x"))) << "no definition of that name";
    // The refused call of 238 must not have left a half-made emitter behind.
    EXPECT_EQ(effect_->GetEmitterCount(), 2);
    // Function 134 gives the range of the whole effect, where 240 gave that of one emitter.
    EXPECT_TRUE(RunBool(134, Int(0), Int(0), RefI(5), RefI(6)));
    EXPECT_EQ(Slot(5), effect_->GetFrameRange().first);
    EXPECT_EQ(Slot(6), effect_->GetFrameRange().second);
}

// Switches A and B are the emitter's two debug flags, off after reading; each
// write raises the effect's revision so that its views rebuild.
TEST_F(LumboEngineLibraryEmitters, SwitchesAAndBTurnTheDebugFlagsOfOneEmitter)
{
    const lumboengine::CParticleEmitter* first = effect_->GetEmitter(0);
    const lumboengine::CParticleEmitter* second = effect_->GetEmitter(1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->showEmitter);
    EXPECT_FALSE(second->showParticles);
    // Taken before the first write, to be compared after several of them. The check asks for an
    // increase and not for a fixed step.
    const int32_t revision = effect_->GetRevision();
    EXPECT_TRUE(RunBool(242, Int(0), Int(0), Int(1), Bool(true)));
    EXPECT_TRUE(second->showEmitter);
    EXPECT_FALSE(second->showParticles);
    EXPECT_TRUE(RunBool(243, Int(0), Int(0), Int(1), Bool(true)));
    EXPECT_TRUE(second->showParticles);
    // The writes named emitter 1, so both flags of emitter 0 must still be off.
    EXPECT_FALSE(first->showEmitter);
    EXPECT_FALSE(first->showParticles);
    EXPECT_GT(effect_->GetRevision(), revision);
    EXPECT_TRUE(RunBool(242, Int(0), Int(0), Int(1), Bool(false)));
    EXPECT_FALSE(second->showEmitter);

    // A refused write leaves the revision as it is, so a wrong emitter number does not make the
    // views rebuild.
    const int32_t before = effect_->GetRevision();
    for (const int emitter : {-1, 2}) {
        EXPECT_FALSE(RunBool(242, Int(0), Int(0), Int(emitter), Bool(true))) << emitter;
        EXPECT_FALSE(RunBool(243, Int(0), Int(0), Int(emitter), Bool(true))) << emitter;
    }
    EXPECT_EQ(effect_->GetRevision(), before);
}

TEST_F(LumboEngineLibraryState, HistogramWithoutRendererIsFalseWith256ZerosAndFbxOfNoModelIsEmpty)
{
    // Draw mode 0 removes the renderer, which leaves the histogram function with nothing to count.
    ASSERT_TRUE(RunBool(185, Int(0), Int(0)));
    ASSERT_FALSE(Scene().HasRenderer());
    ryn3vm::ScriptArgument counts = IntArray({9, 9});
    const int page = counts.page;
    // The argument is moved into the call and its reference goes with it. The extra one keeps the
    // page alive so that the array can be read afterwards.
    table->AddRef(page);
    EXPECT_FALSE(RunBool(235, Int(0), std::move(counts)));
    IVMArray* array = table->GetArrayPage(page);
    // The array went in with two elements and comes back with 256, so the function resizes it even
    // when it answers false. The count is asserted before the loop reads that far.
    ASSERT_EQ(array->GetCount(), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(*array->GetIntPointer(i), 0) << i;
    }
    // The instance is created without a model or an effect: the text of function 247 is empty, and
    // the two effect functions below answer false.
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    EXPECT_EQ(TextOf(Run(247, Int(0), Int(0))), "");
    EXPECT_FALSE(RunBool(134, Int(0), Int(0), RefI(0), RefI(1)));
    EXPECT_FALSE(RunBool(238, Int(0), Int(0), String("x"))) << "no effect";
}

}  // namespace
}  // namespace lumbolibtest
