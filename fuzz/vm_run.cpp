// Runs arbitrary code as the main function of a small program: whatever the bytes
// are, the machine must stop with a report, never read outside its code or stack.
// A run that ends within the step limit under the general instruction loop (a trace
// callback keeps the machine there) is run again without it, on the fast path, and
// must report the same errors in the same order.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "vm_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    usernotice::SetConsoleMode(true);
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    writer.AddGlobal({"g", "g", ryn3vm::CObjType(ryn3vm::typecode::kInt), -1});
    writer.AddString("text");
    ryn3vm::FunctionDesc main;
    main.name = "main";
    main.returnType = ryn3vm::CObjType(ryn3vm::typecode::kVoid);
    // Three int locals and a string, so that variable reads and writes have somewhere to go.
    for (const auto& [name, code] :
         {std::pair{"a", ryn3vm::typecode::kInt}, std::pair{"b", ryn3vm::typecode::kInt},
          std::pair{"c", ryn3vm::typecode::kInt}, std::pair{"s", ryn3vm::typecode::kString}}) {
        ryn3vm::VariableDesc variable;
        variable.name = name;
        variable.secondName = name;
        variable.type = ryn3vm::CObjType(code);
        main.variables.push_back(variable);
    }
    main.variableCount = static_cast<std::uint32_t>(main.variables.size());
    main.address = writer.GetCodeSize();
    writer.code.insert(writer.code.end(), data, data + size);
    writer.Emit(ryn3vm::Opcode::FileEnd);
    writer.AddSwitch({ryn3vm::kIntSwitch, static_cast<std::int32_t>(main.address), {{1, 0}}});
    writer.mainFunction = writer.AddFunction(std::move(main));

    vmfuzz::RunBothWays(writer);
    return 0;
}
