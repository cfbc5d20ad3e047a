// Int operator handlers: one per family, the operator a small function object of
// vm/int_operators.h, so that the dispatcher inlines each into its own case.
#pragma once

#include <cstdint>

#include "vm/int_operators.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

template <class Op>
void CTesselVM::OpIntUnary(Op op)
{
    std::int32_t a = 0;
    PopWord(a);
    PushWord(op(a));
}

template <class Op>
void CTesselVM::OpIntBinary(Op op)
{
    std::int32_t b = 0;
    std::int32_t a = 0;
    PopWord(b);
    PopWord(a);
    PushWord(op(a, b));
}

}  // namespace ryn3vm
