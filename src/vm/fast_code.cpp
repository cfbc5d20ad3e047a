#include "vm/fast_code.h"

#include <algorithm>
#include <unordered_set>

#include "base/memory.h"
#include "vm/delegate_call.h"
#include "vm/obj_type.h"
#include "vm/opcodes.h"
#include "vm/program_image.h"
#include "vm/type_codes.h"
#include "vm/variable.h"

namespace ryn3vm {

namespace {

constexpr unsigned kOp(Opcode opcode)
{
    return static_cast<unsigned>(opcode);
}

// Reads instructions out of the code without ever reading past it.
class CCodeReader {
public:
    CCodeReader(const std::uint8_t* code, std::uint32_t size) : m_code(code), m_size(size) {}

    // The opcode at `at`, or -1 when its opcode or operands would pass the end.
    int OpcodeAt(std::uint64_t at) const
    {
        if (at + 2 > m_size) {
            return -1;
        }
        const unsigned opcode = m_code[at] | (m_code[at + 1] << 8);
        const OpcodeInfo* info = GetOpcodeInfo(opcode);
        if (info == nullptr || at + 2 + 4 * info->operandKinds.size() > m_size) {
            return -1;
        }
        return static_cast<int>(opcode);
    }
    std::uint64_t Length(std::uint64_t at) const
    {
        return 2 + 4 * GetOpcodeInfo(OpcodeAt(at))->operandKinds.size();
    }
    std::int32_t Operand(std::uint64_t at, int n) const
    {
        const std::uint8_t* p = m_code + at + 2 + 4 * n;
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    }

private:
    const std::uint8_t* m_code;
    std::uint32_t m_size;
};

// The plain operation of a binary int or float operator, followed by its forms
// fused with a pushed operand and with a local variable read.
int BinaryIndex(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)              \
    case static_cast<int>(Opcode::Int##name): \
        return fastop::kInt##name;
        VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
#define VEYRA_VM_FAST_CASE(name)                \
    case static_cast<int>(Opcode::Float##name): \
        return fastop::kFloat##name;
        VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

// The fused compare-and-jump operation of a comparison opcode, the first of its four.
int CompareJumpBase(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)              \
    case static_cast<int>(Opcode::Int##name): \
        return fastop::kInt##name##JumpIfZero;
        VEYRA_VM_FAST_INT_COMPARE(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

// The fused "local, constant, operator" of an int or float operator, -1 for any other opcode.
int LocalConstantIndex(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)              \
    case static_cast<int>(Opcode::Int##name): \
        return fastop::kLocalPushInt##name;
        VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
#define VEYRA_VM_FAST_CASE(name)                \
    case static_cast<int>(Opcode::Float##name): \
        return fastop::kLocalPushFloat##name;
        VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

// The one-step "x = y op c;" of a float operator, -1 for any other opcode.
int LocalAssignIndex(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)                \
    case static_cast<int>(Opcode::Float##name): \
        return fastop::kLocalAssignFloat##name;
        VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

// "x = y op c;" at `at`: x's address, y's read, the constant, a float operator,
// "Assign 1" and "Pop", 38 bytes; the fused operation or -1.
int LocalAssignAt(const CCodeReader& reader, std::uint64_t at)
{
    constexpr auto kPushPage = static_cast<int>(Opcode::PushLocalPageNumber);
    constexpr auto kPush = static_cast<int>(Opcode::Push);
    if (reader.OpcodeAt(at) != kPushPage || reader.OpcodeAt(at + 2) != kPush ||
        reader.OpcodeAt(at + 8) != kPushPage || reader.OpcodeAt(at + 10) != kPush ||
        reader.OpcodeAt(at + 16) != static_cast<int>(Opcode::Ref) || reader.Operand(at + 16, 0) != 1 ||
        reader.OpcodeAt(at + 22) != kPush || reader.OpcodeAt(at + 30) != static_cast<int>(Opcode::Assign) ||
        reader.Operand(at + 30, 0) != 1 || reader.OpcodeAt(at + 36) != static_cast<int>(Opcode::Pop)) {
        return -1;
    }
    return LocalAssignIndex(reader.OpcodeAt(at + 28));
}

// The step that ends a float statement with a local right operand: its operator,
// "Assign 1" and "Pop" (the constant operand's form follows it); -1 for any other opcode.
int FloatStoreIndex(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)                \
    case static_cast<int>(Opcode::Float##name): \
        return fastop::kLocalFloat##name##Store;
        VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

// The float operator at `at` followed by "Assign 1, Pop": its store step (local
// operand form), or -1.
int FloatStoreAt(const CCodeReader& reader, std::uint64_t at)
{
    const int store = FloatStoreIndex(reader.OpcodeAt(at));
    if (store < 0 || reader.OpcodeAt(at + 2) != static_cast<int>(Opcode::Assign) ||
        reader.Operand(at + 2, 0) != 1 || reader.OpcodeAt(at + 8) != static_cast<int>(Opcode::Pop)) {
        return -1;
    }
    return store;
}

// "x = y op c ...": at `at` a local's address, then a local's read, a constant and a
// float operator, 30 bytes; the fused step or -1.
int AddressLocalConstantAt(const CCodeReader& reader, std::uint64_t at)
{
    constexpr auto kPushPage = static_cast<int>(Opcode::PushLocalPageNumber);
    constexpr auto kPush = static_cast<int>(Opcode::Push);
    if (reader.OpcodeAt(at) != kPushPage || reader.OpcodeAt(at + 2) != kPush ||
        reader.OpcodeAt(at + 8) != kPushPage || reader.OpcodeAt(at + 10) != kPush ||
        reader.OpcodeAt(at + 16) != static_cast<int>(Opcode::Ref) || reader.Operand(at + 16, 0) != 1 ||
        reader.OpcodeAt(at + 22) != kPush) {
        return -1;
    }
    switch (reader.OpcodeAt(at + 28)) {
#define VEYRA_VM_FAST_CASE(name)                \
    case static_cast<int>(Opcode::Float##name): \
        return fastop::kLocalAddressLocalPushFloat##name;
        VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

// The same with the jump on a comparison's result, the first of its two.
int LocalConstantJumpBase(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)              \
    case static_cast<int>(Opcode::Int##name): \
        return fastop::kLocalPushInt##name##JumpIfZero;
        VEYRA_VM_FAST_INT_COMPARE(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

int CompoundIndex(int opcode)
{
    switch (opcode) {
#define VEYRA_VM_FAST_CASE(name)                      \
    case static_cast<int>(Opcode::Int##name##Assign): \
        return fastop::kInt##name##Assign;
        VEYRA_VM_FAST_INT_COMPOUND(VEYRA_VM_FAST_CASE)
#undef VEYRA_VM_FAST_CASE
        default:
            return -1;
    }
}

bool IsStringCompare(int opcode)
{
    switch (opcode) {
        case static_cast<int>(Opcode::StringLess):
        case static_cast<int>(Opcode::StringGreater):
        case static_cast<int>(Opcode::StringLessEqual):
        case static_cast<int>(Opcode::StringGreaterEqual):
        case static_cast<int>(Opcode::StringNotEqualTo):
        case static_cast<int>(Opcode::StringEqualTo):
            return true;
        default:
            return false;
    }
}

// 0 for JumpIfZero, 1 for JumpIfNotZero, -1 for anything else.
int ConditionalJump(int opcode)
{
    if (opcode == static_cast<int>(Opcode::JumpIfZero)) {
        return 0;
    }
    return opcode == static_cast<int>(Opcode::JumpIfNotZero) ? 1 : -1;
}

std::uint8_t Classify(const CCodeReader& reader, std::uint64_t at)
{
    const int opcode = reader.OpcodeAt(at);
    if (opcode < 0) {
        return fastop::kSlow;
    }
    const std::uint64_t next = at + reader.Length(at);
    const int second = reader.OpcodeAt(next);
    switch (static_cast<unsigned>(opcode)) {
        case kOp(Opcode::PushLocalPageNumber):
        case kOp(Opcode::PushGlobalPageNumber):
        case kOp(Opcode::PushStructPageNumber): {
            // Local, global and struct variables: read, address, and for locals the
            // increments and a read that feeds an operator.
            const int which = opcode == static_cast<int>(Opcode::PushLocalPageNumber)    ? 0
                              : opcode == static_cast<int>(Opcode::PushGlobalPageNumber) ? 1
                                                                                         : 2;
            constexpr std::uint8_t kPlain[] = {fastop::kPushLocalPageNumber, fastop::kPushGlobalPageNumber,
                                               fastop::kPushStructPageNumber};
            constexpr std::uint8_t kLoad[] = {fastop::kLocalLoad, fastop::kGlobalLoad, fastop::kStructLoad};
            constexpr std::uint8_t kLoadReturn[] = {fastop::kLocalLoadReturn, fastop::kGlobalLoadReturn,
                                                    fastop::kStructLoadReturn};
            constexpr std::uint8_t kAddress[] = {fastop::kLocalAddress, fastop::kGlobalAddress,
                                                 fastop::kStructAddress};
            if (second != static_cast<int>(Opcode::Push)) {
                return kPlain[which];
            }
            const int third = reader.OpcodeAt(next + 6);
            if (third == static_cast<int>(Opcode::Ref) && reader.Operand(next + 6, 0) == 1) {
                const std::uint64_t after = next + 12;
                const int fourth = reader.OpcodeAt(after);
                const int binary = BinaryIndex(fourth);
                if (which == 0 && binary >= 0) {
                    const int store = FloatStoreAt(reader, after);
                    return static_cast<std::uint8_t>(store >= 0 ? store : binary + 2);
                }
                // A string local's copy compared with one of the program's texts.
                if (which == 0 && fourth == static_cast<int>(Opcode::PageCopy) &&
                    reader.OpcodeAt(after + 2) == static_cast<int>(Opcode::NewString) &&
                    IsStringCompare(reader.OpcodeAt(after + 8))) {
                    const int jump = ConditionalJump(reader.OpcodeAt(after + 10));
                    return static_cast<std::uint8_t>(jump < 0
                                                         ? fastop::kLocalCopyTextCompare
                                                         : fastop::kLocalCopyTextCompareJumpIfZero + jump);
                }
                // "return x;"
                if (fourth == static_cast<int>(Opcode::Return)) {
                    return kLoadReturn[which];
                }
                if (which == 0 && fourth == static_cast<int>(Opcode::Push)) {
                    const int op = reader.OpcodeAt(after + 6);
                    const int jumpBase = LocalConstantJumpBase(op);
                    const int jump = jumpBase >= 0 ? ConditionalJump(reader.OpcodeAt(after + 8)) : -1;
                    if (jump >= 0) {
                        return static_cast<std::uint8_t>(jumpBase + jump);
                    }
                    const int local = LocalConstantIndex(op);
                    if (local >= 0) {
                        return static_cast<std::uint8_t>(local);
                    }
                }
                return kLoad[which];
            }
            if (which == 0) {
                const int assign = LocalAssignAt(reader, at);
                if (assign >= 0) {
                    return static_cast<std::uint8_t>(assign);
                }
                const int begun = AddressLocalConstantAt(reader, at);
                if (begun >= 0) {
                    return static_cast<std::uint8_t>(begun);
                }
            }
            if (which == 0 && third == static_cast<int>(Opcode::VariableInc)) {
                return fastop::kLocalInc;
            }
            if (which == 0 && third == static_cast<int>(Opcode::VariableDec)) {
                return fastop::kLocalDec;
            }
            return kAddress[which];
        }
        case kOp(Opcode::Push): {
            const int base = CompareJumpBase(second);
            if (base >= 0) {
                const int jump = ConditionalJump(reader.OpcodeAt(next + 2));
                if (jump >= 0) {
                    return static_cast<std::uint8_t>(base + 2 + jump);
                }
            }
            const int store = FloatStoreAt(reader, next);
            if (store >= 0) {
                return static_cast<std::uint8_t>(store + 1);
            }
            const int binary = BinaryIndex(second);
            return binary >= 0 ? static_cast<std::uint8_t>(binary + 1)
                               : static_cast<std::uint8_t>(fastop::kPush);
        }
        case kOp(Opcode::Pop):
            return fastop::kPop;
        case kOp(Opcode::Ref):
            return reader.Operand(at, 0) == 1 ? fastop::kRef1 : fastop::kSlow;
        case kOp(Opcode::Assign):
            if (reader.Operand(at, 0) != 1) {
                return fastop::kSlow;
            }
            return second == static_cast<int>(Opcode::Pop) ? fastop::kAssign1Pop : fastop::kAssign1;
        case kOp(Opcode::VariableInc):
            return fastop::kVariableInc;
        case kOp(Opcode::VariableDec):
            return fastop::kVariableDec;
        case kOp(Opcode::Jump): {
            // The jump back to the CallDelegate that ends each step of a delegate loop.
            const std::int32_t target = reader.Operand(at, 0);
            return target >= 0 && reader.OpcodeAt(static_cast<std::uint32_t>(target)) ==
                                      static_cast<int>(Opcode::CallDelegate)
                       ? fastop::kJumpCallDelegate
                       : fastop::kJump;
        }
        case kOp(Opcode::JumpIfZero):
            return fastop::kJumpIfZero;
        case kOp(Opcode::JumpIfNotZero):
            return fastop::kJumpIfNotZero;
        case kOp(Opcode::CallFunc):
            return fastop::kCallFunc;
        case kOp(Opcode::CallMethod):
            return fastop::kCallMethod;
        case kOp(Opcode::CallHll):
            return fastop::kCallHll;
        case kOp(Opcode::Return):
            return fastop::kReturn;
        case kOp(Opcode::NewString): {
            // One of the program's texts assigned or appended to a variable, and
            // "s = text % local;".
            const int third = reader.OpcodeAt(next + 2);
            if (second == static_cast<int>(Opcode::StringAssign) &&
                third == static_cast<int>(Opcode::PageDec)) {
                return fastop::kTextAssignPageDec;
            }
            if (second == static_cast<int>(Opcode::StringPlusAssign) &&
                third == static_cast<int>(Opcode::PageDec)) {
                return fastop::kTextPlusAssignPageDec;
            }
            if (second == static_cast<int>(Opcode::PushLocalPageNumber) &&
                third == static_cast<int>(Opcode::Push) &&
                reader.OpcodeAt(next + 8) == static_cast<int>(Opcode::Ref) &&
                reader.Operand(next + 8, 0) == 1 &&
                reader.OpcodeAt(next + 14) == static_cast<int>(Opcode::StringModulus) &&
                reader.OpcodeAt(next + 20) == static_cast<int>(Opcode::StringAssign) &&
                reader.OpcodeAt(next + 22) == static_cast<int>(Opcode::PageDec)) {
                return fastop::kTextModulusLocalAssignPageDec;
            }
            return fastop::kNewString;
        }
        case kOp(Opcode::PageDec):
            return fastop::kPageDec;
        case kOp(Opcode::PageCopy): {
            // A string variable's copy compared with one of the program's texts:
            // "PageCopy, NewString, comparison", and the jump on its result.
            if (second == static_cast<int>(Opcode::NewString) && IsStringCompare(reader.OpcodeAt(next + 6))) {
                const int jump = ConditionalJump(reader.OpcodeAt(next + 8));
                return static_cast<std::uint8_t>(jump < 0 ? fastop::kCopyTextCompare
                                                          : fastop::kCopyTextCompareJumpIfZero + jump);
            }
            return fastop::kPageCopy;
        }
        // The string statements "s = t;" and "s += t;" end with the PageDec that drops
        // the expression's value.
        case kOp(Opcode::StringAssign):
            return second == static_cast<int>(Opcode::PageDec) ? fastop::kStringAssignPageDec : fastop::kSlow;
        case kOp(Opcode::StringPlusAssign):
            return second == static_cast<int>(Opcode::PageDec) ? fastop::kStringPlusAssignPageDec
                                                               : fastop::kSlow;
        case kOp(Opcode::StringModulus):
            return fastop::kStringModulus;
        case kOp(Opcode::StringLess):
        case kOp(Opcode::StringGreater):
        case kOp(Opcode::StringLessEqual):
        case kOp(Opcode::StringGreaterEqual):
        case kOp(Opcode::StringNotEqualTo):
        case kOp(Opcode::StringEqualTo): {
            const int jump = ConditionalJump(second);
            return static_cast<std::uint8_t>(jump < 0 ? fastop::kStringCompare
                                                      : fastop::kStringCompareJumpIfZero + jump);
        }
        case kOp(Opcode::PrepareCallDelegate):
            // The call's first step, when it follows for the same type as compilers lay it out.
            return second == static_cast<int>(Opcode::CallDelegate) &&
                           reader.Operand(next, 0) == reader.Operand(at, 0)
                       ? fastop::kPrepareCallDelegateCall
                       : fastop::kPrepareCallDelegate;
        case kOp(Opcode::CallDelegate):
            return fastop::kCallDelegate;
        case kOp(Opcode::FloatNegate):
            return fastop::kFloatNegate;
        case kOp(Opcode::FloatToInt):
            return fastop::kFloatToInt;
        case kOp(Opcode::IntToFloat):
            return fastop::kIntToFloat;
        default:
            break;
    }
    const int base = CompareJumpBase(opcode);
    if (base >= 0) {
        const int jump = ConditionalJump(second);
        if (jump >= 0) {
            return static_cast<std::uint8_t>(base + jump);
        }
    }
    const int binary = BinaryIndex(opcode);
    if (binary >= 0) {
        return static_cast<std::uint8_t>(binary);
    }
    const int compound = CompoundIndex(opcode);
    if (compound >= 0) {
        return static_cast<std::uint8_t>(second == static_cast<int>(Opcode::Pop) ? compound + 1 : compound);
    }
    return fastop::kSlow;
}

bool IsPlainCode(int code)
{
    return code == typecode::kVoid || IsScalarType(code);
}

}  // namespace

void CFastCode::Build(const std::uint8_t* code, std::uint32_t size)
{
    m_delegateShapes.clear();
    m_ops.assign(static_cast<std::size_t>(size) + 1, fastop::kSlow);
    const CCodeReader reader(code, size);
    // Instruction by instruction from the start, which reaches every instruction a
    // compiler laid out; past an undefined opcode the walk goes on byte by byte. An
    // offset the walk steps over (a jump into the middle of an instruction) keeps
    // kSlow, and the general loop decodes it.
    m_calls.clear();
    std::uint64_t at = 0;
    while (at < size) {
        m_ops[at] = Classify(reader, at);
        if (m_ops[at] == fastop::kCallFunc) {
            m_calls.emplace_back(reader.Operand(at, 0), static_cast<std::uint32_t>(at));
        }
        at += reader.OpcodeAt(at) >= 0 ? reader.Length(at) : 1;
    }
    // Two pushes in a row, the second fused with nothing after it (the arguments of a
    // call, a page and an index), as one step. Each entry still depends only on the bytes
    // from its offset on: the second push's own entry stays what it is.
    for (std::uint32_t push = 0; push + 6 < size; ++push) {
        if (m_ops[push] == fastop::kPush && m_ops[push + 6] == fastop::kPush) {
            m_ops[push] = fastop::kPushPush;
        }
    }
    std::sort(m_calls.begin(), m_calls.end());
}

void CFastCode::MarkLeafCalls(std::int32_t function)
{
    auto call = std::lower_bound(m_calls.begin(), m_calls.end(), std::make_pair(function, std::uint32_t{0}));
    for (; call != m_calls.end() && call->first == function; ++call) {
        m_ops[call->second] = fastop::kCallLeaf;
    }
}

bool CFastCode::LearnDelegateShape(const CProgramImage& program, std::int32_t type, int& argumentWords,
                                   int& resultWords)
{
    const FunctionDesc* delegate = program.GetDelegate(type);
    if (delegate == nullptr) {
        return false;
    }
    m_delegateShapes.resize(static_cast<std::size_t>(program.GetDelegateCount()), kUnknownShape);
    std::int32_t& shape = m_delegateShapes[static_cast<std::uint32_t>(type)];
    // Argument words beyond any stack's reach keep the calls general too.
    if (!HasWordShape(delegate, argumentWords, resultWords) || argumentWords > 0x10000) {
        shape = -1;
        return false;
    }
    shape = argumentWords * 2 + resultWords;
    return true;
}

void PrepareFastFrame(FastFrame& frame, const FunctionDesc* function, CPageTable& table)
{
    frame = FastFrame();
    frame.state = FastFrame::kGeneral;
    frame.function = function;
    if (function == nullptr || function->nested) {
        return;
    }
    const CDeclarations declarations(&function->variables);
    const int count = declarations.GetCount();
    memory::CFastMemory block;
    if (!block.Resize(count * 4)) {
        return;
    }
    std::fill_n(block.GetData(), static_cast<std::size_t>(count) * 4, std::uint8_t{0});
    // Function variables are made without creating pages, so the table is not touched.
    if (!InitVariables(block, declarations, table)) {
        return;
    }
    const auto* words = reinterpret_cast<const std::int32_t*>(block.GetData());
    frame.init.assign(words, words + count);
    if (function->argumentSlotCount > static_cast<std::uint32_t>(count)) {
        return;
    }
    frame.argumentCount = function->argumentSlotCount;
    frame.addRef.assign(frame.argumentCount, 0);
    frame.wordArguments = true;
    for (std::uint32_t slot = 0; slot < frame.argumentCount; ++slot) {
        const int code = declarations.GetType(static_cast<int>(slot))->GetCode();
        frame.wordArguments = frame.wordArguments && IsScalarType(code);
        if (IsPlainCode(code) || IsPageValueType(code)) {
            // A value page's reference passes from the stack to the slot unchanged.
            continue;
        }
        if (code == typecode::kOptional || !IsReferenceType(code)) {
            return;
        }
        frame.addRef[slot] = 1;
        frame.refArguments = true;
    }
    frame.address = function->address;
    frame.slotCount = static_cast<std::uint32_t>(count);
    frame.plainRelease = true;
    for (int i = 0; i < count; ++i) {
        if (!IsPlainCode(declarations.GetType(i)->GetCode())) {
            frame.plainRelease = false;
        }
    }
    frame.state = FastFrame::kFast;
}

namespace {

// The steps a leaf may run. Each reads and writes only stack words, variable slots
// found by number and index (a table lookup at the most), or the running function's
// variables by the fused local steps, and leaves the fast path, changing nothing,
// whenever the general loop has to run the instruction.
bool IsLeafStep(std::uint8_t op)
{
    switch (op) {
        case fastop::kPush:
        case fastop::kPushPush:
        case fastop::kPop:
        case fastop::kPushLocalPageNumber:
        case fastop::kPushGlobalPageNumber:
        case fastop::kPushStructPageNumber:
        case fastop::kRef1:
        case fastop::kAssign1:
        case fastop::kAssign1Pop:
        case fastop::kLocalLoad:
        case fastop::kGlobalLoad:
        case fastop::kStructLoad:
        case fastop::kLocalLoadReturn:
        case fastop::kGlobalLoadReturn:
        case fastop::kStructLoadReturn:
        case fastop::kLocalAddress:
        case fastop::kGlobalAddress:
        case fastop::kStructAddress:
        case fastop::kLocalInc:
        case fastop::kLocalDec:
        case fastop::kVariableInc:
        case fastop::kVariableDec:
        case fastop::kJump:
        case fastop::kJumpIfZero:
        case fastop::kJumpIfNotZero:
        case fastop::kReturn:
        case fastop::kFloatNegate:
        case fastop::kFloatToInt:
        case fastop::kIntToFloat:
        case fastop::kLocalAddressLocalPushFloatPlus:
        case fastop::kLocalAddressLocalPushFloatMinus:
        case fastop::kLocalAddressLocalPushFloatMultiplies:
        case fastop::kLocalAddressLocalPushFloatDivides:
        case fastop::kLocalFloatPlusStore:
        case fastop::kPushFloatPlusStore:
        case fastop::kLocalFloatMinusStore:
        case fastop::kPushFloatMinusStore:
        case fastop::kLocalFloatMultipliesStore:
        case fastop::kPushFloatMultipliesStore:
        case fastop::kLocalFloatDividesStore:
        case fastop::kPushFloatDividesStore:
            return true;
        default:
            // The int and float operator families, fused or not, follow the plain
            // operations.
            return op >= fastop::kIntPlus && op < fastop::kCount;
    }
}

}  // namespace

bool IsLeafCode(const CFastCode& fast, const std::uint8_t* code, std::uint32_t size, std::uint32_t address)
{
    // Larger functions are not worth the walk: calls of them are a small share of their time.
    constexpr std::size_t kMostInstructions = 4096;
    const CCodeReader reader(code, size);
    std::vector<std::uint32_t> pending{address};
    std::unordered_set<std::uint32_t> seen;
    while (!pending.empty()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        if (!seen.insert(at).second) {
            continue;
        }
        // Every offset the walk reaches holds a step the table made from an
        // instruction's start; the fused ones span instructions the walk reaches too.
        if (seen.size() > kMostInstructions || !IsLeafStep(fast.At(at))) {
            return false;
        }
        const int opcode = reader.OpcodeAt(at);
        const std::uint64_t next = at + reader.Length(at);
        if (opcode == static_cast<int>(Opcode::Return)) {
            continue;
        }
        const bool jump = opcode == static_cast<int>(Opcode::Jump) || ConditionalJump(opcode) >= 0;
        if (jump) {
            const std::int32_t target = reader.Operand(at, 0);
            if (target < 0 || static_cast<std::uint32_t>(target) >= size) {
                return false;
            }
            pending.push_back(static_cast<std::uint32_t>(target));
        }
        if (opcode != static_cast<int>(Opcode::Jump)) {
            if (next >= size) {
                return false;
            }
            pending.push_back(static_cast<std::uint32_t>(next));
        }
    }
    return true;
}

namespace {

// Builds the expression of a leaf whose code runs straight from its start to a Return
// through steps that only push words and apply operators, as the fast path runs them
// from each step's offset: false for any other code. A local is an argument, or a
// constant: the value it starts with, as no step stores.
bool BuildExpression(const FastFrame& frame, const CFastCode& fast, const std::uint8_t* code,
                     std::uint32_t size, CLeafExpression& expression)
{
    const CCodeReader reader(code, size);
    std::uint32_t at = frame.address;
    const auto local = [&frame](std::int32_t index, LeafSource& source, std::int32_t& operand) {
        const auto slot = static_cast<std::uint32_t>(index);
        if (slot >= frame.slotCount || slot >= frame.init.size()) {
            return false;
        }
        source = slot < frame.argumentCount ? LeafSource::kArgument : LeafSource::kConstant;
        operand = slot < frame.argumentCount ? index : frame.init[slot];
        return true;
    };
    for (std::size_t steps = 0; steps <= CLeafExpression::kMostSteps; ++steps) {
        LeafSource source = LeafSource::kConstant;
        std::int32_t operand = 0;
        // Each fused step's instructions lie inside the code, as the table made it.
        switch (fast.At(at)) {
            case fastop::kReturn:
                return expression.End();
            case fastop::kPush:
                if (!expression.Load(LeafSource::kConstant, reader.Operand(at, 0))) {
                    return false;
                }
                at += 6;
                break;
            case fastop::kPushPush:
                if (!expression.Load(LeafSource::kConstant, reader.Operand(at, 0)) ||
                    !expression.Load(LeafSource::kConstant, reader.Operand(at + 6, 0))) {
                    return false;
                }
                at += 12;
                break;
            case fastop::kLocalLoad:
            case fastop::kLocalLoadReturn:
            case fastop::kGlobalLoad:
            case fastop::kGlobalLoadReturn: {
                // A variable's read, and for "return x;" the return after it.
                const std::uint8_t op = fast.At(at);
                const bool global = op == fastop::kGlobalLoad || op == fastop::kGlobalLoadReturn;
                source = LeafSource::kGlobal;
                operand = reader.Operand(at + 2, 0);
                if ((!global && !local(operand, source, operand)) || !expression.Load(source, operand)) {
                    return false;
                }
                if (op == fastop::kLocalLoadReturn || op == fastop::kGlobalLoadReturn) {
                    return expression.End();
                }
                at += 14;
                break;
            }
            case fastop::kFloatNegate:
            case fastop::kFloatToInt:
            case fastop::kIntToFloat: {
                const std::uint8_t op = fast.At(at) == fastop::kFloatNegate  ? leafop::kFloatNegate
                                        : fast.At(at) == fastop::kFloatToInt ? leafop::kFloatToInt
                                                                             : leafop::kIntToFloat;
                if (!expression.Unary(op)) {
                    return false;
                }
                at += 2;
                break;
            }
            // An operator on the two top words, on the top and a constant, on the top
            // and a local; a local's read with a constant right operand.
#define VEYRA_VM_FAST_CASE(Kind, name)                                                                 \
    case fastop::k##Kind##name:                                                                        \
        if (!expression.Binary(leafop::k##Kind##name##Argument, LeafSource::kSaved, 0)) {              \
            return false;                                                                              \
        }                                                                                              \
        at += 2;                                                                                       \
        break;                                                                                         \
    case fastop::kPush##Kind##name:                                                                    \
        if (!expression.Binary(leafop::k##Kind##name##Argument, LeafSource::kConstant,                 \
                               reader.Operand(at, 0))) {                                               \
            return false;                                                                              \
        }                                                                                              \
        at += 8;                                                                                       \
        break;                                                                                         \
    case fastop::kLocal##Kind##name:                                                                   \
        if (!local(reader.Operand(at + 2, 0), source, operand) ||                                      \
            !expression.Binary(leafop::k##Kind##name##Argument, source, operand)) {                    \
            return false;                                                                              \
        }                                                                                              \
        at += 16;                                                                                      \
        break;                                                                                         \
    case fastop::kLocalPush##Kind##name:                                                               \
        if (!local(reader.Operand(at + 2, 0), source, operand) || !expression.Load(source, operand) || \
            !expression.Binary(leafop::k##Kind##name##Argument, LeafSource::kConstant,                 \
                               reader.Operand(at + 14, 0))) {                                          \
            return false;                                                                              \
        }                                                                                              \
        at += 22;                                                                                      \
        break;
#define VEYRA_VM_FAST_CASE_INT(name) VEYRA_VM_FAST_CASE(Int, name)
#define VEYRA_VM_FAST_CASE_FLOAT(name) VEYRA_VM_FAST_CASE(Float, name)
                VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_FAST_CASE_INT)
                VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_FAST_CASE_FLOAT)
#undef VEYRA_VM_FAST_CASE_INT
#undef VEYRA_VM_FAST_CASE_FLOAT
#undef VEYRA_VM_FAST_CASE
            default:
                return false;
        }
    }
    return false;
}

}  // namespace

void ClassifyLeaf(FastFrame& frame, const CFastCode& fast, const std::uint8_t* code, std::uint32_t size)
{
    frame.leaf = frame.state == FastFrame::kFast && frame.plainRelease && frame.wordArguments &&
                 !frame.refArguments && IsLeafCode(fast, code, size, frame.address);
    frame.expression.Clear();
    if (frame.leaf && !BuildExpression(frame, fast, code, size, frame.expression)) {
        frame.expression.Clear();
    }
}

namespace {

// A reference to one word the library reads or writes: a page and a slot index.
bool IsWordReference(int code)
{
    return code == typecode::kRefInt || code == typecode::kRefFloat || code == typecode::kRefBool ||
           code == typecode::kRefEnum;
}

// A string page named by one word: a value (whose reference the stack hands to the
// call) or a reference (which takes one for the call).
bool IsStringPageArgument(int code)
{
    return code == typecode::kString || code == typecode::kRefString;
}

// Whether every argument the program passes reaches the handler's frame form as its
// word form reads it.
bool WordsFit(const SWordHandler& words, const LibraryFunctionDesc& function)
{
    if (function.argumentTypes.size() != words.argumentCount) {
        return false;
    }
    for (std::size_t i = 0; i < words.argumentCount; ++i) {
        if (!SWordHandler::Fits(words.argumentTypes[i], function.argumentTypes[i].GetCode())) {
            return false;
        }
    }
    return true;
}

}  // namespace

void FastLibraryCalls::Prepare(const CProgramImage& program)
{
    calls.clear();
    first.assign(1, 0);
    for (int l = 0; l < program.GetLibraryCount(); ++l) {
        const LibraryDesc* library = program.GetLibrary(l);
        for (std::size_t f = 0; f < library->functions.size(); ++f) {
            FastLibraryCall call;
            call.library = library;
            call.function = &library->functions[f];
            call.argumentCount = static_cast<std::uint32_t>(call.function->argumentTypes.size());
            // Functions 0 and 1 of the first library are the resume save and load
            // that the machine runs itself; 2 is the frame pump, before which
            // RunUntilPump stops.
            call.fast = library->dispatcher != nullptr && !(l == 0 && f < 3) &&
                        call.argumentCount <= FastLibraryCall::kMaxArguments;
            for (std::uint32_t i = 0; i < call.argumentCount && call.fast; ++i) {
                const int code = call.function->argumentTypes[i].GetCode();
                const std::uint64_t bit = std::uint64_t{1} << i;
                if (IsScalarType(code)) {
                    call.wordCount += 1;
                } else if (IsWordReference(code)) {
                    call.wordCount += 2;
                    call.refArguments = true;
                    call.pageMask |= bit;
                    call.indexMask |= bit;
                    call.holdMask |= bit;
                } else if (IsStringPageArgument(code)) {
                    call.wordCount += 1;
                    call.refArguments = true;
                    call.pageMask |= bit;
                    if (code == typecode::kRefString) {
                        call.holdMask |= bit;
                    }
                } else {
                    call.fast = false;
                }
            }
            if (call.fast) {
                call.dispatcher = library->dispatcher;
                const CDirectHandlers::SFound found =
                    CDirectHandlers::Lookup(library->dispatcher, static_cast<int>(f), call.argumentCount);
                call.handler = found.handler;
                call.table = found.table;
                call.inPlace =
                    call.handler != nullptr && !call.refArguments && found.reach == MachineReach::kNever;
                if (call.inPlace && found.words != nullptr && WordsFit(*found.words, *call.function)) {
                    call.words = found.words->handler;
                    call.wordResult = found.words->resultType != typecode::kVoid;
                }
            }
            calls.push_back(call);
        }
        first.push_back(static_cast<std::uint32_t>(calls.size()));
    }
}

}  // namespace ryn3vm
