// What the control functions share: the control a call names and the
// changed-flag rule of the plain setters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <typeinfo>

#include "images/text_surface_property.h"
#include "parts/core/gui_view.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine::library {

// The view as the class View, null when it is none. Nearly every view asked
// for is of exactly that class, which is tried first; any other is left to
// dynamic_cast.
template <typename View>
View* ViewAs(CGUIView* view)
{
    if (view != nullptr && typeid(*view) == typeid(View)) {
        return static_cast<View*>(view);
    }
    return dynamic_cast<View*>(view);
}

// The view of the part as the control `type`: a part of another type starts
// again as that control.
template <typename View>
View* ControlOf(CGUIComponent& part, int32_t type)
{
    part.SetType(type, 1);
    return ViewAs<View>(part.GetView());
}

// The same of the first argument's part; null without a part.
template <typename View>
View* ControlOf(const ryn3vm::CCallFrame& call, int32_t type)
{
    const auto part = PartOf(call);
    return part ? ControlOf<View>(*part, type) : nullptr;
}

// Stores a different value and marks the model changed; an equal one leaves both.
template <typename T>
void StoreChanged(T& field, const T& value, bool& changed)
{
    if (!(field == value)) {
        field = value;
        changed = true;
    }
}

// Int values in argument order from slot 1, stored as given; changed when any
// differs. Into an array of fields, or into the named fields of a model.
template <std::size_t N>
void StoreInts(int32_t (&fields)[N], const ryn3vm::CCallFrame& call, bool& changed)
{
    for (std::size_t i = 0; i < N; ++i) {
        StoreChanged(fields[i], call.Int(1 + i), changed);
    }
}

template <typename Model>
void StoreInts(Model& m, const ryn3vm::CCallFrame& call, std::initializer_list<int32_t Model::*> fields)
{
    std::size_t slot = 1;
    for (int32_t Model::*field : fields) {
        StoreChanged(m.*field, call.Int(slot++), m.changed);
    }
}

}  // namespace partsengine::library
