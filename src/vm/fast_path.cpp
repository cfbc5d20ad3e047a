// The instruction loop's fast path: the instructions that make up most of a game's
// frame logic (stack and variable access, int arithmetic, jumps, plain calls and
// returns, library calls of one-word arguments), with the machine's registers in locals and the fused
// operations of vm/fast_code.h. Every operation checks everything that could make the general handler report,
// branch or reach outside memory before it changes anything; when one would, it leaves with `m_ip` at that
// instruction and the general loop runs it, so a program behaves exactly as under the general loop alone. The
// dispatch uses the GNU labels-as-values extension (GCC and Clang).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "vm/delegate_call.h"
#include "vm/delegate_page.h"
#include "vm/fast_code.h"
#include "vm/func_page.h"
#include "vm/instr_arith.h"
#include "vm/instr_operators.h"
#include "vm/instr_string_fast.h"
#include "vm/opcodes.h"
#include "vm/struct_page.h"
#include "vm/tessel_vm.h"
#include "vm/type_codes.h"

namespace ryn3vm {

namespace {

inline std::int32_t Word(const std::uint8_t* at)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
        (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24));
}

// Gives the pages of the frames the fast path ran without numbers their numbers,
// lowest frame first (see RunFast). Out of line: the instruction loop's registers
// are better spent on its steps.
[[gnu::noinline, gnu::cold]] void NumberFrames(CPageTable& table, CFrameStack& frames)
{
    for (int k = frames.GetSize() - frames.Unnumbered(); k < frames.GetSize(); ++k) {
        CallFrame& frame = frames.At(k);
        table.TakePreparedFuncPage(frame.localPage);
        // The page a return finds in the record is good from here on until a page goes.
        frame.pageGuard = table.GetFuncPageDeletions();
    }
    frames.Unnumbered() = 0;
}

// The page of the record on top after a return whose record did not keep it (pushed
// by the general call, or a function page went since): waiting still, or as
// FollowLocalPage finds it. The record keeps what was found, until the next page goes.
[[gnu::noinline, gnu::cold]] void FindCallerPage(CPageTable& table, CFrameStack& frames)
{
    CallFrame& back = frames.Top();
    const int unnumbered = frames.Unnumbered();
    CFuncPage* const page = unnumbered != 0
                                ? table.GetWaitingFuncPage(unnumbered - 1)
                                : (back.localPage == -1 ? nullptr : table.GetFuncPage(back.localPage));
    back.page = page;
    back.slotCount = page != nullptr ? static_cast<std::uint32_t>(page->GetBlock().GetSize()) / 4 : 0;
    back.pageGuard = table.GetFuncPageDeletions();
}

inline std::int32_t Bump(std::int32_t x, std::uint32_t by)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + by);
}

}  // namespace

bool CTesselVM::CanRunFast() const
{
    return m_go && !m_step && !m_profiling && m_traceSetter.GetCallback() == nullptr &&
           m_fastCode.IsBuilt() && m_ip < m_codeSize;
}

FastFrame* CTesselVM::GetFastFrame(int number)
{
    if (static_cast<std::size_t>(static_cast<unsigned>(number)) >= m_fastFrames.size()) {
        return nullptr;
    }
    FastFrame& frame = m_fastFrames[static_cast<unsigned>(number)];
    if (frame.state == FastFrame::kUnprepared) {
        PrepareFastFrame(frame, m_program.GetFunction(number), m_pageTable);
        // The fast call jumps to the function unchecked: one outside the code is
        // left to the general call.
        if (frame.state == FastFrame::kFast && frame.address >= m_codeSize) {
            frame.state = FastFrame::kGeneral;
        }
        ClassifyLeaf(frame, m_fastCode, m_code, m_codeSize);
        if (frame.leaf) {
            m_fastCode.MarkLeafCalls(number);
        }
    }
    return &frame;
}

void CTesselVM::MakeLeafPage()
{
    // The frames below first, lowest first, as the page would have waited above theirs;
    // then the leaf's page takes the page and number that waited for it.
    const CallFrame leaf = m_frames.Top();
    m_frames.Pop();
    if (m_frames.Unnumbered() != 0) {
        NumberFrames(m_pageTable, m_frames);
    }
    const FastFrame& frame = m_fastFrames[leaf.leafFunction];
    const auto count = static_cast<int>(frame.slotCount);
    std::int32_t* const slots = m_valueStack.GetData() + m_frameBase;
    CFuncPage* page = nullptr;
    const int n = m_pageTable.TakeFuncPageFrom(frame.function, frame.init.data(), count, page, count);
    std::copy(slots, slots + count, page->GetSlots());
    CallFrame& made = m_frames.PushUninitialised();
    made.localPage = n;
    made.frameBase = leaf.frameBase;
    made.returnOffset = ~leaf.returnOffset;
    made.kind = callkind::kFunction;
    made.plainRelease = 1;
    made.leaf = 0;
    made.page = page;
    made.slotCount = frame.slotCount;
    made.pageGuard = m_pageTable.GetFuncPageDeletions();
    m_currentLocalPage = page;
    // The words the leaf pushed go down over its variables.
    std::int32_t* const top = m_valueStack.GetData() + m_valueStack.GetSize();
    std::int32_t* const end = std::copy(slots + count, top, slots);
    m_valueStack.Resize(static_cast<std::int32_t>(end - m_valueStack.GetData()));
}

inline bool CTesselVM::LeafPageWaits(FastFrame& frame, int unnumbered)
{
    // The answer stays while the same depth finds the table's free numbers and recycled
    // function pages as they were.
    if (frame.waitingDepth == unnumbered &&
        frame.waitingNumberChanges == m_pageTable.GetFreeNumberChanges() &&
        frame.waitingPageChanges == m_pageTable.GetRecycledFuncPageChanges()) [[likely]] {
        return true;
    }
    std::int32_t n = -1;
    const CFuncPage* const waiting = m_pageTable.FindWaitingFuncPage(unnumbered, n);
    if (waiting == nullptr || !waiting->HoldsWithoutGrowing(static_cast<int>(frame.slotCount))) {
        return false;
    }
    frame.waitingDepth = unnumbered;
    frame.waitingNumber = n;
    frame.waitingNumberChanges = m_pageTable.GetFreeNumberChanges();
    frame.waitingPageChanges = m_pageTable.GetRecycledFuncPageChanges();
    return true;
}

