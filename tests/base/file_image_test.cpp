/*
 * Tests the in-memory writers and readers of binary images, in a byte-wise and a bit-wise form.
 * Most tests write values with a maker, hand its bytes to an analyser and read them back in the
 * same order, since the data carries no types or field names. The others feed hand-made bytes to
 * pin down the layout, or ask for more than is left. A refused read must return false and leave
 * both the position and the output as they were, so a caller can try something else from the same
 * place.
 */
#include "base/file_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FileImage, ValuesRoundTripLittleEndian)
{
    fileimage::CFileImageMaker maker;
    maker.WriteChar(-5);
    maker.WriteBool(true);
    maker.WriteBool(false);
    // 0x12345678 is cut to 0x5678 and stored low byte first, as 0x78 0x56. These are the bytes at
    // index 3 and 4, after one char and two bools.
    maker.WriteShort(0x12345678);  // only the low 16 bits
    maker.WriteInt(0x01020304);
    maker.WriteInt(-1);
    maker.WriteFloat(-1.5f);
    maker.WriteText("tag!");
    maker.WriteString("name");
    maker.WriteBytes("xyz", 3);
    // A null source adds nothing even with a count of 3, and neither does a count of 0. The size
    // check below would show any stray byte.
    maker.WriteBytes(nullptr, 3);
    maker.WriteBytes("q", 0);
    EXPECT_EQ(Bytes(maker.bytes.begin() + 3, maker.bytes.begin() + 9), (Bytes{0x78, 0x56, 4, 3, 2, 1}));
    // The terms follow the writes: char, two bools, short, two ints, float, then "tag!" as 4 bytes
    // without a terminator, "name" as 5 with one, and "xyz" as 3. That makes 29.
    EXPECT_EQ(maker.bytes.size(), 1u + 2 + 2 + 4 + 4 + 4 + 4 + 5 + 3);

    fileimage::CFileImageAnalyser reader(maker.bytes);
    char c = 0;
    bool yes = false;
    bool no = true;
    uint8_t low = 0;
    uint8_t high = 0;
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0;
    std::string tag;
    std::string name;
    char raw[3] = {};
    ASSERT_TRUE(reader.ReadChar(c));
    ASSERT_TRUE(reader.ReadBool(yes));
    ASSERT_TRUE(reader.ReadBool(no));
    // The short is read back as its two bytes, low one first: 0x78 | 0x56 << 8 is 0x5678.
    ASSERT_TRUE(reader.ReadChar(low));
    ASSERT_TRUE(reader.ReadChar(high));
    ASSERT_TRUE(reader.ReadInt(i));
    // The same four bytes that were written as -1 give 0xFFFFFFFF when read unsigned.
    ASSERT_TRUE(reader.ReadUInt(u));
    ASSERT_TRUE(reader.ReadFloat(f));
    ASSERT_TRUE(reader.ReadFixedString(tag, 4));
    ASSERT_TRUE(reader.ReadString(name));
    ASSERT_TRUE(reader.ReadBytes(raw, 3));
    EXPECT_EQ(c, -5);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(low | high << 8, 0x5678);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(f, -1.5f);
    EXPECT_EQ(tag, "tag!");
    EXPECT_EQ(name, "name");
    EXPECT_EQ(std::string(raw, 3), "xyz");
    EXPECT_EQ(reader.GetRemaining(), 0u);
}

TEST(FileImage, OnlyTheByteOneReadsAsTrue)
{
    const std::pair<uint8_t, bool> cases[] = {{0, false}, {1, true}, {2, false}, {255, false}};
    for (const auto& [byte, expected] : cases) {
        fileimage::CFileImageAnalyser reader(&byte, 1);
        // Starts as the opposite of the expected value, so a read that reports success without
        // storing anything is caught.
        bool flag = !expected;
        ASSERT_TRUE(reader.ReadBool(flag));
        EXPECT_EQ(flag, expected) << int(byte);
    }
}

