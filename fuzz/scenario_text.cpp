// Feeds the scenario text walks and parser: the input is one text file. Its
// functions are listed, and the first listed name and a fixed one are loaded
// and parsed, so every walk and every line form is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/scenario_function.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::vector<std::string> names = advengine::ListFunctionNamesIn(bytes);
    std::vector<std::string> wanted = {"Start"};
    if (!names.empty()) {
        wanted.push_back(names.front());
    }
    for (const std::string& name : wanted) {
        advengine::CFunctionSyntax function;
        if (!function.LoadTextFrom(bytes, "fuzz.txt", name)) {
            continue;
        }
        function.HasIf();
        advengine::CToken errorToken;
        std::string errorText;
        function.Parse(errorToken, errorText);
        function.Parse(errorToken, errorText);
        for (std::int32_t i = 0; i < function.GetLineCount(); ++i) {
            function.GetLineText(i);
            function.GetIfNumber(i);
            std::int32_t value = 0;
            function.GetArgumentInt(value, i, 0, nullptr);
        }
        function.GetAttribute("key");
    }
    return 0;
}
