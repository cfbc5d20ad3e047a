// An archive set held in memory: entries found by the same name keys as a ".qpa" set, for the
// fuzz targets and tests of readers that take pictures and data by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/qpa_file.h"

namespace qpapack {

// Filled before it is shared; reads may then come from any thread.
class CMemoryArchive : public common::SuicideRefCounter<IQPAFile> {
public:
    // The first entry of a key wins, as in a merged set.
    void Add(const std::string& name, std::vector<std::uint8_t> data);

    common::CInterfacePtr<IMemory> Read(const char* name, std::uint32_t maxSize) override;
    common::CInterfacePtr<IMemory> Read(const char* name) override;
    bool Exists(const char* name) override;
    std::int32_t GetCount() override;
    void GetName(IString* out, std::int32_t index) override;
    std::int32_t FindContaining(const char* pattern) override;
    std::int32_t FindStartingWith(const char* pattern) override;
    std::int32_t FindEndingWith(const char* pattern) override;
    std::int32_t GetFoundCount() override;
    void GetFoundName(IString* out, std::int32_t index) override;

private:
    std::map<std::string, std::vector<std::uint8_t>> m_entries;
    std::vector<std::string> m_names;
    std::vector<std::string> m_found;
};

}  // namespace qpapack
