// The instruction set, written once: the dispatcher, the loader's checks and the
// assembler all read this list.
#pragma once

#include <cstdint>
#include <string_view>

namespace ryn3vm {

// X(number, name, operand kinds). Each character of the kinds string is one
// 32-bit operand, in the order the operands follow the opcode:
//   v value            a code address        f function number
//   s string number    m message number      w switch table number
//   l library number   h library function    g generic flags
//   n count or flag    t type code           S struct number
//   d delegate type number
#define VEYRA_VM_OPCODES(X)           \
    X(0, Push, "v")                   \
    X(1, Pop, "")                     \
    X(4, PushGlobalPageNumber, "")    \
    X(5, PushLocalPageNumber, "")     \
    X(6, IntNegate, "")               \
    X(7, IntLogicalNot, "")           \
    X(8, IntBitNot, "")               \
    X(9, IntPlus, "")                 \
    X(10, IntMinus, "")               \
    X(11, IntMultiplies, "")          \
    X(12, IntDivides, "")             \
    X(13, IntModulus, "")             \
    X(14, IntBitAnd, "")              \
    X(15, IntBitOr, "")               \
    X(16, IntBitXor, "")              \
    X(17, IntLeftShift, "")           \
    X(18, IntRightShift, "")          \
    X(19, IntLess, "")                \
    X(20, IntGreater, "")             \
    X(21, IntLessEqual, "")           \
    X(22, IntGreaterEqual, "")        \
    X(23, IntNotEqualTo, "")          \
    X(24, IntEqualTo, "")             \
    X(26, IntPlusAssign, "")          \
    X(27, IntMinusAssign, "")         \
    X(28, IntMultipliesAssign, "")    \
    X(29, IntDividesAssign, "")       \
    X(30, IntModulusAssign, "")       \
    X(31, IntBitAndAssign, "")        \
    X(32, IntBitOrAssign, "")         \
    X(33, IntBitXorAssign, "")        \
    X(34, IntLeftShiftAssign, "")     \
    X(35, IntRightShiftAssign, "")    \
    X(37, F_PLUSA, "")                \
    X(38, F_MINUSA, "")               \
    X(39, F_MULA, "")                 \
    X(40, F_DIVA, "")                 \
    X(44, Jump, "a")                  \
    X(45, JumpIfZero, "a")            \
    X(46, JumpIfNotZero, "a")         \
    X(47, Return, "")                 \
    X(48, CallFunc, "f")              \
    X(49, VariableInc, "")            \
    X(50, VariableDec, "")            \
    X(51, FloatToInt, "")             \
    X(52, IntToFloat, "")             \
    X(53, FloatNegate, "")            \
    X(54, FloatPlus, "")              \
    X(55, FloatMinus, "")             \
    X(56, FloatMultiplies, "")        \
    X(57, FloatDivides, "")           \
    X(58, FloatLess, "")              \
    X(59, FloatGreater, "")           \
    X(60, FloatLessEqual, "")         \
    X(61, FloatGreaterEqual, "")      \
    X(62, FloatNotEqualTo, "")        \
    X(63, FloatEqualTo, "")           \
    X(65, NewString, "s")             \
    X(67, StringPlus, "")             \
    X(68, StringAssign, "")           \
    X(72, StringNotEqualTo, "")       \
    X(73, StringEqualTo, "")          \
    X(78, StructAssign, "")           \
    X(87, CharRef, "")                \
    X(88, CharAssign, "")             \
    X(89, Msg, "m")                   \
    X(90, CallHll, "lhg")             \
    X(91, PushStructPageNumber, "")   \
    X(92, CallMethod, "n")            \
    X(95, Switch, "w")                \
    X(96, StringSwitch, "w")          \
    X(97, FunctionStart, "f")         \
    X(98, FileEnd, "")                \
    X(111, Assert, "")                \
    X(112, StringLess, "")            \
    X(113, StringGreater, "")         \
    X(114, StringLessEqual, "")       \
    X(115, StringGreaterEqual, "")    \
    X(118, NewStruct, "Sf")           \
    X(119, PageDec, "")               \
    X(121, PageCopy, "")              \
    X(124, PageInc, "")               \
    X(126, FunctionEnd, "f")          \
    X(127, RefEqual, "")              \
    X(128, RefNotEqual, "")           \
    X(141, IntToBool, "")             \
    X(148, StringModulus, "t")        \
    X(149, StringPlusAssign, "")      \
    X(150, VariableSwap, "t")         \
    X(244, CallDelegate, "da")        \
    X(250, DelegateAssign, "")        \
    X(251, DelegatePlusAssign, "")    \
    X(253, NewDelegateFromMethod, "") \
    X(254, DelegateMinusAssign, "")   \
    X(255, PrepareCallDelegate, "d")  \
    X(256, NewDelegate, "")           \
    X(257, StringToMethod, "d")       \
    X(259, PushParentPage, "")        \
    X(260, ArrayAssign, "")           \
    X(261, As, "S")                   \
    X(262, OptionalAssign, "n")       \
    X(264, DelegatePlus, "")          \
    X(265, DelegateMinus, "")         \
    X(266, Duplicate, "n")            \
    X(267, Rotate, "nn")              \
    X(268, Ref, "n")                  \
    X(269, Assign, "n")               \
    X(270, ArrayAlloc, "n")           \
    X(271, ArrayNumof, "")            \
    X(272, ToString, "t")

enum class Opcode : std::uint16_t {
#define VEYRA_VM_OPCODE_ENUM(number, name, kinds) name = number,
    VEYRA_VM_OPCODES(VEYRA_VM_OPCODE_ENUM)
#undef VEYRA_VM_OPCODE_ENUM
};

// Opcodes run from 0 to kLastOpcode; the gaps and everything above are undefined.
inline constexpr unsigned kLastOpcode = 272;
inline constexpr int kDefinedOpcodeCount = 110;
inline constexpr int kMaxOperandCount = 3;

enum class OperandKind : char {
    Value = 'v',
    Address = 'a',
    Function = 'f',
    String = 's',
    Message = 'm',
    Switch = 'w',
    Library = 'l',
    LibraryFunction = 'h',
    GenericFlags = 'g',
    Count = 'n',
    TypeCode = 't',
    Struct = 'S',
    Delegate = 'd',
};

struct OpcodeInfo {
    std::uint16_t number;
    std::string_view name;
    // One character per operand (see OperandKind).
    std::string_view operandKinds;

    int GetOperandCount() const { return static_cast<int>(operandKinds.size()); }
    OperandKind GetOperandKind(int n) const { return static_cast<OperandKind>(operandKinds[n]); }
};

// The defined opcode's entry, or null for an undefined one (any value above kLastOpcode included).
const OpcodeInfo* GetOpcodeInfo(unsigned opcode);
bool IsDefinedOpcode(unsigned opcode);
// The entry whose name is exactly `name`, or null.
const OpcodeInfo* FindOpcode(std::string_view name);
// Every defined opcode in ascending order: kDefinedOpcodeCount entries.
const OpcodeInfo* GetOpcodeTable();

}  // namespace ryn3vm
