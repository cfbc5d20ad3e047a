#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"

namespace {

using platform::audio::CMixer;
using platform::audio::CSecondaryBuffer;
using platform::audio::SPcmFormat;
using platform::audio::SRegion;

constexpr SPcmFormat kStereo16{2, 44100, 16};

std::unique_ptr<CSecondaryBuffer> Filled(CMixer& mixer, const SPcmFormat& format,
                                         const std::vector<std::uint8_t>& bytes)
{
    auto buffer = mixer.CreateBuffer(format, static_cast<std::uint32_t>(bytes.size()));
    SRegion a;
    SRegion b;
    EXPECT_TRUE(buffer->Lock(0, buffer->Size(), false, a, b));
    std::memcpy(a.data, bytes.data(), a.bytes);
    EXPECT_TRUE(buffer->Unlock());
    return buffer;
}

std::vector<std::uint8_t> Stereo16(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::int16_t> Pump(CMixer& mixer, std::uint32_t frames)
{
    std::vector<std::int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

TEST(AudioMixer, CursorAdvancesByFramesAndWrapsWhenLooping)
{
    auto mixer = CMixer::Create();
    auto buffer = Filled(*mixer, kStereo16, Stereo16(std::vector<std::int16_t>(200, 0)));
    ASSERT_TRUE(buffer->Play(true));
    Pump(*mixer, 30);
    std::uint32_t play = 0;
    std::uint32_t write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 120u);
    EXPECT_EQ(write, play);
    Pump(*mixer, 90);
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 80u);  // 120 frames over a 100-frame ring
    EXPECT_EQ(buffer->GetStatus(), platform::audio::kStatusPlaying | platform::audio::kStatusLooping);
}

TEST(AudioMixer, LockAcrossTheEndGivesTwoRegions)
{
    auto mixer = CMixer::Create();
    auto buffer = mixer->CreateBuffer(kStereo16, 400);
    SRegion a;
    SRegion b;
    ASSERT_TRUE(buffer->Lock(300, 200, false, a, b));
    EXPECT_EQ(a.bytes, 100u);
    EXPECT_EQ(b.bytes, 100u);
    EXPECT_EQ(b.data + 300, a.data);
    EXPECT_FALSE(buffer->Lock(400, 4, false, a, b));
    EXPECT_FALSE(buffer->Lock(0, 401, false, a, b));
    EXPECT_FALSE(buffer->Lock(0, 0, false, a, b));
    ASSERT_TRUE(buffer->SetCurrentPosition(396));
    ASSERT_TRUE(buffer->Lock(0, 8, true, a, b));
    EXPECT_EQ(a.bytes, 4u);
    EXPECT_EQ(b.bytes, 4u);
}

TEST(AudioMixer, PlayOnceStopsAndNotifiesExactlyAtTheEnd)
{
    auto mixer = CMixer::Create();
    std::vector<std::int16_t> samples(20, 1000);
    auto buffer = Filled(*mixer, kStereo16, Stereo16(samples));
    int stops = 0;
    buffer->SetStopNotification([&] { ++stops; });
    ASSERT_TRUE(buffer->Play(false));
    Pump(*mixer, 9);
    EXPECT_EQ(stops, 0);
    const auto out = Pump(*mixer, 3);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(out[0], 1000);  // frame 9, the last one
    EXPECT_EQ(out[2], 0);     // nothing after the end
    EXPECT_EQ(buffer->GetStatus(), 0u);
    std::uint32_t play = 1;
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    // Stopping a stopped buffer says nothing; stopping a playing one does.
    buffer->Stop();
    EXPECT_EQ(stops, 1);
    buffer->Play(true);
    buffer->Stop();
    EXPECT_EQ(stops, 2);
}

TEST(AudioMixer, VolumeInHundredthsOfADecibel)
{
    auto mixer = CMixer::Create();
    auto buffer = Filled(*mixer, kStereo16, Stereo16({16000, -16000}));
    ASSERT_TRUE(buffer->SetVolume(-602));
    buffer->Play(true);
    auto out = Pump(*mixer, 1);
    EXPECT_NEAR(out[0], 8000, 8);
    EXPECT_NEAR(out[1], -8000, 8);
    ASSERT_TRUE(buffer->SetVolume(-10000));
    out = Pump(*mixer, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(buffer->SetVolume(-12000));
    EXPECT_FALSE(buffer->SetVolume(1));
    EXPECT_EQ(buffer->GetVolume(), -10000);
}

TEST(AudioMixer, VoicesAreSummedAndClipped)
{
    auto mixer = CMixer::Create();
    auto one = Filled(*mixer, kStereo16, Stereo16({20000, -20000, 100, 200}));
    auto two = Filled(*mixer, kStereo16, Stereo16({20000, -20000, 300, 400}));
    one->Play(true);
    two->Play(true);
    const auto out = Pump(*mixer, 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 400);
    EXPECT_EQ(out[3], 600);
}

struct SConversionCase {
    const char* name;
    SPcmFormat format;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> expected;  // four output frames
};

TEST(AudioMixer, FormatsAreConvertedToStereo44100)
{
    const std::vector<SConversionCase> cases = {
        {"8-bit mono", {1, 44100, 8}, {128, 255, 0, 192}, {0, 0, 32512, 32512, -32768, -32768, 16384, 16384}},
        {"8-bit stereo",
         {2, 44100, 8},
         {0, 255, 128, 128, 64, 192, 128, 0},
         {-32768, 32512, 0, 0, -16384, 16384, 0, -32768}},
        {"16-bit mono",
         {1, 44100, 16},
         Stereo16({1000, -2000, 3000, -4000}),
         {1000, 1000, -2000, -2000, 3000, 3000, -4000, -4000}},
        {"16-bit stereo at 22050", {2, 22050, 16}, Stereo16({1, 2, 3, 4}), {1, 2, 1, 2, 3, 4, 3, 4}},
        {"8-bit mono at 22050",
         {1, 22050, 8},
         {255, 0},
         {32512, 32512, 32512, 32512, -32768, -32768, -32768, -32768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mixer = CMixer::Create();
        auto buffer = Filled(*mixer, c.format, c.bytes);
        ASSERT_NE(buffer, nullptr);
        buffer->Play(true);
        EXPECT_EQ(Pump(*mixer, 4), c.expected);
    }
}

TEST(AudioMixer, RefusesFormatsItCannotMix)
{
    auto mixer = CMixer::Create();
    EXPECT_EQ(mixer->CreateBuffer({6, 44100, 16}, 1200), nullptr);
    EXPECT_EQ(mixer->CreateBuffer({2, 44100, 24}, 1200), nullptr);
    EXPECT_EQ(mixer->CreateBuffer({2, 44100, 16}, 3), nullptr);
    EXPECT_EQ(mixer->BufferCount(), 0u);
    {
        auto buffer = mixer->CreateBuffer(kStereo16, 4);
        EXPECT_EQ(mixer->BufferCount(), 1u);
    }
    EXPECT_EQ(mixer->BufferCount(), 0u);
}

TEST(AudioDevice, SilentDeviceMovesCursorsOnTheClock)
{
    // The device pulls what the clock says is due since it opened, never
    // more: a buffer of 0.1 s cannot end sooner after that, however late this
    // thread looks.
    const auto opened = std::chrono::steady_clock::now();
    auto device = platform::audio::CAudioDevice::OpenSilent();
    EXPECT_TRUE(device->IsSilent());
    // 0.1 s of 16-bit stereo, played once.
    auto buffer = device->Mixer().CreateBuffer(kStereo16, 44100 / 10 * 4);
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point endedAt;
    buffer->SetStopNotification([&] {
        endedAt = std::chrono::steady_clock::now();
        ended = true;
    });
    buffer->Play(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ended);
    EXPECT_GE(endedAt - opened, std::chrono::milliseconds(100));
    EXPECT_GE(device->Mixer().FramesMixed(), 44100u / 10);
}

TEST(AudioDevice, OpensTheDummyDriverUnderTest)
{
    auto device = platform::audio::CAudioDevice::Open();
    EXPECT_FALSE(device->IsSilent());
    EXPECT_EQ(device->DriverName(), "dummy");
}

// With no driver named, the probe for a device writes nothing on standard
// error (a machine without a sound card has ALSA print a screenful), and a
// fall back to the silent device is said in one line of the engine's own. What
// opens depends on the machine; what is written must not.
TEST(AudioDevice, WithNoDriverNamedTheProbeIsQuietAndAFallBackIsSaidOnce)
{
    const char* named = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = named != nullptr ? named : "";
    unsetenv("SDL_AUDIODRIVER");
    testing::internal::CaptureStderr();
    auto device = platform::audio::CAudioDevice::Open();
    const std::string written = testing::internal::GetCapturedStderr();
    const std::string driver = device->DriverName();
    device.reset();
    if (named != nullptr) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    const bool fellBack = driver == "dummy" || driver == "silent";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t end = written.find('\n', at);
        lines.push_back(written.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? written.size() : end + 1;
    }
    if (driver == "dummy") {
        ASSERT_EQ(lines.size(), 1u) << written;
        EXPECT_EQ(lines[0].rfind("no sound device opens (", 0), 0u) << written;
        EXPECT_NE(lines[0].find("silent device"), std::string::npos) << written;
    } else if (!fellBack) {
        EXPECT_EQ(written, "") << "the " << driver << " driver opened";
    }
    EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
}

}  // namespace