void CTesselVM::RunFast()
{
    const std::uint8_t* const code = m_code;
    const std::uint8_t* const ops = m_fastCode.GetOps();
    const std::uint32_t codeSize = m_codeSize;
    // The offset is kept as wide as an address, so that it indexes the code and the
    // step table without a widening on every step.
    std::size_t ip = m_ip;
    std::int32_t* data = m_valueStack.GetData();
    std::int32_t* limit = data + m_valueStack.GetCapacity();
    std::int32_t* sp = data + m_valueStack.GetSize();
    std::int32_t* floor = data + m_frameBase;
    // The plain frames of the program's functions, prepared at their first call.
    FastFrame* const fastFrames = m_fastFrames.data();
    const std::size_t fastFrameCount = m_fastFrames.size();

    // The running function's page and the global page, as the page-number pushes
    // and the fused variable reads see them.
    std::int32_t localNumber = -1;
    std::int32_t* locals = nullptr;
    std::uint32_t localCount = 0;
    std::int32_t globalNumber = m_pageTable.GetGlobalPageNumber();
    std::int32_t* globals = nullptr;
    std::uint32_t globalCount = 0;
    if (CVarListPage* page = m_pageTable.GetVarListPage(globalNumber)) {
        globals = page->GetSlots();
        globalCount = static_cast<std::uint32_t>(page->GetSlotCount());
    }
    m_fastGlobals = globals;
    m_fastGlobalCount = globalCount;
#define VEYRA_FAST_FOLLOW_LOCALS()                                                       \
    do {                                                                                 \
        localNumber = m_frames.Top().localPage;                                          \
        locals = nullptr;                                                                \
        localCount = 0;                                                                  \
        if (m_currentLocalPage != nullptr) {                                             \
            locals = m_currentLocalPage->GetSlots();                                     \
            localCount = static_cast<std::uint32_t>(m_currentLocalPage->GetSlotCount()); \
        }                                                                                \
    } while (false)
    VEYRA_FAST_FOLLOW_LOCALS();
    // The frames on top whose pages have no number yet: a plain frame the fast call
    // enters runs in a recycled page and under a free number, both left waiting where
    // the table hands them out (the k-th such frame from below in the k-th of each
    // from the top; CPageTable::PrepareWaitingFuncPage), so that functions that make
    // no page and call nothing else return without taking either. Anything that takes
    // or gives back a page or a number, or that may look such a page up, first moves
    // the pages to their numbers, lowest frame first, which are the ones they would
    // have had at their calls; so does leaving the fast path: outside it every frame
    // has its page.
    int& unnumberedFrames = m_frames.Unnumbered();
#define VEYRA_FAST_NUMBER_FRAMES()            \
    if (unnumberedFrames != 0) [[unlikely]] { \
        NumberFrames(m_pageTable, m_frames);  \
    }
    // The running method's object, as the struct-page push and the fused member
    // reads see it; it changes only on method calls and returns.
    std::int32_t structNumber = -1;
    std::int32_t* members = nullptr;
    std::uint32_t memberCount = 0;
#define VEYRA_FAST_FOLLOW_STRUCT()                                             \
    do {                                                                       \
        structNumber = GetCurrentStructPage();                                 \
        members = nullptr;                                                     \
        memberCount = 0;                                                       \
        if (CVarListPage* object = m_pageTable.GetVarListPage(structNumber)) { \
            members = object->GetSlots();                                      \
            memberCount = static_cast<std::uint32_t>(object->GetSlotCount());  \
        }                                                                      \
    } while (false)
    VEYRA_FAST_FOLLOW_STRUCT();
    // The delegate page of the running delegate call, its number and the table's
    // count of deleted delegate pages when it was found, and the argument and result
    // words of the last delegate type called (vm/instr_delegate_fast.h). One record:
    // as six loose locals, the loop's register allocator copied them from slot to slot
    // on every delegate step. No type called yet is a value no type operand can have:
    // -1 would let an operand of -1 pass as known.
    constexpr std::int64_t kNoShape = std::int64_t{1} << 32;
    struct {
        CDelegatePage* page = nullptr;
        std::int32_t pageNumber = -1;
        std::uint32_t guard = 0;
        std::int64_t shapeType = kNoShape;
        int argumentWords = 0;
        int resultWords = 0;
    } delegateCache;

#define VEYRA_FAST_LABEL(name) &&fast_##name,
#define VEYRA_FAST_LABEL_INT(name) &&fast_Int##name, &&fast_PushInt##name, &&fast_LocalInt##name,
#define VEYRA_FAST_LABEL_COMPARE(name)                                                               \
    &&fast_Int##name##JumpIfZero, &&fast_Int##name##JumpIfNotZero, &&fast_PushInt##name##JumpIfZero, \
        &&fast_PushInt##name##JumpIfNotZero,
#define VEYRA_FAST_LABEL_COMPOUND(name) &&fast_Int##name##Assign, &&fast_Int##name##AssignPop,
#define VEYRA_FAST_LABEL_FLOAT(name) &&fast_Float##name, &&fast_PushFloat##name, &&fast_LocalFloat##name,
#define VEYRA_FAST_LABEL_LOCAL_CONSTANT(name) &&fast_LocalPushInt##name,
#define VEYRA_FAST_LABEL_LOCAL_CONSTANT_JUMP(name) \
    &&fast_LocalPushInt##name##JumpIfZero, &&fast_LocalPushInt##name##JumpIfNotZero,
#define VEYRA_FAST_LABEL_LOCAL_CONSTANT_FLOAT(name) &&fast_LocalPushFloat##name,
#define VEYRA_FAST_LABEL_LOCAL_ASSIGN_FLOAT(name) &&fast_LocalAssignFloat##name,
    static const void* const kLabels[fastop::kCount] = {
        VEYRA_VM_FAST_OPS(VEYRA_FAST_LABEL) VEYRA_VM_FAST_INT_BINARY(VEYRA_FAST_LABEL_INT)
            VEYRA_VM_FAST_INT_COMPARE(VEYRA_FAST_LABEL_COMPARE)
                VEYRA_VM_FAST_INT_COMPOUND(VEYRA_FAST_LABEL_COMPOUND)
                    VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_FAST_LABEL_FLOAT)
                        VEYRA_VM_FAST_INT_BINARY(VEYRA_FAST_LABEL_LOCAL_CONSTANT)
                            VEYRA_VM_FAST_INT_COMPARE(VEYRA_FAST_LABEL_LOCAL_CONSTANT_JUMP)
                                VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_FAST_LABEL_LOCAL_CONSTANT_FLOAT)
                                    VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_FAST_LABEL_LOCAL_ASSIGN_FLOAT)};
    static_assert(std::size(kLabels) == fastop::kCount);
#undef VEYRA_FAST_LABEL
#undef VEYRA_FAST_LABEL_INT
#undef VEYRA_FAST_LABEL_FLOAT
#undef VEYRA_FAST_LABEL_LOCAL_CONSTANT
#undef VEYRA_FAST_LABEL_LOCAL_CONSTANT_JUMP
#undef VEYRA_FAST_LABEL_LOCAL_CONSTANT_FLOAT
#undef VEYRA_FAST_LABEL_LOCAL_ASSIGN_FLOAT
#undef VEYRA_FAST_LABEL_COMPARE
#undef VEYRA_FAST_LABEL_COMPOUND
#define VEYRA_FAST_DISPATCH() goto* kLabels[ops[ip]]
#define VEYRA_FAST_CASE(name) fast_##name:
#define VEYRA_FAST_NEXT(length) \
    ip += (length);             \
    VEYRA_FAST_DISPATCH()
#define VEYRA_FAST_LEAVE() goto leave
#define VEYRA_FAST_JUMP_TO(operandAt)                              \
    do {                                                           \
        ip = static_cast<std::uint32_t>(Word(code + (operandAt))); \
        if (ip >= codeSize) {                                      \
            VEYRA_FAST_LEAVE();                                    \
        }                                                          \
        VEYRA_FAST_DISPATCH();                                     \
    } while (false)
#define VEYRA_FAST_NEED(words)  \
    if (sp - floor < (words)) { \
        VEYRA_FAST_LEAVE();     \
    }
// The variable slot named by the page number and index `words` deep in the stack
// (the page first), as `slot`; an unknown page or index leaves the fast path. The
// running function's own page is found without the table.
#define VEYRA_FAST_SLOT(words)                                                                             \
    VEYRA_FAST_NEED(words);                                                                                \
    const std::int32_t slotPage = sp[-(words)];                                                            \
    const auto slotIndex = static_cast<std::uint32_t>(sp[-(words) + 1]);                                   \
    std::int32_t* const slot = slotPage == localNumber && slotIndex < localCount                           \
                                   ? locals + slotIndex                                                    \
                                   : m_pageTable.FindSlot(slotPage, static_cast<std::int32_t>(slotIndex)); \
    if (slot == nullptr) {                                                                                 \
        VEYRA_FAST_LEAVE();                                                                                \
    }
#define VEYRA_FAST_ROOM(words)  \
    if (limit - sp < (words)) { \
        VEYRA_FAST_LEAVE();     \
    }

    VEYRA_FAST_DISPATCH();
    VEYRA_FAST_CASE(Slow)
    VEYRA_FAST_LEAVE();

    VEYRA_FAST_CASE(Push)
    VEYRA_FAST_ROOM(1);
    *sp++ = Word(code + ip + 2);
    VEYRA_FAST_NEXT(6);

    VEYRA_FAST_CASE(PushPush)
    VEYRA_FAST_ROOM(2);
    sp[0] = Word(code + ip + 2);
    sp[1] = Word(code + ip + 8);
    sp += 2;
    VEYRA_FAST_NEXT(12);

    VEYRA_FAST_CASE(Pop)
    VEYRA_FAST_NEED(1);
    --sp;
    VEYRA_FAST_NEXT(2);

    // The three kinds of variable: the page-number push, the fused read of one slot
    // and the fused address (page number and index) for a later store.
