// The transition object's life cycle and its table from type numbers to effects, on the recording device.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "graphics/transition_flat.h"
#include "graphics/transition_mesh.h"
#include "graphics/transition_shapes.h"
#include "transition_fixture.h"

namespace {

using namespace viewtrans;
using transitiontest::TransitionTest;

// The effect's class and parameters in a few words.
std::string Describe(CDXTransitionType* effect)
{
    // A null effect must be caught first. dynamic_cast of a null pointer gives null, so it would
    // otherwise fall through every branch below and come out as "unknown".
    if (effect == nullptr) {
        return "refused";
    }
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    if (dynamic_cast<CDXTransitionCrossFade*>(effect) != nullptr) {
        return "cross-fade";
    }
    if (dynamic_cast<CDXTransitionBlindLR*>(effect) != nullptr) {
        return "blinds LR";
    }
    if (dynamic_cast<CDXTransitionBlindTB*>(effect) != nullptr) {
        return "blinds TB";
    }
    if (dynamic_cast<CDXTransitionBlindTBLR*>(effect) != nullptr) {
        return "blinds TBLR";
    }
    if (auto* wipe = dynamic_cast<CDXTransitionCrossFadeTB*>(effect)) {
        return std::string("soft wipe TB low ") + flag(wipe->FromLowEnd());
    }
    if (auto* wipe = dynamic_cast<CDXTransitionCrossFadeLR*>(effect)) {
        return std::string("soft wipe LR low ") + flag(wipe->FromLowEnd());
    }
    if (auto* star = dynamic_cast<CDXTransitionZoomStar*>(effect)) {
        return std::string("star grow ") + flag(star->Grow()) + " six " + flag(star->SixPoints());
    }
    if (auto* spin = dynamic_cast<CDXTransitionRotateZ*>(effect)) {
        return std::string("spin shrink ") + flag(spin->ShrinkOld()) + " negative " +
               flag(spin->NegativeTurn());
    }
    if (auto* card = dynamic_cast<CDXTransitionRotate*>(effect)) {
        return std::string("card x ") + flag(card->AboutX()) + " reversed " + flag(card->Reversed());
    }
    if (dynamic_cast<CDXTransitionPolyExplosion*>(effect) != nullptr) {
        return "explosion";
    }
    // std::to_string writes six decimals, so an amplitude of 0.5 becomes "0.500000" and 0.0625
    // becomes "0.062500". The table in the test below has to spell the numbers the same way.
    if (auto* wave = dynamic_cast<CDXTransitionCrossFadeUneuneY*>(effect)) {
        return "wave " + std::to_string(wave->Amplitude()) + " rolling " + flag(wave->Rolling());
    }
    if (auto* stretch = dynamic_cast<CDXTransitionStretchLR*>(effect)) {
        return std::string("stretch right ") + flag(stretch->NewFromRight());
    }
    if (dynamic_cast<CDXTransitionZoomInCrossFade*>(effect) != nullptr) {
        return "zoom";
    }
    // This word stands in no row of the table, so an effect whose class has no branch above fails
    // the test instead of passing for a cross-fade.
    return "unknown";
}

TEST_F(TransitionTest, EveryTypeNumberGivesItsEffectOrARefusal)
{
    // Only numbers that do not give a plain cross-fade are listed; a number missing here is
    // expected to be "cross-fade". A new effect therefore needs a row here as well as a branch in
    // Describe.
    const std::map<int, std::string> special = {
        {-1, "refused"},
        {0, "refused"},
        {7, "blinds TB"},
        {8, "blinds LR"},
        {9, "blinds TBLR"},
        {12, "soft wipe TB low 1"},
        {13, "soft wipe TB low 0"},
        {14, "star grow 1 six 0"},
        {15, "star grow 0 six 0"},
        {16, "star grow 1 six 1"},
        {17, "star grow 0 six 1"},
        {20, "spin shrink 1 negative 1"},
        {21, "spin shrink 0 negative 1"},
        {22, "spin shrink 1 negative 0"},
        {23, "spin shrink 0 negative 0"},
        {25, "card x 0 reversed 0"},
        {26, "card x 0 reversed 1"},
        {28, "card x 1 reversed 1"},
        {29, "card x 1 reversed 0"},
        {34, "explosion"},
        {39, "wave 0.500000 rolling 1"},
        {54, "wave 0.250000 rolling 1"},
        {55, "wave 0.125000 rolling 1"},
        {56, "wave 0.062500 rolling 1"},
        {57, "wave 0.500000 rolling 0"},
        {58, "wave 0.250000 rolling 0"},
        {59, "wave 0.125000 rolling 0"},
        {60, "wave 0.062500 rolling 0"},
        {43, "stretch right 0"},
        {44, "stretch right 1"},
        {45, "soft wipe LR low 1"},
        {46, "soft wipe LR low 0"},
        {48, "zoom"},
        {53, "refused"},
        {61, "refused"},
    };
    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    // The range goes one past the valid numbers at both ends: -1 and 61 are refused like 0 and the
    // gap at 53.
    for (int type = -1; type <= 61; ++type) {
        auto found = special.find(type);
        const std::string expected = found != special.end() ? found->second : "cross-fade";
        const bool started = transition_->Start(type);
        EXPECT_EQ(started, expected != "refused") << "type " << type;
        // After a refused start Effect() must be null, which Describe turns into the same word
        // "refused" that the table uses.
        EXPECT_EQ(Describe(transition_->Effect()), started ? expected : "refused") << "type " << type;
        EXPECT_EQ(transition_->IsActive(), started) << "type " << type;
        // End succeeds exactly when a transition was running. It also makes the object idle again,
        // which the next round needs because Start refuses while a transition runs.
        EXPECT_EQ(transition_->End(), started) << "type " << type;
        EXPECT_EQ(transition_->Effect(), nullptr);
    }
}

TEST_F(TransitionTest, StartNeedsASuccessfulInitAndKeepsARunningTransition)
{
    // Start comes before any Init here, so there are no screens to draw into yet.
    EXPECT_FALSE(transition_->Start(1));
    EXPECT_FALSE(transition_->IsActive());

    // The script makes the recording device refuse render targets. Init must report that, and the
    // Start after it must be refused just as if Init had never been called.
    factory_->script->refuse.insert("target");
    EXPECT_FALSE(transition_->Init(engine_, 64, 48, 0));
    EXPECT_FALSE(transition_->Start(1));
    // Lifting the refusal lets the same object be initialised after all, so one failed Init does
    // not spoil it for good.
    factory_->script->refuse.clear();

    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    ASSERT_TRUE(transition_->Start(8));
    // The pointer is kept to show that the refused Start leaves the very same effect object in
    // place, not merely another one of the same kind.
    CDXTransitionType* running = transition_->Effect();
    EXPECT_FALSE(transition_->Start(1));
    EXPECT_EQ(transition_->Effect(), running);
    EXPECT_TRUE(transition_->IsActive());
}

TEST_F(TransitionTest, EndWhenIdleAndScenesWhenIdleFail)
{
    // End is tried both before and after Init: having screens is not enough, a transition has to
    // be running.
    EXPECT_FALSE(transition_->End());
    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    EXPECT_FALSE(transition_->End());
    // The scene calls and Draw are made after a successful Init, so their failure can only come
    // from there being no running transition.
    EXPECT_FALSE(transition_->BeginNewScene());
    EXPECT_FALSE(transition_->EndNewScene());
    EXPECT_FALSE(transition_->BeginOldScene());
    EXPECT_FALSE(transition_->EndOldScene());
    EXPECT_FALSE(transition_->Draw(engine_));
}

TEST_F(TransitionTest, InitOfTheSameSizeReturnsAtOnceAndANewSizeEndsTheTransition)
{
    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    // One target is made for the old screen and one for the new.
    EXPECT_EQ(Count("CreateRenderTarget 64x48"), 2);
    ASSERT_TRUE(transition_->Start(1));
    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    // The count has no size in its text, so it would notice a target of any dimensions. It stays
    // at 2, which shows that the second Init made nothing and left the running transition alone.
    EXPECT_EQ(Count("CreateRenderTarget"), 2);
    EXPECT_TRUE(transition_->IsActive());

    // The running effect was set up for 64 by 48, so a change of size has to end it, and Effect()
    // goes back to null.
    ASSERT_TRUE(transition_->Init(engine_, 32, 24, 0));
    EXPECT_FALSE(transition_->IsActive());
    EXPECT_EQ(transition_->Effect(), nullptr);
    EXPECT_EQ(Count("CreateRenderTarget 32x24"), 2);
    // A new anti-aliasing option alone makes the screens again.
    ASSERT_TRUE(transition_->Init(engine_, 32, 24, 2));
    // The log is not emptied between the calls, so the two targets made before are counted again:
    // 2 + 2 = 4.
    EXPECT_EQ(Count("CreateRenderTarget 32x24"), 4);
}

TEST_F(TransitionTest, AFailingEffectLeavesNoTransition)
{
    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    // Now the targets exist but buffers are refused, so the failure happens while Start sets up
    // the effect. The half-made effect must not stay behind as the current one.
    factory_->script->refuse.insert("buffer");
    EXPECT_FALSE(transition_->Start(1));
    EXPECT_FALSE(transition_->IsActive());
    EXPECT_EQ(transition_->Effect(), nullptr);
    factory_->script->refuse.clear();
    // No new Init is needed here: the screens made earlier outlive a failed Start.
    EXPECT_TRUE(transition_->Start(1));
}

TEST_F(TransitionTest, FramesDrawWithoutMakingResources)
{
    ASSERT_TRUE(engine_->BeginScene());
    // The numbers pick different effects from the table above, among them blinds, stars, the card,
    // the explosion and a wave, so that various ways of filling buffers are covered.
    for (int type : {1, 7, 9, 12, 14, 17, 21, 25, 34, 39, 44, 46, 48}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
        ASSERT_TRUE(transition_->Start(type));
        // The engine makes its shaders on their first use; after that a frame makes nothing.
        ASSERT_TRUE(transition_->Draw(engine_));
        // From this position on, the log holds only what the frames below cause.
        const size_t before = Log().size();
        // Both ends are included because some effects change the number of shapes they draw there,
        // and the buffers must still be large enough.
        for (float p : {0.0f, 0.3f, 0.7f, 1.0f}) {
            transition_->SetProgress(p);
            ASSERT_TRUE(transition_->BeginOldScene());
            ASSERT_TRUE(transition_->EndOldScene());
            ASSERT_TRUE(transition_->BeginNewScene());
            ASSERT_TRUE(transition_->EndNewScene());
            ASSERT_TRUE(transition_->Draw(engine_));
        }
        for (size_t i = before; i < Log().size(); ++i) {
            // rfind with position 0 looks only at the start of the line. A result of 0 means the
            // line begins with "Create", so any other result is accepted.
            EXPECT_NE(Log()[i].rfind("Create", 0), 0u) << Log()[i];
        }
        // Without this the Start of the next round would be refused.
        ASSERT_TRUE(transition_->End());
    }
}

TEST_F(TransitionTest, ScenesAreClearedTransparentAndTheScreenOpaqueBlack)
{
    ASSERT_TRUE(transition_->Init(engine_, 64, 48, 0));
    ASSERT_TRUE(transition_->Start(1));
    ASSERT_TRUE(transition_->BeginOldScene());
    // The handle is read between Begin and End, while the scene's own target is the one bound on
    // the device.
    const platform::gpu::Handle old = Device().GetRenderTarget();
    ASSERT_TRUE(transition_->EndOldScene());
    ASSERT_TRUE(transition_->BeginNewScene());
    const platform::gpu::Handle fresh = Device().GetRenderTarget();
    ASSERT_TRUE(transition_->EndNewScene());
    // Draw gets a target of its own here, so that the clearing it does can be looked up by handle
    // like that of the two scenes.
    common::CInterfacePtr<IRenderTexture> screen(engine_->CreateRenderTarget());
    ASSERT_TRUE(screen->Create(64, 48, 1, 1, 0, 1));
    ASSERT_TRUE(screen->BeginRender());
    const platform::gpu::Handle drawn = Device().GetRenderTarget();
    ASSERT_TRUE(transition_->Draw(engine_));
    ASSERT_TRUE(screen->EndRender());
    // The scenes start with alpha 0 and the final screen with alpha 255; the colour is black in
    // all three.
    for (auto [target, alpha] : {std::pair{old, 0}, std::pair{fresh, 0}, std::pair{drawn, 255}}) {
        const auto* image = Device().ImageOf(target);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->clear[0], 0);
        EXPECT_EQ(image->clear[1], 0);
        EXPECT_EQ(image->clear[2], 0);
        EXPECT_EQ(image->clear[3], alpha);
    }
    // With one shared target the checks above would still pass, so the two screens are also
    // compared with each other.
    EXPECT_NE(old, fresh);
}

