/*
 * Exercises the sound data readers through byte arrays and small files built in the tests, then
 * compares what comes out with the known samples. Bytes or a path go into a reader, which fills in
 * a wave format, and repeated reads drain it until one fails. The wave and Ogg parts cover
 * headers, seeking, damaged streams and cut-off files. The filter part puts a reader behind a
 * chain of gain filters and checks clipping, widening of mono to stereo and large reads. The last
 * part checks the loop points taken from files. Positions and sizes are in bytes of output, loop
 * points in frames.
 */
#include "sound/sound_data.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <limits>

#include "sound/sound_data_filtered.h"
#include "sound/sound_data_ogg.h"
#include "sound/sound_data_wav.h"
#include "sound_writers.h"

namespace {

using namespace tamber;
using soundtest::SChunk;

// Several callers pass a temporary vector that is gone once this returns and read from the sound
// afterwards, so the tests rely on the sound not needing the caller's bytes after the call.
SoundDataPtr Open(const std::vector<std::uint8_t>& bytes, CWaveFormat& format)
{
    return CreateSoundDataFromMemory(bytes.data(), bytes.size(), &format);
}

// Reads until a read fails, which must also set the count to 0. A successful read may be short but
// must deliver something, or the loop would not advance. With 8 bytes and a step of 3 the reads
// give 3, 3 and 2, and the fourth fails. The step must not be 0.
std::vector<std::uint8_t> ReadAll(ISoundData& data, std::uint32_t step)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(step);
    std::uint32_t n = 0;
    while (data.Read(chunk.data(), step, &n)) {
        EXPECT_GT(n, 0u);
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(n, 0u);
    return out;
}

TEST(SoundDataKind, ChosenByTheFirstBytes)
{
    struct SCase {
        std::string bytes;
        int kind;
    };
    // The first two rows fix the minimum length: 11 bytes starting with Ogg are refused and 12 are
    // accepted. The RIFF rows pass an explicit length of 12 because the literal holds zero bytes,
    // at which a plain string conversion would stop.
    const std::vector<SCase> cases = {
        {std::string("Ogg") + std::string(8, 'x'), kSoundKindNone},
        {std::string("Ogg") + std::string(9, 'x'), kSoundKindOgg},
        {std::string("RIFF\x04\0\0\0WAVE", 12), kSoundKindWave},
        {std::string("RIFF\x04\0\0\0WAVX", 12), kSoundKindNone},
        {std::string("MThd") + std::string(20, '\0'), kSoundKindNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetSoundDataKind(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.kind)
            << c.bytes.size();
    }
}

TEST(WaveFormatConversions, BytesAndMilliseconds)
{
    CWaveFormat format;
    format.SetSamplesPerSec(44100);
    format.SetBlockAlign(4);
    format.SetAvgBytesPerSec(176400);
    // Conversions round down: one byte at 176400 bytes per second is far less than a millisecond
    // and gives 0.
    EXPECT_EQ(BytesToMilliseconds(format, 1), 0u);
    EXPECT_EQ(BytesToMilliseconds(format, 176400), 1000u);
    EXPECT_EQ(BytesToMillisecondsByRate(format, 176400), 1000u);
    EXPECT_EQ(MillisecondsToBytes(format, 1000), 176400u);
    // The result is whole frames: 44.1 frames in a millisecond become 44, times 4 bytes, 176.
    EXPECT_EQ(MillisecondsToBytes(format, 1), 44u * 4);
    // With nothing set, the conversions fall back to 4-byte frames at 44100 per second, hence
    // 176400 bytes for a second. Once channels and bits are set, the block size follows from them,
    // 1 * 8 / 8 = 1, although the block align was not set.
    CWaveFormat empty;
    EXPECT_EQ(GetBlockSize(empty), 4u);
    EXPECT_EQ(MillisecondsToBytes(empty, 1000), 176400u);
    empty.SetChannels(1);
    empty.SetBitsPerSample(8);
    EXPECT_EQ(GetBlockSize(empty), 1u);
}

TEST(WaveData, ChunkLayouts)
{
    const std::vector<std::uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    SChunk fmt18 = soundtest::FmtChunk(2, 44100, 16);
    fmt18.body.resize(18);
    struct SCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool opens;
        std::uint32_t channels;
    };
    // A missing format chunk still opens and leaves the channel count at 0, while a missing data
    // chunk or an 18-byte format chunk refuses the file. The junk row has a 3-byte body with the
    // next chunk directly after it, so the walk must advance by the stated size without rounding
    // up to an even offset.
    const std::vector<SCase> cases = {
        {"plain", soundtest::WaveFile(2, 44100, 16, pcm), true, 2},
        {"odd chunk before data, no pad",
         soundtest::RiffWave({soundtest::FmtChunk(1, 22050, 8), {"junk", {9, 9, 9}}, {"data", pcm}}), true,
         1},
        {"fmt of 18 bytes", soundtest::RiffWave({fmt18, {"data", pcm}}), false, 0},
        {"no fmt", soundtest::RiffWave({{"data", pcm}}), true, 0},
        {"no data", soundtest::RiffWave({soundtest::FmtChunk(2, 44100, 16)}), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWaveFormat format;
        auto data = Open(c.bytes, format);
        ASSERT_EQ(static_cast<bool>(data), c.opens);
        if (!data) {
            continue;
        }
        EXPECT_EQ(format.GetChannels(), c.channels);
        EXPECT_EQ(data->GetSize(), pcm.size());
        // A step of 3 does not divide 8, so this also covers a short last read and reads that
        // start inside a frame.
        EXPECT_EQ(ReadAll(*data.Get(), 3), pcm);
    }
}

// A chunk size taken from the data must not carry the walk past the end, nor
// wrap it around to an earlier offset.
TEST(WaveData, ChunkSizesThatRunPastTheEndAreRefused)
{
    auto bytes =
        soundtest::RiffWave({soundtest::FmtChunk(2, 44100, 16), {"junk", {0, 0, 0, 0}}, {"data", {1, 2}}});
    // Offset of the junk chunk's size field: 12 bytes of RIFF header, 24 of format chunk (8 of
    // header and 16 of body) and the 4-byte junk id.
    const std::size_t junkSize = 12 + 24 + 4;
    // The junk body really has 4 bytes. A size of 5 makes the walk miss the data header by one
    // byte, so no data chunk is found. The two largest values would wrap in 32-bit arithmetic: the
    // body starts at 44, and 44 + 0xFFFFFFF0 comes to 28, back inside the format chunk.
    for (std::uint32_t size : {5u, 1000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        std::memcpy(bytes.data() + junkSize, &size, 4);
        CWaveFormat format;
        EXPECT_FALSE(Open(bytes, format)) << size;
    }
}

TEST(WaveData, ReadsAndSeeksStayInsideTheData)
{
    const std::vector<std::uint8_t> pcm = {10, 11, 12, 13, 14, 15, 16, 17};
    CWaveFormat format;
    auto data = Open(soundtest::WaveFile(2, 44100, 16, pcm), format);
    ASSERT_TRUE(data);
    std::uint8_t out[16] = {};
    std::uint32_t n = 99;
    // Two of the eight bytes remain after offset 6, so a request for 16 succeeds with 2, and the
    // next one fails with 0.
    ASSERT_TRUE(data->Seek(6));
    EXPECT_EQ(data->Tell(), 6);
    ASSERT_TRUE(data->Read(out, 16, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[0], 16);
    EXPECT_FALSE(data->Read(out, 16, &n));
    EXPECT_EQ(n, 0u);
    // The end itself is not a valid seek target, the last byte is. Offset 7 lies inside a 4-byte
    // frame, so seeking does not require frame alignment.
    EXPECT_FALSE(data->Seek(8));
    EXPECT_TRUE(data->Seek(7));
    // A data chunk that claims more than the bytes hold opens, and its read fails where the bytes end.
    auto longer = soundtest::WaveFile(2, 44100, 16, pcm);
    const std::uint32_t claimed = 1000;
    // The data chunk comes last, so its size field is the 4 bytes just before the samples.
    std::memcpy(longer.data() + longer.size() - pcm.size() - 4, &claimed, 4);
    auto cut = Open(longer, format);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->Read(out, 8, &n));
    EXPECT_FALSE(cut->Read(out, 8, &n));
    EXPECT_EQ(n, 0u);
    data->Close();
    // After closing, the object can still be called: the position is -1 and reads fail.
    EXPECT_EQ(data->Tell(), -1);
    EXPECT_FALSE(data->Read(out, 1, &n));
}

TEST(WaveData, OpensAFileWhereItsDataLies)
{
    const auto pcm = soundtest::Bytes(soundtest::Sine(440, 22050, 1, 100, 1000));
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's file.
    const std::string path =
        std::filesystem::temp_directory_path() / ("wav_" + std::to_string(getpid()) + ".wav");
    ASSERT_TRUE(soundtest::WriteFile(
        path, soundtest::RiffWave({{"LIST", {1, 2, 3}}, soundtest::FmtChunk(1, 22050, 16), {"data", pcm}})));
    CSoundDataWav data;
    ASSERT_TRUE(data.Open(path, 0, -1));
    CWaveFormat format;
    ASSERT_TRUE(data.GetFormat(&format));
    EXPECT_EQ(format.GetSamplesPerSec(), 22050u);
    EXPECT_EQ(ReadAll(data, 64), pcm);
    // Seeking back works after the sound was read to its end, and offsets count from the first
    // sample byte, not from the start of the file: the LIST and format chunks before it do not
    // shift them.
    ASSERT_TRUE(data.Seek(100));
    std::uint8_t two[2];
    std::uint32_t n = 0;
    ASSERT_TRUE(data.Read(two, 2, &n));
    EXPECT_EQ(two[0], pcm[100]);
    data.Close();
    std::filesystem::remove(path);
}

// Gives each Ogg test a tenth of a second of stereo tone, 4410 frames or 8820 values, with its
// encoded form. A failed assertion in SetUp keeps the test body from running, so the tests need
// not check for an empty encoding.
class OggData : public ::testing::Test {
protected:
    void SetUp() override
    {
        pcm = soundtest::Sine(1000, 44100, 2, 4410, 8000);
        ogg = soundtest::EncodeOgg(pcm, 2, 44100);
        ASSERT_FALSE(ogg.empty());
    }
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> ogg;
};

TEST_F(OggData, ReportsSixteenBitFramesAndDecodesToTheEnd)
{
    CWaveFormat format;
    auto data = Open(ogg, format);
    ASSERT_TRUE(data);
    EXPECT_EQ(format.GetFormatTag(), 1u);
    EXPECT_EQ(format.GetChannels(), 2u);
    EXPECT_EQ(format.GetBitsPerSample(), 16u);
    EXPECT_EQ(format.GetBlockAlign(), 4u);
    EXPECT_EQ(format.GetAvgBytesPerSec(), 176400u);
    // The size is that of the decoded samples, 8820 * 2 = 17640 bytes, not of the compressed file.
    EXPECT_EQ(data->GetSize(), pcm.size() * 2);
    const auto all = ReadAll(*data.Get(), 1000);
    // The length must be settled before the loop below, which indexes the decoded samples by the
    // original's size.
    ASSERT_EQ(all.size(), pcm.size() * 2);
    // Lossy, but a 1 kHz tone comes back close.
    const auto decoded = soundtest::Samples(all);
    double error = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        error += std::abs(decoded[i] - pcm[i]);
    }
    // The mean difference per sample must stay under 200, which is 2.5 percent of the tone's peak
    // of 8000.
    EXPECT_LT(error / pcm.size(), 200.0);
    EXPECT_EQ(data->Tell(), static_cast<std::int64_t>(all.size()));
}

TEST_F(OggData, SeekToByte400StartsAtFrame100)
{
    CWaveFormat format;
    auto data = Open(ogg, format);
    ASSERT_TRUE(data);
    const auto all = soundtest::Samples(ReadAll(*data.Get(), 4096));
    // The sound has just been read to its end, so the decoder must go backwards. Byte 400 is frame
    // 100 at 4 bytes a frame, and with two channels that is value 200 in the full decode.
    ASSERT_TRUE(data->Seek(400));
    EXPECT_EQ(data->Tell(), 400);
    std::vector<std::uint8_t> bytes(64);
    std::uint32_t n = 0;
    ASSERT_TRUE(data->Read(bytes.data(), 64, &n));
    const auto after = soundtest::Samples(bytes);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i], all[200 + i], 2) << i;
    }
}

