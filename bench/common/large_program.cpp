/*
 * Builds the bytes of a program with a chosen number of small functions. Each one gets a
 * pseudo-random argument list and a fixed run of instructions with some random operands, ending in
 * a call to a randomly numbered function and a return. One generator with a fixed seed drives all
 * the choices, so adding or moving a draw changes the ones that follow.
 */
#include "large_program.h"

#include <string>
#include <utility>

#include "qcfasm/program_writer.h"

namespace bench {

using ryn3vm::CObjType;
using ryn3vm::Opcode;
namespace typecode = ryn3vm::typecode;

std::vector<std::uint8_t> MakeLargeProgram(int functions)
{
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    const CObjType argumentTypes[] = {CObjType(typecode::kInt), CObjType(typecode::kRefString),
                                      CObjType(typecode::kFloat),
                                      CObjType(typecode::kArray, -1, {CObjType(10)})};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the upper 16 are used, giving 0 to
        // 65535.
        return seed >> 16;
    };
    while (writer.functions.size() < static_cast<std::size_t>(functions)) {
        const int number = static_cast<int>(writer.functions.size());
        ryn3vm::FunctionDesc function;
        // Function 250 becomes scene2::Step250.
        function.name = "scene" + std::to_string(number / 100) + "::Step" + std::to_string(number);
        function.returnType = CObjType(typecode::kInt);
        const int arguments = static_cast<int>(next() % 3);
        for (int i = 0; i < arguments; ++i) {
            qcfasm::AddArgument(function,
                                qcfasm::MakeVariable("arg" + std::to_string(i), argumentTypes[next() % 4]));
        }
        qcfasm::AddLocal(function, qcfasm::MakeVariable("count", CObjType(typecode::kInt)));
        writer.Emit(Opcode::FunctionStart, {number});
        // Taken after FunctionStart is emitted, so the address points past that marker at the
        // first instruction.
        function.address = writer.GetCodeSize();
        // About 40 bytes of code per function.
        writer.Emit(Opcode::PushLocalPageNumber);
        writer.Emit(Opcode::Push, {static_cast<std::int32_t>(next() % 8)});
        writer.Emit(Opcode::Ref, {1});
        writer.Emit(Opcode::Push, {static_cast<std::int32_t>(next())});
        writer.Emit(Opcode::IntPlus);
        writer.Emit(Opcode::CallFunc,
                    {static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(functions))});
        writer.Emit(Opcode::Return);
        writer.Emit(Opcode::FunctionEnd, {number});
        writer.AddFunction(std::move(function));
    }
    writer.mainFunction = 3;
    return writer.Build();
}

}  // namespace bench
