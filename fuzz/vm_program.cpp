// Runs well-formed instruction streams: the input picks opcodes (mostly the stack and
// variable instructions that build operands, the rest from the whole set) and small
// operands that name real functions, strings, structs, switch tables and
// instruction starts, so runs reach deep into every instruction family instead of
// stopping at the first undefined opcode. Each run is compared between the fast path
// and the general loop (vm_harness.h).
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qcfasm/assembler.h"
#include "vm/opcodes.h"
#include "vm_harness.h"

namespace {

// Everything main's body can name; main is last, so its body is the end of the code.
constexpr char kPrelude[] = R"qasm(
.callbacks
.struct Thing
    .member int x
    .member string name
.end
.delegate void Notify(int value)
.global int g
.global string gs
.global array<int> ga
.global float gf
.string "a"
.string "bc"
.string "%d!"
.function int id(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
.function void Thing@Set(int v)
    PushStructPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Assign 1
    Pop
    Return
.end
.function string twice(string s)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    StringPlus
    Return
.end
.function void listen(int value)
    Return
.end
.function void main()
    .local int a
    .local int b
    .local string s
    .local array<int> arr
    .local float f
    .local Thing t
    .local Notify d
    Return
.end
)qasm";

// Opcodes that put operands on the stack, picked more often than the rest.
constexpr ryn3vm::Opcode kBuilders[] = {ryn3vm::Opcode::Push,
                                        ryn3vm::Opcode::Push,
                                        ryn3vm::Opcode::Push,
                                        ryn3vm::Opcode::PushLocalPageNumber,
                                        ryn3vm::Opcode::PushLocalPageNumber,
                                        ryn3vm::Opcode::PushGlobalPageNumber,
                                        ryn3vm::Opcode::PushStructPageNumber,
                                        ryn3vm::Opcode::Ref,
                                        ryn3vm::Opcode::Ref,
                                        ryn3vm::Opcode::Assign,
                                        ryn3vm::Opcode::Pop,
                                        ryn3vm::Opcode::Duplicate,
                                        ryn3vm::Opcode::CallFunc,
                                        ryn3vm::Opcode::JumpIfZero,
                                        ryn3vm::Opcode::VariableInc,
                                        ryn3vm::Opcode::IntPlus,
                                        ryn3vm::Opcode::CallMethod,
                                        ryn3vm::Opcode::Return};

// Candidates for a 't' operand, picked by remainder: of the 15 entries, a byte of 200 takes index
// 5, which is 18.
constexpr int kTypeCodes[] = {10, 11, 12, 13, 14, 18, 20, 47, 63, 79, 82, 86, 0, 1, 99};

// A cursor over the input bytes, which it borrows and does not copy. Past the end Next returns 0,
// so an instruction cut short by the end of the input still gets a choice for each operand.
class CInput {
public:
    CInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    unsigned Next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// An instruction chosen but not yet encoded. It keeps one raw input byte per letter of its kinds,
// because an address operand can be worked out only when the start of every instruction is known.
struct Instruction {
    ryn3vm::Opcode opcode;
    std::string_view kinds;
    std::vector<unsigned> choices;
};

// Turns a byte into a plain value. Below 200 it gives -2 to 5, small enough to serve as slots and
// counts (0 gives -2, 199 gives 5); from 200 up it picks an edge value, so 200 takes index 2,
// which is 1000.
std::int32_t Value(unsigned c)
{
    constexpr std::int32_t kEdges[] = {INT_MIN, INT_MAX, 1000, 0x3F800000, -1, 65536};
    return c < 200 ? static_cast<std::int32_t>(c % 8) - 2 : kEdges[c % std::size(kEdges)];
}

}  // namespace

// Works in two passes over the chosen instructions: the first reads opcodes and raw bytes and
// computes where each instruction will start, the second turns the bytes into operands and emits
// the code. The order in which input bytes are consumed is thus fixed before any address is known.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    usernotice::SetConsoleMode(true);
    // Built once per process. Leaving out numbers without an info entry is what lets the loop
    // below use GetOpcodeInfo's result without a null check.
    static const std::vector<ryn3vm::Opcode> allOpcodes = [] {
        std::vector<ryn3vm::Opcode> opcodes;
        for (unsigned n = 0; n <= ryn3vm::kLastOpcode; ++n) {
            if (ryn3vm::GetOpcodeInfo(n) != nullptr) {
                opcodes.push_back(static_cast<ryn3vm::Opcode>(n));
            }
        }
        return opcodes;
    }();
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    // The prelude is constant, so a failure here does not depend on the input and aborts at once.
    // The check on mainFunction also guards the index below.
    if (!assembler.Assemble(kPrelude, "prelude.qasm", writer) || writer.mainFunction < 0) {
        std::abort();
    }
    ryn3vm::FunctionDesc& main = writer.functions[static_cast<std::size_t>(writer.mainFunction)];
    // Cuts off what was assembled for main's body, its Return included, so that the generated code
    // begins exactly at main's address.
    writer.code.resize(main.address);
    // The body starts by making the Thing in local t (slot 5), so method calls find an object.
    writer.Emit(ryn3vm::Opcode::PushLocalPageNumber);
    // Slots count main's locals from 0 in the order declared: a, b, s, arr, f, then t. Moving a
    // local in the prelude changes this number.
    writer.Emit(ryn3vm::Opcode::Push, {5});
    // The page and slot pushed before stay under the new object, as the target that Assign stores
    // into; the Pop then discards what Assign leaves.
    writer.Emit(ryn3vm::Opcode::NewStruct, {0, -1});
    writer.Emit(ryn3vm::Opcode::Assign, {1});
    writer.Emit(ryn3vm::Opcode::Pop);