// The stated length comes from the last page; a stream that stops delivering
// before it (here at a damaged page) reads as silence up to that length, never
// as bytes past the decoded ones.
TEST(OggDataDamaged, AStreamThatStopsShortOfItsLengthEndsInSilence)
{
    // Noise, so the stream spreads over many pages.
    std::vector<std::int16_t> pcm(88200 * 2);
    // A fixed seed gives the same noise on each run, and so the same input to the encoder. The
    // shift by 20 keeps the upper 12 bits, so the samples lie between 0 and 4095.
    std::uint32_t seed = 1;
    for (auto& s : pcm) {
        seed = seed * 1664525 + 1013904223;
        s = static_cast<std::int16_t>(seed >> 20);
    }
    auto ogg = soundtest::EncodeOgg(pcm, 2, 44100);
    std::vector<std::size_t> pages;
    // Pages are found by their capture pattern. Adding 4 to the index, rather than subtracting it
    // from the size, avoids unsigned underflow on a very short buffer.
    for (std::size_t i = 0; i + 4 <= ogg.size(); ++i) {
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0) {
            pages.push_back(i);
        }
    }
    // With six or more pages the damaged fourth one is not the last, so the page that states the
    // length stays intact.
    ASSERT_GE(pages.size(), 6u);
    // An Ogg page carries a checksum over its header and body, so one changed byte spoils the
    // whole page wherever it falls.
    ogg[pages[3] + 100] ^= 0x55;

    CWaveFormat format;
    auto data = Open(ogg, format);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetSize(), pcm.size() * 2);
    const auto all = ReadAll(*data.Get(), 8192);
    ASSERT_EQ(all.size(), data->GetSize());
    // The sound is two seconds long, and its whole second half, 44100 * 4 = 176400 bytes, must be
    // zero. The source is noise, so a run of zeros this long cannot be decoded sound.
    for (std::size_t i = all.size() - 44100 * 4; i < all.size(); ++i) {
        ASSERT_EQ(all[i], 0) << i;
    }
}

