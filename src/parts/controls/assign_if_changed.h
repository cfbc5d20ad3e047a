// The control models' setters: a field takes a new value only when it differs,
// and the model notes that it changed.
#pragma once

#include <cstdint>

namespace partsengine {

template <class T>
void AssignIfChanged(T& field, const T& value, bool& changed)
{
    if (!(field == value)) {
        field = value;
        changed = true;
    }
}

inline void AssignColourIfChanged(int32_t (&field)[3], int32_t r, int32_t g, int32_t b, bool& changed)
{
    AssignIfChanged(field[0], r, changed);
    AssignIfChanged(field[1], g, changed);
    AssignIfChanged(field[2], b, changed);
}

inline void AssignColourIfChanged(int32_t (&field)[3], const int32_t (&value)[3], bool& changed)
{
    AssignColourIfChanged(field, value[0], value[1], value[2], changed);
}

}  // namespace partsengine
