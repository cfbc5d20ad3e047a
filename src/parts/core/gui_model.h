// The values every part has, whatever its type.
#pragma once

#include <cstdint>
#include <vector>

namespace partsengine {

class CGUIModel {
public:
    // 0 for none.
    int32_t parentNumber = 0;
    std::vector<int32_t> children;
    int32_t z = 0;
    // The part whose alpha masks this one ("アルファクリッパー"); 0 for none.
    int32_t alphaClipper = 0;
};

}  // namespace partsengine