TEST_F(OggData, RefusesWhatIsNotVorbis)
{
    auto broken = ogg;
    // Forty bytes keep the Ogg mark and pass the 12-byte minimum, but end inside the first page.
    // The text below is 28 bytes long and also starts with the mark, so in both cases the refusal
    // has to come from a later step than the choice of kind.
    broken.resize(40);
    CWaveFormat format;
    EXPECT_FALSE(Open(broken, format));
    std::string notOgg = "OggS but not really a stream";
    EXPECT_FALSE(CreateSoundDataFromMemory(reinterpret_cast<const std::uint8_t*>(notOgg.data()),
                                           notOgg.size(), &format));
}

// Every prefix of a valid file either fails to open or reads to its end
// without touching a byte it does not hold.
TEST(SoundDataPrefixes, EveryTruncatedFileFailsCleanly)
{
    auto wave = soundtest::RiffWave({soundtest::FmtChunk(1, 22050, 16),
                                     soundtest::SmplChunk(1, 30),
                                     {"data", soundtest::Bytes(soundtest::Sine(500, 22050, 1, 40, 3000))}});
    auto ogg = soundtest::EncodeOgg(soundtest::Sine(500, 22050, 1, 1000, 3000), 1, 22050, 0.0f);
    for (const auto* file : {&wave, &ogg}) {
        for (std::size_t size = 0; size < file->size(); ++size) {
            // Copying each prefix into a vector of its own puts the end of the allocation where
            // the prefix ends, so a memory checker can notice a read past it; a shorter length
            // over the full file would hide one. The first prefix is empty, and its data pointer
            // may be null.
            std::vector<std::uint8_t> prefix(file->begin(),
                                             file->begin() + static_cast<std::ptrdiff_t>(size));
            CWaveFormat format;
            auto data = CreateSoundDataFromMemory(prefix.data(), prefix.size(), &format);
            if (data) {
                ReadAll(*data.Get(), 777);
            }
        }
    }
}

