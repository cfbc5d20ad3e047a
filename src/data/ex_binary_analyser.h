// Reads the binary form of external definition data into a definition set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ex_define_factory.h"

namespace fileimage {
class CFileImageAnalyser;
}

namespace exfile {

class CEXBinaryAnalyser {
public:
    explicit CEXBinaryAnalyser(std::string& log) : log_(log) {}
    virtual ~CEXBinaryAnalyser() = default;

    // Definitions read before a failure stay in the set.
    bool Analyse(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size);

private:
    bool ReadRecords(CDefineDataFactory& set, const std::uint8_t* data, std::size_t size, std::int32_t count);
    bool ReadValue(fileimage::CFileImageAnalyser& in, CDefineData& target, std::uint32_t type, int depth);
    bool ReadTable(fileimage::CFileImageAnalyser& in, CDefineData& target, int depth);
    bool ReadArray(fileimage::CFileImageAnalyser& in, CDefineData& target, int depth);
    bool ReadNode(fileimage::CFileImageAnalyser& in, CDefineDataTree& node, int depth);

    std::string& log_;
    // Rows without cells the tables still to be read may hold.
    std::int64_t emptyRowBudget_ = 0;
};

}  // namespace exfile
