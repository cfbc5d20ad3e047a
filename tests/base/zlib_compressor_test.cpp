#include "base/zlib_compressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SampleText()
{
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "line " + std::to_string(i % 17) + " of the sample text\n";
    }
    return Bytes(text.begin(), text.end());
}

Bytes Packed(int32_t kind, const Bytes& input)
{
    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(kind);
    if (!compressor) {
        return {};
    }
    common::CInterfacePtr<IMemory> packed =
        compressor->Compress(input.data(), static_cast<int32_t>(input.size()));
    if (!packed) {
        return {};
    }
    const uint8_t* data = packed->GetData();
    return Bytes(data, data + packed->GetSize());
}

bool Unpack(const Bytes& packed, Bytes& output)
{
    return grendo::CreateZlibDecompressor()->Decompress(output.data(), static_cast<int32_t>(output.size()),
                                                        packed.data(), static_cast<int32_t>(packed.size()));
}

TEST(Zlib, EveryKindRoundTrips)
{
    const Bytes input = SampleText();
    struct Case {
        int32_t kind;
        bool smaller;
    };
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        const Bytes packed = Packed(c.kind, input);
        ASSERT_FALSE(packed.empty()) << c.kind;
        EXPECT_EQ(packed[0], 0x78) << c.kind;  // a zlib header, not raw deflate
        EXPECT_EQ(packed.size() < input.size(), c.smaller) << c.kind;
        Bytes output(input.size());
        ASSERT_TRUE(Unpack(packed, output)) << c.kind;
        EXPECT_EQ(output, input) << c.kind;
    }
    EXPECT_LE(Packed(2, input).size(), Packed(1, input).size());
}

TEST(Zlib, KindsOutsideTheTableGiveNothing)
{
    EXPECT_FALSE(grendo::CreateZlibCompressor(4));
    EXPECT_FALSE(grendo::CreateZlibCompressor(-1));
}

TEST(Zlib, EmptyInputIsAnEmptyStream)
{
    const Bytes packed = Packed(0, {});
    EXPECT_EQ(packed.size(), 8u);
    Bytes none;
    EXPECT_TRUE(Unpack(packed, none));

    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(0);
    EXPECT_FALSE(compressor->Compress(nullptr, 5));
    EXPECT_FALSE(compressor->Compress("x", -1));
}

TEST(Zlib, DestinationSizeAndDamage)
{
    const Bytes input = SampleText();
    const Bytes packed = Packed(0, input);

    Bytes oneShort(input.size() - 1);
    EXPECT_FALSE(Unpack(packed, oneShort));

    Bytes roomy(input.size() + 4, 0xAA);
    ASSERT_TRUE(Unpack(packed, roomy));
    EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + static_cast<std::ptrdiff_t>(input.size())), input);
    EXPECT_EQ(Bytes(roomy.end() - 4, roomy.end()), Bytes(4, 0xAA));

    Bytes output(input.size());
    const Bytes truncated(packed.begin(), packed.end() - 5);
    EXPECT_FALSE(Unpack(truncated, output));
    Bytes damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() - 1] ^= 0x01;  // the Adler-32 trailer at least no longer matches
    EXPECT_FALSE(Unpack(damaged, output));
    const Bytes raw = {0x4B, 0x4C, 0x4A, 0x06, 0x00};  // raw deflate without the zlib header
    EXPECT_FALSE(Unpack(raw, output));
    EXPECT_FALSE(grendo::CreateZlibDecompressor()->Decompress(output.data(), 4, nullptr, 10));
}

}  // namespace
