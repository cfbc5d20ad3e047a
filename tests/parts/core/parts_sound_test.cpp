/*
 * Drives sound cues through a real sound engine and judges them by the state of their channel sets
 * and by the samples that reach a raw file on disk. The fixture packs two test waves into an
 * archive in a temporary folder and points SDL at its disk driver, and StartEngine then opens the
 * device and hands it, with a clock that stands still, to the engine. StartEngine has to follow
 * SetUp, because the device picks up its driver and output file from the environment when it
 * opens. Reading the output releases the engine, so a test does that last and asks nothing of the
 * channel sets afterwards.
 */
#include "parts/core/parts_sound.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "base/file.h"
#include "data/ex_reader_list.h"
#include "data/qpa_factory.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "platform/audio/audio_device.h"
#include "qpapack/archive_writer.h"
#include "sound/channel_manager.h"
#include "sound/direct_sound.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine.h"
#include "vm/main_system_interfaces.h"

namespace partsengine {
namespace {

// Time stays at 1000 unless a test writes to now, so nothing timed by this clock runs out by
// itself. A playing cue can then end only through the device or through a release.
class CStillClock : public ITimer {
public:
    uint32_t GetTime() override { return now; }
    uint32_t now = 1000;
};

// Holds one reference for each Add and gives them all back in the destructor. As a fixture member
// it is destroyed after TearDown, so it outlives the engine that was given its address.
class CCallbacks : public ISetCallback {
public:
    ~CCallbacks() override
    {
        for (IInterface* object : objects) {
            object->Release();
        }
    }
    void Add(IInterface* object) override
    {
        object->AddRef();
        objects.push_back(object);
    }
    std::vector<IInterface*> objects;
};

// 1 s of a 16-bit mono square wave at 22050 Hz: long enough to be still
// playing when a test asks.
std::vector<uint8_t> Wave()
{
    // One second is 22050 frames of two bytes, so the data chunk takes 44100 bytes.
    const uint32_t rate = 22050, frames = rate, dataSize = frames * 2;
    std::vector<uint8_t> out;
    // Copies raw bytes in the machine's own order, so the numbers come out right for a WAV file on
    // a little-endian machine.
    auto put = [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 44100 of
    // data give 44136.
    u32(36 + dataSize);
    put("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: 22050 frames of one 16-bit channel make 44100.
    u32(rate * 2);
    u16(2);
    u16(16);
    put("data", 4);
    u32(dataSize);
    for (uint32_t i = 0; i < frames; ++i) {
        // The level flips every 50 frames, so one period is 100 frames. Read as signed 16-bit
        // values the two levels are 8192 and -8192; neither is zero, so the wave differs from
        // silence at every frame.
        u16((i / 50) % 2 ? 0x2000 : 0xE000);
    }
    return out;
}

// A game folder with "codeSound.qpa" and a sound engine over SDL's "disk"
// driver, which writes what the mixer gives it to a file in that folder.
class PartsSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_parts_sound");
        std::filesystem::create_directories(root_);
        filesystem::SetBaseFolder(EnginePath(root_));
        qpafactory::CreateFactory();
        qpapack::CArchiveWriter writer;
        // The entries carry an extension while the tests ask for "hover" and "click" without one,
        // so playing them also covers the search by bare name.
        writer.Add("hover.wav", Wave());
        writer.Add("click.wav", Wave());
        std::vector<uint8_t> image;
        writer.Build(image);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before an engine can open the archive.
        std::ofstream((root_ / "codeSound.qpa").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Output().c_str(), 1);
    }
    void TearDown() override
    {
        // The engine goes first: it uses clock_ and callbacks_, and its device still has the
        // output file open in the folder removed below. A test that called LoudestHeard arrives
        // here with the engine already released.
        tamber::ReleaseSoundEngine();
        // Tests that run later in this process get the dummy driver, whatever the variable held
        // before SetUp.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        qpafactory::ReleaseFactory();
        std::filesystem::remove_all(root_);
    }

    static std::string EnginePath(const std::filesystem::path& path)
    {
        std::string text = path.string();
        for (char& c : text) {
            // Turns a path such as /tmp/x into \tmp\x, the separator used for the engine's base
            // folder.
            c = c == '/' ? '\\' : c;
        }
        return text;
    }

    // Builds the engine with everything it needs to play from the archive. Gives false when the
    // driver is not the disk one or when Init fails, so callers assert on it before they touch
    // Sets().
    bool StartEngine()
    {
        tamber::CreateSoundEngine();
        tamber::SSoundEngineHost host;
        host.clock = &clock_;
        host.readerList = exfile::CreateReaderList();
        std::shared_ptr<platform::audio::CAudioDevice> device = platform::audio::CAudioDevice::Open();
        // With another driver nothing would reach the output file and the loudness checks would
        // mean nothing. The failure is added by hand because gtest's ASSERT macros cannot be used
        // in a function that returns a value.
        if (device->DriverName() != "disk") {
            ADD_FAILURE() << "audio driver " << device->DriverName();
            return false;
        }
        // The sound buffers get the same still clock as the engine, so both sides agree on the
        // time.
        host.factory = tamber::SoundBufferFactoryPtr(new tamber::CDirectSound(std::move(device), &clock_));
        host.callbacks = &callbacks_;
        host.haveProgramBaseName = true;
        // Matches the start of "codeSound.qpa", the archive SetUp wrote.
        host.programBaseName = "code";
        return tamber::GetSoundEngine()->Init(std::move(host));
    }

    // Lies inside root_, so it is removed with the folder.
    std::string Output() const { return (root_ / "heard.raw").string(); }

    // The largest sample the driver wrote; the device closes first, so the
    // file is complete.
    int LoudestHeard()
    {
        tamber::ReleaseSoundEngine();
        std::ifstream in(Output(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int loudest = 0;
        // Steps through whole 16-bit samples; a single byte left at the end is ignored. An empty
        // or absent file gives a loudness of 0.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t sample = 0;
            std::memcpy(&sample, bytes.data() + i, 2);
            // The sample is widened to int before abs, so -32768 becomes 32768 instead of
            // overflowing 16 bits.
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
        return loudest;
    }

    // Dereferences the engine and its channel manager unchecked, so it is for use between
    // StartEngine and the release of the engine.
    tamber::CMultiChannelSetMap& Sets() { return tamber::GetSoundEngine()->Channels()->SetRegistry(); }

    std::filesystem::path root_;
    CStillClock clock_;
    CCallbacks callbacks_;
};

// Covers two states in turn: no sound engine at all, then an engine that was created but never
// initialised. Making a cue works in both, since the failure shows at Play, and the set functions
// must cope with having no engine.
TEST_F(PartsSoundTest, WithoutAChannelManagerNothingPlays)
{
    SoundPtr cue = MakeSystemSoundByName("hover");
    ASSERT_TRUE(cue);
    EXPECT_FALSE(cue->Play());
    InitPartsSoundSets();
    ReleasePartsSoundSets();
    tamber::CreateSoundEngine();
    EXPECT_FALSE(cue->Play());
    EXPECT_FALSE(MakeSystemSoundByName(""));
    EXPECT_FALSE(MakeSoundByName(""));
    // A null memory pointer gives no cue at all, unlike an empty memory object, which gives a cue
    // that fails to play.
    EXPECT_FALSE(MakeSoundFromMemory({}));
}

TEST_F(PartsSoundTest, SetsAreMadeForPartsAndCuesPlayOnTheirSet)
{
    ASSERT_TRUE(StartEngine());
    InitPartsSoundSets();
    for (int number : {kAnimationSoundSet, kSystemSoundSet}) {
        tamber::CMultiChannelSet* set = Sets().Find(number);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->minimumInterval, 50);
        EXPECT_TRUE(set->allowOverlap);
    }
    // The two makers differ in their target: this one plays on kSystemSoundSet, while
    // MakeSoundByName plays on kAnimationSoundSet.
    SoundPtr hover = MakeSystemSoundByName("hover");
    SoundPtr flat = MakeSoundByName("click");
    EXPECT_TRUE(hover->Play());
    EXPECT_TRUE(flat->Play());
    // One channel in each set shows that the cues were kept apart; had both gone to one set, the
    // counts would differ.
    EXPECT_EQ(Sets().Find(kSystemSoundSet)->ChannelCount(), 1u);
    EXPECT_EQ(Sets().Find(kAnimationSoundSet)->ChannelCount(), 1u);
    EXPECT_TRUE(Sets().IsPlaying(kSystemSoundSet));
    // An unknown name still yields a cue object, and the lookup failure comes out as false from
    // Play.
    EXPECT_FALSE(MakeSystemSoundByName("missing")->Play());

    ReleasePartsSoundSets();
    // The waves last a full second, so the sets fall silent here because of the release and not
    // because the sound ran out.
    EXPECT_FALSE(Sets().IsPlaying(kSystemSoundSet));
    EXPECT_FALSE(Sets().IsPlaying(kAnimationSoundSet));
}

// A cue is heard: the square wave reaches the driver's file.
TEST_F(PartsSoundTest, APlayedCueIsHeardOnTheDiskDriver)
{
    ASSERT_TRUE(StartEngine());
    InitPartsSoundSets();
    ASSERT_TRUE(MakeSystemSoundByName("click")->Play());
    // On the still clock the cue ends only when the device has mixed its last
    // frame, and what the device mixed reaches the file before it closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the cue ends. The deadline of 20 seconds keeps a stalled device from hanging the
    // run; the check after the loop then reports the cue as still playing.
    while (Sets().IsPlaying(kSystemSoundSet) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(Sets().IsPlaying(kSystemSoundSet));
    EXPECT_GT(LoudestHeard(), 0);
}

// Nothing played, nothing heard: the file check above is not fooled by noise.
TEST_F(PartsSoundTest, WithoutACueTheDiskDriverWritesSilence)
{
    ASSERT_TRUE(StartEngine());
    InitPartsSoundSets();
    // Gives the driver time to write some output before the engine is closed and the file read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(LoudestHeard(), 0);
}

// The engine's start-up readies both sets, even when a later step of it fails
// (here: no main system to register with), and its end drops them.
TEST_F(PartsSoundTest, TheEnginesInitialisationReadiesTheSetsAndItsEndDropsThem)
{
    ASSERT_TRUE(StartEngine());
    // The system set exists beforehand with another interval while the animation set does not.
    // Init therefore has to overwrite the 7 in one set and create the other.
    tamber::GetSoundEngine()->Channels()->SetRegistry().GetOrCreate(kSystemSoundSet)->minimumInterval = 7;
    SetPartsScreenSize(1280, 720);
    CreateDefaultProjection(1280, 720);
    auto engine = std::make_unique<CGUIEngine>();
    // Constructing the engine makes no set yet; that is left to Init.
    EXPECT_EQ(Sets().Find(kAnimationSoundSet), nullptr);
    engine->Init();
    for (int number : {kAnimationSoundSet, kSystemSoundSet}) {
        tamber::CMultiChannelSet* set = Sets().Find(number);
        ASSERT_NE(set, nullptr) << number;
        EXPECT_EQ(set->minimumInterval, 50);
        EXPECT_TRUE(set->allowOverlap);
    }
    EXPECT_TRUE(MakeSystemSoundByName("hover")->Play());
    // Destroying the engine ends the cue started just above, which has most of its second left to
    // play.
    engine.reset();
    SetPartsScreenSize(0, 0);
    EXPECT_FALSE(Sets().IsPlaying(kSystemSoundSet));
}

// The cue keeps its bytes: the holder that made them may let go at once.
TEST_F(PartsSoundTest, ACueFromMemoryOutlivesTheOwnerOfItsBytes)
{
    ASSERT_TRUE(StartEngine());
    InitPartsSoundSets();
    // The vector itself lives to the end of the test; what goes away with the inner scope is the
    // test's reference to the memory object.
    const std::vector<uint8_t> wave = Wave();
    SoundPtr cue;
    {
        common::CInterfacePtr<IMemory> bytes(
            new common::CIMemory(wave.data(), static_cast<int32_t>(wave.size())));
        cue = MakeSoundFromMemory(bytes);
    }
    ASSERT_TRUE(cue);
    EXPECT_TRUE(cue->Play());
    EXPECT_TRUE(Sets().IsPlaying(kAnimationSoundSet));

    // This object exists but holds no bytes, so a cue is made from it and the failure comes at
    // Play.
    common::CInterfacePtr<IMemory> empty(new common::CIMemory());
    EXPECT_FALSE(MakeSoundFromMemory(empty)->Play());
}

}  // namespace
}  // namespace partsengine
