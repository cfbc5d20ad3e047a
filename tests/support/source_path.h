// Files of the source tree that tests read (goldens, samples, docs). ctest hands
// every test the source folder as VEYRA_SOURCE_DIR; a test started by hand finds
// it from this header's own path. The compiler's __FILE__ alone is not enough:
// a compiler cache that rewrites paths relative to the build folder makes it
// relative, and ctest runs the tests from another folder.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace testsupport {

inline std::filesystem::path SourcePath(const std::filesystem::path& relative)
{
    const char* root = std::getenv("VEYRA_SOURCE_DIR");
    const std::filesystem::path base = root != nullptr && *root != '\0'
                                           ? std::filesystem::path(root)
                                           : std::filesystem::path(__FILE__).parent_path() / "../..";
    return base / relative;
}

}  // namespace testsupport
