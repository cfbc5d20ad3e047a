// The player on the real sound engine, its device pumped by hand so that the
// movie's clock (its sound's position) moves only as the test pulls sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "data/ex_reader_list.h"
#include "data/qpa_factory.h"
#include "movie/qmov_player.h"
#include "platform/audio/audio_device.h"
#include "player_fixture.h"
#include "qmovenc/sample_movie.h"
#include "qmovplay/movie_session.h"
#include "sound/channel_manager.h"
#include "sound/direct_music_buffer.h"
#include "sound/direct_sound.h"
#include "sound/sound_channel.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine.h"
#include "sound_writers.h"
#include "vmlib/savedata/save_data.h"

namespace movietest {
namespace {

constexpr int kMovieChannel = 5;
constexpr std::uint32_t kDevicePeriod = 441;  // 10 ms of the device
constexpr int32_t kPictureInterval = 40;

class PlayerOnTheSoundEngine : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        std::string save = folder.string() + "/";
        std::replace(save.begin(), save.end(), '/', '\\');
        savedata::g_SaveFolderPath = save;
        qpafactory::CreateFactory();
        tamber::CreateSoundEngine();
        tamber::SSoundEngineHost host;
        host.clock = &timer;
        host.readerList = exfile::CreateReaderList();
        host.factory = tamber::SoundBufferFactoryPtr(new tamber::CDirectSound(device, &timer));
        host.callbacks = &callbacks;
        host.haveProgramBaseName = true;
        host.programBaseName = "movie";
        ASSERT_TRUE(tamber::GetSoundEngine()->Init(std::move(host)));
    }

    void TearDown() override
    {
        callbacks.Clear();
        tamber::ReleaseSoundEngine();
        qpafactory::ReleaseFactory();
        savedata::g_SaveFolderPath.clear();
        PlayerTest::TearDown();
    }

    tamber::CDirectMusicBuffer* Stream()
    {
        tamber::CSoundChannel* channel =
            tamber::GetSoundEngine()->Channels()->ChannelRegistry().Find(kMovieChannel);
        return channel != nullptr ? dynamic_cast<tamber::CDirectMusicBuffer*>(channel->Buffer()) : nullptr;
    }

    // Pulls 10 ms from the device, as its period would, and waits until the
    // streaming thread has finished two rounds since (or has ended): it has
    // then seen the new play cursor and refilled what was due.
    std::vector<std::int16_t> Pull(tamber::CDirectMusicBuffer& stream)
    {
        std::vector<std::int16_t> piece(kDevicePeriod * 2);
        const std::uint64_t seen = stream.Rounds();
        device->Mixer().Mix(piece.data(), kDevicePeriod);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (stream.Rounds() < seen + 2 && stream.IsPlaying() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return piece;
    }

    std::shared_ptr<platform::audio::CAudioDevice> device = platform::audio::CAudioDevice::OpenUnpulled();
    qmovplay::CCallbackList callbacks;
};

// What one play of the movie showed and let be heard.
struct SPass {
    int32_t timeAtStart = -1;
    std::vector<int> numbers;       // the pictures drawn, each once, in order
    int loudestOfTheFirst20Ms = 0;  // the click peaks at 12000 before volumes
    bool ended = false;
};

// A movie played to its end and then played again without being closed (a
// part shown a second time) shows its pictures from the first again, and its
// sound is heard again from its start: the click that opens the track reaches
// the device, and the clock runs from 0 to the end once more.
TEST_F(PlayerOnTheSoundEngine, PlayedAgainAfterItsEndItIsSeenAndHeardFromTheStart)
{
    SMovieSpec spec;
    spec.frames = 25;
    spec.sound = qmovenc::MakeClickWave(1000);  // a 2 kHz click in the first 10 ms
    const std::string path = WriteMovie("again.qmov", spec);
    const auto target = Surface(static_cast<int>(spec.width), static_cast<int>(spec.height));
    qmov::CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, kMovieChannel, -1));
    ASSERT_TRUE(player.HasSound());

    const auto playThrough = [&] {
        SPass pass;
        EXPECT_TRUE(player.Play(0));
        tamber::CDirectMusicBuffer* stream = Stream();
        if (stream == nullptr) {
            ADD_FAILURE() << "no streaming channel";
            return pass;
        }
        pass.timeAtStart = player.GetTime();
        // Three seconds of pulls at most for a one-second movie.
        for (int pull = 0; pull < 300 && !player.IsEnd(); ++pull) {
            const int32_t due = std::min(player.GetTime() / kPictureInterval * kPictureInterval, 960);
            if (!DrawUntil(player, target.Get(), [due](int32_t shown) { return shown == due; })) {
                ADD_FAILURE() << "the picture at " << due << " ms was never drawn";
                return pass;
            }
            const int number = Number(target.Get(), spec.width, spec.height);
            if (pass.numbers.empty() || pass.numbers.back() != number) {
                pass.numbers.push_back(number);
            }
            const std::vector<std::int16_t> piece = Pull(*stream);
            if (pull < 2) {
                for (const std::int16_t sample : piece) {
                    pass.loudestOfTheFirst20Ms = std::max(pass.loudestOfTheFirst20Ms, std::abs(int{sample}));
                }
            }
        }
        pass.ended = player.IsEnd();
        return pass;
    };

    std::vector<int> every(spec.frames);
    for (int i = 0; i < static_cast<int>(spec.frames); ++i) {
        every[static_cast<size_t>(i)] = i;
    }
    for (const char* which : {"first play", "played again"}) {
        SCOPED_TRACE(which);
        const SPass pass = playThrough();
        EXPECT_EQ(pass.timeAtStart, 0);
        EXPECT_EQ(pass.numbers, every);
        EXPECT_GT(pass.loudestOfTheFirst20Ms, 3000);
        EXPECT_TRUE(pass.ended);
        EXPECT_EQ(player.GetTime(), 1000);
    }
}

