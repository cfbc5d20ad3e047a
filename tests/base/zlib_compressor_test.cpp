/*
 * Runs the project's zlib wrapper against itself and against zlib's own compress2 and uncompress.
 * Buffers built by the helpers are packed by one side and unpacked by the other, so a fault in
 * either direction shows as a mismatch. The inflate entry points differ in what they ask of the
 * destination: one must be filled to the byte, one accepts a roomy buffer and reports the length
 * produced, and one stops after a wanted number of bytes. Later tests cover several threads at
 * once, the reuse of small-buffer streams on a thread, and the checksum.
 */
#include "base/zlib_compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The line number repeats every 17 lines, so the text compresses well. It comes to 5280 bytes: 200
// lines of 26 bytes, plus one more byte for each of the 80 lines with a two-digit number.
Bytes SampleText()
{
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "line " + std::to_string(i % 17) + " of the sample text\n";
    }
    return Bytes(text.begin(), text.end());
}

// An unknown kind and a failed compression both come back as an empty vector. A real stream has at
// least its header and trailer, so callers can test empty() for failure.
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
    // The bytes are copied while the memory object is still held; its pointer releases it when the
    // function returns.
    const uint8_t* data = packed->GetData();
    return Bytes(data, data + packed->GetSize());
}

// The size of output on entry is the room offered, so callers must size it first. It is not
// resized afterwards, and the result does not tell how many bytes were produced.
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
    // Kind 3 stores the data unpacked, so its stream carries header, block and trailer bytes on
    // top of the input and cannot be smaller.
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
    // Kind 2 works hardest and kind 1 is the fast one. Equal sizes are allowed because short input
    // may leave nothing more to gain.
    EXPECT_LE(Packed(2, input).size(), Packed(1, input).size());
}

TEST(Zlib, KindsOutsideTheTableGiveNothing)
{
    // The valid kinds are 0 to 3; these are the nearest values on either side.
    EXPECT_FALSE(grendo::CreateZlibCompressor(4));
    EXPECT_FALSE(grendo::CreateZlibCompressor(-1));
}

TEST(Zlib, EmptyInputIsAnEmptyStream)
{
    const Bytes packed = Packed(0, {});
    // Two header bytes, two bytes for an empty final block and four for the Adler-32 sum make 8.
    EXPECT_EQ(packed.size(), 8u);
    Bytes none;
    EXPECT_TRUE(Unpack(packed, none));

    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(0);
    // A null pointer with a nonzero length and a negative length both give no memory object
    // instead of a stream.
    EXPECT_FALSE(compressor->Compress(nullptr, 5));
    EXPECT_FALSE(compressor->Compress("x", -1));
}

TEST(Zlib, DestinationSizeAndDamage)
{
    const Bytes input = SampleText();
    const Bytes packed = Packed(0, input);

    Bytes oneShort(input.size() - 1);
    EXPECT_FALSE(Unpack(packed, oneShort));

    // Decompress accepts spare room. The 0xAA filler in the last four bytes shows that nothing is
    // written past the real output.
    Bytes roomy(input.size() + 4, 0xAA);
    ASSERT_TRUE(Unpack(packed, roomy));
    EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + static_cast<std::ptrdiff_t>(input.size())), input);
    EXPECT_EQ(Bytes(roomy.end() - 4, roomy.end()), Bytes(4, 0xAA));

    Bytes output(input.size());
    // Five bytes take away the whole four-byte checksum and the last byte of the deflate data.
    const Bytes truncated(packed.begin(), packed.end() - 5);
    EXPECT_FALSE(Unpack(truncated, output));
    Bytes damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() - 1] ^= 0x01;  // the Adler-32 trailer at least no longer matches
    EXPECT_FALSE(Unpack(damaged, output));
    const Bytes raw = {0x4B, 0x4C, 0x4A, 0x06, 0x00};  // raw deflate without the zlib header
    EXPECT_FALSE(Unpack(raw, output));
    // A null source that claims 10 bytes has to be refused before it is read.
    EXPECT_FALSE(grendo::CreateZlibDecompressor()->Decompress(output.data(), 4, nullptr, 10));
}

