// Names for system-wide objects that no other test run can share.
#pragma once

#include <random>
#include <string>

namespace platform_test {

inline std::string UniqueName(const std::string& stem)
{
    static std::mt19937_64 random((static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                  std::random_device{}());
    return stem + "-" + std::to_string(random());
}

}  // namespace platform_test