// A gain filter with predictable output: each sample is multiplied by one factor and the two
// channels do not influence each other. The stereo-only flag does not change the arithmetic; it
// makes a mono source come out as stereo. Instances are created with new and handed to a chain,
// without a delete here.
class FakeFilter : public common::SuicideRefCounter<IFilterProcess> {
public:
    FakeFilter(float factor, bool stereoOnly) : m_factor(factor), m_stereoOnly(stereoOnly) {}
    void Process(std::vector<float>& samples, int) override
    {
        for (float& s : samples) {
            s *= m_factor;
        }
    }
    void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) override
    {
        Process(left, maxFrames);
        Process(right, maxFrames);
    }
    // Without a tail, the expected output lengths depend on the source alone.
    int GetTailLength(int) override { return 0; }
    bool IsStereoOnly() override { return m_stereoOnly; }

private:
    float m_factor;
    bool m_stereoOnly;
};

FilterChain Chain(float factor, bool stereoOnly)
{
    FilterChain chain;
    chain.emplace_back(new FakeFilter(factor, stereoOnly));
    return chain;
}

TEST(FilteredData, EmptyChainPassesSamplesUnchanged)
{
    // Six values make six mono or three stereo frames, and both ends of the 16-bit range must
    // survive the trip through float unchanged.
    const std::vector<std::int16_t> samples = {-32768, -1, 0, 1, 32767, 1234};
    for (std::uint16_t channels : {1, 2}) {
        CWaveFormat format;
        auto source = Open(soundtest::WaveFile(channels, 44100, 16, soundtest::Bytes(samples)), format);
        ASSERT_TRUE(source);
        CSoundDataFiltered filtered(source, &format, FilterChain());
        EXPECT_EQ(soundtest::Samples(ReadAll(filtered, 4)), samples);
    }
}

