// Picture and macroblock decoding from hand-assembled records.
#include "movie/picture_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "movie/movie_codes.h"
#include "qmovenc/bit_writer.h"
#include "qmovenc/frame.h"
#include "qmovenc/picture_encoder.h"
#include "qmovenc/stream_codes.h"

namespace qmov {
namespace {

using qmovenc::CBitWriter;

class CMovie {
public:
    CMovie(uint32_t width, uint32_t height) : decoder(&header)
    {
        header.version = 3;
        header.width = width;
        header.height = height;
        std::memset(header.intraMatrix, 16, 64);
        std::memset(header.nonIntraMatrix, 16, 64);
        decoder.Reset();
    }

    // A textured frame, different for each seed.
    qmovenc::SFrame Frame(int seed) const
    {
        qmovenc::SFrame frame;
        frame.Allocate(header.width, header.height);
        for (uint32_t y = 0; y < header.height; ++y) {
            for (uint32_t x = 0; x < header.width; ++x) {
                frame.y[y * header.width + x] = static_cast<uint8_t>(30 + (x * 7 + y * 13 + seed * 29) % 180);
            }
        }
        for (size_t i = 0; i < frame.cb.size(); ++i) {
            frame.cb[i] = static_cast<uint8_t>(60 + (i * 5 + seed * 11) % 120);
            frame.cr[i] = static_cast<uint8_t>(70 + (i * 3 + seed * 17) % 100);
        }
        return frame;
    }

    // Encodes a frame as an I picture and decodes it into picture.
    void DecodeTexturedIPicture(int seed, CPicture& picture)
    {
        CPicture scratch;
        ASSERT_TRUE(scratch.Allocate(header.width, header.height));
        qmovenc::CPictureEncoder encoder(header);
        qmovenc::SPictureSettings settings;
        settings.quantiserScale = 2;
        const std::vector<uint8_t> record = encoder.EncodeI(Frame(seed), 0, settings, scratch);
        ASSERT_TRUE(picture.Allocate(header.width, header.height));
        int32_t time = -1;
        ASSERT_TRUE(decoder.DecodeIPicture(picture, time, record.data(), record.size()));
    }