// A movie whose sound track is 8-bit PCM ends in silence. The track ends inside
// a pull, whose rest is what the stream pads with: that must rest at 0x80, the
// middle of unsigned 8-bit samples, not drop to their lowest level (0x00) and
// jump back when the sound stops.
TEST_F(PlayerOnTheSoundEngine, AnEightBitTrackEndsInSilence)
{
    constexpr std::uint32_t kRate = 22050;
    SMovieSpec spec;
    spec.frames = 25;
    // 0.9 s of a 500 Hz tone, then 87 ms at rest: 43,526 output frames, no
    // whole number of pulls.
    std::vector<std::uint8_t> pcm =
        soundtest::UnsignedBytes(soundtest::Sine(500, kRate, 1, kRate * 9 / 10, 20000));
    pcm.insert(pcm.end(), kRate * 87 / 1000, 0x80);
    spec.sound = soundtest::WaveFile(1, kRate, 8, pcm);
    const std::string path = WriteMovie("byte-track.qmov", spec);
    qmov::CQmovPlayer player;
    ASSERT_TRUE(player.Open(path, kMovieChannel, -1));
    ASSERT_TRUE(player.Play(0));
    tamber::CDirectMusicBuffer* stream = Stream();
    ASSERT_NE(stream, nullptr);
    std::vector<std::int16_t> heard;
    for (int pull = 0; pull < 300 && !player.IsEnd(); ++pull) {
        const std::vector<std::int16_t> piece = Pull(*stream);
        heard.insert(heard.end(), piece.begin(), piece.end());
    }
    ASSERT_TRUE(player.IsEnd());
    // The track is heard from its first pull; from 10 ms after the tone's 0.9 s
    // to the pull that ended the sound, all is silence.
    const std::size_t start = soundtest::FirstSound(heard);
    const std::size_t quiet = start + 2 * (44100 * 91 / 100);
    ASSERT_LT(quiet, heard.size());
    EXPECT_GT(*std::max_element(heard.begin() + start, heard.begin() + quiet), 2000);
    const auto sound = std::find_if(heard.begin() + static_cast<std::ptrdiff_t>(quiet), heard.end(),
                                    [](std::int16_t sample) { return sample != 0; });
    EXPECT_TRUE(sound == heard.end())
        << "heard at " << (sound - heard.begin() - static_cast<std::ptrdiff_t>(start)) / 2 * 1000 / 44100
        << " ms of the track";
}

}  // namespace
}  // namespace movietest
