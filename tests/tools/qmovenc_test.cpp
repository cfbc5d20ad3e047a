// The movie encoder: its code tables against the format's golden codes and
// the decoder's tables, and encode/decode round trips.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "movie/bit_reader.h"
#include "movie/movie_codes.h"
#include "movie/picture_decoder.h"
#include "qmovenc/bit_writer.h"
#include "qmovenc/frame.h"
#include "qmovenc/qmov_encoder.h"
#include "qmovenc/stream_codes.h"

namespace {

using qmovenc::CBitWriter;

// Spells out the written bits as 0 and 1, the highest bit of each byte first: bit 10 is read from
// byte 1, shifted right by 5. It stops at BitCount, so padding in the last byte cannot affect a
// comparison.
std::string Text(const CBitWriter& w)
{
    std::string bits;
    for (uint64_t i = 0; i < w.BitCount(); ++i) {
        bits += (w.Bytes()[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    }
    return bits;
}

template <typename Write>
std::string Written(Write write)
{
    CBitWriter w;
    write(w);
    return Text(w);
}

TEST(QmovEncCodes, GoldenCodesOfTheFormat)
{
    const std::pair<int, const char*> patterns[] = {{60, "000"},      {4, "0010"},       {1, "01100"},
                                                    {3, "110000"},    {5, "1101000"},    {7, "11100000"},
                                                    {58, "11111011"}, {27, "111111000"}, {59, "111111101"}};
    for (const auto& [pattern, bits] : patterns) {
        const int code = pattern;
        EXPECT_EQ(Written([code](CBitWriter& w) { qmovenc::WriteCodedBlockPattern(w, code); }), bits) << code;
    }
    // The coefficient code is complete: its last fifteen-bit code is all ones.
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 31, 1, false); }),
              "111111111111111"
              "0");
    // A first coefficient with run 0 and level 1 or -1 has one code bit before its sign, where a
    // later one has two. With a positive sign the short form reads 00, the same as the end of a
    // block, so writer and reader must agree on which coefficient is the first.
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 0, -1, true); }), "01");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 0, -1, false); }), "011");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 1, 1, true); }), "1000");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteEndOfBlock(w); }), "00");
    // Escapes: signed byte, 0 then the level, 128 then the level + 256.
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 40, -5, false); }),
              "110110"
              "101000"
              "11111011");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 0, 200, false); }),
              "110110"
              "000000"
              "00000000"
              "11001000");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteCoefficient(w, 1, -200, false); }),
              "110110"
              "000001"
              "10000000"
              "00111000");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteSkipCount(w, 36); }),
              "11111111"
              "100");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteSkipCount(w, 34); }), "1111111011");
    // r = 2, delta 10: magnitude 3, sign 0, residual 1.
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteMotionDelta(w, 10, 2); }),
              "1110"
              "0"
              "01");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteMotionDelta(w, -16, 0); }),
              "111111111"
              "1");
    // 12 - (-4) is 16, one above the range of -16 to 15 for r = 0, so it wraps by 32 to -16.
    EXPECT_EQ(qmovenc::MotionDelta(12, -4, 0), -16);
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteLumaDcDifferential(w, 255); }),
              "111111"
              "11111111");
    // A DC code gives the number of value bits, then the value in that many bits; a negative value
    // of n bits has 2^n - 1 added. Here -3 needs two bits and becomes -3 + 3 = 0, written 00. A
    // difference of 0 has no value bits, so only its size code is left.
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteChromaDcDifferential(w, -3); }),
              "10"
              "00");
    EXPECT_EQ(Written([](CBitWriter& w) { qmovenc::WriteLumaDcDifferential(w, 0); }), "100");
}

