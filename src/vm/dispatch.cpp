// The instruction loop: fetch, one table lookup, one jump to the handler.
//
// The handlers are reached through vmdispatch/vmcase/vmbreak: a switch by default;
// building with VEYRA_VM_COMPUTED_GOTO=1 turns the same text into a table of label
// addresses (a GNU extension), which spares the switch's range check.
#include <array>
#include <cstring>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/instr_arith.h"
#include "vm/instr_operators.h"
#include "vm/instructions.h"
#include "vm/main_system_interfaces.h"
#include "vm/opcodes.h"
#include "vm/tessel_vm.h"

#ifndef VEYRA_VM_COMPUTED_GOTO
#define VEYRA_VM_COMPUTED_GOTO 0
#endif

namespace ryn3vm {

namespace {

// One handler per defined opcode, in the order of the instruction table, after the
// one for every undefined opcode. Each needs its vmcase below, which the
// computed-goto build checks: it does not compile while a label is missing.
enum Handler : std::uint8_t {
    // Must stay first: its value is 0, which is what the zero-filled handler table holds for every
    // opcode the instruction table does not set.
    kHandler_Undefined,
#define VEYRA_VM_HANDLER_ENUM(number, name, kinds) kHandler_##name,
    VEYRA_VM_OPCODES(VEYRA_VM_HANDLER_ENUM)
#undef VEYRA_VM_HANDLER_ENUM
        kHandlerCount
};

// Indexed by opcode; the last entry stands for every opcode above kLastOpcode.
constexpr unsigned kTableSize = kLastOpcode + 2;
// How long a held machine sleeps between pumps when nothing lets it go.
constexpr std::uint32_t kHeldPumpIntervalMs = 5;

// Starts from all zeros, that is kHandler_Undefined, and overwrites only the defined opcodes. Gaps
// in the numbering and the extra last entry therefore lead to the undefined handler without being
// listed.
constexpr std::array<std::uint8_t, kTableSize> MakeHandlerTable()
{
    std::array<std::uint8_t, kTableSize> table{};
#define VEYRA_VM_HANDLER_ENTRY(number, name, kinds) table[number] = kHandler_##name;
    VEYRA_VM_OPCODES(VEYRA_VM_HANDLER_ENTRY)
#undef VEYRA_VM_HANDLER_ENTRY
    return table;
}

// Operand sizes come from the length of the kinds literal, one character for each operand of 4
// bytes. A literal of two characters has a sizeof of 3 with its terminator, so the entry is 4 * (3
// - 1) = 8. Undefined opcodes keep 0, so nothing is skipped after them.
constexpr std::array<std::uint8_t, kTableSize> MakeOperandBytes()
{
    std::array<std::uint8_t, kTableSize> table{};
#define VEYRA_VM_OPERANDS(number, name, kinds) \
    table[number] = static_cast<std::uint8_t>(4 * (sizeof(kinds) - 1));
    VEYRA_VM_OPCODES(VEYRA_VM_OPERANDS)
#undef VEYRA_VM_OPERANDS
    return table;
}

constexpr std::array<std::uint8_t, kTableSize> kHandlerOf = MakeHandlerTable();
constexpr std::array<std::uint8_t, kTableSize> kOperandBytes = MakeOperandBytes();

constexpr auto& kOutsideCode = "コード領域の外で命令を読もうとしました\nアドレス = %u"_sj;
constexpr auto& kStackUnderflow = "値スタックの語が足りません"_sj;

}  // namespace

#if VEYRA_VM_COMPUTED_GOTO
#define vmdispatch(handler) goto* kLabels[handler];
#define vmcase(name) op_##name:
// Has to leave the handler and still reach the code after the block, as break does in the switch
// build. Returning to the top of the loop instead would pass over the trace, the stepping and the
// end of a Single run.
#define vmbreak goto next
#else
#define vmdispatch(handler) switch (handler)
#define vmcase(name) case kHandler_##name:
#define vmbreak break
#endif

// Runs instructions until the condition chosen by loop is met: WhileRunning and WhileExecuting
// test the machine's state before each fetch, while Single leaves after one round. Each round
// checks the opcode bytes, waits while the machine is held, checks the operand bytes, moves m_ip
// past the whole instruction and then enters the handler. Handlers end a run by changing
// m_runState or m_executing, not through a return value.
void CTesselVM::Interpret(Loop loop)
{
#if VEYRA_VM_COMPUTED_GOTO
#define VEYRA_VM_LABEL(number, name, kinds) &&op_##name,
    static const void* const kLabels[kHandlerCount] = {&&op_Undefined, VEYRA_VM_OPCODES(VEYRA_VM_LABEL)};
#undef VEYRA_VM_LABEL
#endif
    // WhileRunning gives up on any run state other than kRun, while WhileExecuting goes on through
    // other states and ends only at kStopped; both end when m_executing is cleared. For Single the
    // answer is false, since that mode leaves at the bottom of the loop.
    const auto ended = [this, loop] {
        if (loop == Loop::WhileRunning) {
            return m_runState != runstate::kRun || !m_executing;
        }
        return loop == Loop::WhileExecuting && (!m_executing || m_runState == runstate::kStopped);
    };
    for (;;) {
        if (ended()) {
            return;
        }
        // A Single run must not enter the fast path, because RunFast can carry out many
        // instructions before it comes back.
        if (loop != Loop::Single && CanRunFast()) {
            // Runs until an instruction needs the checks below; that one runs here,
            // unless a library call on the fast path has ended the run.
            RunFast();
            if (ended()) {
                return;
            }
        }
        // Both bytes of the opcode must lie inside the code: with a code size of 10, an m_ip of 8
        // passes and 9 is reported. The sum is made in 64 bits so that a very large m_ip cannot
        // wrap round to a small number and pass the test.
        if (static_cast<std::uint64_t>(m_ip) + 2 > m_codeSize) {
            ReportFatalError(common::Format(kOutsideCode, m_ip));
            if (loop == Loop::Single) {
                return;
            }
            // Goes back to the end test, which decides whether the reported error has finished the
            // run. Nothing was fetched, so there is no instruction to trace or step over.
            continue;
        }
        // Opcodes are stored low byte first: the bytes 0x12 0x01 give 0x0112. Reading them singly
        // works at odd addresses too.
        const unsigned opcode = m_code[m_ip] | (m_code[m_ip + 1] << 8);
        m_ip += 2;
        // Kept for error reports made from inside a handler; ReportStackUnderflow finds the
        // instruction's name through it.
        m_opcode = static_cast<std::uint16_t>(opcode);
        // The hold comes after the fetch and before the handler, so a held machine shows an m_ip
        // two bytes past the start of an instruction that has not run yet. When the wait fails,
        // the loop is left with that instruction still not carried out.
        if (!m_go && !WaitWhileHeld()) {
            return;
        }
        // Folds every opcode above kLastOpcode into the one extra entry, so that both table
        // lookups below stay in range. The opcode itself is left as read, because OpUndefined
        // reports it.
        const unsigned slot = opcode <= kLastOpcode ? opcode : kLastOpcode + 1;
        // The operands are checked once here for the whole instruction, which is why ReadOperand
        // can do without a bounds check. An instruction cut off by the end of the code is reported
        // and its handler does not run.
        if (static_cast<std::uint64_t>(m_ip) + kOperandBytes[slot] > m_codeSize) {
            ReportFatalError(common::Format(kOutsideCode, m_ip));
        } else {
            // The order matters: the handler finds its operands through m_operandOffset, while
            // m_ip already points at the next instruction. A handler that sets m_ip thus has the
            // last word on where execution goes on.
            m_operandOffset = m_ip;
            m_ip += kOperandBytes[slot];
            vmdispatch(kHandlerOf[slot])
            {
                vmcase(Undefined) OpUndefined(opcode);
                vmbreak;
                vmcase(Push) OpPush();
                vmbreak;
                vmcase(Pop) OpPop();
                vmbreak;
                vmcase(PushGlobalPageNumber) OpPushGlobalPageNumber();
                vmbreak;
                vmcase(PushLocalPageNumber) OpPushLocalPageNumber();
                vmbreak;
                vmcase(PushStructPageNumber) OpPushStructPageNumber();
                vmbreak;
                vmcase(PushParentPage) OpPushParentPage();
                vmbreak;
                vmcase(Ref) OpRef();
                vmbreak;
                vmcase(Assign) OpAssign();
                vmbreak;
                // The integer operators share two handlers, OpIntUnary and OpIntBinary; the object
                // passed in supplies the arithmetic. A vmcase paired with the wrong object would
                // still compile and silently compute something else.
                vmcase(IntNegate) OpIntUnary(intop::Negate());
                vmbreak;
                vmcase(IntLogicalNot) OpIntUnary(intop::LogicalNot());
                vmbreak;
                vmcase(IntBitNot) OpIntUnary(intop::BitNot());
                vmbreak;
                vmcase(IntToBool) OpIntUnary(intop::ToBool());
                vmbreak;
                vmcase(IntPlus) OpIntBinary(intop::Plus());
                vmbreak;
                vmcase(IntMinus) OpIntBinary(intop::Minus());
                vmbreak;
                vmcase(IntMultiplies) OpIntBinary(intop::Multiplies());
                vmbreak;
                vmcase(IntDivides) OpIntBinary(intop::Divides());
                vmbreak;
                vmcase(IntModulus) OpIntBinary(intop::Modulus());
                vmbreak;
                vmcase(IntBitAnd) OpIntBinary(intop::BitAnd());
                vmbreak;
                vmcase(IntBitOr) OpIntBinary(intop::BitOr());
                vmbreak;
                vmcase(IntBitXor) OpIntBinary(intop::BitXor());
                vmbreak;
                vmcase(IntLeftShift) OpIntBinary(intop::LeftShift());
                vmbreak;
                vmcase(IntRightShift) OpIntBinary(intop::RightShift());
                vmbreak;
                vmcase(IntLess) OpIntBinary(intop::Less());
                vmbreak;
                vmcase(IntGreater) OpIntBinary(intop::Greater());
                vmbreak;
                vmcase(IntLessEqual) OpIntBinary(intop::LessEqual());
                vmbreak;
                vmcase(IntGreaterEqual) OpIntBinary(intop::GreaterEqual());
                vmbreak;
                vmcase(IntNotEqualTo) OpIntBinary(intop::NotEqualTo());
                vmbreak;
                vmcase(IntEqualTo) OpIntBinary(intop::EqualTo());
                vmbreak;
                vmcase(NewString) OpNewString();
                vmbreak;
                vmcase(Jump) OpJump();
                vmbreak;
                vmcase(JumpIfZero) OpJumpIfZero();
                vmbreak;
                vmcase(JumpIfNotZero) OpJumpIfNotZero();
                vmbreak;
                vmcase(Switch) OpSwitch();
                vmbreak;
                vmcase(StringSwitch) OpStringSwitch();
                vmbreak;
                vmcase(Return) OpReturn();
                vmbreak;
                vmcase(CallFunc) OpCallFunc();
                vmbreak;
                vmcase(CallMethod) OpCallMethod();
                vmbreak;
                vmcase(CallHll) OpCallHll();
                vmbreak;
                vmcase(Msg) OpMsg();
                vmbreak;
                vmcase(Assert) OpAssert();
                vmbreak;
                vmcase(FunctionStart) OpFunctionStart();
                vmbreak;
                vmcase(FunctionEnd) OpFunctionEnd();
                vmbreak;
                vmcase(FileEnd) OpFileEnd();
                vmbreak;
                vmcase(Duplicate) CInstructions::Duplicate(*this);
                vmbreak;
                vmcase(Rotate) CInstructions::Rotate(*this);
                vmbreak;
                vmcase(VariableInc) CInstructions::VariableInc(*this);
                vmbreak;
                vmcase(VariableDec) CInstructions::VariableDec(*this);
                vmbreak;
                vmcase(VariableSwap) CInstructions::VariableSwap(*this);
                vmbreak;
                vmcase(PageCopy) CInstructions::PageCopy(*this);
                vmbreak;
                vmcase(PageInc) CInstructions::PageInc(*this);
                vmbreak;
                vmcase(PageDec) CInstructions::PageDec(*this);
                vmbreak;
                vmcase(StructAssign) CInstructions::StructAssign(*this);
                vmbreak;
                vmcase(ArrayAssign) CInstructions::ArrayAssign(*this);
                vmbreak;
                vmcase(DelegateAssign) CInstructions::DelegateAssign(*this);
                vmbreak;
                vmcase(OptionalAssign) CInstructions::OptionalAssign(*this);
                vmbreak;
                vmcase(RefEqual) CInstructions::RefEqual(*this);
                vmbreak;
                vmcase(RefNotEqual) CInstructions::RefNotEqual(*this);
                vmbreak;
                // One body serves the compound assignments of integers and, further down, of
                // floats. The name given as text has to match the vmcase, since nothing ties the
                // two together at compile time.
                vmcase(IntPlusAssign) CInstructions::CompoundAssign(*this, "IntPlusAssign", intop::Plus());
                vmbreak;
                vmcase(IntMinusAssign) CInstructions::CompoundAssign(*this, "IntMinusAssign", intop::Minus());
                vmbreak;
                vmcase(IntMultipliesAssign)
                    CInstructions::CompoundAssign(*this, "IntMultipliesAssign", intop::Multiplies());
                vmbreak;
                vmcase(IntDividesAssign)
                    CInstructions::CompoundAssign(*this, "IntDividesAssign", intop::Divides());
                vmbreak;
                vmcase(IntModulusAssign)
                    CInstructions::CompoundAssign(*this, "IntModulusAssign", intop::Modulus());
                vmbreak;
                vmcase(IntBitAndAssign)
                    CInstructions::CompoundAssign(*this, "IntBitAndAssign", intop::BitAnd());
                vmbreak;
                vmcase(IntBitOrAssign) CInstructions::CompoundAssign(*this, "IntBitOrAssign", intop::BitOr());
                vmbreak;
                vmcase(IntBitXorAssign)
                    CInstructions::CompoundAssign(*this, "IntBitXorAssign", intop::BitXor());
                vmbreak;
                vmcase(IntLeftShiftAssign)
                    CInstructions::CompoundAssign(*this, "IntLeftShiftAssign", intop::LeftShift());
                vmbreak;
                vmcase(IntRightShiftAssign)
                    CInstructions::CompoundAssign(*this, "IntRightShiftAssign", intop::RightShift());
                vmbreak;
                vmcase(F_PLUSA) CInstructions::CompoundAssign(*this, "F_PLUSA", floatop::Plus());
                vmbreak;
                vmcase(F_MINUSA) CInstructions::CompoundAssign(*this, "F_MINUSA", floatop::Minus());
                vmbreak;
                vmcase(F_MULA) CInstructions::CompoundAssign(*this, "F_MULA", floatop::Multiplies());
                vmbreak;
                vmcase(F_DIVA) CInstructions::CompoundAssign(*this, "F_DIVA", floatop::Divides());
                vmbreak;
                // Floats share the value stack of 32-bit words with integers, held as their bit
                // patterns. Converting between the two is therefore an ordinary operation that
                // replaces one word by another, not a change of stack.
                vmcase(FloatToInt) CInstructions::WordUnary(*this, floatop::ToInt());
                vmbreak;
                vmcase(IntToFloat) CInstructions::WordUnary(*this, floatop::FromInt());
                vmbreak;
                vmcase(FloatNegate) CInstructions::WordUnary(*this, floatop::Negate());
                vmbreak;
                vmcase(FloatPlus) CInstructions::WordBinary(*this, floatop::Plus());
                vmbreak;
                vmcase(FloatMinus) CInstructions::WordBinary(*this, floatop::Minus());
                vmbreak;
                vmcase(FloatMultiplies) CInstructions::WordBinary(*this, floatop::Multiplies());
                vmbreak;
                vmcase(FloatDivides) CInstructions::WordBinary(*this, floatop::Divides());
                vmbreak;
                vmcase(FloatLess) CInstructions::WordBinary(*this, floatop::Less());
                vmbreak;
                vmcase(FloatGreater) CInstructions::WordBinary(*this, floatop::Greater());
                vmbreak;
                vmcase(FloatLessEqual) CInstructions::WordBinary(*this, floatop::LessEqual());
                vmbreak;
                vmcase(FloatGreaterEqual) CInstructions::WordBinary(*this, floatop::GreaterEqual());
                vmbreak;
                vmcase(FloatNotEqualTo) CInstructions::WordBinary(*this, floatop::NotEqualTo());
                vmbreak;
                vmcase(FloatEqualTo) CInstructions::WordBinary(*this, floatop::EqualTo());
                vmbreak;
                vmcase(StringPlus) CInstructions::StringPlus(*this);
                vmbreak;
                vmcase(StringAssign) CInstructions::StringAssign(*this);
                vmbreak;
                vmcase(StringPlusAssign) CInstructions::StringPlusAssign(*this);
                vmbreak;
                // The six string comparisons use one body and tell it by opcode which relation to
                // test, so the constant must name the same instruction as the vmcase.
                vmcase(StringNotEqualTo) CInstructions::StringCompare(*this, Opcode::StringNotEqualTo);
                vmbreak;
                vmcase(StringEqualTo) CInstructions::StringCompare(*this, Opcode::StringEqualTo);
                vmbreak;
                vmcase(StringLess) CInstructions::StringCompare(*this, Opcode::StringLess);
                vmbreak;
                vmcase(StringGreater) CInstructions::StringCompare(*this, Opcode::StringGreater);
                vmbreak;
                vmcase(StringLessEqual) CInstructions::StringCompare(*this, Opcode::StringLessEqual);
                vmbreak;
                vmcase(StringGreaterEqual) CInstructions::StringCompare(*this, Opcode::StringGreaterEqual);
                vmbreak;
                vmcase(CharRef) CInstructions::CharRef(*this);
                vmbreak;
                vmcase(CharAssign) CInstructions::CharAssign(*this);
                vmbreak;
                vmcase(StringModulus) CInstructions::StringModulus(*this);
                vmbreak;
                vmcase(ToString) CInstructions::ToString(*this);
                vmbreak;
                vmcase(StringToMethod) CInstructions::StringToMethod(*this);
                vmbreak;
                vmcase(NewStruct) CInstructions::NewStruct(*this);
                vmbreak;
                vmcase(As) CInstructions::As(*this);
                vmbreak;
                vmcase(ArrayAlloc) CInstructions::ArrayAlloc(*this);
                vmbreak;
                vmcase(ArrayNumof) CInstructions::ArrayNumof(*this);
                vmbreak;
                vmcase(NewDelegate) CInstructions::NewDelegate(*this);
                vmbreak;
                vmcase(NewDelegateFromMethod) CInstructions::NewDelegateFromMethod(*this);
                vmbreak;
                vmcase(DelegatePlus) CInstructions::DelegatePlus(*this);
                vmbreak;
                vmcase(DelegateMinus) CInstructions::DelegateMinus(*this);
                vmbreak;
                vmcase(DelegatePlusAssign) CInstructions::DelegatePlusAssign(*this);
                vmbreak;
                vmcase(DelegateMinusAssign) CInstructions::DelegateMinusAssign(*this);
                vmbreak;
                vmcase(PrepareCallDelegate) CInstructions::PrepareCallDelegate(*this);
                vmbreak;
                vmcase(CallDelegate) CInstructions::CallDelegate(*this);
                vmbreak;
            }
        }
#if VEYRA_VM_COMPUTED_GOTO
    next:
#endif
        // Costs two tests per instruction when nobody is watching. An instruction refused for
        // missing operand bytes comes through here as well, since only its handler was skipped.
        if (m_step || m_traceSetter.GetCallback() != nullptr) {
            AfterInstruction();
        }
        // Placed after the trace and step handling, so a single instruction is seen by the
        // callback like one in a longer run.
        if (loop == Loop::Single) {
            return;
        }
    }
}

#undef vmdispatch
#undef vmcase
#undef vmbreak

// A held machine goes on answering the window and the debug tools, pumping a
// few times a frame; between pumps it sleeps until it is let go instead of
// taking a whole core for as long as the developer looks at a breakpoint.
bool CTesselVM::WaitWhileHeld()
{
    // The wake event is made at the first hold, so a machine that is never held does not create
    // one. If creation fails it is tried again at the next hold.
    if (!m_holdWake.IsCreated()) {
        m_holdWake.Create();
    }
    while (!m_go) {
        // Without a window, or once pumping fails, the wait is given up: the machine is marked
        // stopped and the false answer makes Interpret return. Setting the state matters to the
        // WhileRunning and WhileExecuting loops, which test it.
        if (m_winMsg == nullptr || !m_winMsg->PumpMessages()) {
            m_runState = runstate::kStopped;
            return false;
        }
        // Pumping can itself let the machine go, so m_go is read again before sleeping. The wait
        // lasts at most 5 ms, about three pumps in a frame of 16 ms. If the event could not be
        // created, the plain sleep takes its place; without it this loop would spin.
        if (!m_go && !m_holdWake.Wait(kHeldPumpIntervalMs) && !m_holdWake.IsCreated()) {
            thread::Sleep(kHeldPumpIntervalMs);
        }
    }
    return true;
}

// Runs the callback first, with m_ip already at the next instruction or at the target of a jump.
// m_step is read only afterwards, so a change the callback makes to it counts at once. Clearing
// m_go lets the loop fetch the next instruction and then hold in WaitWhileHeld before its handler,
// which is what makes a step one instruction long.
void CTesselVM::AfterInstruction()
{
    // The callback is tested again here because stepping alone also leads into this method.
    if (IVMTraceCallback* callback = m_traceSetter.GetCallback()) {
        callback->OnTrace(m_ip);
    }
    if (m_step) {
        m_go = false;
    }
}

// Returns operand n, counted from 0, of the instruction m_operandOffset belongs to; n must be
// below that instruction's operand count. The bytes are joined low byte first, whatever the
// alignment or the byte order of the host: FF FF FF FF gives -1. Shifting unsigned values keeps
// the top byte from being shifted into a sign bit.
std::int32_t CTesselVM::ReadOperand(int n) const
{
    const std::uint8_t* at = m_code + m_operandOffset + 4 * n;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
        (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24));
}

