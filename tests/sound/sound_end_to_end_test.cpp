// The engine on the real SDL device: the "disk" driver writes what the mixer
// gives it to a file, which the tests read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/clock.h"
#include "base/sjis_literal.h"
#include "hand_pumped.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine_library.h"
#include "sound_engine_fixture.h"
#include "sound_writers.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace {

namespace typecode = ryn3vm::typecode;
using platform::audio::CAudioDevice;

constexpr auto& kDefinitions =
    "Ｅ＿サウンドグループ設定 ( key int 番号, float デフォルトボリューム ) {\n0, 1.0;\n1, 1.0;\n2, 0.5;\n}\n"_sj
    "Ｅ＿サウンド＿内部ボリューム＿ＢＧＭ = 1.0\n"_sj;

// Sets the driver for the devices opened in its lifetime.
class CDriver {
public:
    explicit CDriver(const char* driver, const std::string& file = "")
    {
        setenv("SDL_AUDIODRIVER", driver, 1);
        if (!file.empty()) {
            setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        }
    }
    ~CDriver()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd()
    {
        ryn3vm::SetCurrentPageTable(&table);
        game.clock.realTime = true;
        game.SetDefinitions(kDefinitions);
        // A 1 kHz tone of 1 s, and a ramp that loops between frames 1000 and 3000.
        std::vector<std::int16_t> ramp(2 * 8000);
        for (int i = 0; i < 8000; ++i) {
            ramp[2 * i] = ramp[2 * i + 1] = static_cast<std::int16_t>(i + 1);
        }
        const auto timemap = game.BinaryDefinitions(
            "SoundInfo ( key string 名前, int グループ, int ループ開始, int ループ終了 ) {\n"_sj
            "\"ramp\", 1, 1000, 3000;\n}\n");
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sounds = {
            {"tone.wav", soundtest::WaveFile(
                             2, 44100, 16, soundtest::Bytes(soundtest::Sine(1000, 44100, 2, 44100, 16000)))},
            {"ramp.wav", soundtest::WaveFile(2, 44100, 16, soundtest::Bytes(ramp))},
            {"timemap_e2e", timemap}};
        // 8-bit tones: 0.2 s of 500 Hz, then 20 ms at rest (0x80, the middle of
        // unsigned 8-bit PCM); and one at 11025 Hz, a rate no buffer takes.
        for (const std::uint16_t channels : {1, 2}) {
            for (const std::uint32_t rate : {22050u, 44100u}) {
                std::vector<std::uint8_t> pcm =
                    soundtest::UnsignedBytes(soundtest::Sine(500, rate, channels, rate / 5, 20000));
                pcm.insert(pcm.end(), rate / 50 * channels, 0x80);
                sounds.push_back(
                    {EightBitTone(channels, rate) + ".wav", soundtest::WaveFile(channels, rate, 8, pcm)});
            }
        }
        sounds.push_back({"slow.wav", soundtest::WaveFile(1, 11025, 8,
                                                          soundtest::UnsignedBytes(
                                                              soundtest::Sine(500, 11025, 1, 2205, 20000)))});
        game.WriteArchive("Sound.qpa", sounds);
        output = game.Host("out.raw");
    }
    ~EndToEnd() override { ryn3vm::SetCurrentPageTable(nullptr); }

    static std::string EightBitTone(std::uint16_t channels, std::uint32_t rate)
    {
        return "byte" + std::to_string(channels) + "_" + std::to_string(rate);
    }

    int Call(int function, std::vector<ryn3vm::ScriptArgument> frame)
    {
        ryn3vm::ScriptValue result;
        tamber::TamberSoundEngineDispatch(&result, function, &frame);
        return static_cast<int>(result.value);
    }

