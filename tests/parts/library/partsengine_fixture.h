// A real parts engine behind the "PartsEngine" dispatcher, called with the
// argument records the machine makes.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "support/recording_parts_sprites.h"
#include "vmlib/library_fixture.h"

namespace partslibtest {

namespace typecode = ryn3vm::typecode;

// Gives each test a new engine and calls it by function number. Run takes its arguments directly,
// RunFrame takes a list built at run time, and reference arguments point into the slots of the
// global page, where Slot and SlotFloat read what a function wrote.
class PartsEngineTest : public vmlibtest::LibraryTest {
protected:
    static constexpr int kRefSlots = 32;

    void SetUp() override
    {
        // The base class provides the table and the globals page used next, so its SetUp must run
        // first. The page gets four bytes for each slot.
        LibraryTest::SetUp();
        ASSERT_TRUE(table->GetGlobalPage(globals)->GetBlock().Resize(4 * kRefSlots));
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        partsengine::InstallControlViews();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    }

    void TearDown() override
    {
        // These settings are global, so they are undone for the next test. The engine goes first,
        // while the rest of the setup still stands.
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetControlViewFactory(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
        LibraryTest::TearDown();
    }

    // Valid only between SetUp and TearDown, since outside them the engine pointer is null.
    partsengine::CGUIEngine& Engine() { return *partsengine::GetGUIEngine(); }
    partsengine::CGUIControllerStack& Stack() { return Engine().MainScene().Stack(); }

    template <class... A>
    ryn3vm::ScriptValue Run(int function, A&&... arguments)
    {
        return Call(&partsengine::PartsEngineDispatch, function, std::forward<A>(arguments)...);
    }
    // The dispatcher works on this function's own copy of the frame, so the caller's list stays as
    // it was.
    ryn3vm::ScriptValue RunFrame(int function, std::vector<ryn3vm::ScriptArgument> frame)
    {
        ryn3vm::ScriptValue result;
        // If the dispatcher writes no result, the caller sees this 99 as the type.
        result.type = 99;
        partsengine::PartsEngineDispatch(&result, function, &frame);
        return result;
    }
    template <class... A>
    std::int32_t RunInt(int function, A&&... arguments)
    {
        const ryn3vm::ScriptValue value = Run(function, std::forward<A>(arguments)...);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value; the test
        // goes on after a wrong type.
        EXPECT_EQ(value.type, typecode::kInt) << "function " << function;
        return static_cast<std::int32_t>(value.value);
    }

    // Reference slot i of the fixture's globals.
    ryn3vm::ScriptArgument Ref(int code, int i) { return RefSlot(code, i); }
    float SlotFloat(int i)
    {
        // The slot holds the float's bits; copying them avoids reading an integer through a float
        // pointer, which the language leaves undefined.
        float value;
        std::memcpy(&value, &Slot(i), sizeof value);
        return value;
    }
    // Puts the new array's page number in page, so the test can pass it to ArrayValues after the
    // call. An empty list leaves the array unallocated.
    ryn3vm::ScriptArgument IntArray(int& page, const std::vector<std::int32_t>& values)
    {
        page = table->CreateArrayPage(ryn3vm::CObjType(typecode::kInt));
        if (!values.empty()) {
            EXPECT_TRUE(table->GetArrayPage(page)->Alloc(static_cast<int>(values.size())));
            for (std::size_t i = 0; i < values.size(); ++i) {
                table->GetArrayPage(page)->SetInt(static_cast<int>(i), values[i]);
            }
        }
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(typecode::kInt)});
        // Counts the argument's own hold on the page.
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    // A page without an array gives an empty list.
    std::vector<std::int32_t> ArrayValues(int page)
    {
        std::vector<std::int32_t> values;
        IVMArray* array = table->GetArrayPage(page);
        for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
            values.push_back(*array->GetIntPointer(i));
        }
        return values;
    }
    std::size_t PartCount()
    {
        std::size_t count = 0;
        Engine().MainScene().ForEachComponent([&](partsengine::CGUIComponent&) { ++count; });
        return count;
    }

    // A member, so it exists before SetUp makes the engine and until after TearDown has removed
    // it.
    partstest::CRecordingPartsScope sprites;
};

// The parts type number of a button.
inline constexpr int kButtonType = 0;

// The view of a control part, as the given view class; null where the part or its view is missing or
// of another class.
template <class View>
View* ViewOf(partsengine::CGUIEngine& engine, int number)
{
    // The returned pointer does not keep the view alive. A call that turns the part into another
    // control replaces the view, so fetch it again afterwards.
    const auto part = engine.MainScene().FindComponent(number);
    return part ? dynamic_cast<View*>(part->GetView()) : nullptr;
}

}  // namespace partslibtest
