// The instruction families that move values between the stack and variables, the
// int and float operators, strings, objects, arrays and delegates, and the delegate
// call. Each handler reads its operands from the machine, pops what it takes and
// pushes what it leaves; errors go to the machine's reports under the instruction's name.
#pragma once

#include <cstdint>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/opcodes.h"
#include "vm/page_messages.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

class CObjType;

class CInstructions {
public:
    // Stack, variables and assignment.
    static void Duplicate(CTesselVM& vm);
    static void Rotate(CTesselVM& vm);
    static void VariableInc(CTesselVM& vm);
    static void VariableDec(CTesselVM& vm);
    static void VariableSwap(CTesselVM& vm);
    static void PageCopy(CTesselVM& vm);
    static void PageInc(CTesselVM& vm);
    static void PageDec(CTesselVM& vm);
    static void StructAssign(CTesselVM& vm);
    static void ArrayAssign(CTesselVM& vm);
    static void DelegateAssign(CTesselVM& vm);
    static void OptionalAssign(CTesselVM& vm);
    static void RefEqual(CTesselVM& vm);
    static void RefNotEqual(CTesselVM& vm);

    // Operators: the families take the operator as a function object (vm/instr_operators.h).
    // Both work on words, so the int and float operators share them; the compound
    // assignments apply the operator to the variable's slot in place.
    template <class Op>
    static void CompoundAssign(CTesselVM& vm, const char* name, Op op);
    template <class Op>
    static void WordUnary(CTesselVM& vm, Op op);
    template <class Op>
    static void WordBinary(CTesselVM& vm, Op op);

    // Strings.
    static void StringPlus(CTesselVM& vm);
    static void StringAssign(CTesselVM& vm);
    static void StringPlusAssign(CTesselVM& vm);
    // `relation` is the opcode of the comparison.
    static void StringCompare(CTesselVM& vm, Opcode relation);
    static void CharRef(CTesselVM& vm);
    static void CharAssign(CTesselVM& vm);
    static void StringModulus(CTesselVM& vm);
    static void ToString(CTesselVM& vm);
    static void StringToMethod(CTesselVM& vm);

    // Structs, arrays and delegates.
    static void NewStruct(CTesselVM& vm);
    static void As(CTesselVM& vm);
    static void ArrayAlloc(CTesselVM& vm);
    static void ArrayNumof(CTesselVM& vm);
    static void NewDelegate(CTesselVM& vm);
    static void NewDelegateFromMethod(CTesselVM& vm);
    static void DelegatePlus(CTesselVM& vm);
    static void DelegateMinus(CTesselVM& vm);
    static void DelegatePlusAssign(CTesselVM& vm);
    static void DelegateMinusAssign(CTesselVM& vm);

    // The delegate call.
    static void PrepareCallDelegate(CTesselVM& vm);
    static void CallDelegate(CTesselVM& vm);

private:
    // A variable page and the slot index checked against it, or null.
    static std::int32_t* VariableSlot(CTesselVM& vm, std::int32_t page, std::int32_t index, int span = 1);
    // Pops the page value and the variable of a page assignment and leaves the value
    // on the stack as the result; false after its report when the variable is bad.
    static bool PopPageAssignment(CTesselVM& vm, const char* name, std::int32_t& destination,
                                  std::int32_t& source);
    static void DelegateCombine(CTesselVM& vm, bool plus);
    static void DelegateCombineAssign(CTesselVM& vm, bool plus);
};

template <class Op>
void CInstructions::CompoundAssign(CTesselVM& vm, const char* name, Op op)
{
    std::int32_t v = 0;
    std::int32_t index = 0;
    std::int32_t page = -1;
    if (!vm.PopWord(v) || !vm.PopWord(index) || !vm.PopWord(page)) {
        vm.PushWord(v);
        return;
    }
    CVarListPage* variables = vm.m_pageTable.GetVarListPage(page);
    if (variables == nullptr) {
        vm.ReportInstructionError(name, common::Format(kNoPage, page));
        vm.PushWord(v);
        return;
    }
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(variables->GetSlotCount())) {
        vm.ReportOutOfRange(name, page, index);
        vm.PushWord(v);
        return;
    }
    std::int32_t& x = variables->GetSlots()[index];
    x = op(x, v);
    vm.PushWord(x);
}

template <class Op>
void CInstructions::WordUnary(CTesselVM& vm, Op op)
{
    std::int32_t a = 0;
    vm.PopWord(a);
    vm.PushWord(op(a));
}

template <class Op>
void CInstructions::WordBinary(CTesselVM& vm, Op op)
{
    std::int32_t b = 0;
    std::int32_t a = 0;
    vm.PopWord(b);
    vm.PopWord(a);
    vm.PushWord(op(a, b));
}

}  // namespace ryn3vm
