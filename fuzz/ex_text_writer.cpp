// Reads definition text, and when the writer takes the set, writes it, reads the
// written text back and writes again: the second text must equal the first.
// A set the writer accepts but its text does not read back aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ex_define_factory.h"
#include "data/ex_text_analyser.h"
#include "data/ex_text_writer.h"

namespace {

bool Read(const std::string& text, exfile::CDefineDataFactory& set)
{
    std::string log;
    exfile::CEXTextAnalyser analyser(log);
    return analyser.AnalyseBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), set,
                                 nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    exfile::CDefineDataFactory set;
    std::string problem;
    if (!Read(std::string(reinterpret_cast<const char*>(data), size), set) ||
        !exfile::CanWriteAsText(set, problem)) {
        return 0;
    }
    const std::string text = exfile::WriteDefinitionsAsText(set);
    exfile::CDefineDataFactory back;
    if (!Read(text, back) || exfile::WriteDefinitionsAsText(back) != text) {
        std::abort();
    }
    return 0;
}
