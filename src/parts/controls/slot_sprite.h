// The sprite a control's member part shows in its first slot, of a given kind.
#pragma once

#include <cstdint>

#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"

namespace partsengine {

// Null when the member has no parts view or the slot holds no sprite of that
// class; the slot keeps the sprite alive, and the class is checked, not only the kind.
template <class Sprite>
Sprite* SlotSprite(CGUIComponent& member, int32_t kind)
{
    CGUIPartsView* view = member.GetPartsView();
    return view != nullptr ? view->GetSlotSprite<Sprite>(kind, 1).Get() : nullptr;
}

}  // namespace partsengine
