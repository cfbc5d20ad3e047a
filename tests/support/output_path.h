// Where a test writes what a person looks at after a failure (the pictures a
// drawing test got and expected): under the build folder, which ctest hands
// every test as VEYRA_BINARY_DIR, or, for a test started by hand, under the
// system's temporary folder. Never the folder the test was started in: that
// may be the source tree.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace testsupport {

inline std::filesystem::path OutputPath(const std::filesystem::path& relative)
{
    const char* root = std::getenv("VEYRA_BINARY_DIR");
    const std::filesystem::path base = root != nullptr && *root != '\0'
                                           ? std::filesystem::path(root)
                                           : std::filesystem::temp_directory_path() / "veyra-test-output";
    return base / relative;
}

}  // namespace testsupport
