// Loads any bytes as a compiled program file. Inputs worth starting from are
// written by qcfasm (samples/hello/hello.qasm, for one).
#include <cstddef>
#include <cstdint>

#include "platform/message_box.h"
#include "vm/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silenced = [] {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        return true;
    }();
    (void)silenced;
    ryn3vm::CProgramImage image;
    if (image.LoadProgram(data, size, "fuzz.qcf")) {
        // Walk what a loaded program promises to hold.
        for (int i = 0; i < image.GetFunctionCount(); ++i) {
            const ryn3vm::FunctionDesc* function = image.GetFunction(i);
            image.FindFunctionAt(function->address);
            image.FindFunctionBySignature(function->signature);
            // Variables are made from their records at this first read.
            for (const ryn3vm::VariableDesc& variable : function->variables) {
                (void)variable.type.GetTypeName();
                (void)variable.defaultString.size();
            }
        }
        for (int i = 0; i < image.GetMessageCount(); ++i) {
            image.GetMessage(i);
        }
        for (int i = 0; i < image.GetSwitchCount(); ++i) {
            std::int32_t address = 0;
            image.FindStringCase(*image.GetSwitch(i), "", address);
        }
    }
    return 0;
}
