#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/sjis_literal.h"
#include "hand_pumped.h"
#include "platform/debug_console.h"
#include "sound/direct_music_buffer.h"
#include "sound/direct_sound.h"
#include "sound_writers.h"
#include "vm/main_system_interfaces.h"

namespace {

using namespace tamber;
using platform::audio::CAudioDevice;
using platform::audio::CMixer;
using soundtest::g_steadyClock;
using soundtest::kRampWrap;
using soundtest::Load;
using soundtest::RampWave;
using soundtest::Settle;
using soundtest::SLoaded;
using soundtest::WaitFor;

// The mixer is pumped by hand; after each pull the test waits for the
// playback thread to see it and refill, as a device's period would let it.
class StreamingBuffer : public ::testing::Test {
protected:
    std::vector<std::int16_t> Pump(std::uint32_t frames, std::uint32_t step = 2205)
    {
        std::vector<std::int16_t> out;
        while (frames > 0) {
            const std::uint32_t n = std::min(frames, step);
            std::vector<std::int16_t> piece(n * 2);
            device->Mixer().Mix(piece.data(), n);
            out.insert(out.end(), piece.begin(), piece.end());
            frames -= n;
            EXPECT_TRUE(Settle(*buffer.Get()));
        }
        return out;
    }

    bool Start(ISoundBuffer& sound)
    {
        if (!sound.Play()) {
            return false;
        }
        // The device buffer plays once the first half is filled; the second
        // follows before the thread's first round ends.
        const bool started = Settle(*buffer.Get()) && device->Mixer().PlayingCount() == 1;
        return started && sound.IsPlaying();
    }

    std::shared_ptr<CAudioDevice> device = CAudioDevice::OpenUnpulled();
    std::atomic<bool> lost{false};
    common::CInterfacePtr<CDirectMusicBuffer> buffer{new CDirectMusicBuffer(device, &lost)};
};

TEST_F(StreamingBuffer, JumpsFromTheLoopEndToTheLoopStart)
{
    auto sound = Load(RampWave(44100));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetLoopPoints(1000, 30000));
    ASSERT_TRUE(Start(*buffer.Get()));
    const auto out = Pump(30000 + 29000 + 5000);
    EXPECT_EQ(out[2 * 29999], 30000);
    EXPECT_EQ(out[2 * 30000], 1001);  // frame 1000 follows frame 29999
    EXPECT_EQ(out[2 * 59000], 1001);
    EXPECT_TRUE(buffer->IsPlaying());
    EXPECT_TRUE(buffer->Stop());
    EXPECT_FALSE(buffer->IsPlaying());
}

TEST_F(StreamingBuffer, PlayCountTwoOfAShortSoundFillsTheFirstHalfThenEnds)
{
    auto sound = Load(RampWave(8820));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetPlayCount(2));
    ASSERT_TRUE(Start(*buffer.Get()));
    const auto out = Pump(22050);
    EXPECT_EQ(out[2 * 8819], 8820);
    EXPECT_EQ(out[2 * 8820], 1);
    EXPECT_EQ(out[2 * 17639], 8820);
    EXPECT_EQ(out[2 * 17640], 0);
    EXPECT_EQ(out[2 * 22049], 0);
    Pump(10);
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));
}

// A sound played out stays at its end: played again straight away it is only
// silence and ends again; stopped first, it is heard from its start once more.
TEST_F(StreamingBuffer, AfterItsEndAStopTakesItBackToItsStart)
{
    auto sound = Load(RampWave(8820));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetPlayCount(1));
    ASSERT_TRUE(Start(*buffer.Get()));
    Pump(8820 + 2205);
    ASSERT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));

    ASSERT_TRUE(buffer->Play());
    const auto silence = Pump(2205);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));

    ASSERT_TRUE(buffer->Stop());
    ASSERT_TRUE(Start(*buffer.Get()));
    const auto again = Pump(8820 + 441);
    EXPECT_EQ(again[0], 1);
    EXPECT_EQ(again[2 * 8819], 8820);
    EXPECT_EQ(again[2 * 8820], 0);
}

