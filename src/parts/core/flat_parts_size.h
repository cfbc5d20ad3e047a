// A flat animation's size as a part, for the controls that size themselves
// after their flat. The flats live above the core: their manager installs
// the query.
#pragma once

#include <cstdint>
#include <string>

namespace partsengine {

using FlatPartsSizeQuery = void (*)(const std::string& name, int32_t& width, int32_t& height);
void SetFlatPartsSizeQuery(FlatPartsSizeQuery query);

// Loads the flat (it enters the flat cache) and writes its parts width and
// height; the outputs are left as they were when it cannot be loaded or no
// flat manager is installed.
void GetFlatPartsSize(const std::string& name, int32_t& width, int32_t& height);

}  // namespace partsengine
