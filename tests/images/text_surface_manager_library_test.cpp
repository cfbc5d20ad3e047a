/*
 * Calls the script library's dispatcher the way a script would, with hand-built argument frames,
 * and reads the answer from the result value and from a global slot passed by reference. The
 * fixture sets up a page table, one global page and the text surface manager. No surface factory
 * or pixel operations are set, since only measuring is tested.
 */
#include "images/text_surface_manager_library.h"

#include <gtest/gtest.h>

#include <cstring>

#include "images/text_surface_manager.h"
#include "text_fixture.h"
#include "vm/global_page.h"
#include "vm/library_table.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace {

namespace typecode = ryn3vm::typecode;

class TextSurfaceManagerLibraryTest : public ::testing::Test {
protected:
    TextSurfaceManagerLibraryTest()
    {
        // The page table pointer is process-wide and has to be set before the library is called,
        // as the arguments name pages by index.
        ryn3vm::SetCurrentPageTable(&m_table);
        m_globals = m_table.CreateGlobalPage();
        EXPECT_TRUE(m_table.GetGlobalPage(m_globals)->GetBlock().Resize(4));
        textsurface::CreateTextSurfaceManager();
    }
    ~TextSurfaceManagerLibraryTest() override
    {
        textsurface::DestroyDashTextSurfaceCreater();
        textsurface::DestroyTextSurfaceManager();
        // Cleared in the destructor body, before the member m_table is destroyed, so the pointer
        // never outlives its table.
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    ryn3vm::ScriptArgument Int(int32_t v)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kInt);
        a.value = static_cast<uint32_t>(v);
        return a;
    }
    ryn3vm::ScriptArgument Float(float v)
    {
        ryn3vm::ScriptArgument a;
        a.descriptor = ryn3vm::CObjType(typecode::kFloat);
        // Copies the bits; assigning the float to the integer field would convert 2.5 to 2.
        std::memcpy(&a.value, &v, 4);
        return a;
    }

    // Function 0 with the width written into global slot 0; answers (result, width).
    std::pair<bool, int32_t> Measure(const std::string& text, int32_t fontType, int32_t size, float edge)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        ryn3vm::ScriptArgument t;
        t.descriptor = ryn3vm::CObjType(typecode::kString);
        t.page = m_table.CreateStringPage(text);
        frame.push_back(std::move(t));
        ryn3vm::ScriptArgument width;
        width.descriptor = ryn3vm::CObjType(typecode::kRefInt);
        // The argument refers to the page alongside m_globals, so it gets a reference of its own.
        m_table.AddRef(m_globals);
        width.page = m_globals;
        frame.push_back(std::move(width));
        for (int32_t v : {fontType, size, 255, 255, 255}) {
            frame.push_back(Int(v));
        }
        frame.push_back(Float(0.0f));
        frame.push_back(Float(edge));
        for (int32_t v : {0, 0, 0}) {
            frame.push_back(Int(v));
        }
        // Preset to -1 because 0 is a valid width, so an unwritten slot stands out.
        m_table.GetGlobalPage(m_globals)->GetSlots()[0] = -1;
        ryn3vm::ScriptValue result;
        EXPECT_EQ(textsurface::TextSurfaceManagerDispatch(&result, 0, &frame), &result);
        EXPECT_EQ(result.type, typecode::kBool);
        return {result.value != 0, m_table.GetGlobalPage(m_globals)->GetSlots()[0]};
    }

    ryn3vm::CPageTable m_table{nullptr, nullptr};
    int m_globals = -1;
};

TEST_F(TextSurfaceManagerLibraryTest, FunctionZeroWritesTheWidth)
{
    // Edge 2.5 rounds up to 3 on both sides: 24 + 6 = 30, and 12 + 6 = 18 for the half-width
    // character.
    EXPECT_EQ(Measure("\x82\xA0", 0, 24, 2.5f), std::make_pair(true, 30));
    EXPECT_EQ(Measure("\x41", 0, 24, 2.5f), std::make_pair(true, 18));
    EXPECT_EQ(Measure("", 1, 24, 0.0f), std::make_pair(true, 0));
    // No font pack: an estimate.
    texttest::CGameFolder folder;
    // The scratch folder is empty, so the width is half the size and the result is false.
    EXPECT_EQ(Measure("\x41", textsurface::kExternalFontBase, 24, 0.0f), std::make_pair(false, 12));
}

TEST_F(TextSurfaceManagerLibraryTest, OtherNumbersAnswerNone)
{
    std::vector<ryn3vm::ScriptArgument> frame;
    // The frame stays empty, so these numbers must be answered without reading an argument.
    for (int function : {1, -1, 100}) {
        ryn3vm::ScriptValue result;
        // A preset other than -1 shows that the dispatcher itself wrote the type.
        result.type = 99;
        textsurface::TextSurfaceManagerDispatch(&result, function, &frame);
        EXPECT_EQ(result.type, -1) << function;
    }
    EXPECT_STREQ(textsurface::TextSurfaceManagerLibrary().Name(), "TextSurfaceManager");
}

}  // namespace