#define VEYRA_FAST_VARIABLES(Kind, number, slots, count)                    \
    VEYRA_FAST_CASE(Push##Kind##PageNumber)                                 \
    VEYRA_FAST_ROOM(1);                                                     \
    *sp++ = (number);                                                       \
    VEYRA_FAST_NEXT(2);                                                     \
    VEYRA_FAST_CASE(Kind##Load)                                             \
    {                                                                       \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4)); \
        VEYRA_FAST_ROOM(1);                                                 \
        if (index >= (count)) {                                             \
            VEYRA_FAST_LEAVE();                                             \
        }                                                                   \
        *sp++ = (slots)[index];                                             \
        VEYRA_FAST_NEXT(14);                                                \
    }                                                                       \
    /* "return x;": the read, then straight on to the Return. */            \
    VEYRA_FAST_CASE(Kind##LoadReturn)                                       \
    {                                                                       \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4)); \
        VEYRA_FAST_ROOM(1);                                                 \
        if (index >= (count)) {                                             \
            VEYRA_FAST_LEAVE();                                             \
        }                                                                   \
        *sp++ = (slots)[index];                                             \
        ip += 14;                                                           \
        goto fast_Return;                                                   \
    }                                                                       \
    VEYRA_FAST_CASE(Kind##Address)                                          \
    VEYRA_FAST_ROOM(2);                                                     \
    sp[0] = (number);                                                       \
    sp[1] = Word(code + ip + 4);                                            \
    sp += 2;                                                                \
    VEYRA_FAST_NEXT(8);
    VEYRA_FAST_VARIABLES(Local, localNumber, locals, localCount)
    VEYRA_FAST_VARIABLES(Global, globalNumber, globals, globalCount)
    VEYRA_FAST_VARIABLES(Struct, structNumber, members, memberCount)
#undef VEYRA_FAST_VARIABLES

#define VEYRA_FAST_LOCAL_STEP(name, by)                                     \
    VEYRA_FAST_CASE(name)                                                   \
    {                                                                       \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4)); \
        if (index >= localCount) {                                          \
            VEYRA_FAST_LEAVE();                                             \
        }                                                                   \
        locals[index] = Bump(locals[index], by);                            \
        VEYRA_FAST_NEXT(10);                                                \
    }
    VEYRA_FAST_LOCAL_STEP(LocalInc, 1u)
    VEYRA_FAST_LOCAL_STEP(LocalDec, 0xFFFFFFFFu)
#undef VEYRA_FAST_LOCAL_STEP

    VEYRA_FAST_CASE(Ref1)
    {
        VEYRA_FAST_SLOT(2);
        sp[-2] = *slot;
        --sp;
        VEYRA_FAST_NEXT(6);
    }

#define VEYRA_FAST_STORE(afterLength, popped) \
    {                                         \
        VEYRA_FAST_SLOT(3);                   \
        *slot = sp[-1];                       \
        sp[-3] = sp[-1];                      \
        sp -= (popped);                       \
        VEYRA_FAST_NEXT(afterLength);         \
    }
    VEYRA_FAST_CASE(Assign1)
    VEYRA_FAST_STORE(6, 2)
    VEYRA_FAST_CASE(Assign1Pop)
    VEYRA_FAST_STORE(8, 3)
#undef VEYRA_FAST_STORE

#define VEYRA_FAST_STEP(by)      \
    {                            \
        VEYRA_FAST_SLOT(2);      \
        std::int32_t& x = *slot; \
        x = Bump(x, by);         \
        sp -= 2;                 \
        VEYRA_FAST_NEXT(2);      \
    }
    VEYRA_FAST_CASE(VariableInc)
    VEYRA_FAST_STEP(1u)
    VEYRA_FAST_CASE(VariableDec)
    VEYRA_FAST_STEP(0xFFFFFFFFu)
#undef VEYRA_FAST_STEP

    VEYRA_FAST_CASE(Jump)
    VEYRA_FAST_JUMP_TO(ip + 2);

    VEYRA_FAST_CASE(JumpIfZero)
    VEYRA_FAST_NEED(1);
    if (*--sp == 0) {
        VEYRA_FAST_JUMP_TO(ip + 2);
    }
    VEYRA_FAST_NEXT(6);

    VEYRA_FAST_CASE(JumpIfNotZero)
    VEYRA_FAST_NEED(1);
    if (*--sp != 0) {
        VEYRA_FAST_JUMP_TO(ip + 2);
    }
    VEYRA_FAST_NEXT(6);

    // A binary operator on the two top words, on the top word and a pushed operand,
    // and on the top word and a local variable.
#define VEYRA_FAST_BINARY(Kind, ops, name)                                  \
    VEYRA_FAST_CASE(Kind##name)                                             \
    VEYRA_FAST_NEED(2);                                                     \
    sp[-2] = ops::name()(sp[-2], sp[-1]);                                   \
    --sp;                                                                   \
    VEYRA_FAST_NEXT(2);                                                     \
    VEYRA_FAST_CASE(Push##Kind##name)                                       \
    VEYRA_FAST_NEED(1);                                                     \
    sp[-1] = ops::name()(sp[-1], Word(code + ip + 2));                      \
    VEYRA_FAST_NEXT(8);                                                     \
    VEYRA_FAST_CASE(Local##Kind##name)                                      \
    {                                                                       \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4)); \
        VEYRA_FAST_NEED(1);                                                 \
        if (index >= localCount) {                                          \
            VEYRA_FAST_LEAVE();                                             \
        }                                                                   \
        sp[-1] = ops::name()(sp[-1], locals[index]);                        \
        VEYRA_FAST_NEXT(16);                                                \
    }
#define VEYRA_FAST_INT(name) VEYRA_FAST_BINARY(Int, intop, name)
#define VEYRA_FAST_FLOAT(name) VEYRA_FAST_BINARY(Float, floatop, name)
    VEYRA_VM_FAST_INT_BINARY(VEYRA_FAST_INT)
    VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_FAST_FLOAT)
#undef VEYRA_FAST_INT
#undef VEYRA_FAST_FLOAT
#undef VEYRA_FAST_BINARY

#define VEYRA_FAST_UNARY(name, op)  \
    VEYRA_FAST_CASE(name)           \
    VEYRA_FAST_NEED(1);             \
    sp[-1] = floatop::op()(sp[-1]); \
    VEYRA_FAST_NEXT(2);
    VEYRA_FAST_UNARY(FloatNegate, Negate)
    VEYRA_FAST_UNARY(FloatToInt, ToInt)
    VEYRA_FAST_UNARY(IntToFloat, FromInt)
#undef VEYRA_FAST_UNARY