    // Choose the instructions, then lay them out so address operands can name any start.
    CInput input(data, size);
    std::vector<Instruction> program;
    while (!input.Empty() && program.size() < 256) {
        const unsigned pick = input.Next();
        // Half of the byte values go to the builders, where repeated entries raise the odds: 20 %
        // 18 is 2, a Push. Values from 128 up index the whole set.
        const ryn3vm::Opcode opcode =
            pick < 128 ? kBuilders[pick % std::size(kBuilders)] : allOpcodes[pick % allOpcodes.size()];
        Instruction instruction{
            opcode, ryn3vm::GetOpcodeInfo(static_cast<unsigned>(opcode))->operandKinds, {}};
        for (std::size_t k = 0; k < instruction.kinds.size(); ++k) {
            instruction.choices.push_back(input.Next());
        }
        program.push_back(std::move(instruction));
    }
    std::vector<std::int32_t> starts;
    // Counting starts after the prelude and the code that makes the Thing, both already in the
    // writer.
    std::uint32_t offset = writer.GetCodeSize();
    for (const Instruction& instruction : program) {
        starts.push_back(static_cast<std::int32_t>(offset));
        // Two bytes for the opcode and four for each operand: Push with its one operand takes 6,
        // an instruction without operands 2. This must match what Emit writes, or the addresses
        // would fall inside instructions.
        offset += 2 + 4 * static_cast<std::uint32_t>(instruction.kinds.size());
    }
    // One more start, for the Return emitted after the body. It also keeps the list from being
    // empty when the input is, so the remainder in pickStart never divides by zero.
    starts.push_back(static_cast<std::int32_t>(offset));
    const auto pickStart = [&starts](unsigned c) { return starts[c % starts.size()]; };
    // Two switch tables into the body, one of each kind.
    writer.AddSwitch(
        {ryn3vm::kIntSwitch, pickStart(size), {{0, pickStart(size / 2)}, {1, pickStart(size / 3)}}});
    // This table gets a default address and no cases. Both tables are added before the operands
    // are made, because the 'w' operands count them.
    qcfasm::Switch texts;
    texts.caseType = ryn3vm::kStringSwitch;
    texts.defaultAddress = pickStart(size / 5);
    writer.AddSwitch(texts);

    for (const Instruction& instruction : program) {
        std::vector<std::int32_t> operands;
        for (std::size_t k = 0; k < instruction.kinds.size(); ++k) {
            const unsigned c = instruction.choices[k];
            switch (instruction.kinds[k]) {
                case 'v':
                    operands.push_back(Value(c));
                    break;
                case 'a':
                    operands.push_back(pickStart(c));
                    break;
                case 'f':
                    // The extra one lets the index fall just past the last function, so a call to
                    // a function that does not exist is tried too; strings and switches below do
                    // the same.
                    operands.push_back(static_cast<std::int32_t>(c % (writer.functions.size() + 1)));
                    break;
                case 's':
                    operands.push_back(static_cast<std::int32_t>(c % (writer.strings.size() + 1)));
                    break;
                case 'w':
                    operands.push_back(static_cast<std::int32_t>(c % (writer.switches.size() + 1)));
                    break;
                case 't':
                    operands.push_back(kTypeCodes[c % std::size(kTypeCodes)]);
                    break;
                case 'S':
                case 'd':
                    operands.push_back(static_cast<std::int32_t>(c % 2));
                    break;
                case 'n':
                    operands.push_back(static_cast<std::int32_t>(c % 4));
                    break;
                default:
                    // Bytes up to 250 give 0 to 2; the few above are shifted down by 5 to give
                    // negatives: 251 gives -3 and 252 gives -5.
                    operands.push_back(static_cast<std::int32_t>(c % 3) - (c > 250 ? 5 : 0));
                    break;
            }
        }
        writer.Emit(instruction.opcode, operands);
    }
    // Sits at the last entry of starts, so a jump there, or a run that falls through the whole
    // body, returns from main.
    writer.Emit(ryn3vm::Opcode::Return);
    writer.Emit(ryn3vm::Opcode::FileEnd);
    vmfuzz::RunBothWays(writer);
    return 0;
}
