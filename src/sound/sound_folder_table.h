// The sounds of a development folder: file name without extension to path,
// group and loop points.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/interface_ptr.h"
#include "base/memory.h"

namespace tamber {

struct SSoundInfo {
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
    std::int32_t group = 0;
};

class CSoundFolderTable {
public:
    // A folder whose own name begins with a number gives that number as the
    // group of everything below it; otherwise it inherits `group`.
    void Scan(const std::string& folder, int group);
    // The first file of a name stays; a later one is reported and skipped.
    void AddFile(const std::string& path, int group);
    bool Exists(const std::string& name) const { return m_paths.count(name) != 0; }
    const SSoundInfo* FindInfo(const std::string& name) const;
    // Empty when the name is not held or its file cannot be read.
    common::CInterfacePtr<IMemory> Read(const std::string& name) const;
    void Clear();

private:
    std::unordered_map<std::string, std::string> m_paths;
    std::unordered_map<std::string, SSoundInfo> m_infos;
};

// The integer a folder name begins with, as "%d" reads it.
bool LeadingInteger(const std::string& text, int* value);

}  // namespace tamber
