/*
 * Tests a log that groups texts by speaker, first through its own methods, then through the byte
 * image that saving and loading carry in an integer array, and last through script functions
 * called by number. ImageOf and ArrayOf convert between such an array and plain bytes, while Ints
 * and Join build images by hand. The fixture sets up a page table before it creates the log behind
 * the script functions, and takes both down in the opposite order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/adv_components.h"
#include "data/adv_log_list.h"
#include "data/hobbin_adv_log_list_library.h"
#include "ex_fake_array.h"
#include "support/script_arguments.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"

namespace advengine {
namespace {

// Each int gives four bytes in the machine's own order, so the result includes any padding that
// filled up the last int.
std::vector<std::uint8_t> ImageOf(const extest::CFakeArray& array)
{
    std::vector<std::uint8_t> bytes(array.ints.size() * 4);
    std::memcpy(bytes.data(), array.ints.data(), bytes.size());
    return bytes;
}

extest::CFakeArray ArrayOf(std::vector<std::uint8_t> bytes)
{
    // The length is rounded up to whole ints and the gap filled with zeros, so 25 bytes become 28.
    bytes.resize((bytes.size() + 3) / 4 * 4);
    extest::CFakeArray array;
    array.ints.resize(bytes.size() / 4);
    // The fake keeps a text slot beside each int, so both vectors are given the same length.
    array.texts.resize(array.ints.size());
    std::memcpy(array.ints.data(), bytes.data(), bytes.size());
    return array;
}

TEST(ADVLogList, SpeakersGroupTextsIntoEntries)
{
    ADVLogList log;
    EXPECT_EQ(log.GetEntryCount(), 0);
    EXPECT_EQ(log.GetTextCount(0), 0);
    log.AddText("Hello", "A");
    // The same name as before continues the open text, with nothing put between the pieces. A
    // different name, as in the next call, starts a new entry.
    log.AddText(" world", "A");
    log.AddText("Hi", "B");
    EXPECT_EQ(log.GetEntryCount(), 2);
    EXPECT_EQ(log.GetText(0, 0), "Hello world");
    EXPECT_EQ(log.GetText(1, 0), "Hi");
    // A negative entry index reads the first entry, whereas a negative text index further down
    // reads as empty.
    EXPECT_EQ(log.GetText(-5, 0), "Hello world");
    // This starts a second text within the same entry, so the next words from B become text 1 of
    // entry 1 and do not extend "Hi".
    log.NewText();
    log.AddText("again", "B");
    // The pair is attached to the entry that is open at this moment, which is entry 1.
    log.AddPair("voice", "v01");
    EXPECT_EQ(log.GetTextCount(1), 2);
    EXPECT_EQ(log.GetText(1, 1), "again");
    EXPECT_EQ(log.GetPairCount(1), 1);
    EXPECT_EQ(log.GetFirstText(1, 0), "voice");
    EXPECT_EQ(log.GetSecondText(1, 0), "v01");
    // Indices the log never hands out read as nothing.
    EXPECT_EQ(log.GetTextCount(7), 0);
    EXPECT_EQ(log.GetText(1, 2), "");
    EXPECT_EQ(log.GetText(1, -1), "");
    EXPECT_EQ(log.GetText(9, 0), "");
    EXPECT_EQ(log.GetPairCount(9), 0);
    EXPECT_EQ(log.GetFirstText(1, 1), "");
    EXPECT_EQ(log.GetSecondText(1, -1), "");
    EXPECT_EQ(log.GetSecondText(9, 0), "");
}

TEST(ADVLogList, EmptyCommitsAndRecordingOff)
{
    ADVLogList log;
    // Committing a blank log must not leave an empty entry behind.
    log.Commit();
    EXPECT_EQ(log.GetEntryCount(), 0);
    // Only a trailing empty text goes uncounted; texts that are all empty close nothing.
    log.NewText();
    log.Commit();
    EXPECT_EQ(log.GetEntryCount(), 1);
    EXPECT_EQ(log.GetTextCount(0), 1);
    EXPECT_EQ(log.GetTextCount(1), 0);

    log.Reset();
    // While recording is off, the four calls below change nothing.
    log.SetRecording(false);
    log.AddText("x", "A");
    log.NewText();
    log.Commit();
    log.AddPair("a", "b");
    EXPECT_FALSE(log.IsRecording());
    EXPECT_EQ(log.GetEntryCount(), 0);
    EXPECT_EQ(log.GetPairCount(0), 0);
    EXPECT_EQ(log.GetTextCount(0), 0);
    // Reset clears the entries and also switches recording back on.
    log.Reset();
    EXPECT_TRUE(log.IsRecording());
}

TEST(ADVLogList, KeepsAtMostAThousandEntries)
{
    ADVLogList log;
    for (int i = 0; i < 999; ++i) {
        log.AddText("t" + std::to_string(i), "A");
        // The speaker stays the same throughout, so only the commit keeps these texts in separate
        // entries.
        log.Commit();
    }
    log.AddText("open", "A");
    EXPECT_EQ(log.GetEntryCount(), 1000);
    EXPECT_EQ(log.GetText(0, 0), "t0");
    // The 999 closed entries and the open one made 1000. Closing the last one drops the oldest,
    // t0, and leaves 999, so the next open entry brings the count to 1000 again.
    log.Commit();
    EXPECT_EQ(log.GetEntryCount(), 999);
    EXPECT_EQ(log.GetText(0, 0), "t1");
    log.AddText("more", "A");
    EXPECT_EQ(log.GetEntryCount(), 1000);
}

TEST(ADVLogList, ImageOfANewLog)
{
    ADVLogList log;
    extest::CFakeArray array;
    ASSERT_TRUE(log.Save(&array));
    ASSERT_EQ(array.ints.size(), 6u);
    // After the tag come version 1, one entry and one text, an int each. Then follow the text's
    // closing zero, a four-byte pair count of 0, the recording byte 1 and the closing zero of the
    // last name. That is 23 bytes, and one byte of padding completes the sixth int. The open entry
    // is written although GetEntryCount reports 0.
    const std::vector<std::uint8_t> expected = {'A', 'D', 'L', 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                                1,   0,   0,   0, 0, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(ImageOf(array), expected);
    // An array that cannot be resized makes the save fail, and so does a missing one.
    array.refuseResize = true;
    EXPECT_FALSE(log.Save(&array));
    EXPECT_FALSE(log.Save(nullptr));
}

TEST(ADVLogList, SaveAndLoadRoundTrip)
{
    ADVLogList log;
    log.AddText("Hello", "A");
    log.AddPair("p1", "q1");
    log.AddText("Hi", "B");
    log.NewText();
    log.AddText("there", "B");
    log.AddPair("p2", "q2");
    // Recording is on by default, so it is switched off here to show that the flag really travels
    // in the image.
    log.SetRecording(false);
    extest::CFakeArray array;
    ASSERT_TRUE(log.Save(&array));

    ADVLogList loaded;
    ASSERT_TRUE(loaded.Load(&array));
    EXPECT_EQ(loaded.MakeImage(), log.MakeImage());
    EXPECT_FALSE(loaded.IsRecording());
    EXPECT_EQ(loaded.GetEntryCount(), 2);
    EXPECT_EQ(loaded.GetText(1, 1), "there");
    EXPECT_EQ(loaded.GetSecondText(0, 0), "q1");
    // The last name came back: the same speaker continues the open entry.
    loaded.SetRecording(true);
    loaded.AddText("!", "B");
    EXPECT_EQ(loaded.GetText(1, 1), "there!");

    // An array without any ints loads as a blank log and succeeds; only a null array is refused.
    extest::CFakeArray empty;
    ASSERT_TRUE(loaded.Load(&empty));
    EXPECT_EQ(loaded.GetEntryCount(), 0);
    EXPECT_FALSE(loaded.Load(nullptr));
}

// Appends each value low byte first, so 1 becomes 01 00 00 00 and -2 becomes FE FF FF FF. The
// bytes are taken by value, which lets the cases reuse one head.
std::vector<std::uint8_t> Ints(std::vector<std::uint8_t> bytes, std::vector<std::int32_t> ints)
{
    for (std::int32_t value : ints) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ADVLogList, HostileImagesAreRefusedAndTheLogKept)
{
    const std::vector<std::uint8_t> head = {'A', 'D', 'L', 0};
    // The end of an image is the recording byte followed by the last speaker's name and its zero.
    const std::vector<std::uint8_t> tail = {1, 'n', 0};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    };
    // The images follow the order tag, version, entry count, then for each entry its text count,
    // texts, pair count and pairs. Counts are tried as negative, huge and merely larger than the
    // bytes that remain. An entry with zero texts is refused as well.
    const std::vector<Case> cases = {
        {"bad tag", Join(Ints({'A', 'D', 'X', 0}, {1, 1, 1}), Join({0}, Ints({}, {0})))},
        {"bad version", Ints(head, {2, 0})},
        {"no entry count", Ints(head, {1})},
        {"negative entry count", Ints(head, {1, -1})},
        {"huge entry count", Ints(head, {1, 0x7FFFFFFF, 1})},
        {"entry count beyond the image", Join(Ints(head, {1, 3, 1}), Join({'a', 0}, Ints({}, {0})))},
        {"negative text count", Ints(head, {1, 1, -2, 0, 0})},
        {"huge text count", Ints(head, {1, 1, 0x40000000, 0, 0})},
        {"entry without text", Join(Ints(head, {1, 1, 0, 0}), tail)},
        {"negative pair count", Join(Join(Ints(head, {1, 1, 1}), {'a', 0}), Join(Ints({}, {-1}), tail))},
        {"huge pair count", Join(Join(Ints(head, {1, 1, 1}), {'a', 0}), Join(Ints({}, {0x10000000}), tail))},
        {"cut text", Join(Ints(head, {1, 1, 1}), {'a', 'b', 'c'})},
        {"cut second entry",
         Join(Join(Join(Ints(head, {1, 2, 1}), {'a', 0}), Ints({}, {0, 1})), {'b', 'b', 'b', 'b'})},
        {"no recording byte", Join(Join(Ints(head, {1, 1, 1}), {'a', 0}), Ints({}, {0}))},
        {"cut last name",
         Join(Join(Join(Ints(head, {1, 1, 1}), {'a', 0}), Ints({}, {0})), {1, 'n', 'n', 'n', 'n', 'n'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ADVLogList log;
        // The log holds an entry before the load. Some images only fail in their second entry or
        // last name, so a reader that changed the log while still parsing would be caught by the
        // comparison with before.
        log.AddText("kept", "A");
        log.Commit();
        const std::vector<std::uint8_t> before = log.MakeImage();
        // Padding to whole ints would supply a missing recording byte and name.
        if (c.image.size() % 4 == 0) {
            extest::CFakeArray array = ArrayOf(c.image);
            EXPECT_FALSE(log.Load(&array));
        }
        EXPECT_FALSE(log.LoadImage(c.image.data(), c.image.size()));
        EXPECT_EQ(log.MakeImage(), before);
    }
    // The smallest sound image: one entry with one text and no pairs.
    ADVLogList log;
    // This is 25 bytes, not a multiple of four, so it is passed as plain bytes to keep its exact
    // length.
    const std::vector<std::uint8_t> good =
        Join(Join(Join(Ints(head, {1, 1, 1}), {'a', 0}), Ints({}, {0})), tail);
    ASSERT_TRUE(log.LoadImage(good.data(), good.size()));
    EXPECT_EQ(log.GetText(0, 0), "a");
}

class HobbinADVLogListLibraryTest : public ::testing::Test {
protected:
    HobbinADVLogListLibraryTest()
    {
        // The string and array pages of the tests live in this table, so it is made current before
        // the log is created and withdrawn only after the log is released.
        ryn3vm::SetCurrentPageTable(&pages_);
        CreateADVLogList();
    }
    ~HobbinADVLogListLibraryTest() override
    {
        ReleaseADVLogList();
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    ryn3vm::ScriptArgument Int(std::int32_t value) const { return scriptargs::Int(value); }
    ryn3vm::ScriptArgument Text(const std::string& text)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        argument.page = pages_.CreateStringPage(text);
        return argument;
    }
    // This only refers to an existing page and adds no reference, so the caller must hold one for
    // the call to use up.
    ryn3vm::ScriptArgument IntArray(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kArray);
        argument.page = page;
        return argument;
    }
    template <class... Args>
    ryn3vm::ScriptValue Call(int function, Args&&... arguments)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::move(arguments)), ...);
        ryn3vm::ScriptValue result;
        // The dispatcher must return the very result object it was given.
        EXPECT_EQ(HobbinADVLogListDispatch(&result, function, &frame), &result);
        return result;
    }
    std::string TextOf(const ryn3vm::ScriptValue& value) const
    {
        ryn3vm::CStringPage* page = pages_.GetStringPage(value.page);
        // The marker keeps a missing page apart from a page that holds an empty string.
        return page == nullptr ? "<none>" : page->GetText();
    }

    ryn3vm::CPageTable pages_{nullptr, nullptr};
};

TEST_F(HobbinADVLogListLibraryTest, FunctionsReachTheLog)
{
    EXPECT_EQ(Call(7).value, 0u);
    EXPECT_EQ(Call(8, Int(0)).value, 0u);
    EXPECT_EQ(Call(1, Text("Hello"), Text("A")).type, ryn3vm::typecode::kVoid);
    Call(1, Text(" world"), Text("A"));
    Call(1, Text("Hi"), Text("B"));
    Call(4, Text("first"), Text("second"));
    EXPECT_EQ(Call(7).type, ryn3vm::typecode::kInt);
    EXPECT_EQ(Call(7).value, 2u);
    EXPECT_EQ(TextOf(Call(9, Int(0), Int(0))), "Hello world");
    EXPECT_EQ(Call(10, Int(1)).value, 1u);
    EXPECT_EQ(TextOf(Call(11, Int(1), Int(0))), "first");
    EXPECT_EQ(TextOf(Call(12, Int(1), Int(0))), "second");
    EXPECT_EQ(TextOf(Call(12, Int(5), Int(0))), "");

    // The arguments release their pages; the test keeps one reference of its own.
    const int page = pages_.CreateArrayPage(ryn3vm::CObjType(ryn3vm::typecode::kInt));
    // Three references are added for the three IntArray calls below, two saves and one load. The
    // one from the page's creation stays with the test.
    pages_.AddRef(page);
    pages_.AddRef(page);
    pages_.AddRef(page);
    const ryn3vm::ScriptValue saved = Call(13, IntArray(page));
    EXPECT_EQ(saved.type, ryn3vm::typecode::kBool);
    EXPECT_EQ(saved.value, 1u);
    // The log is emptied and recording switched off, so the entries and the flag seen after
    // function 14 can only have come from the saved array.
    Call(0);
    Call(5, Int(0));
    EXPECT_EQ(Call(6).value, 0u);
    EXPECT_EQ(Call(7).value, 0u);
    EXPECT_EQ(Call(14, IntArray(page)).value, 1u);
    EXPECT_EQ(Call(7).value, 2u);
    EXPECT_EQ(Call(6).value, 1u);
    // A number past the last function leaves the result without a type.
    EXPECT_EQ(Call(15).type, ryn3vm::typecode::kNone);

    // With the log gone, the functions still answer, with 0. The fixture's destructor releases it
    // once more, so a second release has to do no harm.
    ReleaseADVLogList();
    EXPECT_EQ(Call(7).value, 0u);
    EXPECT_EQ(Call(13, IntArray(page)).value, 0u);
}

}  // namespace
}  // namespace advengine