#define VEYRA_FAST_COMPARE(name)                          \
    VEYRA_FAST_CASE(Int##name##JumpIfZero)                \
    VEYRA_FAST_NEED(2);                                   \
    sp -= 2;                                              \
    if (intop::name()(sp[0], sp[1]) == 0) {               \
        VEYRA_FAST_JUMP_TO(ip + 4);                       \
    }                                                     \
    VEYRA_FAST_NEXT(8);                                   \
    VEYRA_FAST_CASE(Int##name##JumpIfNotZero)             \
    VEYRA_FAST_NEED(2);                                   \
    sp -= 2;                                              \
    if (intop::name()(sp[0], sp[1]) != 0) {               \
        VEYRA_FAST_JUMP_TO(ip + 4);                       \
    }                                                     \
    VEYRA_FAST_NEXT(8);                                   \
    VEYRA_FAST_CASE(PushInt##name##JumpIfZero)            \
    VEYRA_FAST_NEED(1);                                   \
    --sp;                                                 \
    if (intop::name()(sp[0], Word(code + ip + 2)) == 0) { \
        VEYRA_FAST_JUMP_TO(ip + 10);                      \
    }                                                     \
    VEYRA_FAST_NEXT(14);                                  \
    VEYRA_FAST_CASE(PushInt##name##JumpIfNotZero)         \
    VEYRA_FAST_NEED(1);                                   \
    --sp;                                                 \
    if (intop::name()(sp[0], Word(code + ip + 2)) != 0) { \
        VEYRA_FAST_JUMP_TO(ip + 10);                      \
    }                                                     \
    VEYRA_FAST_NEXT(14);
    VEYRA_VM_FAST_INT_COMPARE(VEYRA_FAST_COMPARE)
#undef VEYRA_FAST_COMPARE

    // "Local, constant, operator": the local's index at +4, the constant at +16, the
    // comparison's jump target at +24. The general loop pushes both operands before
    // the operator pops them, so the room for two words is asked for.
#define VEYRA_FAST_LOCAL_CONSTANT(Kind, ops, name)                          \
    VEYRA_FAST_CASE(LocalPush##Kind##name)                                  \
    {                                                                       \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4)); \
        VEYRA_FAST_ROOM(2);                                                 \
        if (index >= localCount) {                                          \
            VEYRA_FAST_LEAVE();                                             \
        }                                                                   \
        *sp++ = ops::name()(locals[index], Word(code + ip + 16));           \
        VEYRA_FAST_NEXT(22);                                                \
    }
#define VEYRA_FAST_LOCAL_CONSTANT_INT(name) VEYRA_FAST_LOCAL_CONSTANT(Int, intop, name)
#define VEYRA_FAST_LOCAL_CONSTANT_FLOAT(name) VEYRA_FAST_LOCAL_CONSTANT(Float, floatop, name)
    VEYRA_VM_FAST_INT_BINARY(VEYRA_FAST_LOCAL_CONSTANT_INT)
    VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_FAST_LOCAL_CONSTANT_FLOAT)
#undef VEYRA_FAST_LOCAL_CONSTANT_INT
#undef VEYRA_FAST_LOCAL_CONSTANT_FLOAT
#undef VEYRA_FAST_LOCAL_CONSTANT

    // "x = y op c;" on float locals: x's index at +4, y's at +12, the constant at +24.
    // The general loop has four words on the stack at the most, so the room for them is
    // asked for.
#define VEYRA_FAST_LOCAL_ASSIGN_FLOAT(name)                                     \
    VEYRA_FAST_CASE(LocalAssignFloat##name)                                     \
    {                                                                           \
        const auto target = static_cast<std::uint32_t>(Word(code + ip + 4));    \
        const auto source = static_cast<std::uint32_t>(Word(code + ip + 12));   \
        VEYRA_FAST_ROOM(4);                                                     \
        if (target >= localCount || source >= localCount) {                     \
            VEYRA_FAST_LEAVE();                                                 \
        }                                                                       \
        locals[target] = floatop::name()(locals[source], Word(code + ip + 24)); \
        VEYRA_FAST_NEXT(38);                                                    \
    }
    VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_FAST_LOCAL_ASSIGN_FLOAT)
#undef VEYRA_FAST_LOCAL_ASSIGN_FLOAT

    // "x = y op c ...": x's address (its index at +4) and y op c (y's index at +12, the
    // constant at +24) pushed at once. The general loop has four words above the
    // stack's top at the most.
#define VEYRA_FAST_ADDRESS_LOCAL_CONSTANT_FLOAT(name)                        \
    VEYRA_FAST_CASE(LocalAddressLocalPushFloat##name)                        \
    {                                                                        \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 12)); \
        VEYRA_FAST_ROOM(4);                                                  \
        if (index >= localCount) {                                           \
            VEYRA_FAST_LEAVE();                                              \
        }                                                                    \
        sp[0] = localNumber;                                                 \
        sp[1] = Word(code + ip + 4);                                         \
        sp[2] = floatop::name()(locals[index], Word(code + ip + 24));        \
        sp += 3;                                                             \
        VEYRA_FAST_NEXT(30);                                                 \
    }
    VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_FAST_ADDRESS_LOCAL_CONSTANT_FLOAT)
#undef VEYRA_FAST_ADDRESS_LOCAL_CONSTANT_FLOAT

    // "... op y;" and "... op c;": the statement's last operator, its right operand a
    // local (index at +4) or a constant (at +2), and the store of its result at the
    // address under the left operand ("Assign 1, Pop"). Nothing changes before the slot
    // is found, so a bad address leaves for the general loop to report.
#define VEYRA_FAST_FLOAT_STORE(name)                                        \
    VEYRA_FAST_CASE(LocalFloat##name##Store)                                \
    {                                                                       \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4)); \
        VEYRA_FAST_ROOM(2);                                                 \
        if (index >= localCount) {                                          \
            VEYRA_FAST_LEAVE();                                             \
        }                                                                   \
        VEYRA_FAST_SLOT(3);                                                 \
        *slot = floatop::name()(sp[-1], locals[index]);                     \
        sp -= 3;                                                            \
        VEYRA_FAST_NEXT(24);                                                \
    }                                                                       \
    VEYRA_FAST_CASE(PushFloat##name##Store)                                 \
    {                                                                       \
        VEYRA_FAST_ROOM(1);                                                 \
        VEYRA_FAST_SLOT(3);                                                 \
        *slot = floatop::name()(sp[-1], Word(code + ip + 2));               \
        sp -= 3;                                                            \
        VEYRA_FAST_NEXT(16);                                                \
    }
    VEYRA_VM_FAST_FLOAT_ARITH(VEYRA_FAST_FLOAT_STORE)
#undef VEYRA_FAST_FLOAT_STORE
#define VEYRA_FAST_LOCAL_CONSTANT_JUMP(name, jumpIf)                                  \
    VEYRA_FAST_CASE(LocalPushInt##name##jumpIf)                                       \
    {                                                                                 \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4));           \
        VEYRA_FAST_ROOM(2);                                                           \
        if (index >= localCount) {                                                    \
            VEYRA_FAST_LEAVE();                                                       \
        }                                                                             \
        const bool nonZero = intop::name()(locals[index], Word(code + ip + 16)) != 0; \
        if (nonZero == VEYRA_FAST_JUMPS_ON_##jumpIf) {                                \
            VEYRA_FAST_JUMP_TO(ip + 24);                                              \
        }                                                                             \
        VEYRA_FAST_NEXT(28);                                                          \
    }
#define VEYRA_FAST_JUMPS_ON_JumpIfZero false
#define VEYRA_FAST_JUMPS_ON_JumpIfNotZero true
#define VEYRA_FAST_LOCAL_CONSTANT_JUMPS(name)        \
    VEYRA_FAST_LOCAL_CONSTANT_JUMP(name, JumpIfZero) \
    VEYRA_FAST_LOCAL_CONSTANT_JUMP(name, JumpIfNotZero)
    VEYRA_VM_FAST_INT_COMPARE(VEYRA_FAST_LOCAL_CONSTANT_JUMPS)
#undef VEYRA_FAST_LOCAL_CONSTANT_JUMPS
#undef VEYRA_FAST_LOCAL_CONSTANT_JUMP
#undef VEYRA_FAST_JUMPS_ON_JumpIfZero
#undef VEYRA_FAST_JUMPS_ON_JumpIfNotZero

#define VEYRA_FAST_COMPOUND_BODY(name, length, popped) \
    {                                                  \
        VEYRA_FAST_SLOT(3);                            \
        std::int32_t& x = *slot;                       \
        x = intop::name()(x, sp[-1]);                  \
        sp[-3] = x;                                    \
        sp -= (popped);                                \
        VEYRA_FAST_NEXT(length);                       \
    }