    SQmovHeader header;
    CPictureDecoder decoder;
};

// Intra macroblock of one flat colour: the first luma block's DC moves the
// predictor by lumaDifference, every block has no AC.
void WriteFlatIntraBlocks(CBitWriter& w, int lumaDifference)
{
    for (int k = 0; k < 4; ++k) {
        qmovenc::WriteLumaDcDifferential(w, k == 0 ? lumaDifference : 0);
        qmovenc::WriteEndOfBlock(w);
    }
    for (int k = 0; k < 2; ++k) {
        qmovenc::WriteChromaDcDifferential(w, 0);
        qmovenc::WriteEndOfBlock(w);
    }
}

CPicture& Allocated(CPicture& picture, const CMovie& movie)
{
    picture.Allocate(movie.header.width, movie.header.height);
    return picture;
}

// One macroblock's luma samples.
std::vector<int16_t> Luma(const CPicture& picture, uint32_t index)
{
    const uint32_t columns = picture.width / 16;
    std::vector<int16_t> out;
    for (uint32_t y = 0; y < 16; ++y) {
        const int16_t* row =
            picture.y.data() + (16 * (index / columns) + y) * picture.width + 16 * (index % columns);
        out.insert(out.end(), row, row + 16);
    }
    return out;
}

// What a macroblock holds when predicted from a reference with a vector
// and nothing added.
std::vector<int16_t> Predicted(const CPicture& reference, uint32_t index, int32_t vx, int32_t vy)
{
    CPicture picture;
    picture.Allocate(reference.width, reference.height);
    picture.PredictOneReference(index, reference, vx, vy);
    return Luma(picture, index);
}

TEST(PictureDecoderTest, MacroblockGridFollowsTheHeader)
{
    CMovie small(64, 48);
    EXPECT_EQ(small.decoder.MacroblockCount(), 12u);
    CMovie odd(100, 50);
    EXPECT_EQ(odd.decoder.MacroblockCount(), 28u);
    CPicture picture;
    ASSERT_TRUE(picture.Allocate(100, 50));
    EXPECT_EQ(picture.width, 112u);
    EXPECT_EQ(picture.height, 64u);

    CBitWriter w;
    w.WriteAlignedUInt32(1234);
    for (int i = 0; i < 28; ++i) {
        qmovenc::WriteIMacroblockType(w, 1);
        WriteFlatIntraBlocks(w, i == 0 ? 10 : 0);
    }
    int32_t time = 0;
    ASSERT_TRUE(odd.decoder.DecodeIPicture(picture, time, w.Bytes().data(), w.Bytes().size()));
    EXPECT_EQ(time, 1234);
    // The predictor carries from block to block and macroblock to macroblock.
    EXPECT_EQ(picture.y[0], 138);
    EXPECT_EQ(picture.y[111 + 63 * 112], 138);
    EXPECT_EQ(picture.cb[0], 128);
    EXPECT_EQ(picture.referenced, 1);
    EXPECT_EQ(odd.decoder.FutureReference(), &picture);
}

TEST(PictureDecoderTest, UncodedBlocksOfAPatternAreZeroBeforePrediction)
{
    CMovie movie(32, 16);
    CPicture reference, picture;
    movie.DecodeTexturedIPicture(1, reference);
    // Macroblock 0 is intra with texture left in the block buffers; macroblock
    // 1 (type 26: quantiser, forward, pattern) codes only block 3.
    CBitWriter w;
    w.WriteAlignedUInt32(40);
    w.WriteText("0 000 0000");  // half samples, r = 0, 4 spare bits
    qmovenc::WritePMacroblockType(w, 1);
    qmovenc::WriteSkipCount(w, 0);
    for (int k = 0; k < 6; ++k) {
        if (k < 4) {
            qmovenc::WriteLumaDcDifferential(w, 7);
        } else {
            qmovenc::WriteChromaDcDifferential(w, 0);
        }
        qmovenc::WriteCoefficient(w, 2, 9, false);
        qmovenc::WriteEndOfBlock(w);
    }
    ASSERT_TRUE(qmovenc::WritePMacroblockType(w, 26));
    w.WriteText("0 0");   // vector (0, 0)
    w.WriteText("0010");  // pattern 4: block 3
    w.Write(10, 5);       // quantiser 10
    qmovenc::WriteSkipCount(w, 0);
    w.WriteText("0 0 | 00");  // run 0, level +1, end: (3 * 10 * 16) / 16 = 30 -> 31, 31 * 32 / 256 = 3
    int32_t time = 0;
    ASSERT_TRUE(
        movie.decoder.DecodePPicture(Allocated(picture, movie), time, w.Bytes().data(), w.Bytes().size()));
    const std::vector<int16_t> luma = Luma(picture, 1);
    const std::vector<int16_t> expected = Luma(reference, 1);
    for (int i = 0; i < 256; ++i) {
        const bool block3 = i / 16 >= 8 && i % 16 >= 8;
        ASSERT_EQ(luma[i], expected[i] + (block3 ? 3 : 0)) << i;
    }
    EXPECT_EQ(picture.cb[8], reference.cb[8]);
    EXPECT_EQ(reference.ready, 1) << "the I picture became the past reference";
    EXPECT_EQ(movie.decoder.PastReference(), &reference);
}

TEST(PictureDecoderTest, PSkipRunsCopyAndResetThePredictors)
{
    CMovie movie(64, 32);  // 8 macroblocks
    CPicture reference, picture;
    movie.DecodeTexturedIPicture(2, reference);
    CBitWriter w;
    w.WriteAlignedUInt32(80);
    w.WriteText("0 001 0000");  // r = 1
    // 0: intra, DC predictor 128 + 10; then three skipped.
    qmovenc::WritePMacroblockType(w, 1);
    qmovenc::WriteSkipCount(w, 3);
    WriteFlatIntraBlocks(w, 10);
    // 4: intra with no DC change: flat 128 only if the run reset the predictor.
    qmovenc::WritePMacroblockType(w, 1);
    qmovenc::WriteSkipCount(w, 0);
    WriteFlatIntraBlocks(w, 0);
    // 5: forward motion, no blocks, vector (2, 0); one skipped.
    qmovenc::WritePMacroblockType(w, 8);
    qmovenc::WriteMotionDelta(w, 2, 1);
    qmovenc::WriteMotionDelta(w, 0, 1);
    qmovenc::WriteSkipCount(w, 1);
    // 7: forward motion with zero deltas: vector (0, 0) only if the run reset it.
    qmovenc::WritePMacroblockType(w, 8);
    qmovenc::WriteMotionDelta(w, 0, 1);
    qmovenc::WriteMotionDelta(w, 0, 1);
    qmovenc::WriteSkipCount(w, 0);
    int32_t time = 0;
    ASSERT_TRUE(
        movie.decoder.DecodePPicture(Allocated(picture, movie), time, w.Bytes().data(), w.Bytes().size()));
    EXPECT_EQ(Luma(picture, 0), std::vector<int16_t>(256, 138));
    for (uint32_t i : {1u, 2u, 3u, 6u}) {
        EXPECT_EQ(Luma(picture, i), Luma(reference, i)) << "skipped macroblock " << i;
    }
    EXPECT_EQ(Luma(picture, 4), std::vector<int16_t>(256, 128));
    EXPECT_EQ(Luma(picture, 5), Predicted(reference, 5, 2, 0));
    EXPECT_EQ(Luma(picture, 7), Luma(reference, 7));
}

TEST(PictureDecoderTest, BSkipRunEndingThePictureUsesZeroVectors)
{
    CMovie movie(64, 16);  // 4 macroblocks
    CPicture past, future, picture;
    movie.DecodeTexturedIPicture(3, past);
    movie.DecodeTexturedIPicture(4, future);
    ASSERT_EQ(movie.decoder.PastReference(), &past);
    CBitWriter w;
    w.WriteAlignedUInt32(120);
    w.WriteText("0 001 0 001");
    // 0: forward only, vector (2, 0), one skipped: macroblock 1 repeats it.
    qmovenc::WriteBMacroblockType(w, 8);
    qmovenc::WriteMotionDelta(w, 2, 1);
    qmovenc::WriteMotionDelta(w, 0, 1);
    qmovenc::WriteSkipCount(w, 1);
    // 2: forward, unchanged vector; its run of one ends the picture.
    qmovenc::WriteBMacroblockType(w, 8);
    qmovenc::WriteMotionDelta(w, 0, 1);
    qmovenc::WriteMotionDelta(w, 0, 1);
    qmovenc::WriteSkipCount(w, 1);
    int32_t time = 0;
    ASSERT_TRUE(
        movie.decoder.DecodeBPicture(Allocated(picture, movie), time, w.Bytes().data(), w.Bytes().size()));
    for (uint32_t i : {0u, 1u, 2u}) {
        EXPECT_EQ(Luma(picture, i), Predicted(past, i, 2, 0)) << i;
    }
    EXPECT_EQ(Luma(picture, 3), Luma(past, 3));
    EXPECT_EQ(picture.ready, 1);
    EXPECT_EQ(picture.referenced, 0);
    EXPECT_EQ(movie.decoder.FutureReference(), &future) << "B pictures never become references";
}

TEST(PictureDecoderTest, BDirectionsReadTheirOwnReference)
{
    CMovie movie(32, 16);
    CPicture past, future, picture;
    movie.DecodeTexturedIPicture(5, past);
    movie.DecodeTexturedIPicture(6, future);
    CBitWriter w;
    w.WriteAlignedUInt32(0);
    w.WriteText("0 000 0 000");
    qmovenc::WriteBMacroblockType(w, 8);  // forward only
    w.WriteText("0 0");
    qmovenc::WriteSkipCount(w, 0);
    qmovenc::WriteBMacroblockType(w, 4);  // backward only
    w.WriteText("0 0");
    qmovenc::WriteSkipCount(w, 0);
    int32_t time = 0;
    ASSERT_TRUE(
        movie.decoder.DecodeBPicture(Allocated(picture, movie), time, w.Bytes().data(), w.Bytes().size()));
    EXPECT_EQ(Luma(picture, 0), Luma(past, 0));
    EXPECT_EQ(Luma(picture, 1), Luma(future, 1));
}

TEST(PictureDecoderTest, MissingReferencesFail)
{
    CMovie movie(16, 16);
    CPicture first, picture;
    CBitWriter p;
    p.WriteAlignedUInt32(0);
    p.WriteText("0 000 0000");
    qmovenc::WritePMacroblockType(p, 8);
    p.WriteText("0 0 0");
    int32_t time = 0;
    EXPECT_FALSE(
        movie.decoder.DecodePPicture(Allocated(picture, movie), time, p.Bytes().data(), p.Bytes().size()));

    CBitWriter b;
    b.WriteAlignedUInt32(0);
    b.WriteText("0 000 0 000");
    qmovenc::WriteBMacroblockType(b, 8);
    b.WriteText("0 0 0");
    EXPECT_FALSE(movie.decoder.DecodeBPicture(picture, time, b.Bytes().data(), b.Bytes().size()));
    // With one I picture there is a future reference but no past one: a
    // forward macroblock fails, a backward one decodes.
    movie.DecodeTexturedIPicture(1, first);
    EXPECT_FALSE(movie.decoder.DecodeBPicture(picture, time, b.Bytes().data(), b.Bytes().size()));
    CBitWriter backward;
    backward.WriteAlignedUInt32(0);
    backward.WriteText("0 000 0 000");
    qmovenc::WriteBMacroblockType(backward, 4);
    backward.WriteText("0 0 0");
    EXPECT_TRUE(
        movie.decoder.DecodeBPicture(picture, time, backward.Bytes().data(), backward.Bytes().size()));
}

TEST(PictureDecoderTest, MalformedPicturesFailCleanly)
{
    CMovie movie(32, 16);
    CPicture reference, picture, wrongSize;
    movie.DecodeTexturedIPicture(1, reference);
    int32_t time = 0;

    // A skip run past the last macroblock.
    CBitWriter skip;
    skip.WriteAlignedUInt32(0);
    skip.WriteText("0 000 0000");
    qmovenc::WritePMacroblockType(skip, 8);
    skip.WriteText("0 0");
    qmovenc::WriteSkipCount(skip, 2);
    EXPECT_FALSE(movie.decoder.DecodePPicture(Allocated(picture, movie), time, skip.Bytes().data(),
                                              skip.Bytes().size()));
    // The failed P picture moved the I picture to the past and left no
    // future reference: P pictures fail until the next I picture.
    CBitWriter good;
    good.WriteAlignedUInt32(0);
    good.WriteText("0 000 0000");
    qmovenc::WritePMacroblockType(good, 8);
    good.WriteText("0 0");
    qmovenc::WriteSkipCount(good, 1);
    EXPECT_FALSE(movie.decoder.DecodePPicture(picture, time, good.Bytes().data(), good.Bytes().size()));
    EXPECT_EQ(movie.decoder.PastReference(), &reference);
    EXPECT_EQ(movie.decoder.FutureReference(), nullptr);

    // A coefficient run past position 63.
    CBitWriter run;
    run.WriteAlignedUInt32(0);
    qmovenc::WriteIMacroblockType(run, 1);
    qmovenc::WriteLumaDcDifferential(run, 0);
    run.WriteText("110110 111111 00000001");
    EXPECT_FALSE(movie.decoder.DecodeIPicture(picture, time, run.Bytes().data(), run.Bytes().size()));

    // A target not sized for this movie, and a target that is a reference.
    ASSERT_TRUE(wrongSize.Allocate(16, 16));
    EXPECT_FALSE(movie.decoder.DecodeIPicture(wrongSize, time, good.Bytes().data(), good.Bytes().size()));
    EXPECT_FALSE(movie.decoder.DecodeIPicture(reference, time, good.Bytes().data(), good.Bytes().size()));
}

// Every macroblock of an I picture takes a bit at least: a record shorter than that fails before
// anything is decoded.
TEST(PictureDecoderTest, AnIPictureTooShortForItsMacroblocksFails)
{
    CMovie movie(64, 48);
    CBitWriter w;
    w.WriteAlignedUInt32(7);
    for (int i = 0; i < 12; ++i) {
        qmovenc::WriteIMacroblockType(w, 1);
        WriteFlatIntraBlocks(w, i == 0 ? 10 : 0);
    }
    const std::vector<uint8_t> whole = w.Bytes();
    CPicture picture;
    int32_t time = 0;
    // 4 bytes of time and 12 macroblocks need 6 bytes.
    EXPECT_FALSE(movie.decoder.DecodeIPicture(Allocated(picture, movie), time, whole.data(), 5));
    EXPECT_EQ(time, 0);
    EXPECT_EQ(movie.decoder.FutureReference(), nullptr);
    ASSERT_TRUE(movie.decoder.DecodeIPicture(picture, time, whole.data(), whole.size())) << whole.size();
    EXPECT_EQ(time, 7);
    EXPECT_EQ(picture.y[0], 138);
}

TEST(PictureDecoderTest, VectorsFromTheFileNeverReadOutsideTheReference)
{
    CMovie movie(32, 32);  // 4 macroblocks
    CPicture reference, picture;
    movie.DecodeTexturedIPicture(7, reference);
    // Full-sample vectors with r = 7: the largest the stream can carry,
    // doubled, point thousands of samples outside a 32 x 32 picture.
    CBitWriter w;
    w.WriteAlignedUInt32(0);
    w.WriteText("1 111 0000");
    qmovenc::WritePMacroblockType(w, 8);
    qmovenc::WriteMotionDelta(w, -2048, 7);
    qmovenc::WriteMotionDelta(w, -2048, 7);
    qmovenc::WriteSkipCount(w, 0);
    for (int i = 1; i < 4; ++i) {
        qmovenc::WritePMacroblockType(w, 8);
        qmovenc::WriteMotionDelta(w, qmovenc::MotionDelta(2047, i == 1 ? -2048 : 2047, 7), 7);
        qmovenc::WriteMotionDelta(w, qmovenc::MotionDelta(2047, i == 1 ? -2048 : 2047, 7), 7);
        qmovenc::WriteSkipCount(w, 0);
    }
    int32_t time = 0;
    ASSERT_TRUE(
        movie.decoder.DecodePPicture(Allocated(picture, movie), time, w.Bytes().data(), w.Bytes().size()));
    // Moved to the nearest block inside: the top-left and bottom-right corners.
    EXPECT_EQ(Luma(picture, 0), Luma(reference, 0));
    EXPECT_EQ(Luma(picture, 3), Luma(reference, 3));
}

}  // namespace
}  // namespace qmov