TEST_F(TransitionTest, ProgressIsStoredAsGivenAndUsedWithinZeroToOne)
{
    Run(1, 64, 48, 1.5f);
    EXPECT_EQ(transition_->GetProgress(), 1.5f);
    // The stored 1.5 is read back unchanged, yet the alpha is that of progress 1. Unlimited, 1.5 *
    // 255 = 382 would not fit in a byte.
    EXPECT_EQ(transitiontest::Alpha(First()[0]), 255);
    transition_->SetProgress(-0.1f);
    ASSERT_TRUE(transition_->Draw(engine_));
    EXPECT_EQ(transition_->GetProgress(), -0.1f);
    // Likewise -0.1 draws as 0; a negative alpha put into a byte would wrap round to a nearly
    // opaque value.
    EXPECT_EQ(transitiontest::Alpha(First()[0]), 0);
}

TEST_F(TransitionTest, TheVerticesWrittenReachTheDevice)
{
    Run(1, 64, 48, 0.5f);
    std::string last;
    // The last buffer bound before the end of the log is the one the final draw used, so later
    // lines overwrite earlier ones.
    for (const std::string& line : Log()) {
        if (line.rfind("SetVertexBuffer ", 0) == 0) {
            last = line;
        }
    }
    ASSERT_FALSE(last.empty());
    // The prefix "SetVertexBuffer " is 16 characters long, and stoul reads the handle that follows
    // it.
    const auto handle = static_cast<platform::gpu::Handle>(std::stoul(last.substr(16)));
    const auto* contents = Device().Contents(handle);
    ASSERT_NE(contents, nullptr);
    // The bytes the effect prepared are compared with those held by the device, which shows that
    // the upload really happened.
    EXPECT_EQ(*contents, Effect()->First().Bytes());
}

}  // namespace

namespace {

// The numbers stand for a cross-fade, the card and the explosion, so both flat and mesh drawing
// have to survive the loss of the device objects.
TEST_F(TransitionTest, ARunningTransitionDrawsAgainAfterTheDeviceIsRestored)
{
    for (int type : {1, 25, 34}) {
        SCOPED_TRACE(type);
        Run(type, 64, 48, 0.25f);
        ASSERT_TRUE(engine_->ReleaseDeviceObjects());
        ASSERT_TRUE(engine_->RestoreDeviceObjects());
        // The scene is begun again after the restore, before anything is drawn.
        ASSERT_TRUE(engine_->BeginScene());
        transition_->SetProgress(0.75f);
        // The old screen is rendered again through the restored target, and progress moves on
        // without a new Start.
        ASSERT_TRUE(transition_->BeginOldScene());
        ASSERT_TRUE(transition_->EndOldScene());
        EXPECT_TRUE(transition_->Draw(engine_));
        ASSERT_TRUE(transition_->End());
    }
}

}  // namespace
