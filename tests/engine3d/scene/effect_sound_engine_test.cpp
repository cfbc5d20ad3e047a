// A particle effect's sound on the real sound engine: the view plays it through
// the scene's engine adapter on multi-channel set 4, which it sets to a 200 ms
// minimum interval with overlap, and starts it again when the frame goes back;
// the engine drops a restart within the interval. The engine runs on a
// hand-pumped device with a clock the test moves, so no verdict waits on real
// time (the waits end on the playback thread's condition).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect_view.h"
#include "engine3d/scene/effect_draw_objects.h"
#include "graphics/engine_fixture.h"
#include "hand_pumped.h"
#include "platform/audio/audio_device.h"
#include "sound/channel_manager.h"
#include "sound/sound_channel.h"
#include "sound_engine_fixture.h"
#include "sound_writers.h"

namespace {

using effecttest::CEffectText;
using namespace sjis::literals;

// No pictures and no models: the effect here is heard, not seen.
class CNoResources final : public lumboengine::IParticleResources {
public:
    lumboengine::GameTexturePtr FindPicture(const std::string&) override { return nullptr; }
    std::unique_ptr<lumboengine::IParticleModel> MakeModel(const std::string&, const std::string&) override
    {
        return nullptr;
    }
    void ReportError(const std::string&) override {}
};

class EffectSoundEngine : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(game_.StartEngine(platform::audio::CAudioDevice::OpenUnpulled()));
        // One second of a 440 Hz tone, as the effect's definition brings its sound.
        const std::vector<uint8_t> wave =
            soundtest::WaveFile(1, 44100, 16, soundtest::Bytes(soundtest::Sine(440.0, 44100, 1, 44100, 0.5)));
        common::CInterfacePtr<IMemory> sound(new common::CIMemory());
        sound->Resize(static_cast<int>(wave.size()));
        std::copy(wave.begin(), wave.end(), sound->GetData());
        CEffectText text("fx");
        text.Int(CEffectText::Emitter("0") + "個数"_sj, 2);
        effect_ = std::make_unique<lumboengine::CParticleEffect>("fx");
        ASSERT_TRUE(effect_->Read(text.Load()));
        effect_->SetSound(sound);
        CNoResources resources;
        ASSERT_TRUE(view_.Build(*effect_, resources));
        ASSERT_TRUE(view_.IsReady(engine_, nullptr));
        view_.SetReady(true);
        view_.SetSoundEngine(&lumboengine::EngineEffectSound());
        instance_.soundSwitch = true;
    }
    void TearDown() override
    {
        view_.Reset();
        EngineTest::TearDown();
    }

    bool Frame(float frame)
    {
        instance_.frame = frame;
        return view_.Update(instance_, effect_.get()) &&
               view_.BuildDraw(instance_, effect_.get(), camera_, engine_);
    }
    std::vector<tamber::CSoundChannel*> SetChannels()
    {
        std::vector<tamber::CSoundChannel*> channels;
        if (tamber::CMultiChannelSet* set =
                game_.Channels()->SetRegistry().Find(lumboengine::kEffectSoundSet)) {
            set->ForEach([&](tamber::CSoundChannel& channel) { channels.push_back(&channel); });
        }
        return channels;
    }

    soundtest::CSoundGame game_;
    std::unique_ptr<lumboengine::CParticleEffect> effect_;
    lumboengine::CParticleEffectView view_;
    lumboengine::SParticleInstance instance_;
    lumboengine::SParticleCamera camera_;
};

TEST_F(EffectSoundEngine, TheSoundPlaysOnSetFourAndStartsAgainWhenTheFrameGoesBack)
{
    ASSERT_TRUE(Frame(0.0f));
    tamber::CMultiChannelSet* set = game_.Channels()->SetRegistry().Find(lumboengine::kEffectSoundSet);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->minimumInterval, 200);
    EXPECT_TRUE(set->allowOverlap);
    ASSERT_EQ(SetChannels().size(), 1u);
    tamber::CSoundChannel* first = SetChannels().front();
    EXPECT_TRUE(first->Buffer()->IsPlaying());
    EXPECT_TRUE(game_.Channels()->SetRegistry().IsPlaying(lumboengine::kEffectSoundSet));

    // The engine's clock moves the first sound past the minimum interval: the clock steps until the
    // playback thread has taken its start time, then on by 250 ms.
    ASSERT_TRUE(soundtest::WaitFor([&] {
        game_.clock.now += 1;
        return first->Buffer()->GetPosition() > 0;
    }));
    game_.clock.now += 250;
    ASSERT_TRUE(soundtest::WaitFor([&] { return first->Buffer()->GetPosition() >= 200; }));
    // Forward frames leave the playing sound alone.
    ASSERT_TRUE(Frame(12.0f));
    EXPECT_EQ(SetChannels().size(), 1u);

    // Back to frame 3: a second channel beside the first (the engine is asked for 100 ms on).
    ASSERT_TRUE(Frame(3.0f));
    const std::vector<tamber::CSoundChannel*> channels = SetChannels();
    ASSERT_EQ(channels.size(), 2u);
    tamber::CSoundChannel* second = channels[0] == first ? channels[1] : channels[0];
    EXPECT_TRUE(first->Buffer()->IsPlaying()) << "overlap keeps the first";
    EXPECT_TRUE(second->Buffer()->IsPlaying());
    // While the newest sound is within the minimum interval, a further restart is dropped by the engine.
    ASSERT_TRUE(Frame(1.0f));
    EXPECT_EQ(SetChannels().size(), 2u);
    ASSERT_TRUE(soundtest::WaitFor([&] {
        game_.clock.now += 1;
        return second->Buffer()->GetPosition() > 0;
    }));
    game_.clock.now += 250;
    ASSERT_TRUE(soundtest::WaitFor([&] { return second->Buffer()->GetPosition() >= 200; }))
        << second->Buffer()->GetPosition();
    ASSERT_TRUE(Frame(0.0f));
    EXPECT_EQ(SetChannels().size(), 3u);
}

}  // namespace
