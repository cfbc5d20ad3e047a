// The instruction loop's fast path reads, for every code offset, a one-byte fast
// operation: the instruction that starts there, or the short run of instructions
// that compilers always emit together ("local page, index, Ref 1" for reading a
// local variable, "push, compare, jump" for a loop test), as one step. The table
// is made once from the code, walking it instruction by instruction; an entry
// depends only on the bytes from its offset on, so it is right however the machine
// arrives there. Offsets inside instructions, instructions the fast path does not
// run, and the offset just past the code hold kSlow.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vm/fast_operators.h"
#include "vm/leaf_expression.h"
#include "vm/library_table.h"

namespace ryn3vm {

struct FunctionDesc;
struct LibraryDesc;
struct LibraryFunctionDesc;
class CPageTable;
class CProgramImage;

// Statements fused whole: "x = y op c ..." begun as one step (a local's address, then
// another local's read with a constant operand), ended as one (the last float operator,
// its right operand a local's read or a constant, and the store at the address under
// it: "Assign 1, Pop"); one of the program's texts assigned or appended to a variable,
// or a local formatted by it into one ("s = text % n;"); and a string local's copy
// compared with one of the program's texts ("if (s == text)").
#define VEYRA_VM_FAST_FUSED(X)              \
    X(LocalAddressLocalPushFloatPlus)       \
    X(LocalAddressLocalPushFloatMinus)      \
    X(LocalAddressLocalPushFloatMultiplies) \
    X(LocalAddressLocalPushFloatDivides)    \
    X(LocalFloatPlusStore)                  \
    X(PushFloatPlusStore)                   \
    X(LocalFloatMinusStore)                 \
    X(PushFloatMinusStore)                  \
    X(LocalFloatMultipliesStore)            \
    X(PushFloatMultipliesStore)             \
    X(LocalFloatDividesStore)               \
    X(PushFloatDividesStore)                \
    X(TextAssignPageDec)                    \
    X(TextPlusAssignPageDec)                \
    X(TextModulusLocalAssignPageDec)        \
    X(LocalCopyTextCompare)                 \
    X(LocalCopyTextCompareJumpIfZero)       \
    X(LocalCopyTextCompareJumpIfNotZero)

// X(name): the plain and fused operations of the fast path.
#define VEYRA_VM_FAST_OPS(X)      \
    X(Slow)                       \
    X(Push)                       \
    X(PushPush)                   \
    X(Pop)                        \
    X(PushGlobalPageNumber)       \
    X(PushLocalPageNumber)        \
    X(PushStructPageNumber)       \
    X(Ref1)                       \
    X(Assign1)                    \
    X(Assign1Pop)                 \
    X(LocalLoad)                  \
    X(GlobalLoad)                 \
    X(StructLoad)                 \
    X(LocalLoadReturn)            \
    X(GlobalLoadReturn)           \
    X(StructLoadReturn)           \
    X(LocalAddress)               \
    X(GlobalAddress)              \
    X(StructAddress)              \
    X(LocalInc)                   \
    X(LocalDec)                   \
    X(VariableInc)                \
    X(VariableDec)                \
    X(Jump)                       \
    X(JumpIfZero)                 \
    X(JumpIfNotZero)              \
    X(CallFunc)                   \
    X(CallLeaf)                   \
    X(CallMethod)                 \
    X(CallHll)                    \
    X(Return)                     \
    X(PrepareCallDelegate)        \
    X(CallDelegate)               \
    X(PrepareCallDelegateCall)    \
    X(JumpCallDelegate)           \
    X(FloatNegate)                \
    X(FloatToInt)                 \
    X(IntToFloat)                 \
    X(NewString)                  \
    X(PageDec)                    \
    X(PageCopy)                   \
    X(StringAssignPageDec)        \
    X(StringPlusAssignPageDec)    \
    X(StringModulus)              \
    VEYRA_VM_FAST_FUSED(X)        \
    X(StringCompare)              \
    X(StringCompareJumpIfZero)    \
    X(StringCompareJumpIfNotZero) \
    X(CopyTextCompare)            \
    X(CopyTextCompareJumpIfZero)  \
    X(CopyTextCompareJumpIfNotZero)

namespace fastop {
enum : std::uint8_t {
#define VEYRA_VM_FAST_ENUM(name) k##name,
    VEYRA_VM_FAST_OPS(VEYRA_VM_FAST_ENUM)
#undef VEYRA_VM_FAST_ENUM
#define VEYRA_VM_FAST_ENUM_INT(name) kInt##name, kPushInt##name, kLocalInt##name,
        VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_FAST_ENUM_INT)
#undef VEYRA_VM_FAST_ENUM_INT
#define VEYRA_VM_FAST_ENUM_COMPARE(name)                                           \
    kInt##name##JumpIfZero, kInt##name##JumpIfNotZero, kPushInt##name##JumpIfZero, \
        kPushInt##name##JumpIfNotZero,
            VEYRA_VM_FAST_INT_COMPARE(VEYRA_VM_FAST_ENUM_COMPARE)
#undef VEYRA_VM_FAST_ENUM_COMPARE
#define VEYRA_VM_FAST_ENUM_COMPOUND(name) kInt##name##Assign, kInt##name##AssignPop,
                VEYRA_VM_FAST_INT_COMPOUND(VEYRA_VM_FAST_ENUM_COMPOUND)
#undef VEYRA_VM_FAST_ENUM_COMPOUND
#define VEYRA_VM_FAST_ENUM_FLOAT(name) kFloat##name, kPushFloat##name, kLocalFloat##name,
                    VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_FAST_ENUM_FLOAT)
#undef VEYRA_VM_FAST_ENUM_FLOAT
// "local, constant, operator": a local variable's read with a constant right operand
// ("n - 1"), and of the comparisons also the jump on their result ("if (n < 2)").
#define VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT(name) kLocalPushInt##name,
                        VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT)
