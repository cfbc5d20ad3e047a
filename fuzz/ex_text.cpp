// Feeds definition text through the lexer, the preprocessing and the grammar,
// then reads every top-level name back through a reader's paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_define_factory.h"
#include "data/ex_text_analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string log;
    exfile::CDefineDataFactory set;
    exfile::CEXTextAnalyser analyser(log);
    analyser.AnalyseBytes(data, size, set, nullptr);
    std::vector<std::string> names;
    set.GetAllNames(names);
    for (const std::string& name : names) {
        set.Exists(name.c_str());
        set.FindTreeNode((name + ".a.b").c_str());
    }
    return 0;
}
