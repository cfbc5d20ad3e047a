// Engine-wide services: a hit test of any part, the second scene, the engine's
// id pool, the parts save arrays and the bounds of what a part drew.
#include <cstdint>
#include <limits>
#include <vector>

#include "images/text_surface_property.h"
#include "parts/controls/message_window_view.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_save_data.h"
#include "parts/library/partsengine_handlers.h"
#include "vm/page_interfaces.h"

namespace partsengine::library::fn {

namespace {

// The value GetPartsType must report before SetSecondSceneMessageWindowColor touches a part.
constexpr int32_t kMessageWindowType = 10;

// The program's array as the save data's elements; false when an element
// cannot be read as an int.
bool ReadArray(IVMArray& array, std::vector<int32_t>& out)
{
    const int count = array.GetCount();
    out.clear();
    // A negative count is taken as zero; cast directly, -1 would become a huge size and reserve
    // would throw. The loop then doesn't run, so the array reads as empty and counts as a success.
    out.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const int32_t* element = array.GetIntPointer(i);
        if (element == nullptr) {
            // Elements before the unreadable one stay in out, so its content means nothing after
            // false.
            return false;
        }
        out.push_back(*element);
    }
    return true;
}

bool WriteArray(const std::vector<int32_t>& values, IVMArray& array)
{
    // The order of the tests matters: an empty or oversized result is refused before Realloc runs,
    // so the array isn't resized for it. The upper limit exists because Realloc and SetInt take an
    // int.
    if (values.empty() || values.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !array.Realloc(static_cast<int>(values.size()))) {
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (!array.SetInt(static_cast<int>(i), values[i])) {
            return false;
        }
    }
    return true;
}

// A writer's result goes into the program's array only when the whole save
// was made, so a failure leaves the array as it was.
template <typename Save>
ScriptValue SaveInto(const ryn3vm::CCallFrame& call, std::size_t arraySlot, Save save)
{
    CGUIEngine* engine = GetGUIEngine();
    IVMArray* array = call.Array(arraySlot);
    if (engine == nullptr || array == nullptr) {
        return Default(call);
    }
    std::vector<int32_t> values;
    // The writer fills a local vector, and && keeps WriteArray from running when it reports
    // failure. False thus means that the save or the copy failed, while a missing engine or array
    // gives the call's default above.
    return ScriptValue::MakeBool(save(*engine, values) && WriteArray(values, *array));
}

// The counterpart of SaveInto. The whole array is copied before load starts, so one unreadable
// element means that no loading is attempted.
template <typename Load>
ScriptValue LoadFrom(const ryn3vm::CCallFrame& call, std::size_t arraySlot, Load load)
{
    CGUIEngine* engine = GetGUIEngine();
    IVMArray* array = call.Array(arraySlot);
    std::vector<int32_t> values;
    // The null tests must stay ahead of ReadArray, which is given the dereferenced array.
    if (engine == nullptr || array == nullptr || !ReadArray(*array, values)) {
        return Default(call);
    }
    return ScriptValue::MakeBool(load(*engine, values));
}

}  // namespace

ScriptValue HitTest(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    // A part without a view is treated like a missing part and gives the default.
    CGUIView* view = part ? part->GetView() : nullptr;
    return view != nullptr ? ScriptValue::MakeBool(view->HitTest(call.Int(1), call.Int(2), call.Int(3)))
                           : Default(call);
}

ScriptValue ResetSecondScene(const ryn3vm::CCallFrame&)
{
    if (CGUIEngine* engine = GetGUIEngine()) {
        engine->ReplaceSecondScene();
    }
    return Void();
}

