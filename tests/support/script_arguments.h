// Argument records as the machine pops them for a library call, for tests that
// call dispatchers directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"

namespace scriptargs {

inline ryn3vm::ScriptArgument Int(std::int32_t value)
{
    ryn3vm::ScriptArgument argument;
    argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kInt);
    argument.value = static_cast<std::uint32_t>(value);
    return argument;
}

inline ryn3vm::ScriptArgument Float(float value)
{
    ryn3vm::ScriptArgument argument;
    argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kFloat);
    std::memcpy(&argument.value, &value, sizeof value);
    return argument;
}

inline ryn3vm::ScriptArgument Bool(bool value)
{
    ryn3vm::ScriptArgument argument;
    argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kBool);
    argument.value = value ? 1u : 0u;
    return argument;
}

// The record owns the new page's one reference, as a popped string does.
inline ryn3vm::ScriptArgument Text(ryn3vm::CPageTable& table, const std::string& text)
{
    ryn3vm::ScriptArgument argument;
    argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
    argument.page = table.CreateStringPage(text);
    return argument;
}

}  // namespace scriptargs