    ryn3vm::ScriptArgument Int(int value)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kInt);
        a.value = static_cast<std::uint32_t>(value);
        return a;
    }

    ryn3vm::ScriptArgument Text(const std::string& text)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kString);
        a.page = table.CreateStringPage(text);
        return a;
    }

    std::vector<ryn3vm::ScriptArgument> Frame(std::initializer_list<ryn3vm::ScriptArgument*> arguments)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        for (auto* a : arguments) {
            frame.push_back(std::move(*a));
        }
        return frame;
    }

    // A library function whose only argument is the channel.
    int OnChannel(int function, int channel)
    {
        auto number = Int(channel);
        return Call(function, Frame({&number}));
    }

    // Loads a sound by name into a channel through the library.
    int LoadByName(int channel, const std::string& name, bool streaming)
    {
        auto number = Int(channel);
        auto sound = Text(name);
        auto effect = Text("");
        ryn3vm::ScriptArgument stream;
        stream.descriptor = ryn3vm::CObjType(typecode::kBool);
        stream.value = streaming ? 1 : 0;
        return Call(9, Frame({&number, &sound, &effect, &stream}));
    }

    // Loads and plays a sound by name on a channel through the library.
    void PlayByName(int channel, const std::string& name, bool streaming)
    {
        ASSERT_EQ(LoadByName(channel, name, streaming), 1);
        ASSERT_EQ(OnChannel(11, channel), 1);
    }

    // Waits until the device has pulled `frames` more output frames, counted
    // from when a buffer first plays: what the file then holds does not depend
    // on how fast the machine ran.
    void PlayedFor(std::uint64_t frames)
    {
        auto& mixer = game.device->Mixer();
        ASSERT_TRUE(soundtest::WaitFor([&] { return mixer.PlayingCount() > 0; }));
        const std::uint64_t from = mixer.FramesMixed();
        ASSERT_TRUE(soundtest::WaitFor([&] { return mixer.FramesMixed() >= from + frames; }));
    }

    void PulledFor(std::uint64_t frames)
    {
        auto& mixer = game.device->Mixer();
        const std::uint64_t from = mixer.FramesMixed();
        ASSERT_TRUE(soundtest::WaitFor([&] { return mixer.FramesMixed() >= from + frames; }));
    }

    std::vector<std::int16_t> Heard()
    {
        tamber::ReleaseSoundEngine();
        game.device.reset();
        std::ifstream in(output, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    ryn3vm::CPageTable table{nullptr, nullptr};
    soundtest::CSoundGame game;
    std::string output;
};

TEST_F(EndToEnd, ATonePlayedByNameComesOutAtItsFrequencyAndGroupVolume)
{
    {
        CDriver driver("disk", output);
        ASSERT_TRUE(game.StartEngine(CAudioDevice::Open()));
        ASSERT_EQ(game.device->DriverName(), "disk");
        PlayByName(1, "tone", false);
        PlayedFor(44100 * 6 / 10);
        auto channel = Int(1);
        ASSERT_EQ(Call(12, Frame({&channel})), 1);
        PulledFor(44100 * 2 / 10);
    }
    const auto samples = Heard();
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0) {
        ++first;
    }
    ASSERT_LT(first + 2 * 22050, samples.size());
    // Left channel over 0.25 s from the start of the sound.
    int crossings = 0;
    int peak = 0;
    for (std::size_t i = first + 2; i < first + 2 * 11025; i += 2) {
        crossings += (samples[i - 2] < 0) != (samples[i] < 0) ? 1 : 0;
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    EXPECT_NEAR(crossings / 2.0 / 0.25, 1000.0, 20.0);
    // Group 2 at 50 and the effects' internal volume 0.5: a quarter of 16000.
    EXPECT_NEAR(peak, 4000, 80);
    // The stopped channel is silent.
    for (std::size_t i = samples.size() - 2 * 2205; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], 0) << i;
    }
}