// A short sound is whole in the device buffer, its play count reached, as soon
// as it starts: a seek then still plays from the new position to the end.
TEST_F(StreamingBuffer, ASeekAfterTheLastPassWasWrittenPlaysFromThere)
{
    auto sound = Load(RampWave(8820));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetPlayCount(1));
    ASSERT_TRUE(Start(*buffer.Get()));
    Pump(441);
    ASSERT_TRUE(buffer->SetPosition(100));
    // Taken at the cursor before anything more is pulled.
    ASSERT_TRUE(Settle(*buffer.Get()));
    const auto out = Pump(4410 + 441);
    EXPECT_EQ(out[0], 4411);
    EXPECT_EQ(out[2 * 4409], 8820);
    EXPECT_EQ(out[2 * 4410], 0);
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));
}

// The last pass, written into a half during playback, is heard to its end
// and the sound stops there, not when the cursor reaches the next half.
TEST_F(StreamingBuffer, APlayCountLetsTheLastHalfPlayOut)
{
    auto sound = Load(RampWave(30000));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetPlayCount(1));
    ASSERT_TRUE(Start(*buffer.Get()));
    auto out = Pump(29900, 2300);
    EXPECT_TRUE(buffer->IsPlaying());
    EXPECT_EQ(buffer->GetPosition(), 678);
    const auto rest = Pump(2205);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out[2 * 29999], 30000);
    EXPECT_EQ(out[2 * 30000], 0);
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));
}

// A seek back after a failed read has written the end into the device buffer
// replaces that end: the sound goes on past where it was.
TEST_F(StreamingBuffer, ASeekBackAfterAFailedReadPlaysOn)
{
    auto bytes = RampWave(30000);
    const std::uint32_t claimed = 44100 * 4 * 3;
    std::memcpy(bytes.data() + 40, &claimed, 4);
    auto sound = Load(bytes);
    ASSERT_TRUE(sound.data);
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(Start(*buffer.Get()));
    Pump(20000);
    ASSERT_TRUE(buffer->SetPosition(100));
    // The seek lands at the write cursor wherever it stands when the thread
    // takes it; what lies between the play and write cursors (or, at a half's
    // end, the rest of that half) still plays first, so allow past the half.
    std::int16_t heard = 0;
    for (int i = 0; i < 6000 && (heard < 4411 || heard > 5000); ++i) {
        heard = Pump(1, 1)[0];
    }
    ASSERT_GE(heard, 4411);
    ASSERT_LE(heard, 5000);
    const auto out = Pump(5000);
    EXPECT_EQ(out[2 * 4999], heard + 5000);
    EXPECT_TRUE(buffer->IsPlaying());
}

TEST_F(StreamingBuffer, BadLoopPointsEndPlaybackAtOnce)
{
    auto sound = Load(RampWave(4410));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetLoopPoints(100, 50));
    std::string said;
    std::mutex lock;
    platform::SetDebuggerTextSink([&](std::string_view text) {
        std::lock_guard guard(lock);
        said += text;
    });
    ASSERT_TRUE(buffer->Play());
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));
    platform::SetDebuggerTextSink({});
    std::lock_guard guard(lock);
    EXPECT_NE(said.find("ループ位置エラー 400 ～ 200"_sj), std::string::npos) << said;
}

// Loop points (0, 0), which a sound without loop cells gets, mean the whole data.
TEST_F(StreamingBuffer, ZeroLoopPointsMeanTheWholeData)
{
    auto sound = Load(RampWave(4410));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetLoopPoints(0, 0));
    ASSERT_TRUE(Start(*buffer.Get()));
    const auto out = Pump(4410 * 2);
    EXPECT_EQ(out[2 * 4409], 4410);
    EXPECT_EQ(out[2 * 4410], 1);
}

