/*
 * Pins down the picture format from both sides. Surfaces go through the encoder and come back
 * through the decoder for a pixel comparison, while the encoder's packed sections are also
 * inflated and compared with residuals worked out by hand. Files the encoder would not write are
 * assembled from QntFields and separately deflated planes, which lets a test alter one header
 * field or one stream at a time. A refused file shows up as a null result from DecodeWith, so a
 * test asserts on that result before it reads pixels.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/zlib_compressor.h"
#include "images/decode_qnt.h"
#include "images/encode_cg.h"
#include "images/qnt_format.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;
using picturefixture::DecodeWith;
using picturefixture::Deflate;
using picturefixture::EncodeWith;
using testfixture::Get;
using testfixture::Pixel;
using Kind = surfacefactory::SurfaceKind;

// The caller has to know the unpacked size, since the output buffer is allocated before inflating.
// A failed inflate is recorded by EXPECT_TRUE and the buffer is still returned, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Bytes Inflate(const uint8_t* packed, int32_t size, size_t plain_size)
{
    Bytes plain(plain_size);
    auto decompressor = grendo::CreateZlibDecompressor();
    EXPECT_TRUE(decompressor->Decompress(plain.data(), static_cast<int32_t>(plain.size()), packed, size));
    return plain;
}

// The defaults describe a one-pixel, 24-bit, version 2 file. Nothing here is checked, so tests can
// also store impossible values such as a negative height.
struct QntFields {
    int version = 2;
    int origin_x = 0;
    int origin_y = 0;
    int width = 1;
    int height = 1;
    int bits = 24;
};

// A file around already packed planes; version 0 has no header-size field and its planes at 48.
Bytes MakeQnt(const QntFields& f, const Bytes& colour, const Bytes& alpha)
{
    const bool v0 = f.version == 0;
    // The whole header starts as zeros, so bytes that no field covers stay 0: those from 44 to 67
    // in the longer header and from 40 to 47 in version 0.
    Bytes bytes(v0 ? 48 : 68, 0);
    bytes[0] = 'Q';
    bytes[1] = 'N';
    bytes[2] = 'T';
    picturefixture::PutLE32(bytes, 4, f.version);
    // Without the header-size field everything after the version moves up four bytes. The packed
    // colour size is at 36 and the alpha size at 40 in versions 1 and 2, but at 32 and 36 in
    // version 0.
    size_t at = 8;
    if (!v0) {
        picturefixture::PutLE32(bytes, 8, 68);
        at = 12;
    }
    // The order of this array is the order in the file, one 32-bit value each.
    const int64_t fields[] = {f.origin_x,
                              f.origin_y,
                              f.width,
                              f.height,
                              f.bits,
                              1,
                              static_cast<int64_t>(colour.size()),
                              static_cast<int64_t>(alpha.size())};
    for (int64_t value : fields) {
        picturefixture::PutLE32(bytes, at, value);
        at += 4;
    }
    // The planes follow the header with no gap, colour first, so the alpha stream starts at the
    // header size plus the packed colour size.
    bytes.insert(bytes.end(), colour.begin(), colour.end());
    bytes.insert(bytes.end(), alpha.begin(), alpha.end());
    return bytes;
}

// The meaningful bytes of a surface: colour 0 where it has none, alpha 255 where it has none.
Pixel Expected(Kind kind, Pixel source)
{
    // Pixels are listed red, green, blue, alpha, so index 3 is alpha.
    if (kind == Kind::AlphaOnly) {
        return {0, 0, 0, source[3]};
    }
    if (kind == Kind::ColourOnly) {
        source[3] = 255;
    }
    return source;
}

TEST(QntTest, RoundTripsEverySizeParityAndPlaneSet)
{
    // Pictures four rows or more high and four or more wide are restored four rows and all
    // channels at a time, with the first and last columns, row 0 and short last groups apart.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {7, 5},   {64, 33},
                            {3, 9}, {4, 9}, {5, 8}, {13, 11}, {30, 20}};
    const Kind kinds[] = {Kind::ColourAndAlpha, Kind::ColourOnly, Kind::AlphaOnly};
    for (const auto& size : sizes) {
        for (Kind kind : kinds) {
            testfixture::SurfaceRef source = testfixture::MakeSurface(size[0], size[1], kind);
            // The seed depends only on the size, 7 × 5 giving 7 * 31 + 5 = 222, so a failing size
            // has the same content on the next run.
            testfixture::Scramble(*source, static_cast<uint32_t>(size[0] * 31 + size[1]));
            const Bytes file = EncodeWith(IID_EncodeQNT, *source);
            ASSERT_FALSE(file.empty());
            // A packed size of 0 is how the file says that a plane is absent: the colour size at
            // 36 for an alpha-only surface, the alpha size at 40 for a colour-only one.
            EXPECT_EQ(picturefixture::GetLE32(file, 36) == 0, kind == Kind::AlphaOnly);
            EXPECT_EQ(picturefixture::GetLE32(file, 40) == 0, kind == Kind::ColourOnly);
            auto decoded = DecodeWith<decodecg::CDecodeQNT>(file);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->HasPixels(), source->HasPixels());
            EXPECT_EQ(decoded->HasAlpha(), source->HasAlpha());
            // These stop the test on a mismatch, because the loops below read the decoded surface
            // at the source's coordinates.
            ASSERT_EQ(decoded->GetWidth(), size[0]);
            ASSERT_EQ(decoded->GetHeight(), size[1]);
            for (int y = 0; y < size[1]; ++y) {
                for (int x = 0; x < size[0]; ++x) {
                    ASSERT_EQ(Get(*decoded, x, y), Expected(kind, Get(*source, x, y)))
                        << size[0] << "x" << size[1] << " kind " << static_cast<int>(kind) << " at " << x
                        << "," << y;
                }
            }
        }
    }
}

TEST(QntTest, WriterHeaderAndOnePixelLayout)
{
    testfixture::SurfaceRef source = testfixture::MakeSurface(1, 1);
    testfixture::Put(*source, 0, 0, {10, 20, 30, 40});
    const Bytes file = EncodeWith(IID_EncodeQNT, *source);
    ASSERT_GE(file.size(), 68u);
    // The first value is the bytes Q, N, T and 0 read as a little-endian number. The nine values
    // cover bytes 0 to 35; the two packed sizes after them depend on the compressor and are read
    // from the file instead.
    const int32_t expected_header[] = {0x00544E51, 2, 68, 0, 0, 1, 1, 24, 1};
    for (size_t i = 0; i < std::size(expected_header); ++i) {
        EXPECT_EQ(picturefixture::GetLE32(file, i * 4), expected_header[i]) << "field " << i;
    }
    for (size_t i = 44; i < 68; ++i) {
        EXPECT_EQ(file[i], 0) << i;
    }
    const int32_t colour_size = picturefixture::GetLE32(file, 36);
    const int32_t alpha_size = picturefixture::GetLE32(file, 40);
    EXPECT_EQ(file.size(), 68u + static_cast<size_t>(colour_size) + static_cast<size_t>(alpha_size));
    // The grid is 2 × 2: each channel section is the pixel and three padding residuals of 0, blue first.
    EXPECT_EQ(Inflate(file.data() + 68, colour_size, 12), (Bytes{30, 0, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0}));
    // Alpha is padded to the same 2 × 2 grid, so its plane unpacks to four bytes although the
    // picture has one pixel.
    EXPECT_EQ(Inflate(file.data() + 68 + colour_size, alpha_size, 4), (Bytes{40, 0, 0, 0}));
}

TEST(QntTest, PredictionAndBlockOrderOfTheStoredResiduals)
{
    // Grid 4 × 2 of blue values; green and red are 0.
    //   row 0: 200 100  10 250
    //   row 1: 255 255 ... chosen so that above + left exceeds 255.
    const uint8_t blue[2][4] = {{200, 100, 10, 250}, {255, 0, 255, 1}};
    testfixture::SurfaceRef source = testfixture::MakeSurface(4, 2, Kind::ColourOnly);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            testfixture::Put(*source, x, y, {0, 0, blue[y][x], 0});
        }
    }
    const Bytes file = EncodeWith(IID_EncodeQNT, *source);
    // A 4 × 2 grid has 8 cells, so three channel sections make 24 bytes, and blue, stored first,
    // is the first 8 of them.
    const Bytes sections = Inflate(file.data() + 68, picturefixture::GetLE32(file, 36), 24);
    // Residuals, row order:
    //   row 0: 200, 200-100=100, 100-10=90, 10-250=16
    //   row 1: 200-255=201, (100+255)/2=177-0=177, (10+0)/2=5-255=6, (250+255)/2=252-1=251
    // Block order: (0,0) (0,1) (1,0) (1,1), then (2,0) (2,1) (3,0) (3,1).
    const Bytes blue_section = {200, 201, 100, 177, 90, 6, 16, 251};
    EXPECT_EQ(Bytes(sections.begin(), sections.begin() + 8), blue_section);
    auto decoded = DecodeWith<decodecg::CDecodeQNT>(file);
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The source's fourth byte was 0, but a decoded picture without an alpha plane reads
            // 255 there.
            EXPECT_EQ(Get(*decoded, x, y), (Pixel{0, 0, blue[y][x], 255})) << x << "," << y;
        }
    }
}

TEST(QntTest, HandBuiltFilesOfEveryVersionAndPlaneSet)
{
    // One 2 × 2 picture, red 10 20 / 30 40; alpha 1 2 / 3 4.
    // Red residuals in row order are 10, 246, 236, 241 (the last predicted from (20 + 30) / 2); the
    // section lists them by block: top-left, bottom-left, top-right, bottom-right.
    const Bytes colour = Deflate({0, 0, 0, 0, 0, 0, 0, 0, 10, 236, 246, 241});
    // Unlike colour, the alpha plane is stored in plain row order: 1, then 1 - 2 = 255, 1 - 3 =
    // 254, and (2 + 3) / 2 = 2 minus 4 = 254, each modulo 256.
    const Bytes alpha = Deflate({1, 255, 254, 254});
    for (int version : {0, 1, 2}) {
        QntFields fields;
        fields.version = version;
        fields.width = 2;
        fields.height = 2;
        // A negative origin shows that the field is read as signed.
        fields.origin_x = -5;
        fields.origin_y = 9;
        auto both = DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, colour, alpha));
        ASSERT_TRUE(both) << version;
        EXPECT_EQ(both->GetOriginX(), -5);
        EXPECT_EQ(both->GetOriginY(), 9);
        EXPECT_EQ(picturefixture::Pixels(*both),
                  (std::vector<Pixel>{{10, 0, 0, 1}, {20, 0, 0, 2}, {30, 0, 0, 3}, {40, 0, 0, 4}}))
            << version;
    }
    QntFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.bits = 8;
    auto alpha_only = DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, alpha));
    ASSERT_TRUE(alpha_only);
    EXPECT_FALSE(alpha_only->HasPixels());
    EXPECT_EQ(Get(*alpha_only, 1, 1), (Pixel{0, 0, 0, 4}));
    // With 8 bits the alpha plane is what makes the file valid: the same header with only a colour
    // plane is refused.
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, colour, {})));

    fields.bits = 24;
    // At 24 bits a file with neither plane is still a picture, a blank one with colour and no
    // alpha map. At 32 bits the same empty file is refused.
    auto empty = DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->HasPixels());
    EXPECT_FALSE(empty->HasAlpha());
    EXPECT_EQ(Get(*empty, 1, 1), (Pixel{0, 0, 0, 0}));
    fields.bits = 32;
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, {})));
}

// Planes are inflated into buffers each thread keeps (two at once for colour and alpha): a stream
// that ends early must read zeros after it, not what an earlier, larger picture left there.
TEST(QntTest, AStreamEndingEarlyReadsZerosWhateverTheThreadDecodedBefore)
{
    // The full and early files share one size, so whatever the full picture left in a buffer would
    // lie exactly where the early stream's missing bytes belong. The early colour stream stops
    // after one block row and 8 bytes of the second, the early alpha stream after one row and 4
    // bytes.
    QntFields fields;
    fields.width = 16;
    fields.height = 16;
    // 16 x 16: three sections of eight block rows of 32 bytes, and an alpha plane of 256 bytes.
    const Bytes colour = Deflate(Bytes(768, 0x5A));
    const Bytes alpha = Deflate(Bytes(256, 0x33));
    struct Case {
        const char* what;
        Bytes full;
        Bytes early;
    };
    // The alpha case uses the same complete colour plane in both files, so a difference can come
    // only from alpha.
    const Case cases[] = {
        {"colour", MakeQnt(fields, colour, {}), MakeQnt(fields, Deflate(Bytes(40, 7)), {})},
        {"alpha", MakeQnt(fields, colour, alpha), MakeQnt(fields, colour, Deflate(Bytes(20, 7)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Pixel> fresh;
        // A new thread has decoded nothing yet, so its result is the reference. An ASSERT that
        // fails in the lambda leaves only the lambda; fresh then stays empty and the comparison
        // below fails too. The join has to come before fresh is read.
        std::thread([&] {
            auto picture = DecodeWith<decodecg::CDecodeQNT>(c.early);
            ASSERT_TRUE(picture);
            fresh = picturefixture::Pixels(*picture);
        }).join();
        // This decode must run on the test's own thread, just before the early file, to fill the
        // buffers that the next call reuses.
        ASSERT_TRUE(DecodeWith<decodecg::CDecodeQNT>(c.full));
        auto picture = DecodeWith<decodecg::CDecodeQNT>(c.early);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picturefixture::Pixels(*picture), fresh);
    }
}

// A plane must be one its packed stream could fill, at deflate's best ratio, before the surface is made:
// a few bytes of stream cannot stand for tens of megapixels.
TEST(QntTest, PlanesTheirStreamsCannotFillAreRefused)
{
    QntFields fields;
    fields.width = 16;
    fields.height = 16;
    const Bytes colour = Deflate(Bytes(768, 0x5A));
    EXPECT_TRUE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, colour, {})));
    // 11296 × 5379 is about 60.8 million pixels, or some 182 million colour bytes. Deflate expands
    // at most about 1032 to 1, so the stream would need roughly 176 thousand bytes, far more than
    // 768 equal bytes pack to.
    fields.width = 11296;
    fields.height = 5379;
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, colour, {})));
    fields.bits = 8;
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, Deflate(Bytes(256, 1)))));
    // Without planes, a blank of four megapixels at most.
    fields.bits = 24;
    EXPECT_FALSE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, {})));
    // 2048 × 2048 is 4,194,304 pixels. The planes are as empty as in the refused file above, so
    // the size alone decides.
    fields.width = 2048;
    fields.height = 2048;
    EXPECT_TRUE(DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, {})));
}

TEST(QntTest, RefusesMalformedFiles)
{
    const Bytes alpha = Deflate({1, 255, 254, 254});
    // Twelve bytes fill three channels of a 2 × 2 grid. They are all different, so the packed
    // stream stays longer than the six bytes kept in the cut-short case.
    Bytes grid(12);
    for (size_t i = 0; i < grid.size(); ++i) {
        grid[i] = static_cast<uint8_t>(i * 41);
    }
    const Bytes colour = Deflate(grid);
    QntFields fields;
    fields.width = 2;
    fields.height = 2;
    const Bytes good = MakeQnt(fields, {}, alpha);
    // The unmodified file has to decode, or the refusals below would prove nothing about the field
    // each case changes.
    ASSERT_TRUE(DecodeWith<decodecg::CDecodeQNT>(good));

    // Each call patches a fresh copy, leaving good as it was. The offsets are those of the longer
    // header: 4 is the version, 8 the header size and 40 the packed alpha size.
    auto with = [&](size_t offset, int64_t value) {
        Bytes bytes = good;
        picturefixture::PutLE32(bytes, offset, value);
        return bytes;
    };
    QntFields too_wide = fields;
    // Four bytes for each of 0x40000000 pixels is 2 to the power 32, which becomes 0 in 32-bit
    // arithmetic.
    too_wide.width = 0x40000000;
    QntFields negative = fields;
    negative.height = -2;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"version 3", with(4, 3)},
        {"version -1", with(4, -1)},
        {"header size past the end", with(8, 0x7FFFFFF0)},
        {"negative header size", with(8, -4)},
        // 0x7FFFFFF0 + 0x7FFFFFF0 wraps in 32 bits to a small negative value.
        {"plane sizes that wrap 32 bits", with(40, 0x7FFFFFF0)},
        {"negative alpha size", with(40, -1)},
        {"alpha plane one byte past the end", with(40, static_cast<int64_t>(alpha.size()) + 1)},
        {"width beyond any surface", MakeQnt(too_wide, {}, alpha)},
        {"negative height", MakeQnt(negative, {}, alpha)},
        {"plane holds more than the grid", MakeQnt(fields, {}, Deflate(Bytes(5, 0)))},
        {"plane that is not zlib", MakeQnt(fields, {}, Bytes(8, 0x55))},
        {"plane stream without its checksum", MakeQnt(fields, {}, Bytes(alpha.begin(), alpha.end() - 4))},
        {"colour stream cut short", MakeQnt(fields, Bytes(colour.begin(), colour.begin() + 6), alpha)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeWith<decodecg::CDecodeQNT>(c.bytes)) << c.name;
    }
    // A short plane leaves the rest of the grid 0, which restores to the last prediction.
    auto short_plane = DecodeWith<decodecg::CDecodeQNT>(MakeQnt(fields, {}, Deflate({7})));
    ASSERT_TRUE(short_plane);
    // The first residual, 7, is the top-left value itself. Its neighbours are 7 - 0 = 7, and the
    // last pixel is (7 + 7) / 2 - 0 = 7.
    EXPECT_EQ(Get(*short_plane, 1, 1), (Pixel{0, 0, 0, 7}));
}

TEST(QntTest, EveryTruncatedFileFailsAndGetInfoNeedsTheWholeHeader)
{
    testfixture::SurfaceRef source = testfixture::MakeSurface(5, 3);
    testfixture::Scramble(*source, 77);
    const Bytes file = EncodeWith(IID_EncodeQNT, *source);
    EXPECT_EQ(picturefixture::CountDecodedPrefixes<decodecg::CDecodeQNT>(file), 0u);
    auto* decoder = new decodecg::CDecodeQNT;
    int width = 0;
    int height = 0;
    // The last field, the packed alpha size, ends at byte 44. Width and height lie well before it,
    // at 20 and 24, yet a buffer one byte short of the full set of fields is refused.
    EXPECT_FALSE(decoder->GetInfo(file.data(), 43, width, height));
    EXPECT_TRUE(decoder->GetInfo(file.data(), 44, width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    // The decoder is reference counted, so it is given back with Release and not with delete.
    decoder->Release();
}

TEST(QntTest, WriterRefusesSurfacesItCannotRead)
{
    IEncodeCG* encoder = encodecg::CreateEncodeCG(IID_EncodeQNT);
    EXPECT_EQ(encoder->Encode(nullptr), nullptr);
    // A default-constructed surface has no picture in it, which is a different path from the null
    // pointer above.
    decodecg::CCGSurface empty;
    EXPECT_EQ(encoder->Encode(&empty), nullptr);
    encoder->Release();
    // An id that belongs to no encoder yields null, not a default encoder.
    const common::InterfaceId other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(encodecg::CreateEncodeCG(other), nullptr);
}

}  // namespace