TEST(FilteredData, OvershootIsClippedNotWrapped)
{
    const std::vector<std::int16_t> samples = {20000, -20000, 100};
    CWaveFormat format;
    auto source = Open(soundtest::WaveFile(1, 44100, 16, soundtest::Bytes(samples)), format);
    CSoundDataFiltered filtered(source, &format, Chain(4.0f, false));
    // 20000 * 4 is 80000, which is held at 32767; keeping just the low 16 bits would give 14464.
    EXPECT_EQ(soundtest::Samples(ReadAll(filtered, 6)), (std::vector<std::int16_t>{32767, -32768, 400}));
    CWaveFormat eight;
    auto source8 = Open(soundtest::WaveFile(1, 44100, 8, {255, 0, 130}), eight);
    CSoundDataFiltered filtered8(source8, &eight, Chain(2.0f, false));
    // Unsigned 8-bit samples are scaled about their middle, 128: 130 is 2 above it, doubled 4,
    // giving 132. 255 is 127 above, doubled 254, and is held at 255; 0 is held at 0.
    EXPECT_EQ(ReadAll(filtered8, 3), (std::vector<std::uint8_t>{255, 0, 132}));
}

// A filter gone infinite still gives the sample's range, and NaN (0 times
// infinity) the lowest value; eleven frames pass both the eight-at-a-time
// conversion and its remainder.
TEST(FilteredData, NonFiniteSamplesAreHeldToTheRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::int16_t> wide;
    std::vector<std::int16_t> wideExpected;
    std::vector<std::uint8_t> narrow;
    std::vector<std::uint8_t> narrowExpected;
    for (int i = 0; i < 11; ++i) {
        // The signs repeat as 0, 1, -1, so silence, which becomes NaN, and both infinities occur
        // among the first eight frames and again in the last three.
        const int sign = i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : -1);
        wide.push_back(static_cast<std::int16_t>(sign * 5));
        wideExpected.push_back(sign > 0 ? 32767 : -32768);
        narrow.push_back(static_cast<std::uint8_t>(128 + sign * 5));
        narrowExpected.push_back(sign > 0 ? 255 : 0);
    }
    CWaveFormat format;
    auto source = Open(soundtest::WaveFile(1, 44100, 16, soundtest::Bytes(wide)), format);
    CSoundDataFiltered filtered(source, &format, Chain(inf, false));
    EXPECT_EQ(soundtest::Samples(ReadAll(filtered, 22)), wideExpected);
    CWaveFormat eight;
    auto source8 = Open(soundtest::WaveFile(1, 44100, 8, narrow), eight);
    CSoundDataFiltered filtered8(source8, &eight, Chain(inf, false));
    EXPECT_EQ(ReadAll(filtered8, 11), narrowExpected);
}