// The encoder's tables are written from the format's code lists; the
// decoder builds its own canonically. Every symbol must survive the trip.
TEST(QmovEncCodes, EverySymbolDecodesToItself)
{
    auto reader = [](const CBitWriter& w) { return qmov::CBitReader(w.Bytes().data(), w.Bytes().size()); };
    for (int run = 0; run < 64; ++run) {
        // These limits are what the escape can hold: six bits for the run, and one byte after the
        // marker for the level, with 255 sent as 0, 255 and -256 as 128, 0. The byte for -128
        // equals the marker 128, so that level cannot use the one-byte form.
        for (int level = -256; level <= 255; ++level) {
            if (level == 0) {
                continue;
            }
            for (bool first : {false, true}) {
                CBitWriter w;
                qmovenc::WriteCoefficient(w, run, level, first);
                qmov::CBitReader r = reader(w);
                const qmov::SCoefficientCode code =
                    first ? qmov::ReadFirstCoefficient(r) : qmov::ReadNextCoefficient(r);
                ASSERT_FALSE(code.endOfBlock);
                ASSERT_EQ(code.run, run) << level;
                ASSERT_EQ(code.level, level) << run;
                // The reader must stop just where the writer did; a right value with a wrong
                // length would put the symbols after it out of step.
                ASSERT_EQ(r.GetPosition(), w.BitCount()) << run << "/" << level;
            }
        }
    }
    for (int pattern = 1; pattern < 64; ++pattern) {
        CBitWriter w;
        qmovenc::WriteCodedBlockPattern(w, pattern);
        qmov::CBitReader r = reader(w);
        ASSERT_EQ(qmov::ReadCodedBlockPattern(r), pattern);
    }
    for (uint32_t count = 0; count < 300; ++count) {
        CBitWriter w;
        qmovenc::WriteSkipCount(w, count);
        qmov::CBitReader r = reader(w);
        uint32_t decoded = 0;
        ASSERT_TRUE(qmov::ReadSkipCount(r, 1000, decoded));
        ASSERT_EQ(decoded, count);
        ASSERT_EQ(r.GetPosition(), w.BitCount());
    }
    for (unsigned r = 0; r < 8; ++r) {
        // Vectors lie between -range and range - 1, and predictors at both ends force the
        // difference to wrap. With r = 0, predictor -16 and value 15, the difference 31 wraps to
        // -1, and the reader has to wrap -17 back to 15.
        const int32_t range = 16 << r;
        for (int32_t predictor : {-range, -1, 0, 5, range - 1}) {
            for (int32_t value = -range; value < range; ++value) {
                CBitWriter w;
                qmovenc::WriteMotionDelta(w, qmovenc::MotionDelta(value, predictor, r), r);
                qmov::CBitReader rd = reader(w);
                ASSERT_EQ(qmov::ReadMotionComponent(rd, r, predictor), value) << "r " << r;
            }
        }
    }
    for (int32_t difference = -255; difference <= 255; ++difference) {
        CBitWriter luma, chroma;
        qmovenc::WriteLumaDcDifferential(luma, difference);
        qmovenc::WriteChromaDcDifferential(chroma, difference);
        qmov::CBitReader l = reader(luma), c = reader(chroma);
        ASSERT_EQ(qmov::ReadLumaDcDifferential(l), difference);
        ASSERT_EQ(qmov::ReadChromaDcDifferential(c), difference);
    }
    // The accepted types depend on the picture kind: 4 has a B code but no P code, and 2 the
    // reverse. For a type without a code the writer returns false, as the last two checks of this
    // test expect.
    for (int type : {10, 2, 8, 1, 26, 18, 17, 24}) {
        CBitWriter w;
        ASSERT_TRUE(qmovenc::WritePMacroblockType(w, type));
        qmov::CBitReader r = reader(w);
        EXPECT_EQ(qmov::ReadPMacroblockType(r), type);
    }
    for (int type : {14, 12, 6, 4, 10, 8, 1, 30, 28, 22, 20, 26, 24, 17}) {
        CBitWriter w;
        ASSERT_TRUE(qmovenc::WriteBMacroblockType(w, type));
        qmov::CBitReader r = reader(w);
        EXPECT_EQ(qmov::ReadBMacroblockType(r), type);
    }
    CBitWriter none;
    EXPECT_FALSE(qmovenc::WritePMacroblockType(none, 4));
    EXPECT_FALSE(qmovenc::WriteBMacroblockType(none, 2));
}

