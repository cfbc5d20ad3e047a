// Seeks of a streamed sound, as the movie player makes them: right after Play
// and while playing. What is heard after a seek comes from the new position
// only, and the position follows it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "hand_pumped.h"
#include "sound/direct_music_buffer.h"
#include "sound/direct_sound.h"
#include "sound_writers.h"
#include "vm/main_system_interfaces.h"

namespace {

using namespace tamber;
using platform::audio::CAudioDevice;
using soundtest::kRampWrap;
using soundtest::Load;
using soundtest::RampWave;
using soundtest::SLoaded;

std::int16_t Next(std::int16_t value)
{
    return static_cast<std::int16_t>(value % kRampWrap + 1);
}

// Mixes by hand, a few milliseconds at a time, letting the playback thread see
// each pull and refill as a device's period would.
std::vector<std::int16_t> Pump(CAudioDevice& device, CDirectMusicBuffer& buffer, std::uint32_t frames,
                               std::uint32_t step = 441)
{
    std::vector<std::int16_t> out;
    while (frames > 0) {
        const std::uint32_t n = std::min(frames, step);
        std::vector<std::int16_t> piece(n * 2);
        device.Mixer().Mix(piece.data(), n);
        for (std::uint32_t i = 0; i < n; ++i) {
            out.push_back(piece[2 * i]);
        }
        frames -= n;
        EXPECT_TRUE(soundtest::Settle(buffer));
    }
    return out;
}

// The first frame heard from the target on, and whether every frame after it
// follows the ramp without a jump back to older data.
struct SHeard {
    std::size_t first = 0;
    bool found = false;
    bool continuous = true;
    std::int16_t jumpFrom = 0;
    std::int16_t jumpTo = 0;
};

SHeard Follow(const std::vector<std::int16_t>& out, std::int16_t target)
{
    SHeard heard;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!heard.found) {
            if (out[i] >= target && out[i] < target + 2000) {
                heard.found = true;
                heard.first = i;
            }
            continue;
        }
        if (out[i] != Next(out[i - 1])) {
            heard.continuous = false;
            heard.jumpFrom = out[i - 1];
            heard.jumpTo = out[i];
            break;
        }
    }
    return heard;
}

// A seek at once after Play, before the playback thread has filled the device
// buffer, and seeks at several moments of a steady play, each landing in
// either half: after it, the rest of the one-second device buffer plays data
// from the target on and nothing from the old position.
TEST(StreamSeek, NothingFromTheOldPositionPlaysAfterASeek)
{
    struct SCase {
        const char* name;
        std::uint32_t framesBefore;  // mixed between Play and the seek; 0: at once
        std::int32_t targetMs;
    };
    for (const SCase& c : {SCase{"right after Play", 0, 500}, SCase{"first half", 4410, 400},
                           SCase{"second half", 26460, 300}, SCase{"backwards", 35280, 100}}) {
        SCOPED_TRACE(c.name);
        auto device = CAudioDevice::OpenUnpulled();
        std::atomic<bool> lost{false};
        common::CInterfacePtr<CDirectMusicBuffer> buffer(new CDirectMusicBuffer(device, &lost));
        auto sound = Load(RampWave(3 * 44100));
        ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
        ASSERT_TRUE(buffer->Play());
        if (c.framesBefore > 0) {
            ASSERT_TRUE(soundtest::Settle(*buffer.Get()));
            Pump(*device, *buffer.Get(), c.framesBefore);
        }
        ASSERT_TRUE(buffer->SetPosition(c.targetMs));
        const auto targetFrame = static_cast<std::int16_t>(c.targetMs * 441 / 10 % kRampWrap + 1);
        ASSERT_TRUE(soundtest::Settle(*buffer.Get()));
        ASSERT_EQ(device->Mixer().PlayingCount(), 1u);
        // Half a second past the seek and then a whole second more, long
        // enough for both halves of the device buffer to pass.
        const auto out = Pump(*device, *buffer.Get(), 66150);
        const SHeard heard = Follow(out, targetFrame);
        ASSERT_TRUE(heard.found);
        EXPECT_LT(heard.first, 4410U) << "the target came after " << heard.first << " frames";
        EXPECT_TRUE(heard.continuous) << "jumped from " << heard.jumpFrom << " to " << heard.jumpTo;
        const std::int32_t position = buffer->GetPosition();
        EXPECT_GE(position, c.targetMs + 1400);
        EXPECT_LE(position, c.targetMs + 1600);
        buffer->Stop();
    }
}

// The movie player's order on a real device: Play, then the start position.
// The sound runs from there and ends at its length, not a whole start
// position later: nothing before the start position is ever reported, and the
// sound ends. The device pulls on its own, so when the thread sees the end
// depends on the machine; the hand-pumped cases above and StreamEnd judge that.
TEST(StreamSeek, AStartPositionSetRightAfterPlayHoldsOnTheDevice)
{
    auto device = CAudioDevice::Open();
    ASSERT_EQ(device->DriverName(), "dummy");
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        std::atomic<bool> lost{false};
        common::CInterfacePtr<ISoundBuffer> buffer(new CDirectMusicBuffer(device, &lost));
        auto sound = Load(RampWave(2 * 44100));
        ASSERT_TRUE(buffer->Create(sound.data.Get(), sound.format.Get()));
        buffer->SetPlayCount(1);
        const std::uint64_t startFrames = device->Mixer().FramesMixed();
        ASSERT_TRUE(buffer->Play());
        ASSERT_TRUE(buffer->SetPosition(1700));
        std::int32_t lowest = 1 << 30;
        EXPECT_TRUE(soundtest::WaitFor([&] {
            const std::int32_t position = buffer->GetPosition();
            if (!buffer->IsPlaying()) {
                return true;
            }
            lowest = std::min(lowest, position);
            return false;
        }));
        // The rest of the sound from the start position has been pulled.
        EXPECT_GE(device->Mixer().FramesMixed() - startFrames, 300u * 441 / 10);
        EXPECT_GE(lowest, 1650);
    }
}

}  // namespace