#define VEYRA_FAST_COMPOUND(name)         \
    VEYRA_FAST_CASE(Int##name##Assign)    \
    VEYRA_FAST_COMPOUND_BODY(name, 2, 2)  \
    VEYRA_FAST_CASE(Int##name##AssignPop) \
    VEYRA_FAST_COMPOUND_BODY(name, 4, 3)
    VEYRA_VM_FAST_INT_COMPOUND(VEYRA_FAST_COMPOUND)
#undef VEYRA_FAST_COMPOUND
#undef VEYRA_FAST_COMPOUND_BODY

    // Calls of functions whose frames are plain (see FastFrame): the page comes from
    // the template, the arguments are the top `count` words, and the machine's call
    // stacks are pushed as the general call pushes them.
#define VEYRA_FAST_FRAME(number)                                 \
    if ((number) >= fastFrameCount) {                            \
        VEYRA_FAST_LEAVE();                                      \
    }                                                            \
    FastFrame* frame = fastFrames + (number);                    \
    if (frame->state != FastFrame::kFast) {                      \
        frame = GetFastFrame(static_cast<std::int32_t>(number)); \
        if (frame->state != FastFrame::kFast) {                  \
            VEYRA_FAST_LEAVE();                                  \
        }                                                        \
    }
#define VEYRA_FAST_STACKS_HAVE_ROOM() (!m_frames.IsFull())
    // Makes the page and stores the `count` words at `arguments` in it; `page` and `n` for the caller.
    // The page of a function whose variables release nothing gets its number later.
#define VEYRA_FAST_MAKE_PAGE_FROM(arguments, count)                                                          \
    std::int32_t n = -1;                                                                                     \
    CFuncPage* page = frame->plainRelease                                                                    \
                          ? m_pageTable.PrepareWaitingFuncPage(                                              \
                                unnumberedFrames, frame->function, frame->init.data(),                       \
                                static_cast<int>(frame->slotCount), static_cast<int>(count), n)              \
                          : nullptr;                                                                         \
    if (page != nullptr) {                                                                                   \
        ++unnumberedFrames;                                                                                  \
    } else {                                                                                                 \
        VEYRA_FAST_NUMBER_FRAMES();                                                                          \
        n = m_pageTable.TakeFuncPageFrom(frame->function, frame->init.data(),                                \
                                         static_cast<int>(frame->slotCount), page, static_cast<int>(count)); \
        if (n < 0) {                                                                                         \
            VEYRA_FAST_LEAVE();                                                                              \
        }                                                                                                    \
        /* The record the call pushes next; a waiting page's gets it when it is numbered. */                 \
        m_frames.At(m_frames.GetSize()).pageGuard = m_pageTable.GetFuncPageDeletions();                      \
    }                                                                                                        \
    {                                                                                                        \
        std::int32_t* const slots = page->GetSlots();                                                        \
        if (!frame->refArguments) {                                                                          \
            /* Most functions take a few words: those are stored without a loop. */                          \
            switch (count) {                                                                                 \
                case 3:                                                                                      \
                    slots[2] = (arguments)[2];                                                               \
                    [[fallthrough]];                                                                         \
                case 2:                                                                                      \
                    slots[1] = (arguments)[1];                                                               \
                    [[fallthrough]];                                                                         \
                case 1:                                                                                      \
                    slots[0] = (arguments)[0];                                                               \
                    [[fallthrough]];                                                                         \
                case 0:                                                                                      \
                    break;                                                                                   \
                default:                                                                                     \
                    for (std::int32_t j = 0; j < (count); ++j) {                                             \
                        slots[j] = (arguments)[j];                                                           \
                    }                                                                                        \
            }                                                                                                \
        } else {                                                                                             \
            const std::uint8_t* const addRef = frame->addRef.data();                                         \
            for (std::int32_t j = 0; j < (count); ++j) {                                                     \
                slots[j] = (arguments)[j];                                                                   \
                if (addRef[j] != 0 && (arguments)[j] != -1) {                                                \
                    m_pageTable.AddRef((arguments)[j]);                                                      \
                }                                                                                            \
            }                                                                                                \
        }                                                                                                    \
    }
    // The same with the arguments the top `count` words; declares `arguments` too.
#define VEYRA_FAST_MAKE_PAGE(count)               \
    std::int32_t* const arguments = sp - (count); \
    VEYRA_FAST_MAKE_PAGE_FROM(arguments, count)
    // Makes the struct `object` (page `objectNumber`) the running one and enters the
    // method; `page` and `n` as VEYRA_FAST_MAKE_PAGE leaves them, `sp` already set.
#define VEYRA_FAST_ENTER_METHOD(objectNumber, object, length)           \
    page->SetObjectPage(objectNumber);                                  \
    m_structPageStack.Push(objectNumber);                               \
    m_currentStructPage = static_cast<CStructPage*>(object);            \
    (object)->SetRefCount((object)->GetRefCount() + 1);                 \
    structNumber = (objectNumber);                                      \
    members = (object)->GetSlots();                                     \
    memberCount = static_cast<std::uint32_t>((object)->GetSlotCount()); \
    VEYRA_FAST_ENTER(callkind::kMethod, length);
    // Pushes the frame and jumps to the function; `sp` is already below what the call popped.
#define VEYRA_FAST_ENTER(callKind, length)                               \
    {                                                                    \
        CallFrame& entered = m_frames.PushUninitialised();               \
        entered.localPage = n;                                           \
        entered.frameBase = m_frameBase;                                 \
        entered.returnOffset = static_cast<std::int32_t>(ip + (length)); \
        entered.kind = (callKind);                                       \
        entered.plainRelease = frame->plainRelease ? 1 : 0;              \
        entered.page = page;                                             \
        entered.slotCount = frame->slotCount;                            \
    }                                                                    \
    m_currentLocalPage = page;                                           \
    m_frameBase = static_cast<std::int32_t>(sp - data);                  \
    floor = sp;                                                          \
    localNumber = n;                                                     \
    locals = page->GetSlots();                                           \
    localCount = frame->slotCount;                                       \
    ip = frame->address;                                                 \
    VEYRA_FAST_DISPATCH();

    VEYRA_FAST_CASE(CallFunc)
    {
        const auto number = static_cast<std::uint32_t>(Word(code + ip + 2));
        VEYRA_FAST_FRAME(number);
        const auto count = static_cast<std::int32_t>(frame->argumentCount);
        VEYRA_FAST_NEED(count);
        if (!VEYRA_FAST_STACKS_HAVE_ROOM()) {
            VEYRA_FAST_LEAVE();
        }
        VEYRA_FAST_MAKE_PAGE(count);
        sp = arguments;
        VEYRA_FAST_ENTER(callkind::kFunction, 6);
    }

    // A call of a leaf function (FastFrame::leaf; its CallFunc steps are marked so) runs
    // the function in the stack: the arguments stay where they lie as its first
    // variables and the others follow them, under the number its page would take (see
    // CallFrame::leaf); the caller's page stays the running one. Only when the page
    // would be one that waits, which changes nothing in the table until it is numbered,
    // so that running without it and making it when the fast path leaves come to the
    // same. Else the general loop makes the call: that is rare (a depth reached for the
    // first time, a page that grows for it once), and going on to the CallFunc step from
    // here made the register allocation of the whole loop worse.
    VEYRA_FAST_CASE(CallLeaf)
    {
        // The operand named a prepared leaf when the step was marked, and the code and
        // the frames stay the program's.
        FastFrame* const frame = fastFrames + static_cast<std::uint32_t>(Word(code + ip + 2));
        const auto count = static_cast<std::int32_t>(frame->argumentCount);
        const auto slotCount = static_cast<std::int32_t>(frame->slotCount);
        if (sp - floor < count || limit - sp < slotCount - count || !VEYRA_FAST_STACKS_HAVE_ROOM())
            [[unlikely]] {
            VEYRA_FAST_LEAVE();
        }
        if (!LeafPageWaits(*frame, unnumberedFrames)) [[unlikely]] {
            VEYRA_FAST_LEAVE();
        }
        std::int32_t* const slots = sp - count;
        // An expression's answer goes where its arguments began, as its return leaves it.
        // One that cannot be evaluated here is left to the general call, as the leaf's
        // own steps would leave it.
        if (frame->expression.IsSet()) {
            std::int32_t answer = 0;
            if ((count == 0 && sp == limit) ||
                !frame->expression.Evaluate(slots, m_fastGlobals, m_fastGlobalCount, answer)) {
                VEYRA_FAST_LEAVE();
            }
            *slots = answer;
            sp = slots + 1;
            VEYRA_FAST_NEXT(6);
        }
        const std::int32_t* const init = frame->init.data();
        for (std::int32_t j = count; j < slotCount; ++j) {
            slots[j] = init[j];
        }
        CallFrame& entered = m_frames.PushUninitialised();
        entered.frameBase = m_frameBase;
        entered.returnOffset = ~static_cast<std::int32_t>(ip + 6);
        entered.leaf = 1;
        entered.leafFunction = static_cast<std::uint32_t>(Word(code + ip + 2));
        m_frameBase = static_cast<std::int32_t>(slots - data);
        sp = slots + slotCount;
        floor = sp;
        localNumber = frame->waitingNumber;
        locals = slots;
        localCount = frame->slotCount;
        ip = frame->address;
        VEYRA_FAST_DISPATCH();
    }

    // Below the arguments lie the function number and, under it, the object.
    VEYRA_FAST_CASE(CallMethod)
    {
        const std::int32_t count = Word(code + ip + 2);
        if (count < 0 || count > 0x10000) {
            VEYRA_FAST_LEAVE();
        }
        VEYRA_FAST_NEED(count + 2);
        const auto number = static_cast<std::uint32_t>(sp[-count - 1]);
        const std::int32_t objectNumber = sp[-count - 2];
        VEYRA_FAST_FRAME(number);
        CPage* object = m_pageTable.GetPage(objectNumber);
        if (frame->argumentCount != static_cast<std::uint32_t>(count) || object == nullptr ||
            object->GetKind() != pagekind::kStruct || !VEYRA_FAST_STACKS_HAVE_ROOM() ||
            m_structPageStack.IsFull()) {
            VEYRA_FAST_LEAVE();
        }
        VEYRA_FAST_MAKE_PAGE(count);
        sp = arguments - 2;
        VEYRA_FAST_ENTER_METHOD(objectNumber, object, 6);
    }
    // Library functions of arguments that own nothing (see FastLibraryCall). The
    // machine's registers are written back around the call, as the handler may call
    // back into the machine (which runs, moves the stack, or stops), and the fast
    // path goes on only when nothing then asks for the general loop.
    VEYRA_FAST_CASE(CallHll)
    {
        VEYRA_FAST_NUMBER_FRAMES();
        const std::int32_t function = Word(code + ip + 6);
        const FastLibraryCall* call = m_fastLibraryCalls.Find(Word(code + ip + 2), function);
        if (call == nullptr) {
            VEYRA_FAST_LEAVE();
        }
        const auto count = static_cast<std::int32_t>(call->wordCount);
        // A handler's word form reads the arguments where they lie and answers the word
        // its result pushes: no frame, no value, nothing to give back.
        if (call->words != nullptr && call->library->dispatcher == call->dispatcher) {
            VEYRA_FAST_NEED(count);
            if (call->wordResult) {
                VEYRA_FAST_ROOM(1 - count);
                sp -= count;
                *sp = static_cast<std::int32_t>(call->words(sp));
                ++sp;
            } else {
                sp -= count;
                call->words(sp);
            }
            VEYRA_FAST_NEXT(14);
        }
        if (!call->fast || call->library->dispatcher == nullptr) {
            VEYRA_FAST_LEAVE();
        }
        VEYRA_FAST_NEED(count);
        sp -= count;
        // A handler that never reaches the machine runs with the machine as it is:
        // nothing it does can need the registers written back or read again.
        if (call->inPlace && call->library->dispatcher == call->dispatcher && sp < limit) {
            // The result goes out of scope before the next step is dispatched: a computed
            // jump may not leave the scope of a value with a destructor.
            bool pushed = true;
            {
                const ScriptValue result = CallLibraryInPlace(*call, function, sp);
                if (IsScalarType(result.type)) {
                    *sp++ = static_cast<std::int32_t>(result.value);
                } else if (result.type != typecode::kVoid) {
                    // Any other result is pushed as the fast call pushes it, and the
                    // general loop goes on after it.
                    pushed = false;
                    m_opcode = static_cast<std::uint16_t>(Opcode::CallHll);
                    m_operandOffset = static_cast<std::uint32_t>(ip + 2);
                    m_ip = static_cast<std::uint32_t>(ip + 14);
                    m_valueStack.Resize(static_cast<std::int32_t>(sp - data));
                    PushLibraryResult(*call, result);
                    data = m_valueStack.GetData();
                    sp = data + m_valueStack.GetSize();
                    ip = m_ip;
                }
            }
            if (pushed) {
                VEYRA_FAST_NEXT(14);
            }
            VEYRA_FAST_LEAVE();
        }
        m_opcode = static_cast<std::uint16_t>(Opcode::CallHll);
        m_operandOffset = static_cast<std::uint32_t>(ip + 2);
        m_ip = static_cast<std::uint32_t>(ip + 14);
        m_valueStack.Resize(static_cast<std::int32_t>(sp - data));
        const std::uint32_t nestedRuns = m_nestedRuns;
        const std::uint32_t deletions = m_pageTable.GetDelegateDeletions();
        CallLibraryFast(*call, function, sp);
        data = m_valueStack.GetData();
        limit = data + m_valueStack.GetCapacity();
        sp = data + m_valueStack.GetSize();
        floor = data + m_frameBase;
        // CanRunFast, inline; a step or trace the handler turned on is seen after the
        // instruction as the general loop sees it, and the general loop goes on.
        if (m_step || m_traceSetter.GetCallback() != nullptr) [[unlikely]] {
            AfterInstruction();
            ip = m_ip;
            VEYRA_FAST_LEAVE();
        }
        ip = m_ip;
        if (m_runState != runstate::kRun || !m_executing || !m_go || m_profiling || ip >= codeSize) {
            VEYRA_FAST_LEAVE();
        }
        // The globals, the running function's page and its object hold a reference
        // each, so they stay while the library runs no program code and the table is
        // not cleared.
        if (nestedRuns != m_nestedRuns || deletions != m_pageTable.GetDelegateDeletions() ||
            globalNumber != m_pageTable.GetGlobalPageNumber()) {
            globalNumber = m_pageTable.GetGlobalPageNumber();
            globals = nullptr;
            globalCount = 0;
            if (CVarListPage* page = m_pageTable.GetVarListPage(globalNumber)) {
                globals = page->GetSlots();
                globalCount = static_cast<std::uint32_t>(page->GetSlotCount());
            }
            m_fastGlobals = globals;
            m_fastGlobalCount = globalCount;
            VEYRA_FAST_FOLLOW_LOCALS();
            VEYRA_FAST_FOLLOW_STRUCT();
        }
        VEYRA_FAST_DISPATCH();
    }

    // Delegate calls, entered as the calls above enter their functions.
#include "vm/instr_delegate_fast.h"

#undef VEYRA_FAST_FRAME
#undef VEYRA_FAST_STACKS_HAVE_ROOM
#undef VEYRA_FAST_MAKE_PAGE
#undef VEYRA_FAST_ENTER

    // Returns from plain frames into running code. A method's object must keep a
    // reference of its own (so no destructor runs), and the object under it, if any,
    // must be there. The frame's own page goes back to the table's recycled pages when
    // this was its last reference and its variables hold nothing to release; a page
    // that never got its number is left waiting where it waited.
    VEYRA_FAST_CASE(Return)
    {
        const CallFrame& leaving = m_frames.Top();
        if (m_frames.GetSize() < 2 || leaving.returnOffset < 0) {
            // A leaf's record keeps its return offset inverted, so that this test
            // alone is on the way of the other returns. Its words above its variables
            // go down to where its arguments began, as the return of a frame with a
            // page leaves them, and the caller's page, which stayed the running one,
            // gives back its registers: nothing a leaf runs takes or gives back a page.
            // The record is an ordinary one again for whoever pushes the next.
            if (leaving.leaf != 0) {
                CallFrame& leaf = m_frames.Top();
                std::int32_t* const base = data + m_frameBase;
                const std::int32_t* const above = floor;
                const std::ptrdiff_t words = sp - above;
                for (std::ptrdiff_t j = 0; j < words; ++j) {
                    base[j] = above[j];
                }
                sp = base + words;
                m_frameBase = leaf.frameBase;
                ip = static_cast<std::uint32_t>(~leaf.returnOffset);
                leaf.leaf = 0;
                m_frames.Pop();
                VEYRA_FAST_FOLLOW_LOCALS();
                floor = data + m_frameBase;
                if (ip >= codeSize) {
                    VEYRA_FAST_LEAVE();
                }
                VEYRA_FAST_DISPATCH();
            }
            VEYRA_FAST_LEAVE();
        }
        const std::int32_t n = leaving.localPage;
        CFuncPage* const page = m_currentLocalPage;
        bool last = true;
        if (unnumberedFrames == 0) {
            // A page the fast call made is a plain function's own page as long as its
            // number still names it.
            if (page == nullptr || m_pageTable.GetPage(n) != page ||
                (leaving.plainRelease == 0 &&
                 (page->GetParentPage() != -1 || page->GetFunction() == nullptr))) {
                VEYRA_FAST_LEAVE();
            }
            last = page->GetRefCount() == 1;
            if (last && page->IsFinalizing()) {
                VEYRA_FAST_LEAVE();
            }
            // A page the fast call made knows already that it releases nothing.
            if (last && leaving.plainRelease == 0) {
                const auto number = static_cast<std::uint32_t>(page->GetFunction()->number);
                if (number >= fastFrameCount) {
                    VEYRA_FAST_LEAVE();
                }
                const FastFrame* frame = fastFrames + number;
                if (frame->state == FastFrame::kUnprepared) {
                    frame = GetFastFrame(static_cast<std::int32_t>(number));
                }
                if (!frame->plainRelease) {
                    VEYRA_FAST_LEAVE();
                }
            }
        }
        const std::int32_t kind = leaving.kind;
        if (kind == callkind::kMethod) {
            const int objects = m_structPageStack.GetSize();
            CPage* object = objects > 0 ? m_pageTable.GetPage(m_structPageStack.Top()) : nullptr;
            if (object == nullptr || object->GetRefCount() < 2) {
                VEYRA_FAST_LEAVE();
            }
            CPage* under = nullptr;
            if (objects > 1) {
                under = m_pageTable.GetPage(m_structPageStack.At(objects - 2));
                if (under == nullptr || under->GetKind() != pagekind::kStruct) {
                    VEYRA_FAST_LEAVE();
                }
            }
            object->SetRefCount(object->GetRefCount() - 1);
            m_structPageStack.Pop();
            m_currentStructPage = static_cast<CStructPage*>(under);
            VEYRA_FAST_FOLLOW_STRUCT();
        } else if (kind != callkind::kFunction) {
            VEYRA_FAST_LEAVE();
        }
        m_frameBase = leaving.frameBase;
        ip = static_cast<std::uint32_t>(leaving.returnOffset);
        m_frames.Pop();
        // The caller's page as its record keeps it while no function page went; else
        // found again (FindCallerPage) once this frame's own page is back.
        CallFrame& back = m_frames.Top();
        localNumber = back.localPage;
        if (unnumberedFrames != 0) {
            m_pageTable.PutBackPreparedFuncPage(page);
            // A caller still waiting was entered by the fast call, and no page went
            // since: nothing gives a page back while one waits.
            if (--unnumberedFrames == 0 &&
                (back.page == nullptr || back.pageGuard != m_pageTable.GetFuncPageDeletions())) [[unlikely]] {
                FindCallerPage(m_pageTable, m_frames);
            }
        } else {
            const bool kept = back.page != nullptr && back.pageGuard == m_pageTable.GetFuncPageDeletions();
            if (last) {
                m_pageTable.RecyclePlainFuncPage(n, page);
                // The page that went is this frame's, not the caller's.
                back.pageGuard = m_pageTable.GetFuncPageDeletions();
            } else {
                page->SetRefCount(page->GetRefCount() - 1);
            }
            if (!kept) [[unlikely]] {
                FindCallerPage(m_pageTable, m_frames);
            }
        }
        CFuncPage* const caller = back.page;
        m_currentLocalPage = caller;
        localCount = back.slotCount;
        locals = caller != nullptr ? caller->GetSlots() : nullptr;
        floor = data + m_frameBase;
        if (ip >= codeSize) {
            VEYRA_FAST_LEAVE();
        }
        VEYRA_FAST_DISPATCH();
    }

    // Strings (vm/instr_string_fast.h): pages made from recycled ones and released
    // at their last reference inline; anything more leaves for the general loop.
    VEYRA_FAST_CASE(NewString)
    {
        VEYRA_FAST_NUMBER_FRAMES();
        VEYRA_FAST_ROOM(1);
        const std::int32_t n = faststring::New(m_pageTable, m_program, Word(code + ip + 2));
        if (n < 0) {
            VEYRA_FAST_LEAVE();
        }
        *sp++ = n;
        VEYRA_FAST_NEXT(6);
    }

    VEYRA_FAST_CASE(PageDec)
    VEYRA_FAST_NUMBER_FRAMES();
    VEYRA_FAST_NEED(1);
    if (sp[-1] != -1 && !m_pageTable.ReleaseWithoutFinalizing(sp[-1])) {
        VEYRA_FAST_LEAVE();
    }
    --sp;
    VEYRA_FAST_NEXT(2);

    VEYRA_FAST_CASE(PageCopy)
    {
        VEYRA_FAST_NUMBER_FRAMES();
        VEYRA_FAST_NEED(1);
        const std::int32_t copy = faststring::Copy(m_pageTable, sp[-1]);
        if (copy < 0) {
            VEYRA_FAST_LEAVE();
        }
        sp[-1] = copy;
        VEYRA_FAST_NEXT(2);
    }

    VEYRA_FAST_CASE(StringAssignPageDec)
    VEYRA_FAST_NUMBER_FRAMES();
    VEYRA_FAST_NEED(3);
    if (!faststring::AssignAndDrop(m_pageTable, sp[-3], sp[-2], sp[-1])) {
        VEYRA_FAST_LEAVE();
    }
    sp -= 3;
    VEYRA_FAST_NEXT(4);

    VEYRA_FAST_CASE(StringPlusAssignPageDec)
    VEYRA_FAST_NUMBER_FRAMES();
    VEYRA_FAST_NEED(3);
    if (!faststring::AppendAndDrop(m_pageTable, sp[-3], sp[-2], sp[-1])) {
        VEYRA_FAST_LEAVE();
    }
    sp -= 3;
    VEYRA_FAST_NEXT(4);

    // The result takes the format's page and number, which stay under the value.
    // One of the program's texts assigned or appended to a variable, and "s = text %
    // local;": when making the text's page and dropping it again would leave the table
    // as it was, the text goes into the variable's page without one. The room checks
    // are the NewString's, and the modulus's for the local's read.
#define VEYRA_FAST_TEXT_INTO_VARIABLE(step, append)                                                  \
    VEYRA_FAST_CASE(step)                                                                            \
    VEYRA_FAST_NUMBER_FRAMES();                                                                      \
    VEYRA_FAST_NEED(2);                                                                              \
    VEYRA_FAST_ROOM(1);                                                                              \
    if (!faststring::PutText<append>(m_pageTable, m_program, sp[-2], sp[-1], Word(code + ip + 2))) { \
        VEYRA_FAST_LEAVE();                                                                          \
    }                                                                                                \
    sp -= 2;                                                                                         \
    VEYRA_FAST_NEXT(10);
    VEYRA_FAST_TEXT_INTO_VARIABLE(TextAssignPageDec, false)
    VEYRA_FAST_TEXT_INTO_VARIABLE(TextPlusAssignPageDec, true)
#undef VEYRA_FAST_TEXT_INTO_VARIABLE

    // The text at +2, the local's index at +10, the value's type at +22.
    VEYRA_FAST_CASE(TextModulusLocalAssignPageDec)
    {
        VEYRA_FAST_NUMBER_FRAMES();
        VEYRA_FAST_NEED(2);
        VEYRA_FAST_ROOM(3);
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 10));
        if (index >= localCount ||
            !faststring::AssignModulus(m_pageTable, m_program, sp[-2], sp[-1], Word(code + ip + 2),
                                       Word(code + ip + 22), locals[index])) {
            VEYRA_FAST_LEAVE();
        }
        sp -= 2;
        VEYRA_FAST_NEXT(30);
    }

    VEYRA_FAST_CASE(StringModulus)
    VEYRA_FAST_NUMBER_FRAMES();
    VEYRA_FAST_NEED(2);
    if (!faststring::Modulus(m_pageTable, Word(code + ip + 2), sp[-2], sp[-1])) {
        VEYRA_FAST_LEAVE();
    }
    --sp;
    VEYRA_FAST_NEXT(6);

    // Comparisons read their relation from the opcode at `at`.
