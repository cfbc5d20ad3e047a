// The QMOV file reader: header, chunks, frame records, restarts and
// malformed files.
#include "movie/qmov_decoder.h"
#include "base/sjis_literal.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/file_image.h"
#include "base/string_util.h"
#include "platform/debug_console.h"
#include "qmovenc/qmov_encoder.h"

namespace qmov {
namespace {

// Exercises the QMOV reader on real movie files written to a temporary folder. The input comes
// either from the encoder, whose returned pictures then serve as the expected output, or from
// MovieFile and HeaderBlock, which assemble small files byte by byte so that a test can damage one
// field. Write puts the bytes on disk, Open reads the header, the optional thumbnail and the
// sound, and DecodeAll then pulls frame records until the decoder refuses one. Open has to succeed
// before any decoding, because DecodeAll sizes its pictures from the header that Open filled in.
class QmovDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is made afresh for each test, since gtest builds a new fixture and calls
        // SetUp every time.
        folder_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_qmov");
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, so a folder that cannot be
        // removed does not fail the test.
        std::filesystem::remove_all(folder_, ignored);
    }

    // Calls that keep the default name replace the previous file, because the stream truncates.
    // The stream closes when the function returns, so the bytes are flushed before a decoder opens
    // the returned path.
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "movie.qmov")
    {
        const std::filesystem::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::filesystem::path folder_;
};

// Moving stripes over a gradient: motion for P and B pictures to find.
std::vector<qmovenc::SFrame> MovingFrames(uint32_t width, uint32_t height, uint32_t count)
{
    std::vector<qmovenc::SFrame> frames(count);
    for (uint32_t f = 0; f < count; ++f) {
        frames[f].Allocate(width, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Adding two pixels per frame moves the four-pixel stripes left: in row 0 the
                // bright value 140 starts at x = 4 in frame 0 and at x = 2 in frame 1.
                const uint32_t shifted = x + 2 * f;
                // The sum stays within a byte: 40 plus 100 for a bright stripe plus at most 59 for
                // the gradient gives 199. Rows are addressed as exactly width apart, and the
                // callers pass multiples of 16.
                frames[f].y[y * width + x] = static_cast<uint8_t>(40 + (shifted / 4 % 2) * 100 +
                                                                  (y * 60) / std::max<uint32_t>(height, 1));
            }
        }
        for (size_t i = 0; i < frames[f].cb.size(); ++i) {
            frames[f].cb[i] = static_cast<uint8_t>(100 + (i + f) % 40);
            frames[f].cr[i] = static_cast<uint8_t>(150 - (i + 2 * f) % 30);
        }
    }
    return frames;
}

// A header block with the given version and index times (offsets 100 + i).
std::vector<uint8_t> HeaderBlock(uint32_t version, uint32_t width, uint32_t height,
                                 const std::vector<uint32_t>& times)
{
    fileimage::CFileImageMaker h;
    h.WriteInt(static_cast<int32_t>(version));
    h.WriteShort(static_cast<int32_t>(width));
    h.WriteShort(static_cast<int32_t>(height));
    // These 128 bytes bring the fixed part to 144: 4 for the version, 2 each for width and height,
    // 128 here, then 4 for the duration and 4 for the entry count. Each index entry adds 8.
    for (int i = 0; i < 128; ++i) {
        h.WriteChar(16);
    }
    h.WriteInt(5000);
    h.WriteInt(static_cast<int32_t>(times.size()));
    for (size_t i = 0; i < times.size(); ++i) {
        h.WriteInt(static_cast<int32_t>(times[i]));
        h.WriteInt(static_cast<int32_t>(100 + i));
    }
    return h.bytes;
}

// One tagged block after the header. The tag is written as it stands, without padding, so it must
// have four characters; bytes is the payload alone, and MovieFile derives the size field from it.
struct SChunk {
    std::string tag;
    std::vector<uint8_t> bytes;
};

