// Element lookups by a number that comes from data: outside the container there is no element.
#pragma once

#include <cstddef>

namespace common {

// The element at index, or nullptr when index lies outside items.
template <class Items>
const typename Items::value_type* ElementAt(const Items& items, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size()
               ? &items[static_cast<std::size_t>(index)]
               : nullptr;
}

}  // namespace common
