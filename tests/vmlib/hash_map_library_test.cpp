/*
 * Exercises the script library's hash maps through numbered calls to HashMapDispatch, with script
 * arguments built by the fixture. A script names a map by an integer handle, and the list behind
 * the handles is shared state that the fixture creates before a test and releases after it.
 * Contents reads that list slot by slot into sorted vectors, which lets the store, restore and
 * refusal tests compare whole states with ==. Saved images travel as integer arrays: element 0
 * holds the inflated length, or 0 for a raw stream, and the stream's bytes follow packed into
 * words.
 */
#include "vmlib/builtin/hash_map_library.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/file_image.h"
#include "library_fixture.h"
#include "vmlib/vmlib_components.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;
using ryn3vm::ScriptValue;

class HashMapLibraryTest : public LibraryTest {
protected:
    // The map list is made once the base fixture is up, and TearDown undoes the two steps in
    // reverse order.
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(vmlib::CreateHashMapList());
    }
    void TearDown() override
    {
        vmlib::ReleaseHashMapList();
        LibraryTest::TearDown();
    }
    template <class... A>
    ScriptValue Map(int function, A&&... arguments)
    {
        return Call(vmlib::HashMapDispatch, function, std::forward<A>(arguments)...);
    }
    // Makes an array page of the given element type and writes the words into the first cell of
    // successive elements. An empty list skips Alloc, so the page stays as it was created. The
    // words go in unconverted whatever the type: under kFloat, 1 and 2 are bit patterns, not 1.0
    // and 2.0.
    int NewInts(const std::vector<std::int32_t>& words, int code = typecode::kInt)
    {
        const int page = table->CreateArrayPage(CObjType(code));
        if (!words.empty()) {
            EXPECT_TRUE(table->GetArrayPage(page)->Alloc(static_cast<int>(words.size())));
            for (std::size_t i = 0; i < words.size(); ++i) {
                table->GetArrayPage(page)->GetElementPointer(static_cast<int>(i))[0] = words[i];
            }
        }
        return page;
    }
    // Wraps a page as a by-reference array argument whose descriptor carries the page's own
    // element type. The page gains a reference for the argument that will carry it; the tests read
    // the same page again after the call.
    ryn3vm::ScriptArgument ArrayRef(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor =
            CObjType(typecode::kRefArray, -1, {table->GetArrayPage(page)->GetElementTypeRef()});
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    std::vector<std::int32_t> Words(int page)
    {
        std::vector<std::int32_t> words;
        ryn3vm::CArrayPage* array = table->GetArrayPage(page);
        for (int i = 0; i < array->GetCount(); ++i) {
            words.push_back(array->GetElementPointer(i)[0]);
        }
        return words;
    }
    std::vector<std::int32_t> IntsOf(const ScriptValue& value)
    {
        EXPECT_EQ(value.type, typecode::kArray);
        return Words(value.page);
    }
    std::vector<std::string> TextsOf(const ScriptValue& value)
    {
        EXPECT_EQ(value.type, typecode::kArray);
        return Texts(value.page);
    }
    // The stream's bytes as an array's words after element 0, zero-padded.
    static std::vector<std::int32_t> Packed(std::int32_t first, const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::int32_t> words{first};
        // Words are built low byte first: with first = 0, the bytes 01 02 03 04 05 give {0,
        // 0x04030201, 0x00000005}.
        for (std::size_t k = 0; k < bytes.size(); k += 4) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4 && k + b < bytes.size(); ++b) {
                word |= static_cast<std::uint32_t>(bytes[k + b]) << (8 * b);
            }
            words.push_back(static_cast<std::int32_t>(word));
        }
        return words;
    }
    // What the maps hold, slot by slot: keys with their values, "-" for an empty slot.
    std::vector<std::vector<std::pair<std::string, std::int32_t>>> Contents(int slots)
    {
        std::vector<std::vector<std::pair<std::string, std::int32_t>>> contents;
        for (int h = 0; h < slots; ++h) {
            std::vector<std::pair<std::string, std::int32_t>> entries;
            // Only an invalid handle is neither empty nor holding entries.
            if (!BoolOf(Map(6, Int(h))) && IntOf(Map(5, Int(h))) == 0) {
                entries.emplace_back("-", 0);
            }
            const std::vector<std::string> keys = TextsOf(Map(10, Int(h)));
            const std::vector<std::int32_t> values = IntsOf(Map(11, Int(h)));
            // Keys and values come from two separate calls and are paired by index, so their
            // counts must match. The loop's double bound keeps a mismatch from reading past the
            // shorter list.
            EXPECT_EQ(keys.size(), values.size());
            for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
                entries.emplace_back(keys[i], values[i]);
            }
            // Sorting removes the order in which the map listed its keys, so equal contents
            // compare equal.
            std::sort(entries.begin(), entries.end());
            contents.push_back(entries);
        }
        return contents;
    }
};