TEST(FilteredData, MonoThroughAPairFilterIsWidenedToStereo)
{
    const std::vector<std::int16_t> samples = {1, 2, 3, 4};
    CWaveFormat format;
    auto source = Open(soundtest::WaveFile(1, 44100, 16, soundtest::Bytes(samples)), format);
    // The constructor rewrites the caller's format to describe the widened output: two channels,
    // 4-byte frames and 44100 * 4 bytes per second. The size doubles with it, from 8 source bytes
    // to 16.
    CSoundDataFiltered filtered(source, &format, Chain(1.0f, true));
    EXPECT_TRUE(filtered.IsWidened());
    EXPECT_EQ(format.GetChannels(), 2u);
    EXPECT_EQ(format.GetBlockAlign(), 4u);
    EXPECT_EQ(format.GetAvgBytesPerSec(), 176400u);
    EXPECT_EQ(filtered.GetSize(), 16u);
    std::uint8_t out[8];
    std::uint32_t n = 0;
    ASSERT_TRUE(filtered.Read(out, 8, &n));
    EXPECT_EQ(n, 8u);
    // The position counts output bytes: two stereo frames are 8 bytes, although they came from
    // just 4 bytes of the mono source.
    EXPECT_EQ(filtered.Tell(), 8);
    EXPECT_EQ(soundtest::Samples({out, out + 8}), (std::vector<std::int16_t>{1, 1, 2, 2}));
}

// A whole-sound read asks for far more than the source is read in at a time:
// every frame must come through once and in order, and nothing past the ask
// is written.
TEST(FilteredData, OneLargeReadCarriesEveryFrame)
{
    struct Row {
        std::uint16_t channels;
        std::uint16_t bits;
        bool widened;
    };
    // A prime count, so reading the source in blocks of more than one frame leaves a partial block
    // at the end.
    const std::size_t frames = 100003;
    for (const Row& row :
         {Row{1, 16, false}, Row{2, 16, false}, Row{1, 16, true}, Row{2, 8, false}, Row{1, 8, true}}) {
        const std::size_t sampleBytes = row.bits / 8;
        // The source holds one byte more than the frames asked for: part of a frame in the 16-bit
        // and stereo rows, one further frame in 8-bit mono.
        std::vector<std::uint8_t> pcm(frames * row.channels * sampleBytes + 1);
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            // The product alone repeats every 256 bytes, so a dropped or doubled block of 256 or
            // 4096 bytes would still match. The term that grows every 251 bytes shifts the pattern
            // and exposes it.
            pcm[i] = static_cast<std::uint8_t>((i * 7919 + i / 251) & 0xFF);
        }
        CWaveFormat format;
        auto source = Open(soundtest::WaveFile(row.channels, 44100, row.bits, pcm), format);
        ASSERT_TRUE(source);
        CSoundDataFiltered filtered(source, &format, Chain(1.0f, row.widened));
        ASSERT_EQ(filtered.IsWidened(), row.widened);
        const std::size_t outSamples = frames * row.channels * (row.widened ? 2 : 1);
        // The last 64 bytes are a guard outside the requested length; the first of them is checked
        // after the read.
        std::vector<std::uint8_t> out(outSamples * sampleBytes + 64, 0xEE);
        std::uint32_t n = 0;
        ASSERT_TRUE(filtered.Read(out.data(), static_cast<std::uint32_t>(out.size() - 64), &n));
        ASSERT_EQ(n, outSamples * sampleBytes) << row.channels << " " << row.bits;
        for (std::size_t i = 0; i < outSamples; ++i) {
            // Widening writes each mono sample twice, so outputs 0 and 1 come from sample 0, and 2
            // and 3 from sample 1.
            const std::size_t from = row.widened ? i / 2 : i;
            ASSERT_EQ(std::memcmp(&out[i * sampleBytes], &pcm[from * sampleBytes], sampleBytes), 0)
                << row.channels << " " << row.bits << " at " << i;
        }
        EXPECT_EQ(out[n], 0xEE);
    }
}

