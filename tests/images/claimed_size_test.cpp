// A picture header may claim any size; the decoders make no surface larger than
// the file's own bytes can fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "base/zlib_compressor.h"
#include "cgconv/picture_writers.h"
#include "graphics/surface_factory.h"
#include "images/decode_jpeg.h"
#include "images/decode_qjf.h"
#include "images/decode_tga.h"
#include "images/qjf_format.h"
#include "picture_fixture.h"

namespace {

using picturefixture::Bytes;

// The real factory, remembering the largest surface it was asked for.
class CRecordingFactory : public surfacefactory::CSurfaceFactory {
public:
    // The size is noted before the base class is called, so a request counts even if the base
    // makes no surface.
    ISurface* CreateSurface(int width, int height, int bits) override
    {
        Note(width, height);
        return CSurfaceFactory::CreateSurface(width, height, bits);
    }
    ISurface* CreatePixelSurface(int width, int height, int bits) override
    {
        Note(width, height);
        return CSurfaceFactory::CreatePixelSurface(width, height, bits);
    }
    ISurface* CreateAlphaSurface(int width, int height) override
    {
        Note(width, height);
        return CSurfaceFactory::CreateAlphaSurface(width, height);
    }
    // Counted in pixels. It stays 0 until a surface is asked for, which is how the tests tell a
    // refusal made before any surface from one made after.
    int64_t largest = 0;

private:
    // The width is widened before the multiplication, so a claim of 65535 x 65535, too large for a
    // signed 32-bit product, is still recorded in full.
    void Note(int width, int height) { largest = std::max(largest, int64_t{width} * height); }
};

struct SResult {
    bool decoded;
    int64_t largestSurface;
};

// Runs one decoder with a recording factory of its own, so no size carries over from an earlier
// case.
template <class Decoder>
SResult Decode(const Bytes& bytes)
{
    auto* factory = new CRecordingFactory;
    auto* decoder = new Decoder;
    ICGSurface* surface = decoder->Decode(bytes.data(), static_cast<int>(bytes.size()), factory);
    // Copied out now, because the factory must not be read after its Release below.
    const SResult result{surface != nullptr, factory->largest};
    if (surface != nullptr) {
        surface->Release();
    }
    decoder->Release();
    factory->Release();
    return result;
}

// The id length and colour map fields stay zero, so the packets or rows begin right after the
// 18-byte header.
Bytes Tga(int type, int width, int height, const Bytes& data)
{
    constexpr std::size_t kHead = 18;
    Bytes bytes(kHead + data.size(), 0);
    bytes[2] = static_cast<uint8_t>(type);
    picturefixture::PutLE16(bytes, 12, static_cast<uint32_t>(width));
    picturefixture::PutLE16(bytes, 14, static_cast<uint32_t>(height));
    bytes[16] = 24;
    std::copy(data.begin(), data.end(), bytes.begin() + kHead);
    return bytes;
}

// Runs of 128 pixels, the longest a packet holds.
Bytes Runs(int packets)
{
    Bytes data;
    for (int i = 0; i < packets; ++i) {
        // 0xFF has the run bit set and 127 in its low seven bits, which means 127 + 1 = 128 pixels
        // of the one colour that follows.
        data.insert(data.end(), {0xFF, 10, 20, 30});
    }
    return data;
}

TEST(ClaimedSizeTest, TgaRowsAndPacketsMustBeAbleToFillThePicture)
{
    // The first case needs 256 x 128 = 32768 pixels, and 256 packets of 128 give just that. 13
    // packets give 1664 pixels against a claim of 67,469,540, and the stored rows would need
    // 3,000,000 bytes where 4096 are present.
    const struct {
        const char* name;
        Bytes file;
        bool decodes;
    } cases[] = {
        {"runs filling 256 x 128 exactly", Tga(10, 256, 128, Runs(256)), true},
        {"one packet short", Tga(10, 256, 128, Runs(255)), false},
        {"8230 x 8198 in 52 bytes of packets", Tga(10, 8230, 8198, Runs(13)), false},
        {"stored rows of 1000 x 1000 in 4 KB", Tga(2, 1000, 1000, Bytes(4096, 7)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SResult result = Decode<decodecg::CDecodeTGA>(c.file);
        EXPECT_EQ(result.decoded, c.decodes);
        // A refused file was refused before its surface was made.
        EXPECT_EQ(result.largestSurface, c.decodes ? 256 * 128 : 0);
    }
}

Bytes FlatJpeg(int width, int height)
{
    const Bytes rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 90);
    Bytes jpeg;
    EXPECT_TRUE(cgconv::EncodeJPEG(rgb.data(), width, height, 3, 75, jpeg));
    return jpeg;
}

// The frame header's height and width.
Bytes Resized(Bytes jpeg, int width, int height)
{
    // The search starts after the two-byte start marker, and the bound keeps the last write, at i
    // + 8, inside the file.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the marker come two length bytes and one for the precision, then height and
            // width, high byte first: 8192 is stored as 0x20, 0x00.
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(ClaimedSizeTest, JpegClaimingMorePixelsThanItsBytesCanCodeIsRefused)
{
    // A flat picture is the most a JPEG packs into its bytes.
    const Bytes flat = FlatJpeg(1024, 1024);
    // The untouched file must decode first. The second claim then has 64 times the pixels on the
    // same bytes, so only the claimed size can cause the refusal.
    const SResult real = Decode<decodecg::CDecodeJPEG>(flat);
    EXPECT_TRUE(real.decoded);
    EXPECT_EQ(real.largestSurface, 1024 * 1024);
    const SResult claimed = Decode<decodecg::CDecodeJPEG>(Resized(flat, 8192, 8192));
    EXPECT_FALSE(claimed.decoded);
    EXPECT_EQ(claimed.largestSurface, 0);
}

// Both streams are taken by value because their heads are scrambled in place. A JPEG must be
// resized before it comes here, while its frame header can still be found.
Bytes Qjf(int width, int height, Bytes jpeg, Bytes mask, int32_t unpacked)
{
    qjf::ScrambleStreamHead(jpeg.data(), jpeg.size());
    qjf::ScrambleStreamHead(mask.data(), mask.size());
    Bytes bytes(qjf::kHeaderSize, 0);
    bytes[0] = 'Q';
    bytes[1] = 'J';
    bytes[2] = 'F';
    picturefixture::PutLE32(bytes, 4, qjf::kVersion);
    picturefixture::PutLE32(bytes, 12, width);
    picturefixture::PutLE32(bytes, 16, height);
    // An absent colour stream has offset 0 and size 0. The mask follows the JPEG, so its offset is
    // the header size plus the JPEG's size, or just the header size without one.
    picturefixture::PutLE32(bytes, 20, jpeg.empty() ? 0 : qjf::kHeaderSize);
    picturefixture::PutLE32(bytes, 24, static_cast<int64_t>(jpeg.size()));
    picturefixture::PutLE32(bytes, 28, qjf::kHeaderSize + static_cast<int64_t>(jpeg.size()));
    picturefixture::PutLE32(bytes, 32, static_cast<int64_t>(mask.size()));
    picturefixture::PutLE32(bytes, 36, unpacked);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    bytes.insert(bytes.end(), mask.begin(), mask.end());
    return bytes;
}

TEST(ClaimedSizeTest, QjfMaskAndColourMustBeAbleToFillThePicture)
{
    // One mask byte for each pixel, 4096 in all. The second case claims 268,435,456 pixels while
    // still stating 4096 unpacked bytes.
    const Bytes plain(64 * 64, 200);
    auto compressor = grendo::CreateZlibCompressor(0);
    auto packed = compressor->Compress(plain.data(), static_cast<int32_t>(plain.size()));
    const Bytes mask(packed->GetData(), packed->GetData() + packed->GetSize());
    const struct {
        const char* name;
        Bytes file;
        bool decodes;
    } cases[] = {
        {"a mask of 64 x 64", Qjf(64, 64, {}, mask, 64 * 64), true},
        {"the same mask for 16384 x 16384", Qjf(16384, 16384, {}, mask, 64 * 64), false},
        {"a colour stream claiming 8192 x 8192",
         Qjf(64, 64, Resized(FlatJpeg(64, 64), 8192, 8192), mask, 64 * 64), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SResult result = Decode<decodecg::CDecodeQJF>(c.file);
        EXPECT_EQ(result.decoded, c.decodes);
        // An upper bound rather than an exact size: a refused file may have had its 64 x 64
        // surface made before the colour stream was turned down.
        EXPECT_LE(result.largestSurface, 64 * 64);
    }
}

}  // namespace