// A read that fails (here the data chunk claims more than the bytes hold) ends
// the sound with silence instead of repeating the last second for ever.
TEST_F(StreamingBuffer, AFailedReadEndsTheSound)
{
    auto bytes = RampWave(30000);
    const std::uint32_t claimed = 44100 * 4 * 3;
    std::memcpy(bytes.data() + 40, &claimed, 4);
    auto sound = Load(bytes);
    ASSERT_TRUE(sound.data);
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(Start(*buffer.Get()));
    const auto out = Pump(44100 * 2);
    EXPECT_EQ(out[2 * 22049], 22050);
    for (std::size_t i = 2 * 30000; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));
}

TEST_F(StreamingBuffer, PauseHoldsTheCursorAndResumeGoesOn)
{
    auto sound = Load(RampWave(44100));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(Start(*buffer.Get()));
    Pump(1000);
    ASSERT_TRUE(buffer->Pause());
    EXPECT_FALSE(buffer->Pause());
    EXPECT_TRUE(buffer->IsPaused());
    EXPECT_FALSE(buffer->IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return Pump(1, 1)[0] == 0; }));
    ASSERT_TRUE(buffer->Resume());
    EXPECT_FALSE(buffer->Resume());
    ASSERT_TRUE(WaitFor([&] { return Pump(1, 1)[0] != 0; }));
    const auto out = Pump(1, 1);
    EXPECT_GT(out[0], 1000);
    EXPECT_LT(out[0], 1100);
}

TEST_F(StreamingBuffer, SeekingWhilePlayingMovesTheData)
{
    auto sound = Load(RampWave(44100));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    EXPECT_FALSE(buffer->SetPosition(1000));  // the loop end is the data's end
    ASSERT_TRUE(Start(*buffer.Get()));
    Pump(441);
    ASSERT_TRUE(buffer->SetPosition(500));
    // The seek lands at the cursor wherever it stands when the thread takes it;
    // nothing is pulled until it has.
    ASSERT_TRUE(Settle(*buffer.Get()));
    std::int16_t heard = 0;
    for (int i = 0; i < 2000 && heard < 20000; ++i) {
        heard = Pump(1, 1)[0];
    }
    EXPECT_EQ(heard, 22050 + 1);
    EXPECT_GE(buffer->GetPosition(), 500);
}

