/*
 * Drives the string page through pages made in the heap fixture's table: a test creates a page by
 * number, resolves it to a pointer, edits the text and compares what the page reports. Text is
 * Shift-JIS, so an index counts characters while sizes count bytes, and an edit can change a
 * character's width. The recurring concern is that text, length and block size are three separate
 * things: a block may outlast the text it was made for, and the next append depends on the length
 * being right.
 */
#include "vm/string_page.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "heap_fixture.h"

namespace {

using heaptest::HeapTest;

TEST_F(HeapTest, GetCharStepsOverDoubleByteCharacters)
{
    // Each kana takes two bytes, and its code has the first byte on top: bytes 82 A0 read as
    // 0x82A0.
    ryn3vm::CStringPage* kana = table->GetStringPage(table->CreateStringPage("あいう"_sj));
    ryn3vm::CStringPage* mixed = table->GetStringPage(table->CreateStringPage("aいc"_sj));
    struct Row {
        ryn3vm::CStringPage* page;
        int index;
        int code;
    };
    // An index below 0 reads the first character, and one at or past the end reads as 0. In the
    // mixed text, bytes 61 82 A2 63, index 2 must land on byte 3; counting bytes would land inside
    // the kana.
    for (const Row& row : {Row{kana, 0, 0x82A0}, Row{kana, 1, 0x82A2}, Row{kana, -5, 0x82A0}, Row{kana, 3, 0},
                           Row{kana, 9, 0}, Row{mixed, 1, 0x82A2}, Row{mixed, 2, 'c'}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(row.page->GetChar(row.index), row.code);
    }
}

TEST_F(HeapTest, SetCharGrowsAndShrinksTheText)
{
    struct Row {
        const char* text;
        int code;
        int index;
        const char* expected;
    };
    // The tail moves when widths differ: 'x' over the middle kana turns 6 bytes into 5, and a kana
    // over 'b' turns 3 into 4. Code 0x1007A stores only 'z' (0x7A), so the higher bits are
    // dropped. An index equal to the length replaces nothing and does not append, which is why the
    // empty text stays empty.
    const Row rows[] = {
        {"あいう"_sj, 'x', 1, "あxう"_sj},
        {"あいう"_sj, 0x82A8, 1, "あおう"_sj},
        {"abc", 0x82A0, 1, "aあc"_sj},
        {"abc", 0x82A0, 2, "abあ"_sj},
        {"abc", 'z', 2, "abz"},
        {"abc", 0x1007A, 0, "zbc"},
        {"abc", 'z', 3, "abc"},
        {"abc", 'z', 10, "abc"},
        {"abc", 'z', -1, "abc"},
        {"", 0x82A0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.index));
        ryn3vm::CStringPage* page = table->GetStringPage(table->CreateStringPage(row.text));
        // An index outside the text still counts as success; only the unchanged text shows that
        // nothing was written.
        EXPECT_TRUE(page->SetChar(row.code, row.index));
        EXPECT_STREQ(page->GetText(), row.expected);
        EXPECT_EQ(page->GetByteSize(), static_cast<int>(std::string(row.expected).size()) + 1);
    }
}

TEST_F(HeapTest, ShorterTextKeepsTheBlock)
{
    ryn3vm::CStringPage* page = table->GetStringPage(table->CreateStringPage());
    EXPECT_STREQ(page->GetText(), "");
    page->Set("a longer text");
    page->Set("ab");
    EXPECT_STREQ(page->GetText(), "ab");
    // 13 characters and the NUL from the first text; the block is not cut down for "ab", whose own
    // byte size is 3.
    EXPECT_EQ(page->GetBlock().GetSize(), 14);
    EXPECT_EQ(page->GetByteSize(), 3);
    // A null text clears the page just as an empty one would.
    page->SetText(nullptr);
    EXPECT_STREQ(page->GetText(), "");
}

// The length is kept beside the block; every way the text changes must move it, or
// an append would write after a stale end.
TEST_F(HeapTest, LengthFollowsEveryChangeOfTheText)
{
    ryn3vm::CStringPage* page = table->GetStringPage(table->CreateStringPage("a longer text"));
    ryn3vm::CStringPage* other = table->GetStringPage(table->CreateStringPage("xyz"));
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;
    };
    // The steps run in order on the same two pages, each starting from the text the one before
    // left, so they cannot be reordered. The write through IMemory bypasses the page's own
    // methods: it cuts "xyz!" to "x", and the following append must land at byte 1 and not at the
    // old end, 4.
    const Step steps[] = {
        {"shorter text in the same block", [&] { page->Set("ab"); }, "ab"},
        {"append after the NUL, not the block's end", [&] { page->Append("cd", 2); }, "abcd"},
        {"append nothing", [&] { page->Append("", 0); }, "abcd"},
        {"two-byte character over one", [&] { page->SetChar(0x82A0, 1); }, "aあcd"_sj},
        {"one-byte character over two", [&] { page->SetChar('b', 1); }, "abcd"},
        {"append after both", [&] { page->Append("e", 1); }, "abcde"},
        {"swap", [&] { ryn3vm::CStringPage::SwapText(*page, *other); }, "xyz"},
        {"append after the swap", [&] { page->Append("!", 1); }, "xyz!"},
        {"NUL written through IMemory", [&] { page->GetMemory()->GetData()[1] = 0; }, "x"},
        {"append while the block is lent out", [&] { page->Append("2", 1); }, "x2"},
        {"finalised", [&] { page->Finalize(); }, ""},
        {"append to a finalised page", [&] { page->Append("new", 3); }, "new"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_STREQ(page->GetText(), step.expected);
        EXPECT_EQ(page->GetLength(), static_cast<int>(std::strlen(step.expected)));
        EXPECT_EQ(page->GetByteSize(), page->GetLength() + 1);
    }
    // The swap handed over "abcde"; the later appends and the finalising of the first page must
    // not reach it.
    EXPECT_STREQ(other->GetText(), "abcde");
    EXPECT_EQ(other->GetLength(), 5);
}

TEST_F(HeapTest, LoadedStringMeasuresItsTextNotItsBlock)
{
    ryn3vm::CStringPage* page = table->GetStringPage(table->CreateStringPage("a longer text"));
    // Leaves 5 characters in a block of 14 bytes, so a length derived from the block would come
    // out as 13.
    page->Set("short");
    memory::CFastMemory stream;
    ASSERT_TRUE(page->Save(stream));
    ASSERT_TRUE(stream.Seek(0));
    // Save puts an integer ahead of the part that Load reads, so it has to be consumed first.
    std::int32_t kind = -1;
    ASSERT_TRUE(stream.ReadInt(kind));
    ryn3vm::CStringPage loaded;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.GetLength(), 5);
    // Lands directly after "short" only if the loaded length is 5; further on, the old NUL would
    // hide it.
    ASSERT_TRUE(loaded.Append("er", 2));
    EXPECT_STREQ(loaded.GetText(), "shorter");
}

TEST_F(HeapTest, SwapTextExchangesWholeBlocks)
{
    ryn3vm::CStringPage* first = table->GetStringPage(table->CreateStringPage("first"));
    ryn3vm::CStringPage* second = table->GetStringPage(table->CreateStringPage("2"));
    // The page numbers stay with their pages; only the contents change places, whatever their
    // lengths.
    ryn3vm::CStringPage::SwapText(*first, *second);
    EXPECT_STREQ(first->GetText(), "2");
    EXPECT_STREQ(second->GetText(), "first");
}

TEST_F(HeapTest, FinalisedStringReadsAsNoText)
{
    const int n = table->CreateStringPage("gone");
    ryn3vm::CStringPage* page = table->GetStringPage(n);
    // Finalised directly and not by releasing its number, so the pointer can still be used for the
    // reads below.
    EXPECT_TRUE(page->Finalize());
    EXPECT_STREQ(page->GetText(), "");
    EXPECT_EQ(page->GetChar(0), 0);
    EXPECT_TRUE(page->SetChar('x', 0));
}

}  // namespace