// Every read that would pass the end is refused without moving the cursor or
// touching its output, so the next read still starts at the first byte.
TEST(FileImage, RefusedReadsKeepCursorAndOutput)
{
    // Three bytes are one short of any 4-byte read, and none of them is zero, so a terminated
    // string cannot end either.
    const Bytes three = {'a', 'b', 'c'};
    struct Case {
        const char* name;
        // Returns true if the read succeeded or its output changed, so the single EXPECT_FALSE in
        // the loop covers both mistakes.
        std::function<bool(fileimage::CFileImageAnalyser&)> read;
    };
    const Case cases[] = {
        {"ReadInt",
         [](auto& r) {
             int32_t v = 9;
             return r.ReadInt(v) || v != 9;
         }},
        {"ReadUInt",
         [](auto& r) {
             uint32_t v = 9;
             return r.ReadUInt(v) || v != 9;
         }},
        {"ReadFloat",
         [](auto& r) {
             float v = 9;
             return r.ReadFloat(v) || v != 9;
         }},
        {"ReadFixedString",
         [](auto& r) {
             std::string s = "kept";
             return r.ReadFixedString(s, 4) || s != "kept";
         }},
        {"ReadString without NUL",
         [](auto& r) {
             std::string s = "kept";
             return r.ReadString(s) || s != "kept";
         }},
        {"ReadRotatedString",
         [](auto& r) {
             // Starts empty rather than "kept" because this read appends to its output: an
             // untouched string is then still empty.
             std::string s;
             return r.ReadRotatedString(s, 4) || !s.empty();
         }},
        {"ReadBytes",
         [](auto& r) {
             char d[4] = {9, 9, 9, 9};
             return r.ReadBytes(d, 4) || d[0] != 9;
         }},
        {"ReadBytes negative",
         [](auto& r) {
             char d[1];
             return r.ReadBytes(d, -1);
         }},
        {"ReadIntArray",
         [](auto& r) {
             // The size of the vector says how many ints to read; one int already needs 4 bytes.
             std::vector<int32_t> v(1, 9);
             return r.ReadIntArray(v) || v[0] != 9;
         }},
        {"ReadIntUnchecked", [](auto& r) { return r.ReadIntUnchecked() != 0; }},
        {"ReadFixedString negative",
         [](auto& r) {
             std::string s = "kept";
             return r.ReadFixedString(s, -1) || s != "kept";
         }},
        {"Skip", [](auto& r) { return r.Skip(4); }},
        {"Skip negative", [](auto& r) { return r.Skip(-1); }},
    };
    for (const Case& c : cases) {
        fileimage::CFileImageAnalyser reader(three);
        EXPECT_FALSE(c.read(reader)) << c.name;
        char first = 0;
        // Getting 'a' here proves that the refused read did not move the cursor.
        ASSERT_TRUE(reader.ReadChar(first)) << c.name;
        EXPECT_EQ(first, 'a') << c.name;
    }

    // With no data at all, a string still fails for want of its terminator, while skipping 0 bytes
    // or filling an empty array succeeds because nothing is needed.
    fileimage::CFileImageAnalyser empty(nullptr, 0);
    std::string s;
    EXPECT_FALSE(empty.ReadString(s));
    EXPECT_TRUE(empty.Skip(0));
    std::vector<int32_t> none;
    EXPECT_TRUE(empty.ReadIntArray(none));
}

TEST(FileImage, StringForms)
{
    // Laid out as "ab" with its zero, a lone 'c', the four bytes "test", "ab" padded with zeros to
    // four bytes, and a final 'z'. The single characters show where each string read stopped.
    const Bytes bytes = {'a', 'b', 0, 'c', 't', 'e', 's', 't', 'a', 'b', 0, 0, 'z'};
    fileimage::CFileImageAnalyser reader(bytes);
    std::string text;
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, "ab");
    char next = 0;
    ASSERT_TRUE(reader.ReadChar(next));
    EXPECT_EQ(next, 'c');
    ASSERT_TRUE(reader.ReadFixedString(text, 4));
    EXPECT_EQ(text, "test");
    ASSERT_TRUE(reader.ReadFixedString(text, 4));  // stops at the first 0, still advances 4
    EXPECT_EQ(text, "ab");
    ASSERT_TRUE(reader.ReadChar(next));
    EXPECT_EQ(next, 'z');
}

TEST(FileImage, RotatedStringsRoundTripAndAreScrambled)
{
    // The lengths are 0, 1, 7, 6, 8 and 16, and one text has bytes above 0x7F, so short, longer
    // and non-ASCII input are all covered.
    for (const std::string text :
         {"", "a", "CG_0001", "\x83\x65\x83\x58\x83\x67", "eight!!!", "0123456789abcdef"}) {
        fileimage::CFileImageMaker maker;
        maker.WriteRotatedString(text);
        // The stored form has neither a length nor a terminator, so the reader must be told the
        // length, as is done below.
        ASSERT_EQ(maker.bytes.size(), text.size());
        if (!text.empty()) {
            EXPECT_NE(std::memcmp(maker.bytes.data(), text.data(), text.size()), 0) << text;
        }
        fileimage::CFileImageAnalyser reader(maker.bytes);
        // The read appends to what the string already holds, so the prefix must survive.
        std::string out = "prefix:";
        ASSERT_TRUE(reader.ReadRotatedString(out, static_cast<int32_t>(text.size())));
        EXPECT_EQ(out, "prefix:" + text);
    }
}