TEST(SoundBufferVolume, HundredthsOfADecibel)
{
    struct SCase {
        float volume;
        std::int32_t expected;
    };
    for (const SCase& c : {SCase{0.5f, -602}, SCase{1.5f, 0}, SCase{-1.0f, -10000}, SCase{0.1f, -2000},
                           SCase{0.01f, -4000}, SCase{0.000001f, -12000}}) {
        EXPECT_EQ(VolumeToHundredthsDb(c.volume), c.expected) << c.volume;
    }
    auto device = CAudioDevice::OpenUnpulled();
    std::atomic<bool> lost{false};
    auto sound = Load(RampWave(441));
    common::CInterfacePtr<ISoundBuffer> streaming(new CDirectMusicBuffer(device, &lost));
    common::CInterfacePtr<ISoundBuffer> whole(new CDirectSoundBuffer(device, &g_steadyClock, &lost));
    ASSERT_TRUE(streaming->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(whole->Create(sound.data.Get(), sound.format.Get()));
    EXPECT_FALSE(streaming->SetVolume(0.000001f));
    EXPECT_TRUE(whole->SetVolume(0.000001f));
    EXPECT_TRUE(streaming->SetVolume(0.5f));
    EXPECT_FLOAT_EQ(streaming->GetVolume(), 0.5f);
}

TEST(SoundBufferFormats, OnlyPcmOfTheAcceptedShapes)
{
    auto device = CAudioDevice::OpenUnpulled();
    std::atomic<bool> lost{false};
    const std::vector<std::uint8_t> pcm(4800, 0);
    for (const auto& bytes : {soundtest::WaveFile(2, 48000, 16, pcm), soundtest::WaveFile(2, 44100, 24, pcm),
                              soundtest::WaveFile(6, 44100, 16, pcm)}) {
        auto sound = Load(bytes);
        ASSERT_TRUE(sound.data);
        for (bool streaming : {true, false}) {
            common::CInterfacePtr<ISoundBuffer> buffer(
                streaming ? static_cast<ISoundBuffer*>(new CDirectMusicBuffer(device, &lost))
                          : new CDirectSoundBuffer(device, &g_steadyClock, &lost));
            EXPECT_FALSE(buffer->Create(sound.data.Get(), sound.format.Get()));
        }
    }
    EXPECT_EQ(device->Mixer().BufferCount(), 0u);
}

// The whole-sound buffer's thread keeps time on the clock it is given; here
// that clock runs on the frames pulled, so however late the thread looks, the
// sound has neither ended early nor been cut.
TEST(WholeSoundBuffer, PlaysItsCountFromTheStart)
{
    auto device = CAudioDevice::OpenUnpulled();
    soundtest::CPulledClock clock(device->Mixer());
    std::atomic<bool> lost{false};
    common::CInterfacePtr<ISoundBuffer> buffer(new CDirectSoundBuffer(device, &clock, &lost));
    auto sound = Load(RampWave(441));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    EXPECT_EQ(buffer->GetLength(), 10);
    EXPECT_FALSE(buffer->Pause());
    ASSERT_TRUE(buffer->SetPlayCount(3));
    ASSERT_TRUE(buffer->Play());
    std::vector<std::int16_t> heard;
    // Pulls while the sound plays: between its passes the thread restarts it,
    // and a pull that finds it not yet restarted hears only silence.
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::int16_t> piece(200 * 2);
        device->Mixer().Mix(piece.data(), 200);
        for (std::size_t k = 0; k < piece.size(); k += 2) {
            if (piece[k] != 0) {
                heard.push_back(piece[k]);
            }
        }
        return !buffer->IsPlaying();
    }));
    ASSERT_EQ(heard.size(), 441u * 3);
    EXPECT_EQ(heard[0], 1);
    EXPECT_EQ(heard[441], 1);
    EXPECT_EQ(heard[882], 1);
    EXPECT_EQ(heard.back(), 441);
}

TEST(WholeSoundBuffer, APositionSetWhileStoppedIsWherePlayStarts)
{
    auto device = CAudioDevice::OpenUnpulled();
    soundtest::CPulledClock clock(device->Mixer());
    std::atomic<bool> lost{false};
    common::CInterfacePtr<ISoundBuffer> buffer(new CDirectSoundBuffer(device, &clock, &lost));
    auto sound = Load(RampWave(4410));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    ASSERT_TRUE(buffer->SetPosition(5));
    ASSERT_TRUE(buffer->Play());
    std::int16_t first = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::int16_t frame[2];
        device->Mixer().Mix(frame, 1);
        first = frame[0];
        return first != 0;
    }));
    EXPECT_EQ(first, 220 + 1);
}

// Releasing a sound that plays without end must not wait for its thread for good.
TEST(WholeSoundBuffer, ReleasingALoopingSoundStopsIt)
{
    auto device = CAudioDevice::OpenSilent();
    std::atomic<bool> lost{false};
    auto* buffer = new CDirectSoundBuffer(device, &g_steadyClock, &lost);
    auto sound = Load(RampWave(441));
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    buffer->SetPlayCount(0);
    ASSERT_TRUE(buffer->Play());
    ASSERT_TRUE(WaitFor([&] { return buffer->GetPosition() > 30; }));
    auto released = std::async(std::launch::async, [buffer] { buffer->Release(); });
    EXPECT_EQ(released.wait_for(std::chrono::seconds(3)), std::future_status::ready);
}

