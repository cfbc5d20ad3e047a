// The bytes of one loaded 3-D file, whether they came as an archive block or
// were read from a loose file into a vector: parsers ask only for data and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/interface_ptr.h"
#include "base/memory.h"

namespace lumboengine {

class CFileData {
public:
    // Calls the filler with an empty holder and keeps the holder when it
    // answers true; the filler's answer is the result.
    bool LoadFromMemory(const std::function<bool(common::CInterfacePtr<IMemory>&)>& fill);
    // The filler fills the object's own vector; its answer is the result.
    bool LoadFromFile(const std::function<bool(std::vector<uint8_t>&)>& fill);

    // The block's data when a block is held, else the vector's; null when empty.
    const uint8_t* GetData() const;
    size_t GetSize() const;
    void Clear();

private:
    common::CInterfacePtr<IMemory> block_;
    std::vector<uint8_t> bytes_;
};

}  // namespace lumboengine