TEST(FileImage, IntArrayIsReadAsAWhole)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(1);
    maker.WriteInt(-2);
    maker.WriteChar(3);
    fileimage::CFileImageAnalyser reader(maker.bytes);
    // Two elements ask for 8 of the 9 bytes, which leaves the single char behind.
    std::vector<int32_t> values(2);
    ASSERT_TRUE(reader.ReadIntArray(values));
    EXPECT_EQ(values, (std::vector<int32_t>{1, -2}));
    // One byte is too few for an int: the result is 0 and that byte stays unread. A 0 from this
    // call can therefore mean either a stored zero or a refusal.
    EXPECT_EQ(reader.ReadIntUnchecked(), 0);
    EXPECT_EQ(reader.GetRemaining(), 1u);
}

TEST(FileImageBits, WriterPacksMostSignificantBitFirst)
{
    fileimage::CFileImageBitMaker maker;
    maker.WriteBitBool(true);
    maker.WriteBitBool(false);
    maker.WriteBitBool(true);
    maker.WriteByte(0xFF);
    // The bits 1, 0, 1 and then eight ones fill the bytes as 10111111 and 11100000, which is 0xBF
    // 0xE0. The unused low bits are zero.
    EXPECT_EQ(maker.bytes, (Bytes{0xBF, 0xE0}));
    // Counts the bits used in the last byte, not the total: 3 + 8 = 11 bits leave 3 in the second
    // byte.
    EXPECT_EQ(maker.bitCount, 3);

    fileimage::CFileImageBitAnalyser reader(maker.bytes);
    bool a = false;
    bool b = true;
    bool c = false;
    uint8_t byte = 0;
    ASSERT_TRUE(reader.ReadBitBool(a));
    ASSERT_TRUE(reader.ReadBitBool(b));
    ASSERT_TRUE(reader.ReadBitBool(c));
    ASSERT_TRUE(reader.ReadByte(byte));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    EXPECT_EQ(byte, 0xFF);

    fileimage::CFileImageBitMaker exact;
    // 101 followed by 11111 gives 10111111, or 0xBF. The byte is then full, so the count returns
    // to 0 and no empty byte is started.
    exact.WriteBits(0x5, 3);
    exact.WriteBits(0x1F, 5);  // fills the byte exactly: nothing appended
    exact.WriteBits(0x3, 9);   // out of range: nothing
    EXPECT_EQ(exact.bytes, (Bytes{0xBF}));
    EXPECT_EQ(exact.bitCount, 0);
}

// A writer and a reader that issue the same operations see the same values, at
// every bit alignment.
TEST(FileImageBits, MixedSequenceRoundTrips)
{
    fileimage::CFileImageBitMaker maker;
    // The seed is fixed so that each run produces the same sequence and a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short periods, so they are dropped. The
        // values passed on stay below 1 << 24.
        return seed >> 8;
    };
    struct Op {
        int kind;
        uint32_t value;
        int32_t bits;
    };
    std::vector<Op> ops;
    for (int i = 0; i < 400; ++i) {
        // Values in braces are evaluated from left to right, so the three draws always land in the
        // same fields. The bit count runs from 1 to 8.
        Op op{static_cast<int>(next() % 5), next(), static_cast<int32_t>(next() % 8) + 1};
        if (op.kind == 0) {
            // Keeps only the bits that will be written, because the reader's result is compared
            // with the whole value. For 3 bits the mask is 7.
            op.value &= (1u << op.bits) - 1;
        }
        ops.push_back(op);
        switch (op.kind) {
            case 0:
                maker.WriteBits(static_cast<uint8_t>(op.value), op.bits);
                break;
            case 1:
                maker.WriteByte(static_cast<uint8_t>(op.value));
                break;
            case 2:
                maker.WriteBitBool(op.value & 1);
                break;
            case 3:
                maker.WriteShort(static_cast<int32_t>(op.value));
                break;
            default:
                maker.WriteInt(static_cast<int32_t>(op.value));
                break;
        }
    }
    fileimage::CFileImageBitAnalyser reader(maker.bytes);
    // The data does not say what was written, so the reader must repeat the same kinds and widths
    // in the same order; one wrong width would shift everything after it.
    for (const Op& op : ops) {
        uint8_t byte = 0;
        bool flag = false;
        int32_t value = 0;
        switch (op.kind) {
            case 0:
                ASSERT_TRUE(reader.ReadBits(byte, op.bits));
                EXPECT_EQ(byte, op.value);
                break;
            case 1:
                ASSERT_TRUE(reader.ReadByte(byte));
                EXPECT_EQ(byte, static_cast<uint8_t>(op.value));
                break;
            case 2:
                ASSERT_TRUE(reader.ReadBitBool(flag));
                EXPECT_EQ(flag, (op.value & 1) != 0);
                break;
            case 3: {
                // The short is read back as two bytes with the low one first, at whatever bit
                // offset the earlier operations left.
                uint8_t two[2] = {};
                ASSERT_TRUE(reader.ReadBytes(two, 2));
                EXPECT_EQ(two[0] | two[1] << 8, static_cast<int>(op.value & 0xFFFF));
                break;
            }
            default:
                ASSERT_TRUE(reader.ReadInt(value));
                EXPECT_EQ(static_cast<uint32_t>(value), op.value);
                break;
        }
    }
    // Only the zero padding of the last byte is left.
    EXPECT_FALSE(reader.SkipBits(8));
    // At offset 3 the padding is 5 bits; at offset 0 the modulo makes it 0 instead of 8, as no
    // byte is partly used.
    EXPECT_TRUE(reader.SkipBits((8 - reader.bitOffset) % 8));
}