TEST_F(HashMapLibraryTest, HandlesAreReusedAndTheFirstValueWins)
{
    EXPECT_EQ(IntOf(Map(0)), 0);
    EXPECT_EQ(IntOf(Map(0)), 1);
    // Releasing handle 0 leaves a gap that the next create fills; with 0 and 1 both in use again,
    // the one after that gets 2.
    Map(1, Int(0));
    EXPECT_EQ(IntOf(Map(0)), 0);
    EXPECT_EQ(IntOf(Map(0)), 2);

    EXPECT_TRUE(BoolOf(Map(3, Int(0), String("鍵"_sj), Int(1))));
    // Inserting a key that is already there still answers true but keeps the old value 1.
    // Replacing a value takes a remove followed by an insert, as the lines below do.
    EXPECT_TRUE(BoolOf(Map(3, Int(0), String("鍵"_sj), Int(2))));
    EXPECT_TRUE(BoolOf(Map(9, Int(0), String("鍵"_sj), RefInt(-7))));
    EXPECT_EQ(Slot(0), 1);
    Map(4, Int(0), String("鍵"_sj));
    Map(3, Int(0), String("鍵"_sj), Int(2));
    EXPECT_TRUE(BoolOf(Map(9, Int(0), String("鍵"_sj), RefInt(-7))));
    EXPECT_EQ(Slot(0), 2);
    // A failed lookup leaves the referenced integer alone, so the -7 it started with is still in
    // slot 0.
    EXPECT_FALSE(BoolOf(Map(9, Int(0), String("absent"), RefInt(-7))));
    EXPECT_EQ(Slot(0), -7);

    Map(3, Int(1), String("Key"), Int(1));
    Map(3, Int(1), String("key"), Int(2));
    Map(3, Int(1), String("KEY"), Int(3));
    EXPECT_EQ(IntOf(Map(5, Int(1))), 3);
    const std::vector<std::string> keys = TextsOf(Map(10, Int(1)));
    const std::vector<std::int32_t> values = IntsOf(Map(11, Int(1)));
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_EQ(values.size(), 3u);
    // The keys may be listed in any order, so the expected value is chosen from the key at the
    // same index.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i], keys[i] == "Key" ? 1 : keys[i] == "key" ? 2 : 3) << keys[i];
    }
    // Clearing empties the map but keeps its handle: call 6 reports an empty map, while call 7,
    // which is true for an invalid handle, stays false.
    Map(2, Int(1));
    EXPECT_TRUE(BoolOf(Map(6, Int(1))));
    EXPECT_FALSE(BoolOf(Map(7, Int(1))));
}