// Writes the tag, the header size and the header, then each chunk as tag, size and payload with no
// alignment between them. Sizes leave out their own 8 bytes of tag and size, which is what the
// offset arithmetic in the tests relies on.
std::vector<uint8_t> MovieFile(const std::vector<uint8_t>& header, const std::vector<SChunk>& chunks)
{
    fileimage::CFileImageMaker f;
    f.WriteText("QMOV");
    f.WriteInt(static_cast<int32_t>(header.size()));
    f.WriteBytes(header.data(), static_cast<int32_t>(header.size()));
    for (const SChunk& c : chunks) {
        f.WriteText(c.tag);
        f.WriteInt(static_cast<int32_t>(c.bytes.size()));
        f.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    }
    return f.bytes;
}

// Decodes every record into fresh pictures, in file order.
struct SDecoded {
    int32_t time;
    std::unique_ptr<CPicture> picture;
};

// Stops at the first false, whether that means the end of the file or a bad record, so callers
// check the count to tell them apart.
std::vector<SDecoded> DecodeAll(CQmovDecoder& decoder)
{
    std::vector<SDecoded> out;
    for (;;) {
        // Each picture has its own heap allocation because the decoder refers back to earlier
        // pictures while decoding later ones. Growing the vector then moves only the pointers and
        // leaves the pictures where they are.
        auto picture = std::make_unique<CPicture>();
        picture->Allocate(decoder.header.width, decoder.header.height);
        int32_t time = 0;
        if (!decoder.DecodeNextFrame(*picture, time)) {
            return out;
        }
        out.push_back({time, std::move(picture)});
    }
}

TEST_F(QmovDecoderTest, OpensAndDecodesAnEncodedMovie)
{
    qmovenc::SMovieOptions options;
    options.intraInterval = 6;
    options.sound = {'R', 'I', 'F', 'F', 1, 2, 3};
    options.headerTail = {9, 9, 9};
    std::vector<qmovenc::SEncodedPicture> pictures;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(qmovenc::EncodeMovie(MovingFrames(48, 32, 10), options, file, &pictures, error)) << error;

    CQmovDecoder decoder;
    ASSERT_TRUE(decoder.Open(Write(file)));
    EXPECT_EQ(decoder.header.version, 3u);
    EXPECT_EQ(decoder.header.width, 48u);
    EXPECT_EQ(decoder.header.height, 32u);
    // Ten frames at 30 a second last 333.3 ms, cut to 333. By the same rate frame 6 falls at 200
    // ms, the second index key below.
    EXPECT_EQ(decoder.header.duration, 333u);
    EXPECT_EQ(decoder.soundBytes, options.sound);
    EXPECT_EQ(0, std::memcmp(decoder.header.intraMatrix, options.intraMatrix, 64));
    ASSERT_EQ(decoder.header.index.size(), 2u);
    EXPECT_EQ(decoder.header.index.at(0), pictures[0].offset);
    // The index points into file order, not display order: frame 6 is the fifth record, after I0
    // P3 B1 B2, hence pictures[4].
    EXPECT_EQ(decoder.header.index.at(200), pictures[4].offset);

    const std::vector<SDecoded> decoded = DecodeAll(decoder);
    ASSERT_EQ(decoded.size(), pictures.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_EQ(decoded[i].time, static_cast<int32_t>(pictures[i].time));
        // The planes must match byte for byte what the encoder returned for the picture, not the
        // source frames.
        EXPECT_EQ(decoded[i].picture->y, pictures[i].y) << "picture " << i << " " << pictures[i].kind;
        EXPECT_EQ(decoded[i].picture->cb, pictures[i].cb) << "picture " << i;
        EXPECT_EQ(decoded[i].picture->cr, pictures[i].cr) << "picture " << i;
    }
}

