// Bone files served from memory by path, for the skeleton tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine3d/models/skeleton.h"

namespace bonetest {

// Bone files by path, in memory; remembers every path asked for.
class CMemoryBoneFiles : public lumboengine::IBoneFileReader {
public:
    bool Read(const std::string& path, std::vector<uint8_t>& bytes) override
    {
        asked.push_back(path);
        const auto found = files.find(path);
        if (found == files.end()) {
            return false;
        }
        bytes = found->second;
        return true;
    }
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> asked;
};

}  // namespace bonetest