// Takes the name from m_opcode, so it is only right while the instruction that ran short is still
// the current one. An opcode without an entry is reported with an empty name. The temporary string
// lives until the call returns, which is as long as its pointer may be used.
bool CTesselVM::ReportStackUnderflow()
{
    const OpcodeInfo* info = GetOpcodeInfo(m_opcode);
    return ReportInstructionError(info != nullptr ? std::string(info->name).c_str() : "", kStackUnderflow);
}

// Only the words above m_frameBase may be taken, so a function cannot eat into what lies below its
// own frame. With 12 words on the stack, a base of 10 and a count of 3, only 2 are free: the stack
// is left as it is, the error is reported, and words is filled with zeros so that a caller going
// on after the failure reads defined values.
bool CTesselVM::PopWords(std::int32_t* words, int count)
{
    if (m_valueStack.GetSize() - m_frameBase < count) {
        std::memset(words, 0, sizeof(std::int32_t) * static_cast<std::size_t>(count));
        return ReportStackUnderflow();
    }
    return m_valueStack.PopInto(words, count);
}

// Gets the opcode as fetched, not the table slot, so the message shows the real number. It comes
// from two bytes, at most 65535, and the cast to int cannot change it.
void CTesselVM::OpUndefined(unsigned opcode)
{
    ReportFatalError(
        common::Format("未定義命令コード【 %d 】が現れました\nVeyraRun.exeが最新かどうか確認してください"_sj,
                       static_cast<int>(opcode)));
}

}  // namespace ryn3vm
