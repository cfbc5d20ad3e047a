// Lists in the program and debug-information files start with their length as a
// 32-bit number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file_image.h"

namespace qcfasm {

inline void WriteCount(fileimage::CFileImageMaker& out, std::size_t count)
{
    out.WriteInt(static_cast<std::int32_t>(count));
}

}  // namespace qcfasm