#undef VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT
#define VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT_JUMP(name) \
    kLocalPushInt##name##JumpIfZero, kLocalPushInt##name##JumpIfNotZero,
                            VEYRA_VM_FAST_INT_COMPARE(VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT_JUMP)
#undef VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT_JUMP
// The same "local, constant, operator" of the float operators ("x * 0.5").
#define VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT_FLOAT(name) kLocalPushFloat##name,
                                VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT_FLOAT)
#undef VEYRA_VM_FAST_ENUM_LOCAL_CONSTANT_FLOAT
// The statement "x = y op c;" on float locals, done in x's slot.
#define VEYRA_VM_FAST_ENUM_LOCAL_ASSIGN_FLOAT(name) kLocalAssignFloat##name,
                                    VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_VM_FAST_ENUM_LOCAL_ASSIGN_FLOAT)
#undef VEYRA_VM_FAST_ENUM_LOCAL_ASSIGN_FLOAT
                                        kCount
};
}  // namespace fastop

class CFastCode {
public:
    // One entry per offset of `code`, and kSlow just past it.
    void Build(const std::uint8_t* code, std::uint32_t size);
    void Clear()
    {
        m_ops.clear();
        m_delegateShapes.clear();
        m_calls.clear();
    }
    bool IsBuilt() const { return !m_ops.empty(); }
    // Turns the CallFunc steps of function `function` into kCallLeaf: it is a leaf
    // (FastFrame::leaf), whose calls the fast path runs without a page.
    void MarkLeafCalls(std::int32_t function);
    const std::uint8_t* GetOps() const { return m_ops.data(); }
    // The entry at an offset, kSlow outside the table (for tests).
    std::uint8_t At(std::uint32_t offset) const
    {
        return offset < m_ops.size() ? m_ops[offset] : static_cast<std::uint8_t>(fastop::kSlow);
    }
    // The argument and result words of delegate type `type` when its calls run on the
    // fast path (see HasWordShape), learnt from the program at the type's first call;
    // false when they stay general.
    bool DelegateShape(const CProgramImage& program, std::int32_t type, int& argumentWords, int& resultWords)
    {
        const auto t = static_cast<std::uint32_t>(type);
        if (t >= m_delegateShapes.size() || m_delegateShapes[t] == kUnknownShape) {
            return LearnDelegateShape(program, type, argumentWords, resultWords);
        }
        const std::int32_t shape = m_delegateShapes[t];
        argumentWords = shape >> 1;
        resultWords = shape & 1;
        return shape >= 0;
    }

private:
    static constexpr std::int32_t kUnknownShape = -2;
    bool LearnDelegateShape(const CProgramImage& program, std::int32_t type, int& argumentWords,
                            int& resultWords);

    std::vector<std::uint8_t> m_ops;
    // The CallFunc steps: their function numbers and offsets, by number.
    std::vector<std::pair<std::int32_t, std::uint32_t>> m_calls;
    // Per delegate type: argument words * 2 + result words, -1 for general calls.
    std::vector<std::int32_t> m_delegateShapes;
};