// A textured scene with a square moving over it, with some noise so that
// blocks carry residuals.
std::vector<qmovenc::SFrame> Scene(uint32_t width, uint32_t height, uint32_t count, bool still = false)
{
    // A fixed seed repeats the same noise on each run, so results can be held against fixed
    // limits.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::vector<qmovenc::SFrame> frames(count);
    for (uint32_t f = 0; f < count; ++f) {
        const uint32_t t = still ? 0 : f;
        qmovenc::SFrame& frame = frames[f];
        frame.Allocate(width, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Before noise, the background lies between 60 and 185 and slides left by one
                // sample a frame, while the square lies between 190 and 220 and moves three
                // samples right and one down. No single vector therefore fits the whole picture.
                // At t = 2 the square covers x 16 to 31 and y 10 to 25.
                int v = 60 + static_cast<int>((x + t) * 3 % 90) + static_cast<int>(y * 2 % 40);
                if (x >= 10 + 3 * t && x < 26 + 3 * t && y >= 8 + t && y < 24 + t) {
                    v = 220 - static_cast<int>(x % 7) * 5;
                }
                frame.y[y * width + x] =
                    static_cast<uint8_t>(std::clamp(v + (still ? 0 : noise(random)), 0, 255));
            }
        }
        for (uint32_t y = 0; y < frame.ChromaHeight(); ++y) {
            for (uint32_t x = 0; x < frame.ChromaWidth(); ++x) {
                frame.cb[y * frame.ChromaWidth() + x] = static_cast<uint8_t>(90 + (x + t) * 2 % 50);
                frame.cr[y * frame.ChromaWidth() + x] = static_cast<uint8_t>(160 - (y + t) % 40);
            }
        }
    }
    return frames;
}

// Decodes the records in file order with the engine's decoder.
std::vector<std::unique_ptr<qmov::CPicture>> DecodeRecords(
    const std::vector<qmovenc::SEncodedPicture>& pictures, uint32_t width, uint32_t height,
    const uint8_t* intraMatrix, const uint8_t* nonIntraMatrix)
{
    // The decoder is given a pointer to this header, so the header is declared first and outlives
    // it. The matrices must be those the encoder used, or the coefficients would be scaled
    // differently.
    qmov::SQmovHeader header;
    header.version = 3;
    header.width = width;
    header.height = height;
    std::memcpy(header.intraMatrix, intraMatrix, 64);
    std::memcpy(header.nonIntraMatrix, nonIntraMatrix, 64);
    qmov::CPictureDecoder decoder(&header);
    std::vector<std::unique_ptr<qmov::CPicture>> out;
    for (const qmovenc::SEncodedPicture& p : pictures) {
        // The P and B calls pass no reference picture, so the decoder has to rely on pictures from
        // earlier calls. The records must therefore come in file order, and unique_ptr keeps each
        // picture at a fixed address while out grows.
        auto picture = std::make_unique<qmov::CPicture>();
        picture->Allocate(width, height);
        int32_t time = -1;
        bool ok = false;
        if (p.kind == 'I') {
            ok = decoder.DecodeIPicture(*picture, time, p.record.data(), p.record.size());
        } else if (p.kind == 'P') {
            ok = decoder.DecodePPicture(*picture, time, p.record.data(), p.record.size());
        } else {
            ok = decoder.DecodeBPicture(*picture, time, p.record.data(), p.record.size());
        }
        // Fatal assertions need a function that returns void, so this one only records the
        // failure. A failed picture is still added, which keeps out[i] matched with pictures[i].
        EXPECT_TRUE(ok) << p.kind << " picture of frame " << p.displayIndex;
        EXPECT_EQ(time, static_cast<int32_t>(p.time));
        out.push_back(std::move(picture));
    }
    return out;
}