TEST_F(EndToEnd, ALoopingSoundJumpsAtItsLoopPoints)
{
    {
        CDriver driver("disk", output);
        ASSERT_TRUE(game.StartEngine(CAudioDevice::Open()));
        PlayByName(2, "ramp", true);
        PlayedFor(44100 * 4 / 10);
    }
    const auto samples = Heard();
    int jumps = 0;
    for (std::size_t i = 2; i < samples.size(); i += 2) {
        if (samples[i - 2] == 3000 && samples[i] == 1001) {
            ++jumps;
        }
        ASSERT_LE(samples[i], 3000) << i;
    }
    EXPECT_GE(jumps, 3);
}

// An 8-bit sound on a streaming channel, played once, ends in silence. The pull
// that reaches its end takes the rest of its period from what the stream pads
// with; padded with 0x00, the lowest unsigned 8-bit level, the output would
// drop to full scale negative until the buffer stopped and then jump back to 0:
// a thump.
TEST_F(EndToEnd, AnEightBitStreamPlayedOnceEndsInSilence)
{
    for (const std::uint16_t channels : {1, 2}) {
        for (const std::uint32_t rate : {22050u, 44100u}) {
            const std::string name = EightBitTone(channels, rate);
            SCOPED_TRACE(name);
            {
                CDriver driver("disk", output);
                ASSERT_TRUE(game.StartEngine(CAudioDevice::Open()));
                ASSERT_EQ(game.device->DriverName(), "disk");
                ASSERT_EQ(LoadByName(4, name, true), 1);
                auto channel = Int(4);
                auto once = Int(1);
                ASSERT_EQ(Call(14, Frame({&channel, &once})), 1);
                ASSERT_EQ(OnChannel(11, 4), 1);
                ASSERT_TRUE(soundtest::WaitFor([&] { return OnChannel(13, 4) == 0; }));
                PulledFor(44100 / 10);
            }
            const auto samples = Heard();
            // The tone begins with the first sound; from 10 ms after its 0.2 s, its
            // 20 ms at rest, the padding and what follows the stop are all silence.
            const std::size_t start = soundtest::FirstSound(samples);
            const std::size_t quiet = start + 2 * (44100 * 21 / 100);
            ASSERT_LT(quiet, samples.size());
            EXPECT_GT(*std::max_element(samples.begin() + start, samples.begin() + quiet), 2000);
            const auto sound = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(quiet),
                                            samples.end(), [](std::int16_t sample) { return sample != 0; });
            EXPECT_TRUE(sound == samples.end())
                << "heard at "
                << (sound - samples.begin() - static_cast<std::ptrdiff_t>(start)) / 2 * 1000 / 44100
                << " ms of the sound";
        }
    }
}

// A sound at 11025 Hz is not among the formats the buffers take: the load
// fails and the channel has nothing to play.
TEST_F(EndToEnd, ASoundAt11025HzIsNotLoaded)
{
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "whole");
        const int channel = streaming ? 6 : 5;
        EXPECT_EQ(LoadByName(channel, "slow", streaming), 0);
        EXPECT_EQ(OnChannel(11, channel), 0);
    }
    EXPECT_EQ(game.device->Mixer().BufferCount(), 0u);
}

// The same sound reports its end on the dummy driver and with no device at
// all, and not before its length has passed. How late a loaded machine lets
// the test look is no verdict.
TEST_F(EndToEnd, TheEndIsReportedOnTimeWithoutHearing)
{
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "no device" : "dummy");
        auto device = silent ? CAudioDevice::OpenSilent() : CAudioDevice::Open();
        ASSERT_EQ(device->DriverName(), silent ? "silent" : "dummy");
        ASSERT_TRUE(game.StartEngine(device));
        device.reset();
        const std::uint32_t start = thread::GetMilliseconds();
        PlayByName(3, "tone", false);
        auto channel = Int(3);
        ASSERT_EQ(Call(13, Frame({&channel})), 1);
        EXPECT_TRUE(soundtest::WaitFor([&] {
            auto again = Int(3);
            return Call(13, Frame({&again})) == 0;
        }));
        EXPECT_GE(thread::GetMilliseconds() - start, 950u);
        tamber::ReleaseSoundEngine();
        game.device.reset();
    }
}

}  // namespace