// Bytes no deflate level can shrink.
Bytes Noise(std::size_t size)
{
    Bytes bytes(size);
    // The fixed seed gives the same bytes on each run. It must not be zero, because the shifts and
    // XORs below would then yield zero for ever.
    std::uint32_t seed = 2463534242u;
    for (uint8_t& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

Bytes LargeText()
{
    Bytes text;
    // Whole copies of 5280 bytes are added until the limit is passed: 18 copies give 95040, so a
    // 19th brings the result to 100320 bytes.
    while (text.size() < 100000) {
        const Bytes more = SampleText();
        text.insert(text.end(), more.begin(), more.end());
    }
    return text;
}

// What zlib itself makes of a stream: the whole output, or nothing with `ok` false.
Bytes ZlibInflate(const Bytes& packed, std::size_t expected, bool& ok)
{
    // The spare byte lets a stream that yields one byte too many show up as a longer result, which
    // then fails the comparison with the expected bytes.
    Bytes output(expected + 1);
    uLongf length = static_cast<uLongf>(output.size());
    ok = uncompress(output.data(), &length, packed.data(), static_cast<uLong>(packed.size())) == Z_OK;
    output.resize(length);
    return output;
}

Bytes ZlibDeflate(const Bytes& input, int level)
{
    // compressBound gives the worst-case size, so compress2 cannot run out of room even for noise
    // at level 0.
    Bytes packed(compressBound(static_cast<uLong>(input.size())));
    uLongf length = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &length, input.data(), static_cast<uLong>(input.size()), level) != Z_OK) {
        return {};
    }
    packed.resize(length);
    return packed;
}

// The destination length is taken from the vector, so output must already have the exact unpacked
// size.
bool Exact(const Bytes& packed, Bytes& output)
{
    return grendo::InflateExact(output.data(), output.size(), packed.data(), packed.size());
}

struct Sample {
    const char* name;
    Bytes bytes;
};

// The samples range from nothing to 100320 bytes. A stored deflate block holds at most 65535
// bytes, so the noise and the large text need more than one block when they are stored.
std::vector<Sample> Samples()
{
    return {{"empty", {}},
            {"small text", SampleText()},
            {"large text", LargeText()},
            {"noise", Noise(70000)},
            {"one byte", Bytes(1, 0x5A)}};
}

// Every kind's stream is plain zlib: zlib reads it, and the fast inflate reads it too.
TEST(Zlib, EveryKindIsReadByZlibAndByTheFastInflate)
{
    for (const Sample& sample : Samples()) {
        for (int32_t kind = 0; kind <= 3; ++kind) {
            const Bytes packed = Packed(kind, sample.bytes);
            // Eight bytes is what the empty input packs to at the default level, and no sample may
            // come out shorter.
            ASSERT_GE(packed.size(), 8u) << sample.name << " kind " << kind;
            bool ok = false;
            EXPECT_EQ(ZlibInflate(packed, sample.bytes.size(), ok), sample.bytes)
                << sample.name << " " << kind;
            EXPECT_TRUE(ok) << sample.name << " kind " << kind;
            Bytes output(sample.bytes.size());
            EXPECT_TRUE(Exact(packed, output)) << sample.name << " kind " << kind;
            EXPECT_EQ(output, sample.bytes) << sample.name << " kind " << kind;
        }
    }
}

// And the other way: whatever zlib writes at any level, the fast inflate reads.
TEST(Zlib, FastInflateReadsZlibAtEveryLevel)
{
    for (const Sample& sample : Samples()) {
        // Level -1 asks for zlib's default, 0 only stores, and 1 to 9 run from fastest to
        // smallest.
        for (int level = -1; level <= 9; ++level) {
            const Bytes packed = ZlibDeflate(sample.bytes, level);
            ASSERT_FALSE(packed.empty()) << sample.name << " level " << level;
            Bytes output(sample.bytes.size());
            EXPECT_TRUE(Exact(packed, output)) << sample.name << " level " << level;
            EXPECT_EQ(output, sample.bytes) << sample.name << " level " << level;
        }
    }
}

TEST(Zlib, LargeKindsKeepTheirOrderOfSize)
{
    const Bytes input = LargeText();
    const Bytes stored = Packed(3, input);
    EXPECT_GT(stored.size(), input.size());
    EXPECT_LE(Packed(2, input).size(), Packed(1, input).size());
    EXPECT_LT(Packed(0, input).size(), input.size() / 4);
    const Bytes noise = Noise(70000);
    // The 64 bytes leave room for the zlib header, the block headers and the checksum.
    EXPECT_LE(Packed(1, noise).size(), noise.size() + 64);  // incompressible data is stored, not grown
}