double LumaPsnr(const qmov::CPicture& picture, const qmovenc::SFrame& frame)
{
    double squared = 0;
    for (uint32_t y = 0; y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            // Each side is indexed with its own width, so a decoded picture wider than the frame
            // still lines up and only the frame's area counts. Decoded samples are clamped first,
            // so values outside 0 to 255 do not add to the error.
            const double d =
                std::clamp<int>(picture.y[y * picture.width + x], 0, 255) - frame.y[y * frame.width + x];
            squared += d * d;
        }
    }
    const double mse = squared / (frame.width * frame.height);
    // Identical pictures would divide by zero, so they get a fixed 99 dB. The limit of 30 dB used
    // below stands for a mean squared error of about 65, or roughly 8 levels a sample.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct SRoundTripCase {
    const char* name;
    uint32_t width, height, frames;
    // A plain function pointer, so the lambdas in the case table must not capture anything.
    void (*configure)(qmovenc::SMovieOptions&);
    double minimumPsnr;
};

TEST(QmovEncRoundTrip, DecoderRebuildsExactlyTheEncodersPictures)
{
    const SRoundTripCase cases[] = {
        {"default I/P/B", 64, 48, 9, [](qmovenc::SMovieOptions&) {}, 30},
        {"size not a multiple of 16", 50, 36, 5, [](qmovenc::SMovieOptions&) {}, 30},
        {"I and P only", 48, 32, 6, [](qmovenc::SMovieOptions& o) { o.bPictures = 0; }, 30},
        {"intra only", 32, 32, 3, [](qmovenc::SMovieOptions& o) { o.intraInterval = 1; }, 30},
        {"whole-sample vectors", 64, 48, 7,
         [](qmovenc::SMovieOptions& o) { o.picture.fullSampleVectors = true; }, 30},
        {"quantiser per macroblock", 64, 48, 7,
         [](qmovenc::SMovieOptions& o) {
             // Gives neighbouring macroblocks different quantisers within 1 to 31: index 0 gets 1,
             // index 1 gets 8 and index 5 gets 35 % 31 + 1 = 5.
             o.picture.quantiserFor = [](uint32_t i) { return 1 + static_cast<int>(i * 7 % 31); };
         },
         22},
        {"finest quantiser, escapes", 32, 32, 4,
         [](qmovenc::SMovieOptions& o) { o.picture.quantiserScale = 1; }, 40},
        {"coarsest quantiser", 48, 32, 4, [](qmovenc::SMovieOptions& o) { o.picture.quantiserScale = 31; },
         18},
        {"no skipping, wide search", 64, 32, 5,
         [](qmovenc::SMovieOptions& o) {
             o.picture.allowSkip = false;
             o.picture.searchRange = 20;
         },
         30},
        {"flat intra matrix", 32, 32, 4, [](qmovenc::SMovieOptions& o) { std::memset(o.intraMatrix, 8, 64); },
         30},
    };
    for (const SRoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        qmovenc::SMovieOptions options;
        // Set before configure runs so that a case can replace it; in the other order the cases
        // for 1 and 31 would both be encoded with 2.
        options.picture.quantiserScale = 2;
        c.configure(options);
        const std::vector<qmovenc::SFrame> frames = Scene(c.width, c.height, c.frames);
        std::vector<qmovenc::SEncodedPicture> pictures;
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(qmovenc::EncodeMovie(frames, options, file, &pictures, error)) << error;
        ASSERT_EQ(pictures.size(), frames.size());
        const auto decoded =
            DecodeRecords(pictures, c.width, c.height, options.intraMatrix, options.nonIntraMatrix);
        for (size_t i = 0; i < pictures.size(); ++i) {
            // The samples must be equal, not just close: predicted pictures build on earlier ones,
            // so even a difference of one could be carried into later pictures. Only the
            // comparison with the source frames, which the coding does not keep exactly, uses
            // PSNR.
            ASSERT_EQ(decoded[i]->y, pictures[i].y) << pictures[i].kind << " picture " << i;
            ASSERT_EQ(decoded[i]->cb, pictures[i].cb) << pictures[i].kind << " picture " << i;
            ASSERT_EQ(decoded[i]->cr, pictures[i].cr) << pictures[i].kind << " picture " << i;
            EXPECT_GT(LumaPsnr(*decoded[i], frames[pictures[i].displayIndex]), c.minimumPsnr)
                << pictures[i].kind << " picture " << i;
        }
    }
}

