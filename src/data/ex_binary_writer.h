// Writes a definition set in the binary form, for tools and test fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "data/ex_define_factory.h"

namespace exfile {

// Records in byte order of their names. False for a table whose rows differ in length.
bool WriteBinary(const CDefineDataFactory& set, std::vector<std::uint8_t>& out);

}  // namespace exfile
