/*
 * Compares functions by return and argument types, and tells method names from plain ones.
 */
#include "vm/function_match.h"

namespace ryn3vm {

bool SameSignature(const FunctionDesc& first, const FunctionDesc& second)
{
    if (!first.returnType.Equals(second.returnType) || first.argumentSlotCount != second.argumentSlotCount) {
        return false;
    }
    for (std::uint32_t i = 0; i < first.argumentSlotCount; ++i) {
        // The leading variables are the arguments; a count beyond either list means no match.
        if (i >= first.variables.size() || i >= second.variables.size()) {
            return false;
        }
        if (!first.variables[i].type.Equals(second.variables[i].type)) {
            return false;
        }
    }
    return true;
}

bool IsMethodName(const FunctionDesc& function)
{
    const std::string& name = function.name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // A Shift-JIS lead byte skips its trail byte, which may itself be 0x40: the pair 0x81 0x40
        // is one character, not an '@'.
        if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF)) {
            ++i;
        } else if (byte == 0x40) {
            return true;
        }
    }
    return false;
}

}  // namespace ryn3vm