TEST(QmovEncRoundTrip, StillPicturesAreSkippedAlmostWhole)
{
    const std::vector<qmovenc::SFrame> frames = Scene(64, 48, 7, true);
    qmovenc::SMovieOptions options;
    std::vector<qmovenc::SEncodedPicture> pictures;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(qmovenc::EncodeMovie(frames, options, file, &pictures, error)) << error;
    const auto decoded = DecodeRecords(pictures, 64, 48, options.intraMatrix, options.nonIntraMatrix);
    ASSERT_EQ(pictures[0].kind, 'I');
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_EQ(decoded[i]->y, pictures[i].y);
        // Nearly every macroblock is skipped; what is coded only refines the
        // I picture's quantisation error.
        EXPECT_LT(pictures[i].record.size() * 20, pictures[0].record.size())
            << pictures[i].kind << " picture " << i;
        EXPECT_GE(LumaPsnr(*decoded[i], frames[0]), LumaPsnr(*decoded[0], frames[0]) - 0.01);
    }
}

TEST(QmovEncRoundTrip, FileOrderAndTimes)
{
    qmovenc::SMovieOptions options;
    options.intraInterval = 5;
    // 25 frames a second make 40 ms a frame, the factor expected in the times below.
    options.framesPerSecond = 25;
    std::vector<qmovenc::SEncodedPicture> pictures;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(qmovenc::EncodeMovie(Scene(16, 16, 8), options, file, &pictures, error)) << error;
    std::string order;
    for (const auto& p : pictures) {
        order += p.kind + std::to_string(p.displayIndex) + " ";
        EXPECT_EQ(p.time, p.displayIndex * 40);
    }
    EXPECT_EQ(order, "I0 P3 B1 B2 I5 B4 P7 B6 ");
}

TEST(QmovEncRoundTrip, RefusesFramesItCannotEncode)
{
    qmovenc::SMovieOptions options;
    std::vector<uint8_t> file;
    std::string error;
    // The three calls fail for different reasons: no frames at all, two sizes in one movie, and a
    // single frame of 8192 x 4096.
    EXPECT_FALSE(qmovenc::EncodeMovie({}, options, file, nullptr, error));
    std::vector<qmovenc::SFrame> mixed = Scene(32, 32, 2);
    mixed[1].Allocate(16, 16);
    EXPECT_FALSE(qmovenc::EncodeMovie(mixed, options, file, nullptr, error));
    std::vector<qmovenc::SFrame> huge(1);
    huge[0].Allocate(8192, 4096);
    EXPECT_FALSE(qmovenc::EncodeMovie(huge, options, file, nullptr, error));
}

TEST(QmovEncFrames, PngFramesBecomeStudioRangeYCbCr)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("qmovenc_frame_" + std::to_string(std::random_device()()) + ".png");
    // 4 x 2: white, black, red, blue on top; grey below.
    const uint8_t rgb[] = {255, 255, 255, 0,   0,   0,   255, 0,   0,   0,   0,   255,
                           128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 2;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed, here 12 bytes each.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb, 0, nullptr));
    qmovenc::SFrame frame;
    std::string error;
    ASSERT_TRUE(qmovenc::LoadPngFrame(path.string(), frame, error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(frame.width, 4u);
    EXPECT_EQ(frame.height, 2u);
    // Luma 0 to 255 maps onto 16 to 235, so grey 128 gives 16 + 128 * 219 / 255 = 125.9, rounded
    // to 126. Index 4 is the first sample of the second row.
    EXPECT_EQ(frame.y[0], 235);
    EXPECT_EQ(frame.y[1], 16);
    EXPECT_EQ(frame.y[4], 126);
    ASSERT_EQ(frame.cb.size(), 2u);
    // Red and blue share a chroma sample with the grey below them.
    EXPECT_GT(frame.cr[1], 128);
    // Both components end above the neutral 128 because red raises Cr by more than blue lowers it,
    // and blue does the same for Cb against red; the grey pixels add nothing either way.
    EXPECT_GT(frame.cb[1], 128);
    EXPECT_FALSE(qmovenc::LoadPngFrame((path.string() + ".missing"), frame, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