// Without a sound device the silent device keeps the clock: a streaming sound
// ends, and not before its length has passed, so a movie keyed to it goes on.
// How soon after its length it ends is the hand-pumped case of StreamEnd: here
// a loaded machine may look late.
TEST(SilentDevice, AStreamingSoundEndsOnTime)
{
    auto device = CAudioDevice::OpenSilent();
    std::atomic<bool> lost{false};
    common::CInterfacePtr<ISoundBuffer> buffer(new CDirectMusicBuffer(device, &lost));
    auto sound = Load(RampWave(13230));  // 0.3 s
    ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
    buffer->SetPlayCount(1);
    const std::uint32_t start = thread::GetMilliseconds();
    ASSERT_TRUE(buffer->Play());
    EXPECT_TRUE(WaitFor([&] { return !buffer->IsPlaying(); }));
    const std::uint32_t took = thread::GetMilliseconds() - start;
    EXPECT_GE(took, 290u);
}

// A streamed sound stops once its last sample has been played out, whatever
// part of the one-second buffer that falls in, and its position climbs to the
// length on the way. Pumped by hand, with the playback thread looking after
// every pull, that is exact: the pull that reaches the length stops it. On
// SDL's dummy driver and on the silent device the device pulls on its own and
// the thread looks when the machine lets it, so there the sound must stop, and
// not before its length was pulled.
TEST(StreamEnd, AStreamedSoundStopsAtItsLength)
{
    // Ends early in the second half, late in the second half, and early in the
    // first half of the second pass through the buffer; each a whole number of
    // 10 ms pulls.
    constexpr std::uint32_t kPull = 441;
    for (const int frames : {24255, 42336, 52920}) {
        SCOPED_TRACE("hand-pumped " + std::to_string(frames));
        auto device = CAudioDevice::OpenUnpulled();
        std::atomic<bool> lost{false};
        common::CInterfacePtr<CDirectMusicBuffer> buffer(new CDirectMusicBuffer(device, &lost));
        auto sound = Load(RampWave(frames));
        ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
        buffer->SetPlayCount(1);
        ASSERT_TRUE(buffer->Play());
        ASSERT_TRUE(Settle(*buffer.Get()));
        std::uint32_t pulled = 0;
        std::int32_t lastPosition = 0;
        std::vector<std::int16_t> piece(kPull * 2);
        while (buffer->IsPlaying() && pulled < 2 * 44100) {
            lastPosition = buffer->GetPosition();
            device->Mixer().Mix(piece.data(), kPull);
            pulled += kPull;
            ASSERT_TRUE(Settle(*buffer.Get()));
        }
        EXPECT_FALSE(buffer->IsPlaying());
        EXPECT_EQ(pulled, static_cast<std::uint32_t>(frames));
        EXPECT_EQ(lastPosition, static_cast<std::int32_t>((frames - kPull) * 1000 / 44100));
    }
    for (const bool silent : {false, true}) {
        for (const int frames : {24255, 42336, 52920}) {
            SCOPED_TRACE(std::string(silent ? "silent " : "dummy ") + std::to_string(frames));
            auto device = silent ? CAudioDevice::OpenSilent() : CAudioDevice::Open();
            ASSERT_EQ(device->DriverName(), silent ? "silent" : "dummy");
            std::atomic<bool> lost{false};
            common::CInterfacePtr<ISoundBuffer> buffer(new CDirectMusicBuffer(device, &lost));
            auto sound = Load(RampWave(frames));
            ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
            buffer->SetPlayCount(1);
            const auto length = static_cast<std::int32_t>(static_cast<std::int64_t>(frames) * 1000 / 44100);
            // Measured in what the device has pulled, not on the wall clock.
            CMixer& mixer = device->Mixer();
            const std::uint64_t startFrames = mixer.FramesMixed();
            ASSERT_TRUE(buffer->Play());
            std::int32_t highest = 0;
            EXPECT_TRUE(WaitFor([&] {
                highest = std::max(highest, buffer->GetPosition());
                return !buffer->IsPlaying();
            }));
            const std::uint64_t stoppedBy = mixer.FramesMixed() - startFrames;
            EXPECT_GE(stoppedBy, static_cast<std::uint64_t>(frames));
            EXPECT_LE(highest, length);
        }
    }
}

}  // namespace