TEST_F(QmovDecoderTest, RestartDropsRecordsUntilAnIntraPictureThenTheBPicturesBeforeTheNextReference)
{
    qmovenc::SMovieOptions options;
    options.intraInterval = 6;
    std::vector<qmovenc::SEncodedPicture> pictures;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(qmovenc::EncodeMovie(MovingFrames(32, 32, 10), options, file, &pictures, error)) << error;
    // File order: I0 P3 B1 B2 I6 B4 B5 P9 B7 B8.
    std::string kinds;
    for (const auto& p : pictures) {
        kinds += p.kind;
    }
    ASSERT_EQ(kinds, "IPBBIBBPBB");

    CQmovDecoder decoder;
    ASSERT_TRUE(decoder.Open(Write(file)));
    CPicture first;
    first.Allocate(32, 32);
    int32_t time = 0;
    ASSERT_TRUE(decoder.DecodeNextFrame(first, time));
    // Restart at the P picture's offset: it is no I picture, so decoding
    // skips forward to I6.
    decoder.pendingSeekOffset = pictures[1].offset;
    const std::vector<SDecoded> decoded = DecodeAll(decoder);
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0].time, 200);  // I6, ready at once
    EXPECT_EQ(decoded[0].picture->ready, 1);
    EXPECT_EQ(decoded[1].time, 300);  // P9, ready at once; B4 and B5 dropped
    EXPECT_EQ(decoded[1].picture->ready, 1);
    EXPECT_EQ(decoded[1].picture->y, pictures[7].y);
    EXPECT_EQ(decoded[2].time, 233);  // B7 decoded normally
    EXPECT_EQ(decoded[2].picture->y, pictures[8].y);
    EXPECT_EQ(first.referenced, 0) << "the restart dropped the references";
}

TEST_F(QmovDecoderTest, VersionsOtherThanThreeAndFiveAreRefusedWithAMessage)
{
    std::string output;
    platform::SetDebuggerTextSink([&output](std::string_view text) { output += text; });
    for (uint32_t version : {3u, 4u, 5u, 0u}) {
        output.clear();
        CQmovDecoder decoder;
        // The empty sound chunk makes the file complete, so the version alone decides whether Open
        // succeeds.
        const bool opened = decoder.Open(Write(MovieFile(HeaderBlock(version, 32, 16, {}), {{"SOND", {}}})));
        EXPECT_EQ(opened, version == 3 || version == 5) << version;
        if (!opened) {
            EXPECT_EQ(
                output,
                common::Format("QMOV バージョン3, 5 以外のファイルはサポートしていません【version=%d】\n"_sj,
                               static_cast<int32_t>(version)));
        } else {
            EXPECT_EQ(output, "");
        }
    }
    // The sink holds a reference to the local string, so it must be removed before the test
    // returns. The checks above are EXPECT rather than ASSERT, so a failed one still reaches this
    // line.
    platform::SetDebuggerTextSink({});
}

TEST_F(QmovDecoderTest, ThumbnailChunksOfAnySizeAreSkipped)
{
    for (size_t size : {0u, 1u, 7u, 4096u}) {
        std::vector<uint8_t> thumbnail(size, 0xAB);
        CQmovDecoder decoder;
        ASSERT_TRUE(decoder.Open(Write(
            MovieFile(HeaderBlock(5, 16, 16, {}), {{"TMNL", thumbnail}, {"SOND", {1, 2}}, {"IPIC", {}}}))))
            << size;
        EXPECT_EQ(decoder.soundBytes, (std::vector<uint8_t>{1, 2}));
        // Open must leave the file at the first frame record. With a 7-byte thumbnail that is 8 +
        // 0 + 144 + 8 + 7 + 8 + 2 = 177, the start of the IPIC tag.
        EXPECT_EQ(decoder.file.GetPosition(), 8 + decoder.header.index.size() * 8 + 144 + 8 + size + 8 + 2);
    }
}

TEST_F(QmovDecoderTest, ThumbnailSizeReachingTheEndLeavesThePositionAndFailsAtTheSoundTag)
{
    std::vector<uint8_t> file = MovieFile(HeaderBlock(3, 16, 16, {}), {{"TMNL", {1, 2, 3}}, {"SOND", {}}});
    // Counting back from the end: 8 bytes of empty sound chunk, 3 of thumbnail payload and 4 of
    // size field lead to the first byte of the thumbnail's size.
    const size_t sizeField = file.size() - 8 - 3 - 4;
    file[sizeField] = 0xFF;
    // The size now reads 65535, far past the end. With the skip refused, the sound tag is looked
    // for at the payload bytes 1, 2, 3, which do not match.
    file[sizeField + 1] = 0xFF;
    CQmovDecoder decoder;
    EXPECT_FALSE(decoder.Open(Write(file)));
}

TEST_F(QmovDecoderTest, SoundChunkIsRequiredAndMayBeEmpty)
{
    CQmovDecoder silent;
    ASSERT_TRUE(silent.Open(Write(MovieFile(HeaderBlock(3, 16, 16, {}), {{"SOND", {}}}))));
    EXPECT_TRUE(silent.soundBytes.empty());
    CQmovDecoder missing;
    EXPECT_FALSE(missing.Open(Write(MovieFile(HeaderBlock(3, 16, 16, {}), {{"IPIC", {}}}))));
}

