/*
 * Checks the opcode table from both ends: by number, where defined and undefined codes must be
 * told apart, and by name, where a lookup must lead back to the same table entry. A few
 * hand-written rows pin names and operand kinds that those sweeps would accept whatever they were.
 */
#include <gtest/gtest.h>

#include "vm/opcodes.h"

namespace {

using ryn3vm::GetOpcodeInfo;
using ryn3vm::Opcode;

TEST(Opcodes, DefinedAndUndefinedNumbers)
{
    int defined = 0;
    for (unsigned opcode = 0; opcode <= 0xFFFF; ++opcode) {
        if (ryn3vm::IsDefinedOpcode(opcode)) {
            ++defined;
            EXPECT_LE(opcode, ryn3vm::kLastOpcode);
            EXPECT_EQ(GetOpcodeInfo(opcode)->number, opcode);
        }
    }
    EXPECT_EQ(defined, ryn3vm::kDefinedOpcodeCount);
    // Gaps inside the numbering as well as numbers past its end: 273 is one above ToString, which
    // is 272.
    for (unsigned opcode : {2u, 3u, 25u, 36u, 41u, 64u, 99u, 110u, 243u, 252u, 258u, 263u, 273u, 65535u}) {
        EXPECT_EQ(GetOpcodeInfo(opcode), nullptr) << opcode;
    }
}

TEST(Opcodes, NamesAndOperands)
{
    struct Row {
        Opcode opcode;
        const char* name;
        const char* kinds;
    };
    const Row rows[] = {
        {Opcode::Push, "Push", "v"},
        {Opcode::F_DIVA, "F_DIVA", ""},
        {Opcode::CallHll, "CallHll", "lhg"},
        {Opcode::NewStruct, "NewStruct", "Sf"},
        {Opcode::CallDelegate, "CallDelegate", "da"},
        {Opcode::Rotate, "Rotate", "nn"},
        {Opcode::ToString, "ToString", "t"},
    };
    for (const Row& row : rows) {
        const ryn3vm::OpcodeInfo* info = GetOpcodeInfo(static_cast<unsigned>(row.opcode));
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->name, row.name);
        EXPECT_EQ(info->operandKinds, row.kinds);
    }
    EXPECT_EQ(static_cast<unsigned>(Opcode::ToString), 272u);
    EXPECT_EQ(static_cast<unsigned>(Opcode::CallDelegate), 244u);
    for (int i = 0; i < ryn3vm::kDefinedOpcodeCount; ++i) {
        const ryn3vm::OpcodeInfo& info = ryn3vm::GetOpcodeTable()[i];
        // Compares addresses, so two entries sharing one name would fail: the lookup can return
        // just one of them.
        EXPECT_EQ(ryn3vm::FindOpcode(info.name), &info);
    }
    EXPECT_EQ(ryn3vm::FindOpcode("push"), nullptr);
    EXPECT_EQ(ryn3vm::FindOpcode(""), nullptr);
}

}  // namespace
