// Feeds the compiled scenario reader. An odd first byte wraps the rest of the
// input as the bit stream of a valid head and zlib body, so that the bit reader
// is reached without the fuzzer producing zlib data; otherwise the rest is the
// entry as given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/scenario_function.h"
#include "sfcompile/scenario_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::vector<std::uint8_t> entry(data + 1, data + size);
    if ((data[0] & 1) != 0) {
        std::vector<std::uint8_t> wrapped;
        if (!sfcompile::WrapCompiledBody(entry, wrapped)) {
            return 0;
        }
        entry = std::move(wrapped);
    }
    advengine::CFunctionSyntax function;
    fileimage::CFileImageBitAnalyser bits(entry);
    if (!function.ReadCompiled(bits)) {
        return 0;
    }
    function.HasIf();
    function.GetAttribute("key");
    for (std::int32_t i = 0; i < function.GetLineCount(); ++i) {
        function.GetLineText(i);
        function.GetMessage(i);
        function.GetIfFunction(i);
        for (std::int32_t a = 0; a < 4; ++a) {
            std::int32_t value = 0;
            float real = 0.0f;
            bool flag = false;
            std::string text;
            function.GetArgumentInt(value, i, a, nullptr);
            function.GetArgumentFloat(real, i, a, nullptr);
            function.GetArgumentBool(flag, i, a, nullptr);
            function.GetArgumentString(text, i, a, nullptr);
        }
    }
    return 0;
}