TEST_F(QmovDecoderTest, IndexLookups)
{
    CQmovDecoder decoder;
    ASSERT_TRUE(
        decoder.Open(Write(MovieFile(HeaderBlock(3, 16, 16, {0, 1000, 1000, 2000}), {{"SOND", {}}}))));
    // The repeated time keeps its first entry (offset 101, not 102).
    ASSERT_EQ(decoder.header.index.size(), 3u);
    EXPECT_EQ(decoder.header.index.at(1000), 101u);
    const SQmovHeader& h = decoder.header;
    // Between two entries the earlier one wins: 1500 falls back to the entry at 1000.
    EXPECT_EQ(h.FindEntryAtOrBefore(1500), 101u);
    EXPECT_EQ(h.FindEntryAtOrBefore(2000), 103u);
    EXPECT_EQ(h.FindEntryAtOrBefore(5000), 103u);
    EXPECT_EQ(h.FindEntryAtOrAfter(1), 101u);
    EXPECT_EQ(h.FindEntryAtOrAfter(1000), 101u);
    // No entry lies at or after 2500, so the lookup settles for the last one.
    EXPECT_EQ(h.FindEntryAtOrAfter(2500), 103u);

    SQmovHeader late;
    late.index = {{500, 7}, {1000, 8}};
    // A time before the first entry gets that first entry; only an empty index gives 0.
    EXPECT_EQ(late.FindEntryAtOrBefore(100), 7u);
    EXPECT_EQ(SQmovHeader().FindEntryAtOrBefore(100), 0u);
    EXPECT_EQ(SQmovHeader().FindEntryAtOrAfter(100), 0u);
}

TEST_F(QmovDecoderTest, UnknownRecordTagsEndDecoding)
{
    // Near misses in one letter or in case, and a tag that is valid elsewhere in the file. Open
    // accepts them all, since the record tag is judged only when the frame is decoded.
    for (const char* tag : {"XPIC", "IPIX", "iPIC", "SOND"}) {
        CQmovDecoder decoder;
        ASSERT_TRUE(
            decoder.Open(Write(MovieFile(HeaderBlock(3, 16, 16, {}), {{"SOND", {}}, {tag, {0, 0, 0, 0}}}))));
        CPicture picture;
        picture.Allocate(16, 16);
        int32_t time = 0;
        EXPECT_FALSE(decoder.DecodeNextFrame(picture, time)) << tag;
    }
}

TEST_F(QmovDecoderTest, SizesBeyondTheFileAreRefusedBeforeAllocating)
{
    // Header, sound and record sizes near 4 GiB in a tiny file.
    fileimage::CFileImageMaker hugeHeader;
    hugeHeader.WriteText("QMOV");
    // As an unsigned size, -16 is 4294967280, while only 4 bytes follow.
    hugeHeader.WriteInt(-16);
    hugeHeader.WriteInt(3);
    CQmovDecoder a;
    EXPECT_FALSE(a.Open(Write(hugeHeader.bytes)));

    std::vector<uint8_t> hugeSound = MovieFile(HeaderBlock(3, 16, 16, {}), {{"SOND", {1, 2, 3}}});
    hugeSound[hugeSound.size() - 7] = 0xFF;
    // The sizes are little-endian, so this is the high byte and the field reads 0xF00000FF. The
    // payload is 3 bytes, which puts the size field at 7 to 4 bytes from the end.
    hugeSound[hugeSound.size() - 4] = 0xF0;
    CQmovDecoder b;
    EXPECT_FALSE(b.Open(Write(hugeSound)));

    std::vector<uint8_t> hugeRecord =
        MovieFile(HeaderBlock(3, 16, 16, {}), {{"SOND", {}}, {"IPIC", {0, 0, 0}}});
    hugeRecord[hugeRecord.size() - 4] = 0xF0;
    CQmovDecoder c;
    // Open succeeds despite the record size of 0xF0000003; the refusal comes from DecodeNextFrame.
    ASSERT_TRUE(c.Open(Write(hugeRecord)));
    CPicture picture;
    picture.Allocate(16, 16);
    int32_t time = 0;
    EXPECT_FALSE(c.DecodeNextFrame(picture, time));

    // An index longer than its header block, and a picture too large to hold.
    std::vector<uint8_t> shortIndex = HeaderBlock(3, 16, 16, {1, 2, 3});
    // Dropping the last offset leaves a count of 3, which needs 144 + 24 = 168 bytes, in a block
    // of 164. MovieFile writes the shortened size, so the header disagrees only with its own
    // count.
    shortIndex.resize(shortIndex.size() - 4);
    CQmovDecoder d;
    EXPECT_FALSE(d.Open(Write(MovieFile(shortIndex, {{"SOND", {}}}))));
    CQmovDecoder e;
    EXPECT_FALSE(e.Open(Write(MovieFile(HeaderBlock(3, 65535, 65535, {}), {{"SOND", {}}}))));
}

