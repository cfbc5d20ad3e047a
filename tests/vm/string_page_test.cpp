#include "vm/string_page.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "heap_fixture.h"

namespace {

using heaptest::HeapTest;

TEST_F(HeapTest, GetCharStepsOverDoubleByteCharacters)
{
    ryn3vm::CStringPage* kana = table->GetStringPage(table->CreateStringPage("あいう"_sj));
    ryn3vm::CStringPage* mixed = table->GetStringPage(table->CreateStringPage("aいc"_sj));
    struct Row {
        ryn3vm::CStringPage* page;
        int index;
        int code;
    };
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
    EXPECT_EQ(page->GetBlock().GetSize(), 14);
    EXPECT_EQ(page->GetByteSize(), 3);
    page->SetText(nullptr);
    EXPECT_STREQ(page->GetText(), "");
}

TEST_F(HeapTest, SwapTextExchangesWholeBlocks)
{
    ryn3vm::CStringPage* first = table->GetStringPage(table->CreateStringPage("first"));
    ryn3vm::CStringPage* second = table->GetStringPage(table->CreateStringPage("2"));
    ryn3vm::CStringPage::SwapText(*first, *second);
    EXPECT_STREQ(first->GetText(), "2");
    EXPECT_STREQ(second->GetText(), "first");
}

TEST_F(HeapTest, FinalisedStringReadsAsNoText)
{
    const int n = table->CreateStringPage("gone");
    ryn3vm::CStringPage* page = table->GetStringPage(n);
    EXPECT_TRUE(page->Finalize());
    EXPECT_STREQ(page->GetText(), "");
    EXPECT_EQ(page->GetChar(0), 0);
    EXPECT_TRUE(page->SetChar('x', 0));
}

}  // namespace
