// Small helpers the debugger's analysis files share.
#pragma once

#include <initializer_list>
#include <string>

namespace dpanalysis {

// A name the debug information or the program may not have: "" for none.
inline std::string SafeText(const char* text)
{
    return text != nullptr ? text : "";
}

// Whether a type code is one of a group of codes.
inline bool InGroup(int code, std::initializer_list<int> group)
{
    for (const int member : group) {
        if (member == code) {
            return true;
        }
    }
    return false;
}

}  // namespace dpanalysis