#define VEYRA_FAST_STRING_RELATION(at, order) \
    faststring::Relation(faststring::RelationMask(code[at] | (code[(at) + 1] << 8)), order)
#define VEYRA_FAST_STRING_COMPARE(jumpIf, jumpLength)                      \
    {                                                                      \
        VEYRA_FAST_NUMBER_FRAMES();                                        \
        VEYRA_FAST_NEED(2);                                                \
        int order = 0;                                                     \
        if (!faststring::Compare(m_pageTable, sp[-2], sp[-1], order)) {    \
            VEYRA_FAST_LEAVE();                                            \
        }                                                                  \
        const std::int32_t result = VEYRA_FAST_STRING_RELATION(ip, order); \
        if ((jumpLength) == 0) {                                           \
            sp[-2] = result;                                               \
            --sp;                                                          \
            VEYRA_FAST_NEXT(2);                                            \
        }                                                                  \
        sp -= 2;                                                           \
        if ((result != 0) == (jumpIf)) {                                   \
            VEYRA_FAST_JUMP_TO(ip + 4);                                    \
        }                                                                  \
        VEYRA_FAST_NEXT(2 + (jumpLength));                                 \
    }
    VEYRA_FAST_CASE(StringCompare)
    VEYRA_FAST_STRING_COMPARE(false, 0)
    VEYRA_FAST_CASE(StringCompareJumpIfZero)
    VEYRA_FAST_STRING_COMPARE(false, 6)
    VEYRA_FAST_CASE(StringCompareJumpIfNotZero)
    VEYRA_FAST_STRING_COMPARE(true, 6)