TEST(Zlib, FastInflateRefusesWhatDoesNotFillTheDestinationExactly)
{
    for (const Sample& sample : Samples()) {
        const Bytes packed = ZlibDeflate(sample.bytes, 6);
        struct Case {
            const char* what;
            Bytes source;
            std::size_t destination;
        };
        // Each case spoils one thing and leaves the rest right, so a refusal can be traced to that
        // one condition.
        std::vector<Case> cases = {
            {"one byte longer destination", packed, sample.bytes.size() + 1},
            {"cut to its header", Bytes(packed.begin(), packed.begin() + 2), sample.bytes.size()},
            {"cut before the checksum", Bytes(packed.begin(), packed.end() - 4), sample.bytes.size()},
            {"cut in the checksum", Bytes(packed.begin(), packed.end() - 1), sample.bytes.size()},
            {"nothing", {}, sample.bytes.size()},
        };
        // The empty sample has no shorter destination: 0 - 1 would wrap round to the largest
        // size_t.
        if (!sample.bytes.empty()) {
            cases.push_back({"one byte shorter destination", packed, sample.bytes.size() - 1});
        }
        if (packed.size() > 12) {
            cases.push_back({"cut in the middle", Bytes(packed.begin(), packed.begin() + packed.size() / 2),
                             sample.bytes.size()});
        }
        Bytes wrongSum = packed;
        // The checksum is stored high byte first at the end of the stream, so this flips its
        // lowest bit.
        wrongSum.back() ^= 0x01;
        cases.push_back({"wrong checksum", wrongSum, sample.bytes.size()});
        Bytes wrongHeader = packed;
        // Level 6 writes 78 9C, which read as one number is 30876, or 31 times 996. The flip makes
        // it 30877.
        wrongHeader[1] ^= 0x01;  // the header's own check no longer divides by 31
        cases.push_back({"wrong header check", wrongHeader, sample.bytes.size()});
        for (const Case& c : cases) {
            Bytes output(c.destination);
            EXPECT_FALSE(grendo::InflateExact(output.data(), output.size(), c.source.data(), c.source.size()))
                << sample.name << ": " << c.what;
        }
    }
    Bytes output(4);
    // A null pointer with a nonzero length is refused on the source side here and on the
    // destination side below.
    EXPECT_FALSE(grendo::InflateExact(output.data(), output.size(), nullptr, 10));
    const Bytes packed = ZlibDeflate(SampleText(), 6);
    EXPECT_FALSE(grendo::InflateExact(nullptr, 10, packed.data(), packed.size()));
}

TEST(Zlib, WholeInflateTakesAnEarlyEndButNothingElse)
{
    const Bytes input = LargeText();
    const Bytes packed = ZlibDeflate(input, 6);
    struct Case {
        const char* what;
        Bytes source;
        std::size_t destination;
        bool ok;
    };
    const Case cases[] = {
        {"exact", packed, input.size(), true},
        {"roomy", packed, input.size() + 100, true},
        {"one byte short", packed, input.size() - 1, false},
        {"cut short", Bytes(packed.begin(), packed.end() - 3), input.size(), false},
        {"wrong checksum",
         [&] {
             Bytes wrong = packed;
             // The second byte from the end lies inside the checksum, so the data still decodes
             // and only the final comparison can fail.
             wrong[wrong.size() - 2] ^= 0x40;
             return wrong;
         }(),
         input.size(), false},
    };
    for (const Case& c : cases) {
        Bytes output(c.destination);
        // The starting value differs from the real 100320, so a call that succeeds without setting
        // the length is caught.
        std::size_t produced = 12345;
        EXPECT_EQ(
            grendo::InflateWhole(output.data(), output.size(), c.source.data(), c.source.size(), produced),
            c.ok)
            << c.what;
        if (c.ok) {
            EXPECT_EQ(produced, input.size()) << c.what;
            EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(input.size())),
                      input)
                << c.what;
        }
    }
}