TEST_F(HashMapLibraryTest, InvalidHandlesAnswerTheirDefaults)
{
    Map(0);
    Map(0);
    Map(1, Int(1));
    // Handle 1 was released, 2 was not handed out yet, and the two negative values cannot index a
    // slot.
    for (const std::int32_t handle : {-1, 1, 2, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(BoolOf(Map(3, Int(handle), String("k"), Int(1))));
        EXPECT_EQ(IntOf(Map(5, Int(handle))), 0);
        EXPECT_FALSE(BoolOf(Map(6, Int(handle))));
        EXPECT_TRUE(BoolOf(Map(7, Int(handle))));
        EXPECT_FALSE(BoolOf(Map(8, Int(handle), String("k"))));
        EXPECT_FALSE(BoolOf(Map(9, Int(handle), String("k"), RefInt(5))));
        EXPECT_EQ(Slot(0), 5);
        EXPECT_TRUE(TextsOf(Map(10, Int(handle))).empty());
        EXPECT_TRUE(IntsOf(Map(11, Int(handle))).empty());
        EXPECT_EQ(Map(1, Int(handle)).type, typecode::kVoid);
        EXPECT_EQ(Map(2, Int(handle)).type, typecode::kVoid);
        EXPECT_EQ(Map(4, Int(handle), String("k")).type, typecode::kVoid);
    }
    EXPECT_EQ(Map(14).type, typecode::kNone);
}

TEST_F(HashMapLibraryTest, StoreAndRestoreKeepHandlesEntriesAndEmptySlots)
{
    for (int h = 0; h < 3; ++h) {
        Map(0);
    }
    Map(3, Int(0), String("one"), Int(1));
    Map(3, Int(0), String("\x82\xa0\x82\xa2"), Int(-2));
    Map(3, Int(0), String(""), Int(0));
    // Slot 1 becomes a gap between two live maps, so the image has to record it for handle 2 to
    // keep its number.
    Map(1, Int(1));
    Map(3, Int(2), String("solo"), Int(std::numeric_limits<std::int32_t>::min()));
    const auto before = Contents(3);
    const int image = NewInts({});
    EXPECT_TRUE(BoolOf(Map(12, ArrayRef(image))));
    const std::vector<std::int32_t> words = Words(image);
    ASSERT_GE(words.size(), 2u);

    // Starting from a fresh list ensures that what Contents finds afterwards came from the image.
    vmlib::ReleaseHashMapList();
    ASSERT_TRUE(vmlib::CreateHashMapList());
    EXPECT_TRUE(BoolOf(Map(13, ArrayRef(image))));
    EXPECT_EQ(Contents(3), before);
    EXPECT_EQ(IntOf(Map(0)), 1) << "the empty slot stays empty and is taken first";
    EXPECT_EQ(IntOf(Map(0)), 3);

    // A length above the inflated one still restores: zeros follow the last slot.
    std::vector<std::int32_t> longer = words;
    longer[0] += 100;
    EXPECT_TRUE(BoolOf(Map(13, ArrayRef(NewInts(longer)))));
    // The two creates above had filled slots 1 and 3. Slot 1 reading as empty again shows that a
    // restore replaces the list instead of merging into it.
    EXPECT_EQ(Contents(3), before);

    // The raw form: element 0 is 0 and the stream follows as it is.
    fileimage::CFileImageMaker raw;
    // The stream is version 1, two slots, -1 for an empty slot, then a slot with one entry whose
    // key is followed by its value.
    raw.WriteInt(1);
    raw.WriteInt(2);
    raw.WriteInt(-1);
    raw.WriteInt(1);
    raw.WriteString("raw");
    raw.WriteInt(42);
    EXPECT_TRUE(BoolOf(Map(13, ArrayRef(NewInts(Packed(0, raw.bytes))))));
    std::vector<std::vector<std::pair<std::string, std::int32_t>>> expected{{{"-", 0}}, {{"raw", 42}}};
    EXPECT_EQ(Contents(2), expected);
    EXPECT_EQ(IntOf(Map(0)), 0);
}

TEST_F(HashMapLibraryTest, HostileImagesAreRefusedAndTheMapsStay)
{
    Map(0);
    Map(3, Int(0), String("kept"), Int(7));
    const int image = NewInts({});
    ASSERT_TRUE(BoolOf(Map(12, ArrayRef(image))));
    const std::vector<std::int32_t> good = Words(image);
    // This entry is added after the image was taken, so the live map differs from the image. A bad
    // image that was applied after all would lose it, and the comparison with kept would show
    // that.
    Map(3, Int(0), String("later"), Int(8));
    const auto kept = Contents(1);

    const auto raw = [](std::vector<std::int32_t> ints) {
        fileimage::CFileImageMaker stream;
        for (const std::int32_t word : ints) {
            stream.WriteInt(word);
        }
        return stream.bytes;
    };
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> shorter = good;
    // Three bytes is less than the stream inflates to: the version and slot count alone take
    // eight.
    shorter[0] = 3;
    std::vector<std::int32_t> damaged = good;
    // The XOR changes the low two bytes of the first word after the length, where the compressed
    // stream begins.
    damaged[1] ^= 0x5A5A;
    std::vector<std::int32_t> ratio = good;
    // Deflate expands by at most about 1032 to 1, so this claims one byte more than the compressed
    // words could yield. With 10 words after element 0 it would be 10 * 4 * 1032 + 1 = 41281.
    ratio[0] = static_cast<std::int32_t>((good.size() - 1) * 4 * 1032 + 1);
    // In the version row, 0x10001 has 1 in its low 16 bits, so a check of that half alone would
    // accept it. The endless key fills whole words, because zero padding from Packed would
    // otherwise end it.
    std::vector<std::pair<const char*, std::vector<std::int32_t>>> rows{
        {"one element", {0}},
        {"negative length", {-1, 0, 0}},
        {"huge length", {most, 0, 0}},
        {"beyond the ratio", ratio},
        {"shorter than inflated", shorter},
        {"damaged zlib", damaged},
        {"version 2", Packed(0, raw({2, 0}))},
        {"version high half", Packed(0, raw({0x10001, 0}))},
        {"slots beyond the stream", Packed(0, raw({1, most}))},
        {"negative slots", Packed(0, raw({1, -5}))},
        {"entries beyond the stream", Packed(0, raw({1, 1, most}))},
        {"key without end", Packed(0, raw({1, 1, 1, 0x41414141, 0x41414141}))},
    };
    // The four-letter key matters. Counting one end byte after it, the stream is 12 + 5 + 2 = 19
    // bytes and Packed pads it to 20, leaving three bytes for a four-byte value. A three-letter
    // key would leave four, and the padding would complete the value.
    fileimage::CFileImageMaker cut;
    for (const std::int32_t word : {1, 1, 1}) {
        cut.WriteInt(word);
    }
    cut.WriteString("abcd");
    cut.WriteShort(5);
    rows.emplace_back("value cut short", Packed(0, cut.bytes));
    for (const auto& [name, words] : rows) {
        EXPECT_FALSE(BoolOf(Map(13, ArrayRef(NewInts(words))))) << name;
        EXPECT_EQ(Contents(1), kept) << name;
    }
    // Arrays of another element type are refused in both directions, and a refused store leaves
    // the target's words as they were.
    EXPECT_FALSE(BoolOf(Map(13, ArrayRef(NewInts({}, typecode::kFloat)))));
    const int floats = NewInts({1, 2}, typecode::kFloat);
    EXPECT_FALSE(BoolOf(Map(12, ArrayRef(floats))));
    EXPECT_EQ(Words(floats), std::vector<std::int32_t>({1, 2}));
    EXPECT_EQ(Contents(1), kept);
}

}  // namespace
}  // namespace vmlibtest