#undef VEYRA_FAST_STRING_COMPARE

    // "PageCopy, NewString, comparison": the copy and the text are compared where
    // they lie when making and dropping them would leave the heap as it was. The
    // room check is the NewString's.
#define VEYRA_FAST_COPY_TEXT_COMPARE(jumpIf, jumpLength)                                                    \
    {                                                                                                       \
        VEYRA_FAST_NUMBER_FRAMES();                                                                         \
        VEYRA_FAST_NEED(1);                                                                                 \
        VEYRA_FAST_ROOM(1);                                                                                 \
        int order = 0;                                                                                      \
        if (!faststring::CompareCopyWithText(m_pageTable, m_program, sp[-1], Word(code + ip + 4), order)) { \
            VEYRA_FAST_LEAVE();                                                                             \
        }                                                                                                   \
        const std::int32_t result = VEYRA_FAST_STRING_RELATION(ip + 8, order);                              \
        if ((jumpLength) == 0) {                                                                            \
            sp[-1] = result;                                                                                \
            VEYRA_FAST_NEXT(10);                                                                            \
        }                                                                                                   \
        --sp;                                                                                               \
        if ((result != 0) == (jumpIf)) {                                                                    \
            VEYRA_FAST_JUMP_TO(ip + 12);                                                                    \
        }                                                                                                   \
        VEYRA_FAST_NEXT(10 + (jumpLength));                                                                 \
    }
    VEYRA_FAST_CASE(CopyTextCompare)
    VEYRA_FAST_COPY_TEXT_COMPARE(false, 0)
    VEYRA_FAST_CASE(CopyTextCompareJumpIfZero)
    VEYRA_FAST_COPY_TEXT_COMPARE(false, 6)
    VEYRA_FAST_CASE(CopyTextCompareJumpIfNotZero)
    VEYRA_FAST_COPY_TEXT_COMPARE(true, 6)
