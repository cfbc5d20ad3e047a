// Names for temporary folders and system-wide objects that no other test
// process can share. Every test runs in its own process, so anything seeded
// the same way in each (random() unseeded) would hand two tests running side
// by side the same folder.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace testsupport {

inline std::string UniqueName(const std::string& stem)
{
    static std::mt19937_64 random((static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                  std::random_device{}());
    return stem + "-" + std::to_string(random());
}

}  // namespace testsupport
