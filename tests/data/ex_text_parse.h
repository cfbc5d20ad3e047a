// Reads definition text held in a string, as the tests write it.
#pragma once

#include <cstdint>
#include <string>

#include "data/ex_define_table.h"
#include "data/ex_text_analyser.h"

namespace exfile {

inline bool ParseText(const std::string& text, CDefineDataFactory& set, std::string& log,
                      IDebugFile* constants = nullptr)
{
    CEXTextAnalyser analyser(log);
    return analyser.AnalyseBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), set,
                                 constants);
}

}  // namespace exfile