ScriptValue SetSecondSceneMessageWindowColor(const ryn3vm::CCallFrame& call)
{
    const auto part = FindComponentInSecondScene(call.Int(0));
    if (!part || part->GetPartsType(1) != kMessageWindowType) {
        return Void();
    }
    // The cast gives null both for a view of another class and for a part with no view, so neither
    // needs a test of its own.
    if (auto* window = dynamic_cast<CGUIMessageWindowView*>(part->GetView())) {
        // This is a copy: only the colour changes, the other text properties keep their values,
        // and the result goes in through SetTextProperty instead of being edited behind the
        // model's back.
        textsurface::CTextSurfaceProperty font = window->Model().font;
        font.SetColour(Clamp255(call.Int(1)), Clamp255(call.Int(2)), Clamp255(call.Int(3)));
        window->Model().SetTextProperty(font);
    }
    return Void();
}

ScriptValue SetSecondSceneShown(const ryn3vm::CCallFrame& call)
{
    if (const auto part = FindComponentInSecondScene(call.Int(0))) {
        // Written straight to the field, with no setter involved.
        part->Model().shown = call.Bool(1);
    }
    return Void();
}

ScriptValue AllocateEngineID(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    // The number comes from the pool that FreeEngineID gives numbers back to.
    return engine != nullptr ? ScriptValue::MakeInt(engine->FreeNumbers().Allocate()) : Default(call);
}

ScriptValue FreeEngineID(const ryn3vm::CCallFrame& call)
{
    if (CGUIEngine* engine = GetGUIEngine()) {
        engine->FreeNumbers().Free(call.Int(0));
    }
    return Void();
}

ScriptValue SaveParts(const ryn3vm::CCallFrame& call)
{
    // Slot 0 holds the array and slot 1 the flag, which the lambda captures by value.
    const bool compress = call.Bool(1);
    return SaveInto(call, 0, [compress](CGUIEngine& engine, std::vector<int32_t>& values) {
        return SavePartsData(engine, values, compress);
    });
}

ScriptValue SavePartsSelective(const ryn3vm::CCallFrame& call)
{
    return SaveInto(call, 0, [](CGUIEngine& engine, std::vector<int32_t>& values) {
        return SavePartsDataSelective(engine, values);
    });
}

ScriptValue LoadParts(const ryn3vm::CCallFrame& call)
{
    return LoadFrom(call, 0, [](CGUIEngine& engine, const std::vector<int32_t>& values) {
        return LoadPartsData(engine, values);
    });
}

ScriptValue LoadPartsSecondScene(const ryn3vm::CCallFrame& call)
{
    return LoadFrom(call, 0, [](CGUIEngine& engine, const std::vector<int32_t>& values) {
        return LoadPartsDataIntoSecondScene(engine, values);
    });
}

ScriptValue SaveOneParts(const ryn3vm::CCallFrame& call)
{
    // The part number takes slot 0 here, which moves the array to slot 1; LoadOneParts uses the
    // same layout.
    const int32_t number = call.Int(0);
    return SaveInto(call, 1, [number](CGUIEngine& engine, std::vector<int32_t>& values) {
        // The qualifier selects the engine's function, as this handler has the same name.
        return partsengine::SaveOneParts(engine, number, values);
    });
}

ScriptValue LoadOneParts(const ryn3vm::CCallFrame& call)
{
    const int32_t number = call.Int(0);
    return LoadFrom(call, 1, [number](CGUIEngine& engine, const std::vector<int32_t>& values) {
        return partsengine::LoadOneParts(engine, number, values);
    });
}

ScriptValue GetDrawnBounds(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    if (engine == nullptr) {
        return Void();
    }
    // Starting at zero gives the script defined values even for a bound that GetPartBounds doesn't
    // set.
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
    engine->GetPartBounds(call.Int(0), top, bottom, left, right, call.Int(5));
    // Slots 1 to 4 are outputs in the order top, bottom, left, right, while slots 0 and 5 are
    // inputs. Without an engine the function has returned already, and the script's variables keep
    // their old values.
    call.SetInt(1, top);
    call.SetInt(2, bottom);
    call.SetInt(3, left);
    call.SetInt(4, right);
    return Void();
}

}  // namespace partsengine::library::fn
