// Breakpoint conditions as a developer or a breakpoint file may give them: parsed,
// then evaluated as text and as a condition with no machine behind them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "debugtools/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    dpanalysis::CExpression expression;
    if (expression.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
        const dpanalysis::SEvalContext context;
        std::string text;
        expression.EvaluateToText(context, text);
        expression.EvaluateAsCondition(context);
    }
    return 0;
}
