#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
constexpr double kPi = 3.14159265358979323846;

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

// A buffer is silent until something is written into it. WAVE's PCM stores
// 8-bit samples unsigned, at rest half way up (0x80; 0x00 is the lowest level,
// which would be heard as full scale negative), and 16-bit ones signed (0).
TEST(AudioMixer, ANewBufferIsSilentInItsOwnFormat)
{
    const SPcmFormat formats[] = {{1, 22050, 8}, {2, 22050, 8},  {1, 44100, 8},
                                  {2, 44100, 8}, {1, 22050, 16}, {2, 44100, 16}};
    for (const SPcmFormat& format : formats) {
        SCOPED_TRACE(std::to_string(format.channels) + " x " + std::to_string(format.bits) + " bits at " +
                     std::to_string(format.rate));
        const std::uint8_t rest = format.bits == 8 ? 0x80 : 0x00;
        auto mixer = CMixer::Create();
        auto buffer = mixer->CreateBuffer(format, format.rate / 10 * format.BlockAlign());
        ASSERT_NE(buffer, nullptr);
        SRegion a;
        SRegion b;
        ASSERT_TRUE(buffer->Lock(0, buffer->Size(), false, a, b));
        EXPECT_TRUE(
            std::all_of(a.data, a.data + a.bytes, [rest](std::uint8_t byte) { return byte == rest; }));
        EXPECT_TRUE(buffer->Unlock());
        ASSERT_TRUE(buffer->Play(false));
        const auto out = Pump(*mixer, platform::audio::kOutputRate / 5);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size()));
        EXPECT_EQ(mixer->PlayingCount(), 0u);
    }
}

// A tone of another rate, looped (the ring holds whole periods), mixed to the
// output. The first frames, where the filter fills, are skipped.
std::vector<double> MixedTone(const SPcmFormat& format, double hertz, std::uint32_t frames)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < format.rate; ++i) {
        const double value = 16000.0 * std::sin(2.0 * kPi * hertz * i / format.rate);
        for (std::uint16_t c = 0; c < format.channels; ++c) {
            if (format.bits == 8) {
                bytes.push_back(static_cast<std::uint8_t>(std::lround(value / 256.0) + 128));
            } else {
                const auto sample = static_cast<std::int16_t>(std::lround(value));
                bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
            }
        }
    }
    auto mixer = CMixer::Create();
    auto buffer = Filled(*mixer, format, bytes);
    buffer->Play(true);
    Pump(*mixer, 1000);
    const auto out = Pump(*mixer, frames);
    std::vector<double> left(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        left[i] = out[2 * i];
    }
    return left;
}

// The level of one frequency in a Hann-windowed stretch of the output.
double Level(const std::vector<double>& signal, double hertz)
{
    double re = 0;
    double im = 0;
    const std::size_t n = signal.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (n - 1));
        const double phase = 2.0 * kPi * hertz * i / platform::audio::kOutputRate;
        re += window * signal[i] * std::cos(phase);
        im -= window * signal[i] * std::sin(phase);
    }
    return std::hypot(re, im);
}