TEST(FilteredData, FormatsOutsideOneOrTwoChannelsOf8Or16BitsFail)
{
    // Both formats have 6-byte frames, so 36 bytes are six whole frames and the failure cannot
    // come from short data. The source itself opens; the refusal appears at the read, which must
    // also reset the count from 5 to 0, even with an empty chain.
    for (auto [channels, bits] : {std::pair{3, 16}, std::pair{2, 24}}) {
        CWaveFormat format;
        auto source =
            Open(soundtest::WaveFile(static_cast<std::uint16_t>(channels), 44100,
                                     static_cast<std::uint16_t>(bits), std::vector<std::uint8_t>(36, 1)),
                 format);
        ASSERT_TRUE(source);
        CSoundDataFiltered filtered(source, &format, FilterChain());
        std::uint8_t out[36];
        std::uint32_t n = 5;
        EXPECT_FALSE(filtered.Read(out, 36, &n));
        EXPECT_EQ(n, 0u);
    }
}

TEST(LoopPoints, ReadFromTheSoundFile)
{
    const auto dir = std::filesystem::temp_directory_path() / ("loops_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto pcm = std::vector<std::uint8_t>(400, 0);
    struct SCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t start;
        std::int32_t end;
    };
    // A loop chunk is found on either side of the data. Without one the loop spans the whole sound
    // in frames: 400 bytes are 100 frames at 4 bytes each, or 400 in 8-bit mono. Contents that are
    // no sound give 0 and 0.
    const std::vector<SCase> cases = {
        {"smpl before data",
         soundtest::RiffWave(
             {soundtest::FmtChunk(2, 44100, 16), soundtest::SmplChunk(10, 90), {"data", pcm}}),
         10, 90},
        {"smpl after data",
         soundtest::RiffWave({soundtest::FmtChunk(2, 44100, 16), {"data", pcm}, soundtest::SmplChunk(5, 50)}),
         5, 50},
        {"whole data in frames", soundtest::WaveFile(2, 44100, 16, pcm), 0, 100},
        {"8-bit mono", soundtest::WaveFile(1, 22050, 8, pcm), 0, 400},
        {"ogg frames", soundtest::EncodeOgg(soundtest::Sine(300, 22050, 1, 2000, 1000), 1, 22050), 0, 2000},
        {"not a sound", std::vector<std::uint8_t>(64, 'x'), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the points must come from its current bytes, and
        // the extension gives no hint of the kind.
        const std::string path = dir / "sound.bin";
        ASSERT_TRUE(soundtest::WriteFile(path, c.bytes));
        // Starting at -1 shows that both outputs are written even when the result is 0, as for a
        // file that is no sound or, below, one that does not exist.
        std::int32_t start = -1;
        std::int32_t end = -1;
        ReadLoopPoints(path, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    std::int32_t start = -1;
    std::int32_t end = -1;
    ReadLoopPoints((dir / "missing.wav").string(), &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
