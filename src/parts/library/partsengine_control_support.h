// What the control functions share: the font record as ten arguments and ten
// references, and the changed-flag rule of the plain setters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/text_surface_property.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine::library {

// The ten values of a font in argument order from `first`; colours are
// clamped and opaque.
inline textsurface::CTextSurfaceProperty FontFrom(const ryn3vm::CCallFrame& call, std::size_t first)
{
    textsurface::CTextSurfaceProperty font;
    font.SetFontType(call.Int(first));
    font.SetSize(call.Int(first + 1));
    font.SetColour(Clamp255(call.Int(first + 2)), Clamp255(call.Int(first + 3)),
                   Clamp255(call.Int(first + 4)));
    font.SetWeight(call.Float(first + 5));
    font.SetEdgeColour(Clamp255(call.Int(first + 6)), Clamp255(call.Int(first + 7)),
                       Clamp255(call.Int(first + 8)));
    font.SetEdgeWeight(call.Float(first + 9));
    return font;
}

// The font getters answer only a call that gives all ten references, and
// then before the part is looked up, so a short call neither makes nor
// converts a part.
inline bool HasFontReferences(const ryn3vm::CCallFrame& call)
{
    for (std::size_t i = 1; i <= 10; ++i) {
        const bool isFloat = i == 6 || i == 10;
        if (isFloat ? call.RefFloat(i) == nullptr : call.RefInt(i) == nullptr) {
            return false;
        }
    }
    return true;
}

inline void WriteFont(const ryn3vm::CCallFrame& call, const textsurface::CTextSurfaceProperty& font)
{
    call.SetInt(1, font.GetFontType());
    call.SetInt(2, font.GetSize());
    for (int channel = 0; channel < 3; ++channel) {
        call.SetInt(3 + channel, font.GetColour(channel));
        call.SetInt(7 + channel, font.GetEdgeColour(channel));
    }
    call.SetFloat(6, font.GetWeight());
    call.SetFloat(10, font.GetEdgeWeight());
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