// What the fast path needs to enter and leave one program function without the
// general call: the starting words of its variables and how each argument word is
// stored. Prepared at the function's first call; functions whose calls need more
// (nested functions, optional arguments, a declaration the general call refuses)
// stay on the general path.
struct FastFrame {
    enum State : std::uint8_t { kUnprepared, kFast, kGeneral };
    State state = kUnprepared;
    // No variable holds anything a return must release.
    bool plainRelease = false;
    // Every argument slot holds one plain word (int, float, bool, enum).
    bool wordArguments = false;
    // Some argument slot takes a reference of its own (see addRef).
    bool refArguments = false;
    // A leaf: plain variables, word arguments, and code that calls nothing, makes no
    // page and reaches its variables only by the fused local steps (see IsLeafCode).
    // The fast call runs it without a page.
    bool leaf = false;
    // Set for a leaf that is an expression of its arguments (see CLeafExpression).
    CLeafExpression expression;
    // A leaf's last call found the page and number its page would take, `waitingNumber`,
    // with `waitingDepth` frames waiting under it, when the table's free numbers and
    // recycled function pages had seen these changes: while they have seen no more,
    // the same depth finds the same.
    int waitingDepth = -1;
    std::int32_t waitingNumber = -1;
    std::uint64_t waitingNumberChanges = 0;
    std::uint64_t waitingPageChanges = 0;
    const FunctionDesc* function = nullptr;
    // The function's code offset, and its variable slots (the size of init).
    std::uint32_t address = 0;
    std::uint32_t slotCount = 0;
    std::uint32_t argumentCount = 0;
    std::vector<std::int32_t> init;
    // Per argument slot: the stored word is a reference that takes its own count.
    std::vector<std::uint8_t> addRef;
};

void PrepareFastFrame(FastFrame& frame, const FunctionDesc* function, CPageTable& table);

// Whether every step the fast path can reach from `address` (through the code's
// fall-throughs and jumps, to its returns) is one that calls nothing, takes or gives
// back no page, and leaves the machine's frames alone: stack words, int and float
// operators, jumps inside that code, and reads and writes of variables. `fast` is
// the table built from `code`.
bool IsLeafCode(const CFastCode& fast, const std::uint8_t* code, std::uint32_t size, std::uint32_t address);

// Sets `frame.leaf` for a frame PrepareFastFrame prepared, and `frame.expression` for
// a leaf whose code is an expression.
void ClassifyLeaf(FastFrame& frame, const CFastCode& fast, const std::uint8_t* code, std::uint32_t size);

// What the fast path needs to call one library function without the general call:
// set when filling the frame is a loop of word copies: one word (int, float, bool,
// enum), a reference to an int, float, bool or enum variable (its page and slot index,
// the page's count raised for the call), or a string page (a value's reference passed
// from the stack to the call, a `ref string` one raised for it), each page let go of
// after the call as the general call's frame lets go of it. The
// library's dispatcher is read at each call, so a function of a library bound to a
// shared object, and the machine's own resume functions, stay on the general path.
// A library that offers its table's handlers has the handler run directly while the
// program stays bound to the dispatcher it was prepared with.
struct FastLibraryCall {
    // Functions of more arguments than the masks below have bits stay general.
    static constexpr std::uint32_t kMaxArguments = 64;

    bool fast = false;
    // Some argument holds a page: a reference (two words) or a string (one).
    bool refArguments = false;
    // Word arguments only and a handler that never reaches the machine
    // (MachineReach::kNever): the fast path runs it in place.
    bool inPlace = false;
    // In place, with the handler's word form (SWordHandler) reading the stack's words
    // where they lie: set when the program's argument types reach the handler as the
    // word form reads them. `wordResult`: the form answers a word to push.
    bool wordResult = false;
    WordHandler words = nullptr;
    // Bit i per argument i: a page in `page`, and with it a slot index (a reference)
    // or the hold of a `ref string`. The call reads these instead of the type codes.
    std::uint64_t pageMask = 0;
    std::uint64_t indexMask = 0;
    std::uint64_t holdMask = 0;
    const LibraryDesc* library = nullptr;
    const LibraryFunctionDesc* function = nullptr;
    std::uint32_t argumentCount = 0;
    // The words the arguments take on the stack.
    std::uint32_t wordCount = 0;
    TableDispatcher dispatcher = nullptr;
    LibraryHandler handler = nullptr;
    const CLibraryTable* table = nullptr;
};

// The calls of every function of every library of the program, library by library:
// `first[library]` is the entry of its function 0, `first[library + 1]` the end.
struct FastLibraryCalls {
    std::vector<FastLibraryCall> calls;
    std::vector<std::uint32_t> first;

    void Prepare(const CProgramImage& program);
    // The entry of a call's operands, null when the program has no such function.
    const FastLibraryCall* Find(std::int32_t library, std::int32_t function) const
    {
        const auto l = static_cast<std::uint32_t>(library);
        // l >= size first: a library of -1 would wrap l + 1 round to 0.
        if (l >= first.size() || l + 1 >= first.size() ||
            static_cast<std::uint32_t>(function) >= first[l + 1] - first[l]) {
            return nullptr;
        }
        return &calls[first[l] + static_cast<std::uint32_t>(function)];
    }
};

}  // namespace ryn3vm