#undef VEYRA_FAST_COPY_TEXT_COMPARE

    // The same with the copy's string a local's (its index at +4): "if (s == text)".
    // The room check is for the general loop's two words of the read.
#define VEYRA_FAST_LOCAL_COPY_TEXT_COMPARE(jumpIf, jumpLength)                                             \
    {                                                                                                      \
        VEYRA_FAST_NUMBER_FRAMES();                                                                        \
        VEYRA_FAST_ROOM(2);                                                                                \
        const auto index = static_cast<std::uint32_t>(Word(code + ip + 4));                                \
        int order = 0;                                                                                     \
        if (index >= localCount || !faststring::CompareCopyWithText(m_pageTable, m_program, locals[index], \
                                                                    Word(code + ip + 18), order)) {        \
            VEYRA_FAST_LEAVE();                                                                            \
        }                                                                                                  \
        const std::int32_t result = VEYRA_FAST_STRING_RELATION(ip + 22, order);                            \
        if ((jumpLength) == 0) {                                                                           \
            *sp++ = result;                                                                                \
            VEYRA_FAST_NEXT(24);                                                                           \
        }                                                                                                  \
        if ((result != 0) == (jumpIf)) {                                                                   \
            VEYRA_FAST_JUMP_TO(ip + 26);                                                                   \
        }                                                                                                  \
        VEYRA_FAST_NEXT(24 + (jumpLength));                                                                \
    }
    VEYRA_FAST_CASE(LocalCopyTextCompare)
    VEYRA_FAST_LOCAL_COPY_TEXT_COMPARE(false, 0)
    VEYRA_FAST_CASE(LocalCopyTextCompareJumpIfZero)
    VEYRA_FAST_LOCAL_COPY_TEXT_COMPARE(false, 6)
    VEYRA_FAST_CASE(LocalCopyTextCompareJumpIfNotZero)
    VEYRA_FAST_LOCAL_COPY_TEXT_COMPARE(true, 6)
#undef VEYRA_FAST_LOCAL_COPY_TEXT_COMPARE
#undef VEYRA_FAST_STRING_RELATION

leave:
    m_ip = static_cast<std::uint32_t>(ip);
    m_valueStack.Resize(static_cast<std::int32_t>(sp - data));
    if (m_frames.Top().leaf != 0) [[unlikely]] {
        MakeLeafPage();
    }
    VEYRA_FAST_NUMBER_FRAMES();
#undef VEYRA_FAST_FOLLOW_LOCALS
#undef VEYRA_FAST_NUMBER_FRAMES
#undef VEYRA_FAST_FOLLOW_STRUCT
#undef VEYRA_FAST_DISPATCH
#undef VEYRA_FAST_CASE
#undef VEYRA_FAST_NEXT
#undef VEYRA_FAST_LEAVE
#undef VEYRA_FAST_JUMP_TO
#undef VEYRA_FAST_NEED
#undef VEYRA_FAST_ROOM
#undef VEYRA_FAST_SLOT
}

}  // namespace ryn3vm