TEST(Zlib, PrefixInflateReadsTheHeadOfAStream)
{
    const Bytes input = LargeText();
    const Bytes packed = ZlibDeflate(input, 6);
    struct Case {
        const char* what;
        Bytes source;
        std::size_t wanted;
        bool ok;
    };
    // A stream cut to 64 bytes has lost its checksum and still serves its first 16 bytes, so a
    // prefix is delivered without checking the sum. Wanting nothing counts as a failure, as does
    // wanting one byte more than the stream holds.
    const Case cases[] = {
        {"head", packed, 100, true},
        {"whole", packed, input.size(), true},
        {"more than the stream holds", packed, input.size() + 1, false},
        {"nothing wanted", packed, 0, false},
        {"head of a cut stream", Bytes(packed.begin(), packed.begin() + 64), 16, true},
        {"not a stream", Bytes{1, 2, 3, 4, 5, 6}, 4, false},
        {"no input", Bytes{}, 4, false},
    };
    for (const Case& c : cases) {
        // The extra byte is a guard just past the wanted length. It also gives the zero-length
        // case a real pointer, so that refusal comes from the size and not from a null
        // destination.
        Bytes output(c.wanted + 1, 0xEE);
        EXPECT_EQ(grendo::InflatePrefix(output.data(), c.wanted, c.source.data(), c.source.size()), c.ok)
            << c.what;
        if (c.ok) {
            EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(c.wanted)),
                      Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(c.wanted)))
                << c.what;
        }
        // The guard is checked for refused streams too, since a failing call must not overrun
        // either.
        EXPECT_EQ(output[c.wanted], 0xEE) << c.what;
    }
}

TEST(Zlib, FastInflateRunsOnSeveralThreadsAtOnce)
{
    const Bytes input = LargeText();
    const Bytes packed = Packed(0, input);
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        // The threads share only the constant input and packed bytes. Each has its own output and
        // its own slot in failures, which is not resized while they run, so no lock is needed. The
        // index is captured by value because the loop goes on changing it.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                Bytes output(input.size());
                if (!Exact(packed, output) || output != input) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads must have finished before failures is read below.
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace

// Small buffers share one deflate stream per thread and level: whatever came before
// on the thread, each packs exactly as a fresh zlib stream at its level would.
TEST(Zlib, SmallBuffersPackAsAFreshStreamWhateverCameBefore)
{
    const Bytes text = SampleText();
    // All five inputs are shorter than 4096 bytes, and they include a single byte and nothing at
    // all.
    const std::vector<Bytes> inputs = {
        Bytes(text.begin(), text.begin() + 3000), Noise(4095), Bytes(1, 0x5A), {}, Bytes(4000, 0x41)};
    // The position in this table is the kind, so kind 1 is compared with Z_BEST_SPEED and kind 3
    // with Z_NO_COMPRESSION.
    const int levels[] = {Z_DEFAULT_COMPRESSION, Z_BEST_SPEED, Z_BEST_COMPRESSION, Z_NO_COMPRESSION};
    const auto packAll = [&] {
        int mismatches = 0;
        // In the second round each kind packs after all the inputs have been through, so state
        // left behind by an earlier buffer would change the bytes.
        for (int round = 0; round < 2; ++round) {
            for (const Bytes& input : inputs) {
                for (int32_t kind = 0; kind <= 3; ++kind) {
                    const Bytes packed = Packed(kind, input);
                    // If both sides failed, two empty vectors would compare equal, so an empty
                    // result is counted separately.
                    if (packed.empty() || packed != ZlibDeflate(input, levels[kind])) {
                        ++mismatches;
                    }
                }
                // A large buffer between two small ones goes the other way and leaves the
                // small ones' streams as they were.
                if (Packed(0, LargeText()).empty()) {
                    ++mismatches;
                }
            }
        }
        return mismatches;
    };
    EXPECT_EQ(packAll(), 0);
    // The value -1 would remain if the thread never stored a result, so it cannot pass for zero
    // mismatches.
    int onAnotherThread = -1;
    std::thread([&] { onAnotherThread = packAll(); }).join();
    EXPECT_EQ(onAnotherThread, 0);
}

TEST(Zlib, Crc32IsTheStandardChecksumAndContinuesAcrossPieces)
{
    const std::string check = "123456789";
    // This is the well-known check value of CRC-32 for the nine digits.
    EXPECT_EQ(grendo::Crc32(check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(grendo::Crc32(nullptr, 0), 0u);
    // An empty piece hands back the running value it was given, so empty pieces can occur anywhere
    // in a sequence.
    EXPECT_EQ(grendo::Crc32(nullptr, 0, 0x12345678u), 0x12345678u);

    const Bytes text = SampleText();
    const std::uint32_t whole = grendo::Crc32(text.data(), text.size());
    EXPECT_EQ(whole, static_cast<std::uint32_t>(crc32(0, text.data(), static_cast<uInt>(text.size()))));
    const std::size_t cut = text.size() / 3;
    // The sum of the first 1760 bytes is passed as the starting value for the other 3520, and the
    // result must equal the sum over all 5280.
    EXPECT_EQ(grendo::Crc32(text.data() + cut, text.size() - cut, grendo::Crc32(text.data(), cut)), whole);
}