// Large pictures are believed only when the frame records could carry them:
// a small file may not make the player size planes of hundreds of megabytes.
TEST_F(QmovDecoderTest, PictureSizeIsBoundedByTheFrameRecords)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        // Whole record length, including the 8 bytes of tag and size.
        size_t recordBytes;
        bool opens;
    };
    // Sizes round up to 16-pixel macroblocks, and above 1920x1080 the records need at least one
    // bit for each. 1920x1080 gives 120 x 68 = 8160 and 1936x1088 gives 121 x 68 = 8228. 65535x255
    // gives 4096 x 16 = 65536, exactly the bits in 8192 bytes. The tag and size bytes count too:
    // 1021 payload bytes alone would be 8168 bits, too few for 8228.
    const Case cases[] = {
        {1920, 1080, 0, true},      // believed without frames
        {1936, 1088, 0, false},     // one macroblock column more
        {1936, 1088, 1029, true},   // 8228 macroblocks in 8232 bits of records
        {65535, 255, 1600, false},  // 65536 macroblocks in 1.6 KB
        {65535, 255, 8192, true},  {4096, 4096, 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.recordBytes);
        std::vector<SChunk> chunks = {{"SOND", {}}};
        // Zero means no record at all, and the test also keeps the subtraction below from wrapping
        // around.
        if (c.recordBytes != 0) {
            chunks.push_back({"IPIC", std::vector<uint8_t>(c.recordBytes - 8, 0)});
        }
        CQmovDecoder decoder;
        EXPECT_EQ(decoder.Open(Write(MovieFile(HeaderBlock(3, c.width, c.height, {}), chunks))), c.opens);
    }
}

TEST_F(QmovDecoderTest, EveryTruncatedPrefixFailsCleanly)
{
    qmovenc::SMovieOptions options;
    options.intraInterval = 4;
    options.bPictures = 1;
    options.sound = {1, 2, 3, 4, 5};
    options.writeThumbnail = true;
    options.thumbnail = {7, 7, 7};
    std::vector<qmovenc::SEncodedPicture> pictures;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(qmovenc::EncodeMovie(MovingFrames(32, 16, 5), options, file, &pictures, error)) << error;
    const std::string path = Write(file);
    CQmovDecoder whole;
    ASSERT_TRUE(whole.Open(path));
    ASSERT_EQ(DecodeAll(whole).size(), pictures.size());

    // Cut from the end, one byte at a time.
    const std::string prefixPath = Write(file, "prefix.qmov");
    // The condition compares before it decrements, so the body sees every length from one byte
    // short of the file down to 0.
    for (size_t length = file.size(); length-- > 0;) {
        std::filesystem::resize_file(prefixPath, length);
        CQmovDecoder decoder;
        if (!decoder.Open(prefixPath)) {
            continue;
        }
        // A cut record is refused whole: exactly the complete pictures decode.
        size_t complete = 0;
        // Records lie in file order, so counting can stop at the first one that does not fit. The
        // 8 covers the tag and size, which record leaves out.
        while (complete < pictures.size() &&
               pictures[complete].offset + 8 + pictures[complete].record.size() <= length) {
            ++complete;
        }
        EXPECT_EQ(DecodeAll(decoder).size(), complete) << length;
    }
}

}  // namespace
}  // namespace qmov