TEST(FileImageBits, RefusedReadsKeepCursorAndOffset)
{
    const Bytes four = {'t', 'e', 's', 't'};
    struct Case {
        const char* name;
        int32_t offset;  // bits skipped first
        std::function<bool(fileimage::CFileImageBitAnalyser&)> read;
    };
    // Each offset leaves too few of the 32 bits. After 3 bits 29 are left for an int, after 25
    // only 7 for a byte, after 27 only 5 for six bits, and after 4 just 28 for a skip of 29. Bit
    // counts of 0 and 9 are refused wherever the reader stands.
    const Case cases[] = {
        {"ReadInt at bit 3", 3,
         [](auto& r) {
             int32_t v = 9;
             return r.ReadInt(v) || v != 9;
         }},
        {"ReadIntUnchecked at bit 3", 3,
         [](auto& r) {
             // Here the unchecked read fills an argument and returns a bool, unlike the byte-wise
             // reader's, which returns the value itself.
             int32_t v = 9;
             return r.ReadIntUnchecked(v) || v != 9;
         }},
        {"ReadTag at bit 1", 1,
         [](auto& r) {
             std::string s = "kept";
             return r.ReadTag(s) || s != "kept";
         }},
        {"ReadBytes 4 at bit 5", 5,
         [](auto& r) {
             uint8_t d[4] = {9, 9, 9, 9};
             return r.ReadBytes(d, 4) || d[0] != 9;
         }},
        {"ReadByte in the last byte", 25,
         [](auto& r) {
             uint8_t v = 9;
             return r.ReadByte(v) || v != 9;
         }},
        {"ReadBits across the end", 27,
         [](auto& r) {
             uint8_t v = 9;
             return r.ReadBits(v, 6) || v != 9;
         }},
        {"ReadBits 0", 2,
         [](auto& r) {
             uint8_t v;
             return r.ReadBits(v, 0);
         }},
        {"ReadBits 9", 2,
         [](auto& r) {
             uint8_t v;
             return r.ReadBits(v, 9);
         }},
        {"SkipBits past the end", 4, [](auto& r) { return r.SkipBits(29); }},
        {"SkipBits negative", 4, [](auto& r) { return r.SkipBits(-1); }},
    };
    for (const Case& c : cases) {
        fileimage::CFileImageBitAnalyser reader(four);
        ASSERT_TRUE(reader.SkipBits(c.offset)) << c.name;
        // The position has two parts, the current byte and the bit within it, so both are saved
        // after the first skip and compared after the refusal.
        const uint8_t* cursor = reader.cursor;
        const int32_t offset = reader.bitOffset;
        EXPECT_FALSE(c.read(reader)) << c.name;
        EXPECT_EQ(reader.cursor, cursor) << c.name;
        EXPECT_EQ(reader.bitOffset, offset) << c.name;
    }

    fileimage::CFileImageBitAnalyser counter(four);
    EXPECT_EQ(counter.GetRemainingBits(), 32u);
    ASSERT_TRUE(counter.SkipBits(3));
    EXPECT_EQ(counter.GetRemainingBits(), 29u);
    ASSERT_TRUE(counter.SkipBits(29));
    EXPECT_EQ(counter.GetRemainingBits(), 0u);
    // A reader made without data counts as being at its end.
    EXPECT_EQ(fileimage::CFileImageBitAnalyser().GetRemainingBits(), 0u);

    fileimage::CFileImageBitAnalyser reader(four);
    std::string tag;
    ASSERT_TRUE(reader.ReadTag(tag));
    EXPECT_EQ(tag, "test");
    // The tag has used up all four bytes, so the empty read and the empty skip succeed even at the
    // end. ReadBits, in contrast, refuses a count of 0.
    uint8_t unused[1];
    EXPECT_TRUE(reader.ReadBytes(unused, 0));
    EXPECT_TRUE(reader.SkipBits(0));
}

}  // namespace
