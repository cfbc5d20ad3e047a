// Predicates over type codes that the machine, the page heap and the value records share.
#pragma once

namespace ryn3vm {

// One value word and no page: int, float, bool, enum.
bool IsScalarType(int code);
// The value names a page that it keeps a reference to.
bool IsPageType(int code);
// Two words: a page, then the index of a 32-bit slot in it.
bool IsSlotReferenceType(int code);
bool IsReferenceType(int code);

}  // namespace ryn3vm