// Sound at 22050 Hz, as games keep voices and effects, or at any other rate
// the mixer is handed, is converted with a band-limited filter: the mirror
// images of a tone about the source rate and its multiples, which repeating
// samples leaves only 29 dB down for a 500 Hz tone at 22050 and louder for
// higher ones, are at least 60 dB below the tone.
TEST(AudioMixer, OtherRatesLeaveNoMirrorImagesOfATone)
{
    struct SToneCase {
        SPcmFormat format;
        double hertz;
    };
    const SToneCase cases[] = {
        {{1, 22050, 16}, 500},  {{2, 22050, 16}, 3000}, {{1, 22050, 16}, 8000}, {{1, 11025, 16}, 500},
        {{2, 11025, 16}, 2000}, {{1, 11025, 16}, 4000}, {{1, 11025, 8}, 1000},
    };
    for (const SToneCase& c : cases) {
        const std::string name = std::to_string(c.format.rate) + " Hz, " + std::to_string(c.format.channels) +
                                 " channels, " + std::to_string(c.format.bits) + " bits, tone " +
                                 std::to_string(static_cast<int>(c.hertz));
        SCOPED_TRACE(name);
        const auto out = MixedTone(c.format, c.hertz, 16384);
        const double tone = Level(out, c.hertz);
        // The tone keeps its level: 16000 through the window's gain of a half.
        EXPECT_NEAR(tone / (out.size() / 2.0), 16000.0 / 2.0, 16000.0 / 2.0 * 0.05);
        for (std::uint32_t k = 1; k * c.format.rate < platform::audio::kOutputRate; ++k) {
            for (const double mirror : {k * c.format.rate - c.hertz, k * c.format.rate + c.hertz}) {
                if (mirror >= platform::audio::kOutputRate / 2.0) {
                    continue;
                }
                const double below = 20.0 * std::log10(tone / Level(out, mirror));
                EXPECT_GE(below, 60.0) << "mirror at " << mirror << " Hz";
            }
        }
    }
}

// A steady level of another rate comes out at that level, each channel its own.
TEST(AudioMixer, OtherRatesKeepLevelAndChannels)
{
    auto mixer = CMixer::Create();
    std::vector<std::int16_t> stereo;
    for (int i = 0; i < 2205; ++i) {
        stereo.push_back(1000);
        stereo.push_back(-20000);
    }
    auto wide = Filled(*mixer, {2, 22050, 16}, Stereo16(stereo));
    auto narrow = Filled(*mixer, {1, 11025, 8}, std::vector<std::uint8_t>(1102, 192));
    wide->Play(true);
    Pump(*mixer, 500);
    auto out = Pump(*mixer, 100);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        ASSERT_NEAR(out[i], 1000, 2) << i;
        ASSERT_NEAR(out[i + 1], -20000, 20) << i;
    }
    wide->Stop();
    narrow->Play(true);
    Pump(*mixer, 500);
    out = Pump(*mixer, 100);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], 16384, 16) << i;
    }
}

// The filter delays what it is given: a sound of another rate played once is
// heard to its last frame before it stops and notifies, and a buffer moved to
// another position does not go on sounding what it held before the move.
TEST(AudioMixer, OtherRatesPlayOutTheirEndAndForgetWhatPrecededAMove)
{
    auto mixer = CMixer::Create();
    auto buffer = Filled(*mixer, {1, 22050, 16}, Stereo16(std::vector<std::int16_t>(200, 10000)));
    int stops = 0;
    buffer->SetStopNotification([&] { ++stops; });
    ASSERT_TRUE(buffer->Play(false));
    const auto out = Pump(*mixer, 700);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(buffer->GetStatus(), 0u);
    // 200 frames at 22050 are 400 at the output; the level holds to the end.
    for (std::size_t frame = 100; frame < 390; ++frame) {
        ASSERT_NEAR(out[2 * frame], 10000, 20) << frame;
    }
    for (std::size_t frame = 600; frame < 700; ++frame) {
        ASSERT_EQ(out[2 * frame], 0) << frame;
    }

    std::vector<std::int16_t> halves(2000, 10000);
    std::fill(halves.begin() + 1000, halves.end(), -10000);
    auto moved = Filled(*mixer, {1, 22050, 16}, Stereo16(halves));
    moved->Play(true);
    Pump(*mixer, 1000);
    ASSERT_TRUE(moved->SetCurrentPosition(2 * 1200));
    // Silence while the filter fills, then the new level: the old one would
    // come first, at +10000. (The filter rings before and after the step.)
    const auto after = Pump(*mixer, 400);
    for (std::size_t frame = 0; frame < 40; ++frame) {
        ASSERT_LE(std::abs(after[2 * frame]), 200) << frame;
    }
    EXPECT_NEAR(after[2 * 399], -10000, 20);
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
