// What the control functions share: the control a call names, reading a
// model's value, and the changed-flag rule of the plain setters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/text_surface_property.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine::library {

// The view of the first argument's part as the control `type`: a part of
// another type starts again as that control. Null without a part.
template <typename View>
View* ControlOf(const ryn3vm::CCallFrame& call, int32_t type)
{
    const auto part = PartOf(call);
    if (!part) {
        return nullptr;
    }
    part->SetType(type, 1);
    return dynamic_cast<View*>(part->GetView());
}

// A model's value as the declared result; the default without a control.
template <typename Model, typename Read>
ScriptValue Get(const ryn3vm::CCallFrame& call, Model* model, Read read)
{
    return model != nullptr ? DeclaredResult(call, read(*model)) : Default(call);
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

}  // namespace partsengine::library
