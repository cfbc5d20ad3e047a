/*
 * Expands the instruction list into a table at compile time, with a direct index from opcode to
 * entry for lookups by number; lookups by name scan the table instead. Static assertions stop the
 * build when the list breaks the rules that the index relies on.
 */
#include "vm/opcodes.h"

#include <array>

namespace ryn3vm {

namespace {

constexpr OpcodeInfo kOpcodes[] = {
#define VEYRA_VM_OPCODE_INFO(number, name, kinds) {number, #name, kinds},
    VEYRA_VM_OPCODES(VEYRA_VM_OPCODE_INFO)
#undef VEYRA_VM_OPCODE_INFO
};

static_assert(std::size(kOpcodes) == kDefinedOpcodeCount);

// Strict order also rules out a number listed twice, where the later entry would replace the
// earlier one in the index.
constexpr bool IsAscendingAndValid()
{
    for (std::size_t i = 0; i < std::size(kOpcodes); ++i) {
        if (kOpcodes[i].number > kLastOpcode || kOpcodes[i].operandKinds.size() > kMaxOperandCount) {
            return false;
        }
        if (i > 0 && kOpcodes[i - 1].number >= kOpcodes[i].number) {
            return false;
        }
    }
    return true;
}
static_assert(IsAscendingAndValid());

// Opcode -> index into kOpcodes, or -1: the one-byte-per-opcode table the dispatcher also follows.
constexpr std::array<std::int8_t, kLastOpcode + 1> MakeIndex()
{
    std::array<std::int8_t, kLastOpcode + 1> index{};
    for (auto& entry : index) {
        entry = -1;
    }
    for (std::size_t i = 0; i < std::size(kOpcodes); ++i) {
        // With 110 entries the highest position is 109, which fits a signed byte. Opcode 4 is the
        // third entry, so index[4] is 2, while index[2] stays -1.
        index[kOpcodes[i].number] = static_cast<std::int8_t>(i);
    }
    return index;
}
constexpr auto kIndex = MakeIndex();

}  // namespace

const OpcodeInfo* GetOpcodeInfo(unsigned opcode)
{
    // The range test comes first because it guards the read of kIndex.
    if (opcode > kLastOpcode || kIndex[opcode] < 0) {
        return nullptr;
    }
    return &kOpcodes[kIndex[opcode]];
}

bool IsDefinedOpcode(unsigned opcode)
{
    return GetOpcodeInfo(opcode) != nullptr;
}

const OpcodeInfo* FindOpcode(std::string_view name)
{
    for (const OpcodeInfo& info : kOpcodes) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

const OpcodeInfo* GetOpcodeTable()
{
    return kOpcodes;
}

}  // namespace ryn3vm
